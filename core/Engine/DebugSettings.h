#pragma once

#include "Util/InlineTask.h"

#include <memory>

#include "Engine/DebugSettings.pb.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

namespace Quorvane
{
struct AudioRateParams;
class SystemCost;

// The engineering switches, reachable as "|System Preferences|Debug
// Settings|" + name. Most forward their value to a target at once.
class DebugSettings : public StorableServerObject<TavuProtocolMessage::DebugSettings, ServerObject, false>
{
  public:
    // What the switches act on. Every operation is pure: a program that
    // installs its targets must say what each switch does there.
    class Targets
    {
      public:
        virtual ~Targets() = default;
        // 0..3, or −1 for a value outside the list (the driver's default).
        virtual void SetKeyboardType(int type) = 0;
        virtual int GetMaxNumberOfVoicesToStart() const = 0;
        virtual void SetMaxNumberOfVoicesToStart(int count) = 0;
        virtual void SetVoiceStealingEnabled(bool enabled) = 0;
        virtual void SetForceInTrackMidiChannel(int channel) = 0;
        virtual bool GetEnablePianoTypeEdit() const = 0;
        virtual void SetEnablePianoTypeEdit(bool enabled) = 0;
        // All sound off through the smooth-transition manager.
        virtual void Panic() = 0;
        // The engine's cost accounting, or null.
        virtual SystemCost* GetSystemCost() const;
        // The working audio-rate parameter block, or null.
        virtual AudioRateParams* GetWorkingParams() const;
        // Runs slow work (scripts, sleeps) off the sub-rate thread: on the
        // engine's background task queue, or at once without one.
        virtual void PushBackgroundTask(const InlineTask& task) const;
    };

    // Before a program installs its own: the switches the engine reaches
    // itself (cost accounting, parameter block, panic) act, the voice
    // pool, panel driver and piano hooks do nothing.
    class EngineTargets : public Targets
    {
      public:
        void SetKeyboardType(int /*type*/) override {}
        int GetMaxNumberOfVoicesToStart() const override { return 1; }
        void SetMaxNumberOfVoicesToStart(int /*count*/) override {}
        void SetVoiceStealingEnabled(bool /*enabled*/) override {}
        void SetForceInTrackMidiChannel(int /*channel*/) override {}
        bool GetEnablePianoTypeEdit() const override { return false; }
        void SetEnablePianoTypeEdit(bool /*enabled*/) override {}
        void Panic() override;
    };

    // The debug panel aids ("MIDI -> Panel", "Panel -> MIDI", "Panel
    // Command"), made by the panel framework as children of the settings.
    class PanelAids
    {
      public:
        virtual ~PanelAids() = default;
        // The assignments of "MIDI -> Panel" as stored with the settings.
        virtual void Store(TavuProtocolMessage::MidiToPanelAssignment& message) const = 0;
        virtual void Recall(const TavuProtocolMessage::MidiToPanelAssignment& message) = 0;
    };
    using PanelAidsFactory = PanelAids* (*)(DebugSettings& owner);

    static constexpr const char* kStartStorageAccessScript =
        "/usr/local/bin/synth/FileSystem/Internal/ProductCommon/Midi/Debug/startSeq.sh";
    static constexpr const char* kStopStorageAccessScript =
        "/usr/local/bin/synth/FileSystem/Internal/ProductCommon/Midi/Debug/stopSeq.sh";

    DebugSettings();
    ~DebugSettings() override;

    // Settings made afterwards get the panel aids; null: none.
    static void SetPanelAidsFactory(PanelAidsFactory factory);
    PanelAids* GetPanelAids() const { return mPanelAids.get(); }

    // Null restores the built-in targets; the caller keeps ownership.
    static void SetTargets(Targets* targets);
    static Targets& GetTargets();

