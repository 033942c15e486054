#include "Engine/DebugSettings.h"

#include "Engine/Engine.h"
#include "Util/FixedPoint.h"

#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SstManager.h"
#include "Object/ProgressItem.h"
#include "Object/SubRateTasks.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SystemServices/SystemUtil.h"
#include "Util/PanelInjectionGate.h"
#include "Util/Thread.h"

#include <atomic>
#include <cmath>

namespace Quorvane
{
namespace
{
std::atomic<DebugSettings::PanelAidsFactory> gPanelAidsFactory{nullptr};

class KeyboardTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    KeyboardTypeParameterDescriptor() : FixedStringListParameterDescriptor("Keyboard Type", kNames, 4) {}

    static constexpr const char* kNames[4] = {"Default (note=key)", "BA/Mini 61", "LS/RC 61", "LS/RC 73/88"};
};

constexpr const char* kMcBspOutputModes[7] = {"Normal (Synth)",
                                              "Zero Clear",
                                              "Test Signal (Stereo)",
                                              "Test Signal (Left Only)",
                                              "Test Signal (Right Only)",
                                              "Tube",
                                              "Audio In"};

class McBspOutputModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    McBspOutputModeParameterDescriptor(const char* name, int lastIndex)
        : FixedStringListParameterDescriptor(name, kMcBspOutputModes, lastIndex + 1)
    {
    }
};

class LoopSizeParameterDescriptor : public IntegerParameterDescriptor
{
  public:
    LoopSizeParameterDescriptor() : IntegerParameterDescriptor("Busy Loop Size", 0, 200000, false) {}
};

// Built on first use, so the order of static initialisers does not matter.
struct Descriptors
{
    KeyboardTypeParameterDescriptor keyboardType;
    McBspOutputModeParameterDescriptor mcBsp1{"McBsp1 Output Mode", 6};
    McBspOutputModeParameterDescriptor mcBsp4{"McBsp4 Output Mode", 4};
    LoopSizeParameterDescriptor loopSize;
    IntegerParameterDescriptor maxVoicesToStart{"Max Number of Voices to Start", 1, 8, false};
    IntegerParameterDescriptor ticksToWait{"Ticks To Wait After Reactive Steal", 1, 100, false};
    IntegerParameterDescriptor intervalBias{"Key Contact Interval Bias", 0, 256, false};
    IntegerParameterDescriptor intervalOffset{"Key Contact Interval Offset", -128, 128, false};
    IntegerParameterDescriptor interval{"Key Contact Interval", 0, 255, false};
    LinearFrequencyParameterDescriptor<1> outputFrequency{"McBsp Test Output Frequency", 1.0f, 24000.0f};
    MinusInfinityGainDecibelParameterDescriptor outputGain{"McBsp Test Output Gain", 0.0f, false};

    static const Descriptors& Get()
    {
        static const Descriptors descriptors;
        return descriptors;
    }
};

DebugSettings::Targets& BuiltInTargets()
{
    static DebugSettings::EngineTargets targets;
    return targets;
}

std::atomic<DebugSettings::Targets*> gTargets{nullptr};

const ParameterDescriptor* Bool()
{
    return &BoolParameterDescriptor::NonModulatableInstance;
}

const ParameterDescriptor* Percent()
{
    return &PercentParameterDescriptor::UnsignedNonModulatableInstance;
}
} // namespace

SystemCost* DebugSettings::Targets::GetSystemCost() const
{
    return SystemCost::GetCurrent();
}

AudioRateParams* DebugSettings::Targets::GetWorkingParams() const
{
    DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    return host != nullptr ? &host->GetWorkingParams() : nullptr;
}

void DebugSettings::EngineTargets::Panic()
{
    SstManager::GetInstance()->Panic();
}

void DebugSettings::SetTargets(Targets* targets)
{
    gTargets.store(targets, std::memory_order_release);
}

DebugSettings::Targets& DebugSettings::GetTargets()
{
    Targets* targets = gTargets.load(std::memory_order_acquire);
    return targets != nullptr ? *targets : BuiltInTargets();
}

