/*
 * Drives DebugSettings through its named child parameters and checks where each value ends up. A
 * test sets a child, the change handler passes the value on to a recording Targets object, a
 * global flag or the DSP's working block, and the test reads it back there. Work that may not run
 * at once waits in one of two places, the background list of the targets or the held sub-rate
 * queue, and runs only when the test says so. That makes the state between request and execution
 * visible. Targets and queue are static pointers, so they must be installed before a DebugSettings
 * is built and removed after each test.
 */
#include <gtest/gtest.h>

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DebugSettings.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Object/ProgressItem.h"
#include "Object/SubRateTasks.h"
#include "Object/tests/support/HeldSubRateTasks.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace Quorvane
{
namespace
{
namespace fs = std::filesystem;

// Keeps the last value of each call, or the whole sequence where repeats matter. The getters
// return fixed values that ChildrenAndDefaults expects to find as defaults: 3 voices and piano
// type edit on.
struct RecordingTargets : DebugSettings::Targets
{
    void SetKeyboardType(int type) override { keyboardTypes.push_back(type); }
    int GetMaxNumberOfVoicesToStart() const override { return 3; }
    void SetMaxNumberOfVoicesToStart(int count) override { maxVoices = count; }
    void SetVoiceStealingEnabled(bool enabled) override { voiceStealing = enabled; }
    void SetForceInTrackMidiChannel(int channel) override { forcedChannel = channel; }
    bool GetEnablePianoTypeEdit() const override { return true; }
    void SetEnablePianoTypeEdit(bool enabled) override { pianoTypeEdit = enabled; }
    void Panic() override { ++panics; }
    SystemCost* GetSystemCost() const override { return cost; }
    // Gives null once a test has reset the block, which is how the case without a working block is
    // made.
    AudioRateParams* GetWorkingParams() const override { return block.get(); }
    // The interface makes this method const, so the list it appends to has to be mutable.
    void PushBackgroundTask(const InlineTask& task) const override { background.push_back(task); }
    // Moves the list out before running it, so a task that pushes another one does not disturb the
    // loop; the new task waits for the next call.
    void RunBackground()
    {
        auto pending = std::move(background);
        // A moved-from vector is valid but its content is unspecified, so it is emptied
        // explicitly.
        background.clear();
        for (auto& task : pending)
            task();
    }

    mutable std::vector<InlineTask> background;
    std::vector<int> keyboardTypes;
    int maxVoices = 0;
    // The start values of -1 here and -2 below are ones the tests never expect from a call, so
    // "not called" differs from "called with false". The channel needs -2 because -1 is a real
    // setting there, shown as "None".
    int voiceStealing = -1;
    int forcedChannel = -2;
    int pianoTypeEdit = -1;
    int panics = 0;
    SystemCost* cost = nullptr;
    std::unique_ptr<AudioRateParams> block = std::make_unique<AudioRateParams>();
};

class DebugSettingsTest : public ::testing::Test
{
  protected:
    // The order matters: the settings take some of their defaults from the targets, so these must
    // be in place before the object is constructed.
    DebugSettingsTest()
    {
        DebugSettings::SetTargets(&targets);
        SubRateTasks::SetInstance(&queue);
        settings = std::make_unique<DebugSettings>();
    }
    // This body runs before the members are destroyed, so the settings object is destroyed when
    // both static pointers are already null. The progress flag is global and would otherwise stay
    // off for later tests if one failed halfway.
    ~DebugSettingsTest() override
    {
        SubRateTasks::SetInstance(nullptr);
        DebugSettings::SetTargets(nullptr);
        GlobalProgressItem::sEnable.store(true);
    }
    Object* Child(const char* name) { return settings->GetMutableChildObject(name); }
    void Set(const char* name, int value)
    {
        // Uses SetValue rather than writing the value directly, so a number out of range is
        // clipped and the change handler runs.
        Child(name)->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    RecordingTargets targets;
    Testing::HeldSubRateTasks queue;
    std::unique_ptr<DebugSettings> settings;
};

TEST_F(DebugSettingsTest, ChildrenAndDefaults)
{
    // The order is part of the check, since children are compared by index as well as by name.
    const char* names[] = {"Keyboard Type",
                           "Key Contact Interval Bias",
                           "Key Contact Interval Offset",
                           "Last On Velocity",
                           "Last On Interval",
                           "Last Off Velocity",
                           "Last Off Interval",
                           "Enable Progress",
                           "Max Number of Voices to Start",
                           "Enable Voice Stealing",
                           "Enable Reactive Stealing",
                           "Enable Fixed Cost Stealing",
                           "Ticks To Wait After Reactive SubRate Steal",
                           "Ticks To Wait After Reactive AudioRate Steal",
                           "Fixed Cost Threshold",
                           "DSP Voice Stealing Threshold",
                           "Arm Voice Stealing Threshold",
                           "DSP Reactive Stealing Threshold",
                           "Arm Reactive Stealing Threshold",
                           "Force In-Track MIDI Channel",
                           "Enable Piano Type Edit",
                           "Adjust Settings For Product",
                           "Enable Busy Loop",
                           "DSP Busy Loop Size",
                           "CPU Busy Loop Size",
                           "McBSP1 Output",
                           "McBSP4 Output",
                           "Output Frequency",
                           "Output Gain",
                           "Enable eMMC Access",
                           "All LED On",
                           "Panic",
                           "Enable External MIDI Input",
                           "Enable External MIDI Output",
                           "Always Load Original Program",
                           "Allow Remote Panel Injection"};
    // Fatal on purpose: with more children than names the loop below would read past the array.
    ASSERT_EQ(settings->GetNumChildObjects(), static_cast<int>(std::size(names)));
    for (int i = 0; i < settings->GetNumChildObjects(); ++i)
        EXPECT_STREQ(settings->GetMutableChildObject(i)->GetName(), names[i]) << i;

    struct Default
    {
        const char* name;
        int value;
    };
    const Default defaults[] = {{"Key Contact Interval Bias", 1},
                                {"Last On Velocity", 100},
                                {"Last Off Velocity", 64},
                                {"Max Number of Voices to Start", 3},
                                {"Ticks To Wait After Reactive AudioRate Steal", 4},
                                {"Fixed Cost Threshold", 85},
                                {"Arm Voice Stealing Threshold", 88},
                                {"Force In-Track MIDI Channel", -1},
                                {"Enable Piano Type Edit", 1},
                                {"DSP Busy Loop Size", 66000},
                                {"CPU Busy Loop Size", 130000},
                                {"Output Frequency", 440},
                                {"Enable External MIDI Input", 1}};
    for (const Default& d : defaults)
        EXPECT_EQ(Child(d.name)->GetValue(), ParameterValue(d.value)) << d.name;
    // Both sizes are disabled yet hold their defaults, and the busy loop switch copies those into
    // the working block.
    EXPECT_FALSE(Child("DSP Busy Loop Size")->IsEnabled());
    EXPECT_FALSE(Child("CPU Busy Loop Size")->IsEnabled());
    EXPECT_TRUE(Child("Panic")->IsEnabled());
    EXPECT_EQ(Child("Keyboard Type")->ValueToString(false), "Default (note=key)");
    EXPECT_EQ(Child("Force In-Track MIDI Channel")->ValueToString(false), "None");
}

TEST_F(DebugSettingsTest, DspTestSwitchesGoIntoTheWorkingBlock)
{
    // Refers into the block owned by the targets, so it must not be used once the block is reset
    // at the end of the test.
    AudioRateDebugParams& debug = targets.block->debug;
    Set("Enable Busy Loop", 1);
    EXPECT_EQ(debug.busyLoopEnable, 1);
    EXPECT_EQ(debug.dspBusyLoopSize, 66000) << "copied though never changed";
    EXPECT_EQ(debug.cpuBusyLoopSize, 130000);
    Set("Enable Busy Loop", 0);
    EXPECT_EQ(debug.busyLoopEnable, 0);

    Set("McBSP1 Output", 6);
    Set("McBSP4 Output", 6);
    EXPECT_EQ(debug.mcbsp1Output, 6);
    EXPECT_EQ(debug.mcbsp4Output, 4) << "its list ends at index 4";
    // Clipped to the parameter's upper limit before it is written.
    Set("Output Frequency", 30000);
    EXPECT_EQ(debug.outputFrequency, 24000);

    struct Gain
    {
        int tenths;
        int32_t q31;
    };
    // Gains are in tenths of a decibel and arrive as Q31 fractions. 0 dB would be 2^31, one more
    // than an int32_t holds, so it saturates at 0x7FFFFFFF. -850 must give exactly 0, although the
    // plain formula would still give about 120,000, so the bottom of the range means silence.
    // -2000 lies below that and ends up the same.
    const Gain gains[] = {{0, 0x7FFFFFFF}, {-850, 0}, {-2000, 0}};
    for (const Gain& g : gains)
    {
        // Moves the gain to another value first, so that the next line is a real change whatever
        // the previous case left behind.
        Set("Output Gain", g.tenths == 0 ? -10 : 0);
        Set("Output Gain", g.tenths);
        EXPECT_EQ(debug.outputGain, g.q31) << g.tenths;
    }
    // -60 tenths are -6 dB: 10^(-6/20) = 0.501187 of full scale.
    Set("Output Gain", -60);
    EXPECT_NEAR(debug.outputGain / 2147483648.0, 0.501187, 1e-4) << "-6 dB";

    targets.block.reset();
    Set("Enable Busy Loop", 1); // no block: nothing to write, nothing breaks
}

TEST_F(DebugSettingsTest, TargetsFollowTheirSwitches)
{
    // The 0 in the middle makes the last step a change again: 7 is clipped to 3, which right after
    // the first 3 would be no new value.
    for (int type : {3, 0, 7})
        Set("Keyboard Type", type);
    EXPECT_EQ(targets.keyboardTypes, (std::vector<int>{3, 0, 3})) << "7 is clipped to the list";
    // Stores 9 without clipping, which SetValue would not allow, and the handler is then called by
    // hand to see how it treats an index outside the list.
    Child("Keyboard Type")->SetParameterValueInternal(ParameterValue(9));
    settings->HandleChildValueChanged(Child("Keyboard Type"), Object::ChangeTypeInternal);
    EXPECT_EQ(targets.keyboardTypes.back(), -1) << "out of the list: the driver's default";

    Set("Max Number of Voices to Start", 6);
    EXPECT_EQ(targets.maxVoices, 6);
    Set("Force In-Track MIDI Channel", 4);
    EXPECT_EQ(targets.forcedChannel, 4);
    Set("Enable Piano Type Edit", 0);
    EXPECT_EQ(targets.pianoTypeEdit, 0);
    Set("Enable Voice Stealing", 0);
    EXPECT_EQ(targets.voiceStealing, 0);
    Set("Enable Progress", 0);
    EXPECT_FALSE(GlobalProgressItem::sEnable.load());
    Set("Enable Progress", 1);
    EXPECT_TRUE(GlobalProgressItem::sEnable.load());

    // The CPU figures have to be there before the cost object derives its thresholds from them.
    // The targets return a null cost up to this point, so the changes above ran without one.
    CpuInfo::GetInstance()->Initialize(600.0, 430.0);
    SystemCost cost;
    cost.SetCpuInfo(CpuInfo::GetInstance());
    cost.InitializeCpuUsageThreshold();
    targets.cost = &cost;
    const Cost before = cost.GetFixedCostThreshold();
    // 50 is below the default of 85, so the threshold has to fall. Only the direction is checked,
    // not the resulting cost.
    Set("Fixed Cost Threshold", 50);
    EXPECT_LT(cost.GetFixedCostThreshold().subRateCost, before.subRateCost);
    const Cost stealing = cost.GetVoiceStealingThreshold();
    // Both settings are lowered before either cost is compared, so this does not show which of
    // them moves which half.
    Set("Arm Voice Stealing Threshold", 40);
    Set("DSP Voice Stealing Threshold", 40);
    EXPECT_LT(cost.GetVoiceStealingThreshold().subRateCost, stealing.subRateCost);
    EXPECT_LT(cost.GetVoiceStealingThreshold().audioRateCost, stealing.audioRateCost);

    // Applying everything again must keep voice stealing off as set above and not bring back a
    // default.
    settings->ApplyDebugSettings();
    EXPECT_EQ(targets.voiceStealing, 0);
}

// Setting Panic to 1 only queues a sub-rate task and disables the child. The task then calls the
// target, puts the value back to 0 and enables the child again, which is what lets a second press
// count as a change.
TEST_F(DebugSettingsTest, PanicIsDisabledUntilItsTaskRan)
{
    Set("Panic", 1);
    EXPECT_FALSE(Child("Panic")->IsEnabled());
    EXPECT_EQ(targets.panics, 0);
    ASSERT_EQ(queue.tasks.size(), 1u);
    queue.RunAll();
    EXPECT_EQ(targets.panics, 1);
    EXPECT_EQ(Child("Panic")->GetValue(), ParameterValue(0));
    EXPECT_TRUE(Child("Panic")->IsEnabled());

    // The second request is still queued when its settings are destroyed, so the count must stay
    // at 1.
    Set("Panic", 1);
    settings.reset();
    queue.RunAll(); // the object went first: the task does nothing
    EXPECT_EQ(targets.panics, 1);
}

TEST_F(DebugSettingsTest, StorageAccessRunsItsScriptsThenRestoresTheSwitch)
{
    Testing::TempPlatformRoot root;
    const fs::path log = fs::path(root.Path()) / "scripts.log";
    for (const char* script :
         {DebugSettings::kStartStorageAccessScript, DebugSettings::kStopStorageAccessScript})
    {
        // Skips the leading slash, because joining a path with an absolute one discards the left
        // side and the script would land outside the temporary root.
        const fs::path path = fs::path(root.Path()) / (script + 1);
        fs::create_directories(path.parent_path());
        // Each script appends its own file name to the log, so the log shows which ones ran and in
        // what order. The exit status of 3 shows that a failing script does not keep the switch
        // disabled.
        std::ofstream(path) << "#!/bin/sh\necho " << path.filename().string() << " >> '" << log.string()
                            << "'\nexit 3\n";
        ::chmod(path.c_str(), 0755);
    }
    // Gives an empty string while no script has created the log yet.
    auto logged = [&]
    {
        std::ifstream in(log);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        return all;
    };

    Set("Enable eMMC Access", 1);
    EXPECT_FALSE(Child("Enable eMMC Access")->IsEnabled());
    // The scripts (and the stop's pause) run off the sub-rate thread.
    EXPECT_TRUE(queue.tasks.empty());
    ASSERT_EQ(targets.background.size(), 1u);
    targets.RunBackground();
    EXPECT_EQ(logged(), "startSeq.sh\n");
    EXPECT_TRUE(Child("Enable eMMC Access")->IsEnabled());
    EXPECT_EQ(targets.panics, 0) << "starting runs only the start script";

    Set("Enable eMMC Access", 0);
    EXPECT_TRUE(queue.tasks.empty());
    targets.RunBackground(); // the stop script, which queues the panic
    EXPECT_EQ(logged(), "startSeq.sh\nstopSeq.sh\n");
    EXPECT_TRUE(Child("Enable eMMC Access")->IsEnabled());
    // The panic came from the background task and now waits in the sub-rate queue, so its child
    // stays disabled until that queue runs too.
    EXPECT_FALSE(Child("Panic")->IsEnabled());
    queue.RunAll();
    EXPECT_EQ(targets.panics, 1);
    EXPECT_TRUE(Child("Panic")->IsEnabled());

    // A task left over from settings that are gone does nothing.
    auto* gone = new DebugSettings;
    gone->GetMutableChildObject("Enable eMMC Access")
        ->SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    ASSERT_EQ(targets.background.size(), 1u);
    // Deleted with its background task still pending. The unchanged log below proves that the task
    // did not start the script.
    delete gone;
    targets.RunBackground();
    EXPECT_EQ(logged(), "startSeq.sh\nstopSeq.sh\n");
}

TEST_F(DebugSettingsTest, StoresFiveValuesAndDropsTheProductType)
{
    TavuProtocolMessage::DebugSettings message;
    message.set_keyboard_type(TavuProtocolMessage::DebugSettings::KEYBOARD_TYPE_BA_MINI_61);
    message.set_enable_progress(false);
    message.set_adjust_settings_for_product(true);
    message.set_always_load_original_program(true);
    message.set_product_type("prototype");
    message.mutable_midi_to_panel_assignment()->mutable_input_device()->set_value("USB MIDI");
    settings->Recall(message);
    // Exactly one call is expected, with index 1 for this keyboard type, so Recall applies the
    // value once.
    EXPECT_EQ(targets.keyboardTypes, std::vector<int>{1}) << "recalled through the handler";
    EXPECT_EQ(Child("Enable Progress")->GetValue(), ParameterValue(0));

    TavuProtocolMessage::DebugSettings stored;
    settings->Store(stored);
    EXPECT_EQ(stored.keyboard_type(), TavuProtocolMessage::DebugSettings::KEYBOARD_TYPE_BA_MINI_61);
    EXPECT_TRUE(stored.adjust_settings_for_product());
    EXPECT_TRUE(stored.always_load_original_program());
    EXPECT_FALSE(stored.enable_progress());
    // The product type was set in the recalled message but is not carried over, unlike the panel
    // assignment below, which survives the round trip.
    EXPECT_EQ(stored.product_type(), "");
    EXPECT_EQ(stored.midi_to_panel_assignment().input_device().value(), "USB MIDI");

    // An empty message resets the values instead of leaving the recalled ones: both children held
    // 1 before.
    settings->Recall(TavuProtocolMessage::DebugSettings());
    EXPECT_EQ(Child("Adjust Settings For Product")->GetValue(), ParameterValue(0));
    EXPECT_EQ(Child("Keyboard Type")->GetValue(), ParameterValue(0));
}
} // namespace
} // namespace Quorvane
