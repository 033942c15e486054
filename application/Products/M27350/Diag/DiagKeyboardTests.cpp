// The keyboard test: the top key tells the keybed's size, then every key is
// played downwards within a velocity window, each sounding its test tone.
// Varuduzu knows 61 and 73 keys and records the keybed in the member id;
// TestRJ also knows 88 keys and leaves the member id alone.
#include "PanelEventHandler.h"

#include "Engine/Engine.h"
#include "ProductBase/ProductBase.h"

namespace Quorvane::M27350::Diag
{
namespace
{
constexpr const char* kKeyTestLocalControl = "|System Preferences|Local Control";
constexpr const char* kKeyTestKeyboardType = "|System Preferences|Debug Settings|Keyboard Type";
constexpr const char* kKeyTestMidiInput = "|System Preferences|Debug Settings|Enable External MIDI Input";
constexpr const char* kKeyTestMidiOutput = "|System Preferences|Debug Settings|Enable External MIDI Output";
constexpr const char* kKeyTestGain = "|System Preferences|Debug Settings|Output Gain";
constexpr const char* kKeyTestFrequency = "|System Preferences|Debug Settings|Output Frequency";
constexpr const char* kKeyTestOutput = "|System Preferences|Debug Settings|McBSP1 Output";
constexpr int kKeyTestMinVelocity = 20;
constexpr int kKeyTestMaxVelocity = 100;
constexpr int kKeyTestNumNotes = 128;
constexpr uint8_t kKeyTest61Keys = 0;

struct KeyTestTopKey
{
    int note;
    uint8_t size;
    uint8_t keysRemaining;
    uint16_t memberId;
    bool varuduzu;
    bool rj;
};

// The keybeds each variant knows, by their top key.
constexpr KeyTestTopKey kKeyTestTopKeys[] = {
    {84, 0, 60, 5, true, true}, {100, 1, 72, 14, true, true}, {108, 2, 87, 0, false, true}};

bool KeyTestVelocityAccepted(int velocity)
{
    return velocity >= kKeyTestMinVelocity && velocity <= kKeyTestMaxVelocity;
}

bool KeyTestHeld(const DiagCtrl& control, int note)
{
    return note >= 0 && note < kKeyTestNumNotes && control.keys[note].type == 1;
}

// The held keys other than the one given: how many, and the first.
int KeyTestOthersHeld(const DiagCtrl& control, int except, int& first)
{
    int count = 0;
    first = -1;
    for (int note = 0; note < kKeyTestNumNotes; ++note)
    {
        if (note == except || control.keys[note].type != 1)
            continue;
        if (count++ == 0)
            first = note;
    }
    return count;
}

void KeyTestFirstKey(int type, int note, int velocity, bool varuduzu)
{
    DiagCtrl& control = *PanelEventHandler::m_DiagCtrlPtr;
    if (type != 1 || !KeyTestVelocityAccepted(velocity))
        return;
    for (const KeyTestTopKey& top : kKeyTestTopKeys)
    {
        if (top.note != note || !(varuduzu ? top.varuduzu : top.rj))
            continue;
        control.keyboardSize = top.size;
        control.keysRemaining = top.keysRemaining;
        control.nextKey = static_cast<uint8_t>(note - 1);
        control.keyLimit = static_cast<uint8_t>(note - 1);
        control.keyWaitTop = 0;
        if (varuduzu)
            if (ProductBase* product = ProductBase::GetCurrent())
                product->SetMemberId(top.memberId);
        PanelEventHandler::KeyTestNoteOn(note, velocity);
        return;
    }
}

void KeyTestEvent(int type, int note, int velocity, bool varuduzu)
{
    // The keybed reports notes 0 to 127 only; anything else is not a key.
    if (note < 0 || note >= kKeyTestNumNotes)
        return;
    DiagCtrl& control = *PanelEventHandler::m_DiagCtrlPtr;
    control.keys[note].type = type == 1 ? 1 : 0;
    control.keys[note].velocity = static_cast<uint8_t>(velocity & 0x7F);
    control.lastKey = static_cast<uint8_t>(note);
    if (control.keyWaitTop == 1)
    {
        if (varuduzu)
            PanelEventHandler::KeyboardTest1stVaruduzu(type, note, velocity);
        else
            PanelEventHandler::KeyboardTest1stRJ(type, note, velocity);
    }
    else
    {
        const KeyFuncPtr current = PanelEventHandler::KeyFunc;
        PanelEventHandler::KeyboardTest2nd(type, note, velocity);
        // The last release ended the test; the next test's display stays.
        if (PanelEventHandler::KeyFunc != current)
            return;
    }
    PanelEventHandler::DispKeyTestRslt(type);
}
} // namespace

// floor(440 * 2^((n - 69) / 12)) for n = 21 to 108.
const int PanelEventHandler::kKeyTestToneHz[88] = {
    27,   29,   30,   32,   34,   36,   38,   41,   43,   46,   48,   51,   55,   58,   61,
    65,   69,   73,   77,   82,   87,   92,   97,   103,  110,  116,  123,  130,  138,  146,
    155,  164,  174,  184,  195,  207,  220,  233,  246,  261,  277,  293,  311,  329,  349,
    369,  391,  415,  440,  466,  493,  523,  554,  587,  622,  659,  698,  739,  783,  830,
    880,  932,  987,  1046, 1108, 1174, 1244, 1318, 1396, 1479, 1567, 1661, 1760, 1864, 1975,
    2093, 2217, 2349, 2489, 2637, 2793, 2959, 3135, 3322, 3520, 3729, 3951, 4186};

void PanelEventHandler::SetupKeyboardTestVaruduzu(bool arg)
{
    SetupKeyboardTest(arg, KeyboardTestVaruduzu);
}

void PanelEventHandler::SetupKeyboardTestRJ(bool arg)
{
    SetupKeyboardTest(arg, KeyboardTestRJ);
}

void PanelEventHandler::SetupKeyboardTest(bool, KeyFuncPtr handler)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    control.keyWaitTop = 1;
    for (DiagCtrl::KeyState& key : control.keys)
        key = DiagCtrl::KeyState{};
    control.keyboardSize = 255;
    DispString("TOPKEY", 0);
    ProductBase::SetKeyboardScanEnabled(true);
    WriteIntSetting(kKeyTestLocalControl, 0);
    WriteIntSetting(kKeyTestKeyboardType, 3);
    WriteIntSetting(kKeyTestMidiInput, 0);
    WriteIntSetting(kKeyTestMidiOutput, 0);
    SetAllEntries(SwitchNop, VolumeNop, handler);
}