DebugSettings::DebugSettings() : StorableServerObject("Debug Settings")
{
    const Descriptors& d = Descriptors::Get();
    auto add = [this](ParameterBase& parameter, const char* name, const ParameterDescriptor* descriptor,
                      int value, Enablement enablement = Enabled)
    { RegisterParameter(parameter, name, descriptor, ParameterValue(value), enablement); };
    add(mKeyboardType, "Keyboard Type", &d.keyboardType, 0);
    add(mKeyContactIntervalBias, "Key Contact Interval Bias", &d.intervalBias, 1);
    add(mKeyContactIntervalOffset, "Key Contact Interval Offset", &d.intervalOffset, 0);
    add(mLastOnVelocity, "Last On Velocity", &VelocityParameterDescriptor::NonModulatableInstance, 100);
    add(mLastOnInterval, "Last On Interval", &d.interval, 0);
    add(mLastOffVelocity, "Last Off Velocity", &VelocityParameterDescriptor::NonModulatableInstance, 64);
    add(mLastOffInterval, "Last Off Interval", &d.interval, 0);
    add(mEnableProgress, "Enable Progress", Bool(), 1);
    add(mMaxNumberOfVoicesToStart, "Max Number of Voices to Start", &d.maxVoicesToStart,
        GetTargets().GetMaxNumberOfVoicesToStart());
    add(mEnableVoiceStealing, "Enable Voice Stealing", Bool(), 1);
    add(mEnableReactiveStealing, "Enable Reactive Stealing", Bool(), 1);
    add(mEnableFixedCostStealing, "Enable Fixed Cost Stealing", Bool(), 1);
    add(mTicksToWaitAfterReactiveSubRateSteal, "Ticks To Wait After Reactive SubRate Steal", &d.ticksToWait,
        8);
    add(mTicksToWaitAfterReactiveAudioRateSteal, "Ticks To Wait After Reactive AudioRate Steal",
        &d.ticksToWait, 4);
    add(mFixedCostThreshold, "Fixed Cost Threshold", Percent(), 85);
    add(mDspVoiceStealingThreshold, "DSP Voice Stealing Threshold", Percent(), 90);
    add(mArmVoiceStealingThreshold, "Arm Voice Stealing Threshold", Percent(), 88);
    add(mDspReactiveStealingThreshold, "DSP Reactive Stealing Threshold", Percent(), 92);
    add(mArmReactiveStealingThreshold, "Arm Reactive Stealing Threshold", Percent(), 92);
    add(mForceInTrackMidiChannel, "Force In-Track MIDI Channel",
        &MidiChannelParameterDescriptor::NullableInstance, -1);
    add(mEnablePianoTypeEdit, "Enable Piano Type Edit", Bool(),
        GetTargets().GetEnablePianoTypeEdit() ? 1 : 0);
    add(mAdjustSettingsForProduct, "Adjust Settings For Product", Bool(), 0);
    add(mEnableBusyLoop, "Enable Busy Loop", Bool(), 0);
    add(mDspBusyLoopSize, "DSP Busy Loop Size", &d.loopSize, 66000, Disabled);
    add(mCpuBusyLoopSize, "CPU Busy Loop Size", &d.loopSize, 130000, Disabled);
    add(mMcBsp1Output, "McBSP1 Output", &d.mcBsp1, 0);
    add(mMcBsp4Output, "McBSP4 Output", &d.mcBsp4, 0);
    add(mOutputFrequency, "Output Frequency", &d.outputFrequency, 440);
    add(mOutputGain, "Output Gain", &d.outputGain, 0);
    add(mEnableEMMCAccess, "Enable eMMC Access", Bool(), 0);
    add(mAllLedOn, "All LED On", Bool(), 0);
    add(mPanic, "Panic", Bool(), 0);
    add(mEnableExternalMidiInput, "Enable External MIDI Input", Bool(), 1);
    add(mEnableExternalMidiOutput, "Enable External MIDI Output", Bool(), 1);
    add(mAlwaysLoadOriginalProgram, "Always Load Original Program", Bool(), 0);
    add(mAllowRemotePanelInjection, "Allow Remote Panel Injection", Bool(), 0);
    PanelInjectionGate::SetRemoteInjectionAllowed(false);
    if (PanelAidsFactory factory = gPanelAidsFactory.load(std::memory_order_acquire))
        mPanelAids.reset(factory(*this));
}

