#pragma once

// The two scene-file modes on a local tree and the real panel device
// driver: the test plays the server's scene-file object by setting its
// flags, and reads back the words, the number and the scene-bank LED.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "application/Products/M27350/Panel/M27350Panel.h"
#include "application/Products/M27350/Panel/SCEFileManagers.h"
#include "application/Products/M27350/Panel/SCEFileModes.h"

namespace Quorvane::M27350::SCEFileTesting
{
using namespace Quorvane::M27350::LedTesting;

inline const std::string kBase = std::string(kSCEFileBasePath) + "|";
constexpr const char* kFlags[] = {"USB Connected",         "Unavailable",          "Read Only",
                                  "USB Parameter Updated", "Process Error",        "Process Finished",
                                  "Trigger Save Process",  "Trigger Load Process", "Reset Status",
                                  "Should Overwrite File", "No Space Available",   "Has Files"};
// LED 10 (save) and 13 (load) as Apply shows them.
constexpr int kSlowBlink = -((2 << 5) | (127 >> 2));
constexpr int kFastBlink = -((3 << 5) | (127 >> 2));

// What the panel writes to the scene-file object, in order, unchanged
// values included.
class SCEFileWriteLog
{
  public:
    void Add(const Object& object)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const ParameterValue value = object.GetValue();
        writes.emplace_back(object.GetName(),
                            value.IsString() ? value.GetString() : std::to_string(value.ToInt64()));
    }
    std::vector<std::pair<std::string, std::string>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(writes, {});
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> writes;
};

// A flag of the scene-file object that logs every write to it.
template <class Base> class SCEFileLogged : public Base
{
  public:
    explicit SCEFileLogged(SCEFileWriteLog& log) : mLog(log) {}
    void SetValue(const ParameterValue& value, Object::ChangeType changeType, bool wait) override
    {
        Base::SetValue(value, changeType, wait);
        if (mLogging)
            mLog.Add(*this);
    }
    // The test's own writes, as the server's, are not the panel's.
    void Quietly(const ParameterValue& value)
    {
        mLogging = false;
        Base::SetValue(value, Object::ChangeTypeInternal, false);
        mLogging = true;
    }

  private:
    SCEFileWriteLog& mLog;
    std::atomic<bool> mLogging{true};
};
using NamedWrites = std::vector<std::pair<std::string, std::string>>;

// The character a digit's seven segments from first show; ' ' when dark.
inline char SCEFileCharacterAt(const std::map<int, int>& leds, int first, const char* candidates)
{
    unsigned mask = 0;
    for (int s = 0; s < 7; ++s)
    {
        const auto found = leds.find(first + s);
        mask |= found != leds.end() && found->second != 0 ? 1u << s : 0u;
    }
    if (mask == 0)
        return ' ';
    for (const char* c = candidates; *c != 0; ++c)
        if (LEDGroupFor7Seg::SegmentsOf(*c) == mask)
            return *c;
    return '?';
}

class SCEFileModeFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tree.Add(M27350Panel::kPanelModePath, 0, 22, 18);
        tree.Add("|M27350|JEX Logo LED", 0, 127, 0);
        tree.Add("|Main Output|Valve Drive|ValveDrive Depth", 0, 100, 0);
        tree.Add("|Main Output|Valve Drive|Enable", 0, 1, 1);
        // The scene-file object's node, made by a parameter it then loses.
        auto* node = static_cast<ServerObject*>(tree.Add(kBase + "Placeholder", 0, 1, 0).GetParent());
        node->RemoveChildObject("Placeholder", false);
        for (const char* flag : kFlags)
            node->RegisterParameter(flags
                                        .emplace(std::piecewise_construct, std::forward_as_tuple(flag),
                                                 std::forward_as_tuple(log))
                                        .first->second,
                                    flag, &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                                    Object::Enabled);
        node->RegisterParameter(localFileNumber, "Local File Number", &fileNumbers, ParameterValue(0),
                                Object::Enabled);
        node->RegisterParameter(fileName, "File Name", &NameStringParameterDescriptor::Instance,
                                ParameterValue("00"), Object::Enabled);
    }
    void TearDown() override { mode.reset(); }
    // Unless told otherwise, the server answers the entry's reset as it
    // does: the medium counts as not yet examined.
    void Build(int number, bool serverResets = true)
    {
        tree.Set(M27350Panel::kPanelModePath, number);
        if (number == kSaveSCEFileMode)
            mode = std::make_unique<SaveSCEFilePanelEventHandler>();
        else
            mode = std::make_unique<LoadSCEFilePanelEventHandler>();
        if (serverResets && Get("Reset Status") == 1)
        {
            Set("USB Parameter Updated", 0);
            Set("Reset Status", 0);
        }
        Show();
    }
    // The server has examined a medium.
    void Medium(bool connected, bool readOnly = false, bool unavailable = false)
    {
        Set("USB Connected", connected);
        Set("Read Only", readOnly);
        Set("Unavailable", unavailable);
        Set("USB Parameter Updated", 1);
    }
    void Set(const std::string& flag, int value) { flags.at(flag).Quietly(ParameterValue(value)); }
    int Get(const std::string& flag) { return flags.at(flag).GetInt(); }
    void Name(const std::string& name) { fileName.Quietly(ParameterValue(name)); }
    void Switch(int id, bool on)
    {
        const TavuProtocolMessage::SwitchEvent event = Testing::SwitchEventOf(id, on);
        // As the panel event manager does before it hands the event on.
        PanelEventManager::GetInstance()->GetSwitchStateManager().SetSwitchState(event);
        if (mode)
            mode->HandleSwitch(event);
    }
    void Press(int id)
    {
        Switch(id, true);
        Switch(id, false);
    }
    std::map<int, int> Show() { return panel.Apply(panel.Take()); }
    // Sets 9, 11 and 13 as four characters.
    std::string Word()
    {
        const std::map<int, int> leds = Show();
        const char* letters = "SAVELoAdurEr";
        return {SCEFileCharacterAt(leds, 129, letters), SCEFileCharacterAt(leds, 137, letters),
                SCEFileCharacterAt(leds, 145, letters), SCEFileCharacterAt(leds, 153, letters)};
    }
    // Set 7's two digits, then "." when its dot is lit.
    std::string Number()
    {
        const std::map<int, int> leds = Show();
        const char* digits = "0123456789-";
        std::string shown{SCEFileCharacterAt(leds, 113, digits), SCEFileCharacterAt(leds, 121, digits)};
        const auto dot = leds.find(128);
        return dot != leds.end() && dot->second != 0 ? shown + "." : shown;
    }
    int Led(int id)
    {
        const std::map<int, int> leds = Show();
        return leds.count(id) != 0 ? leds.at(id) : 0;
    }
    int PanelMode() { return tree.Get(M27350Panel::kPanelModePath).GetInt(); }

    // Made before the tree, which lets go of them first.
    SCEFileWriteLog log;
    IntegerParameterDescriptor fileNumbers{"SCE Test File Number", 0, 99, false};
    std::map<std::string, SCEFileLogged<BoolParameter>> flags;
    SCEFileLogged<IntParameter> localFileNumber{log};
    SCEFileLogged<StringParameter> fileName{log};
    LedTestTree tree;
    PanelRecordRig panel;
    std::unique_ptr<EventHandlerBase> mode;
};
} // namespace Quorvane::M27350::SCEFileTesting