void PanelEventHandler::KeyboardTestVaruduzu(int type, int note, int velocity)
{
    KeyTestEvent(type, note, velocity, true);
}

void PanelEventHandler::KeyboardTestRJ(int type, int note, int velocity)
{
    KeyTestEvent(type, note, velocity, false);
}

void PanelEventHandler::KeyboardTest1stVaruduzu(int type, int note, int velocity)
{
    KeyTestFirstKey(type, note, velocity, true);
}

void PanelEventHandler::KeyboardTest1stRJ(int type, int note, int velocity)
{
    KeyTestFirstKey(type, note, velocity, false);
}

void PanelEventHandler::KeyboardTest2nd(int type, int note, int velocity)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (type != 1)
    {
        if (control.keysRemaining == 0)
        {
            KeyTestNoteOff();
            DispKeyTestRslt(0);
            ExitKeyTest();
            return;
        }
        // Legato: the key above is let go while the expected one is held.
        if (note == control.nextKey + 1 && KeyTestHeld(control, control.nextKey))
        {
            --control.nextKey;
            --control.keysRemaining;
        }
        return;
    }
    // Once the bottom key is in, only its release counts.
    if (!KeyTestVelocityAccepted(velocity) || control.keysRemaining == 0)
        return;
    int firstOther = -1;
    const int othersHeld = KeyTestOthersHeld(control, note, firstOther);
    if (note == control.nextKey)
    {
        if (othersHeld == 0)
        {
            --control.nextKey;
            --control.keysRemaining;
            KeyTestNoteOn(note, velocity);
        }
        else if (othersHeld == 1 && firstOther == control.nextKey + 1)
        {
            KeyTestNoteOn(note, velocity);
        }
        return;
    }
    // A wrong key while another is held: that one has to be played again.
    if (othersHeld > 0 && control.keyLimit > control.nextKey)
    {
        ++control.nextKey;
        ++control.keysRemaining;
    }
    KeyTestNoteOff();
}

void PanelEventHandler::KeyTestNoteOn(int note, int)
{
    const int toneNote = m_DiagCtrlPtr->keyboardSize == kKeyTest61Keys ? note + 12 : note;
    if (toneNote < 21 || toneNote > 108)
        return;
    WriteIntSetting(kKeyTestGain, -240);
    WriteIntSetting(kKeyTestFrequency, kKeyTestToneHz[toneNote - 21]);
    WriteIntSetting(kKeyTestOutput, 2);
}

void PanelEventHandler::KeyTestNoteOff()
{
    WriteIntSetting(kKeyTestOutput, 0);
}

void PanelEventHandler::ExitKeyTest()
{
    WriteIntSetting(kKeyTestLocalControl, 1);
    WriteIntSetting(kKeyTestMidiInput, 1);
    WriteIntSetting(kKeyTestMidiOutput, 1);
    if (m_DiagCtrlPtr->keyboardSize == kKeyTest61Keys)
        WriteIntSetting(kKeyTestKeyboardType, 2);
    NextExtTest(true);
}

void PanelEventHandler::DispKeyTestRslt(int type)
{
    const DiagCtrl& control = *m_DiagCtrlPtr;
    if (control.keyWaitTop == 1)
    {
        DispString("TOPKEY", 0);
        return;
    }
    DispString("NEXT", 0);
    DispNote1Seg(kDigitBase[4], control.nextKey % 12);
    Disp7seg1SegExec(kDigitBase[5], 0, kHexGlyphs[(control.nextKey / 12) & 0x0F]);
    if (type == 1)
        DispKeyVelocity(control.keys[control.lastKey & 0x7F].velocity);
}

void PanelEventHandler::DispKeyVelocity(int velocity)
{
    for (int id = 161; id <= 232; ++id)
        SetLed(id, false);
    if (velocity < kKeyTestMinVelocity)
    {
        for (int column = 0; column < 9; ++column)
            SetLed(168 + 8 * column, true);
    }
    else if (velocity > kKeyTestMaxVelocity)
    {
        for (int column = 0; column < 9; ++column)
            SetLed(161 + 8 * column, true);
    }
    else
    {
        SetLed(199 - (velocity - kKeyTestMinVelocity) / 13, true);
    }
}
} // namespace Quorvane::M27350::Diag