void DebugSettings::SetPanelAidsFactory(PanelAidsFactory factory)
{
    gPanelAidsFactory.store(factory, std::memory_order_release);
}

DebugSettings::~DebugSettings()
{
    mPanelAids.reset();
    // Members unlink themselves before the server object goes.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int32_t DebugSettings::LevelToQ31(float level)
{
    return FloatToQ31(level);
}

void DebugSettings::HandleChildValueChanged(Object* child, ChangeType)
{
    Targets& targets = GetTargets();
    const int v = child->GetValue().GetInt32();
    AudioRateParams* block = targets.GetWorkingParams();
    SystemCost* cost = targets.GetSystemCost();

    if (child == &mAllowRemotePanelInjection)
        PanelInjectionGate::SetRemoteInjectionAllowed(v == 1);
    else if (child == &mKeyboardType)
        targets.SetKeyboardType(v >= 0 && v <= 3 ? v : -1);
    else if (child == &mMaxNumberOfVoicesToStart)
        targets.SetMaxNumberOfVoicesToStart(v);
    else if (child == &mForceInTrackMidiChannel)
        targets.SetForceInTrackMidiChannel(v);
    else if (child == &mEnableBusyLoop)
    {
        if (block != nullptr)
        {
            block->debug.busyLoopEnable = v == 1 ? 1 : 0;
            block->debug.dspBusyLoopSize = mDspBusyLoopSize.GetInt();
            block->debug.cpuBusyLoopSize = mCpuBusyLoopSize.GetInt();
        }
    }
    else if (child == &mDspBusyLoopSize)
    {
        if (block != nullptr)
            block->debug.dspBusyLoopSize = v;
    }
    else if (child == &mCpuBusyLoopSize)
    {
        if (block != nullptr)
            block->debug.cpuBusyLoopSize = v;
    }
    else if (child == &mMcBsp1Output)
    {
        if (block != nullptr)
            block->debug.mcbsp1Output = static_cast<uint8_t>(v);
    }
    else if (child == &mMcBsp4Output)
    {
        if (block != nullptr)
            block->debug.mcbsp4Output = static_cast<uint8_t>(v);
    }
    else if (child == &mOutputFrequency)
    {
        if (block != nullptr)
            block->debug.outputFrequency = v;
    }
    else if (child == &mOutputGain)
    {
        if (block != nullptr)
            block->debug.outputGain =
                LevelToQ31(MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(v));
    }
    else if (child == &mPanic)
    {
        if (v == 1)
        {
            mPanic.SetEnabled(false);
            PushDeferred(&DebugSettings::DoPanic);
        }
    }
    else if (child == &mEnableEMMCAccess)
    {
        mEnableEMMCAccess.SetEnabled(false);
        // The scripts and their pause would stall a slice.
        PushBackground(v == 1 ? &DebugSettings::StartEMMCAccess : &DebugSettings::StopEMMCAccess);
    }
    else if (child == &mEnableProgress)
        GlobalProgressItem::sEnable.store(v == 1);
    else if (child == &mEnablePianoTypeEdit)
        targets.SetEnablePianoTypeEdit(v == 1);
    else if (child == &mEnableVoiceStealing)
        targets.SetVoiceStealingEnabled(v == 1);
    else if (cost != nullptr)
    {
        if (child == &mEnableReactiveStealing)
            cost->SetReactiveStealingEnabled(v == 1);
        else if (child == &mEnableFixedCostStealing)
            cost->SetFixedCostStealingEnabled(v == 1);
        else if (child == &mFixedCostThreshold)
            cost->SetFixedCostThreshold(v);
        else if (child == &mArmVoiceStealingThreshold)
            cost->SetArmVoiceStealingThreshold(v);
        else if (child == &mDspVoiceStealingThreshold)
            cost->SetDspVoiceStealingThreshold(v);
        else if (child == &mArmReactiveStealingThreshold)
            cost->SetArmReactiveStealingThreshold(v);
        else if (child == &mDspReactiveStealingThreshold)
            cost->SetDspReactiveStealingThreshold(v);
        else if (child == &mTicksToWaitAfterReactiveSubRateSteal)
            cost->SetTicksToWaitAfterReactiveSubRateSteal(v);
        else if (child == &mTicksToWaitAfterReactiveAudioRateSteal)
            cost->SetTicksToWaitAfterReactiveAudioRateSteal(v);
    }
}

void DebugSettings::PushDeferred(void (DebugSettings::*operation)())
{
    // By identifier: the settings may be gone when the task runs.
    SubRateTasks::PushTask(
        [id = GetObjectID(), operation]()
        {
            if (auto* settings = dynamic_cast<DebugSettings*>(FindServerObjectByID(id)))
                (settings->*operation)();
        },
        true);
}

void DebugSettings::PushBackground(void (DebugSettings::*operation)())
{
    GetTargets().PushBackgroundTask(
        [id = GetObjectID(), operation]()
        {
            if (auto* settings = dynamic_cast<DebugSettings*>(FindServerObjectByID(id)))
                (settings->*operation)();
        });
}

void DebugSettings::Targets::PushBackgroundTask(const InlineTask& task) const
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr || !engine->GetBackgroundTaskQueue().Push(task, true))
        task();
}

