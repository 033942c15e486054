/*
 * Gives a test the surroundings a diagnostic handler set runs in, and turns what the set emits
 * into text that can be compared. DiagWorld sets the boot word, registers a recording driver and a
 * recording output, and builds the handler set when Start is called, which must come before any
 * switch is sent. Recorded LED commands pass through TakeCalls into DiagPanelState, which keeps
 * the last state of an LED and reads the digits from it. Output sent to the jig comes back through
 * TakeReports, in the text form that DiagReport builds.
 */
#pragma once

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MidiTestSupport.h"
#include "Object/ServerObject.h"
#include "PanelDriverTestSupport.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "RecordingPanelDriver.h"
#include "SystemServices/BootMode.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "application/Products/M27350/Diag/PanelEventHandler.h"

namespace Quorvane::M27350::Diag::Testing
{
// The glyphs as the panel shows them, segments a to g; the decoder below
// reads digits back through them, apart from the application's tables.
inline const std::map<std::string, char>& DiagGlyphsBySegments()
{
    static const std::map<std::string, char> glyphs = []
    {
        // Segment letters must stand in a-to-g order, because Digits collects them in that order
        // and looks up the exact string. No two entries may share a pattern: emplace would keep
        // the first and drop the second.
        const std::vector<std::pair<char, std::string>> table = {
            {'0', "abcdef"}, {'1', "bc"},     {'2', "abdeg"},  {'3', "abcdg"},   {'4', "bcfg"},
            {'5', "acdfg"},  {'6', "acdefg"}, {'7', "abc"},    {'8', "abcdefg"}, {'9', "abcdfg"},
            {'A', "abcefg"}, {'B', "cdefg"},  {'C', "adef"},   {'D', "bcdeg"},   {'E', "adefg"},
            {'F', "aefg"},   {'G', "acdef"},  {'H', "cefg"},   {'I', "c"},       {'J', "bcde"},
            {'K', "acefg"},  {'L', "def"},    {'M', "abcef"},  {'N', "ceg"},     {'O', "cdeg"},
            {'P', "abefg"},  {'Q', "abdefg"}, {'R', "eg"},     {'S', "cdfg"},    {'T', "defg"},
            {'U', "cde"},    {'V', "bcdef"},  {'W', "bcdefg"}, {'X', "bcefg"},   {'Y', "bcdfg"},
            {'Z', "abde"}};
        std::map<std::string, char> bySegments;
        for (const auto& [c, segments] : table)
            bySegments.emplace(segments, c);
        return bySegments;
    }();
    return glyphs;
}

// The LED states that a run of recorded commands leaves.
class DiagPanelState
{
  public:
    void Apply(const std::vector<std::string>& calls)
    {
        for (const std::string& call : calls)
        {
            std::istringstream in(call);
            std::string word;
            int id = 0, state = 0, brightness = 0, rate = 0;
            // A line counts only when "led" is followed by four readable numbers; other commands
            // and short lines are skipped. Later states overwrite earlier ones, so leds keeps the
            // outcome over many calls.
            if (!(in >> word) || word != "led" || !(in >> id >> state >> brightness >> rate))
                continue;
            leds[id] = state;
        }
    }
    bool IsLit(int id) const
    {
        auto it = leds.find(id);
        // An LED that was never commanded reads as dark, and a state other than off counts as lit.
        return it != leds.end() && it->second != TavuProtocolMessage::LED_STATE_OFF;
    }
    // The six digits, each followed by "." when its point is lit; " " for a
    // dark digit and "?" for a pattern of no glyph.
    std::string Digits() const
    {
        std::string text;
        for (int digit = 0; digit < 6; ++digit)
        {
            // A digit takes eight LEDs, seven segments and then the point: digit 0 has 113 to 119
            // and 120, digit 5 has 153 to 159 and 160. With 114 and 115 lit, segments becomes "bc"
            // and the digit reads 1.
            const int base = 113 + 8 * digit;
            std::string segments;
            for (int k = 0; k < 7; ++k)
                if (IsLit(base + k))
                    segments += static_cast<char>('a' + k);
            if (segments.empty())
                text += ' ';
            else
            {
                auto it = DiagGlyphsBySegments().find(segments);
                text += it != DiagGlyphsBySegments().end() ? it->second : '?';
            }
            if (IsLit(base + 7))
                text += '.';
        }
        return text;
    }