    void Store(TavuProtocolMessage::DebugSettings& message) const override;
    void Recall(const TavuProtocolMessage::DebugSettings& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void ApplyDebugSettings();
    void DoPanic();
    void StartEMMCAccess();
    void StopEMMCAccess();

    // Read directly by other parts of the program.
    BoolParameter& GetEnableExternalMidiInput() { return mEnableExternalMidiInput; }
    BoolParameter& GetEnableExternalMidiOutput() { return mEnableExternalMidiOutput; }
    BoolParameter& GetAlwaysLoadOriginalProgram() { return mAlwaysLoadOriginalProgram; }
    BoolParameter& GetAdjustSettingsForProduct() { return mAdjustSettingsForProduct; }
    BoolParameter& GetAllLedOn() { return mAllLedOn; }
    BoolParameter& GetAllowRemotePanelInjection() { return mAllowRemotePanelInjection; }
    BoolParameter& GetEnableProgress() { return mEnableProgress; }
    IntParameter& GetKeyboardType() { return mKeyboardType; }
    IntParameter& GetKeyContactIntervalBias() { return mKeyContactIntervalBias; }
    IntParameter& GetKeyContactIntervalOffset() { return mKeyContactIntervalOffset; }
    IntParameter& GetLastOnVelocity() { return mLastOnVelocity; }
    IntParameter& GetLastOnInterval() { return mLastOnInterval; }
    IntParameter& GetLastOffVelocity() { return mLastOffVelocity; }
    IntParameter& GetLastOffInterval() { return mLastOffInterval; }

    // Q31 of a linear level, truncated toward zero and saturating.
    static int32_t LevelToQ31(float level);

  private:
    // Runs the operation as a sub-rate task, unless this object is gone by then.
    void PushDeferred(void (DebugSettings::*operation)());
    void PushBackground(void (DebugSettings::*operation)());

    IntParameter mKeyboardType;
    IntParameter mKeyContactIntervalBias;
    IntParameter mKeyContactIntervalOffset;
    IntParameter mLastOnVelocity;
    IntParameter mLastOnInterval;
    IntParameter mLastOffVelocity;
    IntParameter mLastOffInterval;
    BoolParameter mEnableProgress;
    IntParameter mMaxNumberOfVoicesToStart;
    BoolParameter mEnableVoiceStealing;
    BoolParameter mEnableReactiveStealing;
    BoolParameter mEnableFixedCostStealing;
    IntParameter mTicksToWaitAfterReactiveSubRateSteal;
    IntParameter mTicksToWaitAfterReactiveAudioRateSteal;
    IntParameter mFixedCostThreshold;
    IntParameter mDspVoiceStealingThreshold;
    IntParameter mArmVoiceStealingThreshold;
    IntParameter mDspReactiveStealingThreshold;
    IntParameter mArmReactiveStealingThreshold;
    IntParameter mForceInTrackMidiChannel;
    BoolParameter mEnablePianoTypeEdit;
    BoolParameter mAdjustSettingsForProduct;
    BoolParameter mEnableBusyLoop;
    IntParameter mDspBusyLoopSize;
    IntParameter mCpuBusyLoopSize;
    IntParameter mMcBsp1Output;
    IntParameter mMcBsp4Output;
    IntParameter mOutputFrequency;
    IntParameter mOutputGain;
    BoolParameter mEnableEMMCAccess;
    BoolParameter mAllLedOn;
    BoolParameter mPanic;
    BoolParameter mEnableExternalMidiInput;
    BoolParameter mEnableExternalMidiOutput;
    BoolParameter mAlwaysLoadOriginalProgram;

    // Not stored: remote clients may inject panel input only until the
    // next start.
    BoolParameter mAllowRemotePanelInjection;

    // Without panel aids the recalled assignments are kept as read, so a
    // store writes them back.
    TavuProtocolMessage::MidiToPanelAssignment mMidiToPanelAssignment;
    std::unique_ptr<PanelAids> mPanelAids;
};
} // namespace Quorvane