void DebugSettings::ApplyDebugSettings()
{
    Targets& targets = GetTargets();
    targets.SetVoiceStealingEnabled(mEnableVoiceStealing.GetInt() == 1);
    if (SystemCost* cost = targets.GetSystemCost())
    {
        cost->SetReactiveStealingEnabled(mEnableReactiveStealing.GetInt() == 1);
        cost->SetFixedCostStealingEnabled(mEnableFixedCostStealing.GetInt() == 1);
    }
}

void DebugSettings::DoPanic()
{
    GetTargets().Panic();
    mPanic.SetValue(ParameterValue(0), ChangeTypeInternal, false);
    mPanic.SetEnabled(true);
}

void DebugSettings::StartEMMCAccess()
{
    SystemUtil::LaunchAndWaitForResult(kStartStorageAccessScript, {});
    mEnableEMMCAccess.SetEnabled(true);
}

void DebugSettings::StopEMMCAccess()
{
    SystemUtil::LaunchAndWaitForResult(kStopStorageAccessScript, {});
    Thread::Sleep(200);
    mEnableEMMCAccess.SetEnabled(true);
    mPanic.SetValue(ParameterValue(1), ChangeTypeInternal, false);
}

void DebugSettings::Store(TavuProtocolMessage::DebugSettings& message) const
{
    const int keyboardType = mKeyboardType.GetInt();
    message.set_keyboard_type(
        TavuProtocolMessage::DebugSettings::KeyboardType_IsValid(keyboardType)
            ? static_cast<TavuProtocolMessage::DebugSettings::KeyboardType>(keyboardType)
            : TavuProtocolMessage::DebugSettings::KEYBOARD_TYPE_DEFAULT);
    if (mPanelAids)
        mPanelAids->Store(*message.mutable_midi_to_panel_assignment());
    else
        *message.mutable_midi_to_panel_assignment() = mMidiToPanelAssignment;
    message.set_enable_progress(mEnableProgress.GetInt() == 1);
    message.set_adjust_settings_for_product(mAdjustSettingsForProduct.GetInt() == 1);
    message.set_always_load_original_program(mAlwaysLoadOriginalProgram.GetInt() == 1);
}

void DebugSettings::Recall(const TavuProtocolMessage::DebugSettings& message)
{
    mKeyboardType.SetValue(ParameterValue(static_cast<int>(message.keyboard_type())), ChangeTypeInternal,
                           false);
    if (mPanelAids)
        mPanelAids->Recall(message.midi_to_panel_assignment());
    else
        mMidiToPanelAssignment = message.midi_to_panel_assignment();
    mEnableProgress.SetValue(ParameterValue(message.enable_progress() ? 1 : 0), ChangeTypeInternal, false);
    mAdjustSettingsForProduct.SetValue(ParameterValue(message.adjust_settings_for_product() ? 1 : 0),
                                       ChangeTypeInternal, false);
    mAlwaysLoadOriginalProgram.SetValue(ParameterValue(message.always_load_original_program() ? 1 : 0),
                                        ChangeTypeInternal, false);
}
} // namespace Quorvane