    std::map<int, int> leds;
};

// The world of one handler set: the boot word, a preferences tree resolved
// by path, the panel commands recorded and the jig's output recorded.
class DiagWorld
{
  public:
    explicit DiagWorld(const std::string& bootMode)
    {
        BootMode::SetBootModeName(bootMode);
        preferences.RegisterParameter(localControl, "Local Control", &onOff, ParameterValue(0),
                                      Object::Enabled);
        root.AddChildObject(&preferences);
        engine.externalGroup.RegisterOutputDevice(&jig);
        manager = PanelEventManager::GetInstance();
        manager->RegisterDriver(&driver, false);
    }
    ~DiagWorld()
    {
        // The set goes first, while the driver and the jig are still registered, so its teardown
        // runs in the same surroundings as its work.
        set.reset();
        manager->UnregisterDriver(&driver);
        engine.externalGroup.UnregisterOutputDevice(&jig);
        // preferences is declared after root and so is destroyed before it; detaching it here
        // keeps root from holding a pointer to a dead child.
        root.RemoveChildObject(0, root.GetNumChildObjects(), false);
    }

    // Separate from the constructor, so a test can change the world before the handlers are built.
    void Start() { set = std::make_unique<PanelEventHandler>(); }

    // Hands the event straight to the set, without passing through the manager; set is null until
    // Start.
    void Switch(int id, bool pressed) { set->HandleSwitch(Quorvane::Testing::SwitchEventOf(id, pressed)); }
    // A full stroke, press and then release, for switches that act on letting go.
    void Release(int id)
    {
        Switch(id, true);
        Switch(id, false);
    }
    // The commands since the last call, applied to the panel.
    std::vector<std::string> TakeCalls()
    {
        // Copied before the recording is cleared. Digits also drains it through here, so commands
        // it has taken are not returned by a later TakeCalls.
        std::vector<std::string> calls = driver.Calls();
        driver.ClearCalls();
        panel.Apply(calls);
        return calls;
    }
    std::string Digits()
    {
        TakeCalls();
        return panel.Digits();
    }
    std::vector<std::string> TakeReports()
    {
        std::vector<std::string> sent = jig.Sent();
        // The jig's recording is left to grow, and reportsSeen marks where the last call stopped:
        // with 3 reports seen and 5 recorded, the last 2 are returned. Clearing the recording
        // elsewhere would leave the mark past its end.
        std::vector<std::string> fresh(sent.begin() + static_cast<long>(reportsSeen), sent.end());
        reportsSeen = sent.size();
        return fresh;
    }
    // The control block hangs on a static pointer of the handler class, not on this world, and the
    // pointer must be set before use.
    static DiagCtrl& Control() { return *PanelEventHandler::m_DiagCtrlPtr; }
    static void Position(int ext, int group, int index)
    {
        Control().extTestMode = static_cast<uint8_t>(ext);
        Control().testGroup = static_cast<uint8_t>(group);
        Control().testIndex = static_cast<uint8_t>(index);
    }
    static std::vector<int> PositionNow()
    {
        return {Control().extTestMode, Control().testGroup, Control().testIndex};
    }

    MidiTest::TestEngineServices engine;
    MidiTest::RecordingOutput jig{"Serial MIDI jig"};
    IntegerParameterDescriptor onOff{"Diag Test On/Off", 0, 1, false};
    ServerObject root{"root"};
    ServerObject preferences{"System Preferences"};
    IntParameter localControl;
    Quorvane::Testing::PanelTreeClient client{root};
    Quorvane::Testing::RecordingPanelDriver driver;
    PanelEventManager* manager = nullptr;
    std::unique_ptr<PanelEventHandler> set;
    DiagPanelState panel;
    std::size_t reportsSeen = 0;
};

// The jig's report of a command and its data, as the recording shows it.
inline std::string DiagReport(int command, std::initializer_list<int> data)
{
    std::string text = "F0";
    // Writes the high nibble first, so 0x2A becomes " 2A"; bits above the low byte are dropped.
    auto add = [&](int byte)
    {
        static const char* digits = "0123456789ABCDEF";
        text += ' ';
        text += digits[(byte >> 4) & 0x0F];
        text += digits[byte & 0x0F];
    };
    for (int byte : {QUORVANE_DIAG_MANUFACTURER_ID, 0x22, 0x00, 0x01, 0x43})
        add(byte);
    add(command);
    for (int byte : data)
        add(byte);
    return text + " F7";
}
} // namespace Quorvane::M27350::Diag::Testing
