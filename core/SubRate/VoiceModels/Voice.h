#pragma once

#include "CostProfile/Cost.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/Components/Modulator/ModulatorBaseSubRateParams.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/LinkedList.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class Program;
class ProgramPatchBase;
class SoundingInstrumentTrackData;
class TimbreVoiceAllocator;
class VoiceCluster;
struct VoiceAudioRateParams;
struct VoiceAudioRateStatus;
struct VoiceInitialState;

// One of the 128 voices of the pool: voice i owns voice block i of the
// parameter image and status record i of the DSP's status. Lives inside the
// pool; never created or destroyed otherwise. Sub-rate thread only.
class Voice : public ModulationSourceData
{
  public:
    enum State : int32_t
    {
        Idle = 0,
        Allocated = 1,
        ReleasePending = 2,
        Sounding = 3,
        Released = 4,
        QuickReleased = 5,
        Stolen = 6
    };
    enum KeyReleaseMode : int
    {
        KeyUp = 0,
        Sostenuto = 1,
        Damper = 2
    };

    // Room for the per-voice state of the components of the voice's patch.
    static constexpr std::size_t kComponentAreaSize = 2048;
    struct SubRateBlock
    {
        VoiceSubRateParams common;
        // The per-voice records of the patch's voice modulator slots.
        VoiceModulatorSubRateParams voiceModulators;
        alignas(16) uint8_t components[kComponentAreaSize];
    };

    Voice() = default;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // --- ModulationSourceData ---
    VoiceSubRateParams* GetMutableVoiceSubRateParams() const override
    {
        return const_cast<VoiceSubRateParams*>(&mSubRate.common);
    }
    const ChannelValuesBase& GetChannelValues() const override;
    int GetChannelVoiceCount() const override;
    int GetPatchVoiceCount() const override;
    int GetChannelIndex() const override;
    int GetNoteNumber() const override { return mSubRate.common.noteNumber; }
    int GetVelocity() const override { return mSubRate.common.velocity; }
    int GetReleaseVelocity() const override { return mSubRate.common.releaseVelocity; }
    int GetKeyTrackPitch() const override { return mSubRate.common.keyTrackPitch; }
    Performance* GetPerformance() const override;
    VoiceModifiers* GetVoiceModifiers() const override;
    Voice* GetVoice() const override { return const_cast<Voice*>(this); }
    SoundingTrackData* GetSoundingTrackData() const override;
    VoiceModulatorSubRateParams* GetVoiceModulatorSubRateParams() const override
    {
        return const_cast<VoiceModulatorSubRateParams*>(&mSubRate.voiceModulators);
    }

    // --- the voice's life ---
    void Init(VoiceInitialState* state, bool legato);
    void OnInitialStateUpdated();
    void Trigger();
    void TriggerLegato(const MidiMessage& message);
    void ScheduleReleaseAfterTrigger(int velocity);
    void Release(int velocity);
    void QuickRelease();
    void NotifyKeyReleased(int velocity, KeyReleaseMode mode);
    void Steal();
    void Free();
    void ApplyRestrikeLevelScaling(int velocity);
    // True when the count-down reached 0 or less.
    bool DelayCountDown(int ticks);
    bool ShouldHold() const;
    bool IsSympatheticResonanceVoice() const;
    void TouchAudioRateParamsTimeStamp();
    // 32767 while the DSP has not reported this voice yet.
    uint16_t GetVoiceLevelEstimateQ15() const;

    // Not started (states 0 to 2): no DSP voice, no voice-model list entry.
    bool IsStarted() const { return mState > ReleasePending; }
    State GetState() const { return mState; }
    int GetVoiceNumber() const { return mVoiceNumber; }
    VoiceCluster* GetCluster() const { return mCluster; }
    VoiceInitialState* GetInitialState() const { return mInitialState; }
    ProgramPatchBase* GetProgramPatch() const;
    Program* GetProgram() const;
    SoundingInstrumentTrackData* GetSoundingInstrumentTrackData() const;
    TimbreVoiceAllocator* GetAllocator() const;
    Cost GetVoiceCost() const;
    int GetNumTalvorEquivalentVoices() const;
    int GetSubRateModulo() const;
    int GetTriggerMode() const;
    SubRateBlock& GetSubRateBlock() { return mSubRate; }
    // The voice's block in the working parameter image, or null without one.
    VoiceAudioRateParams* GetAudioRateParams() const;
    // The DSP's record while it carries this voice's stamp; null otherwise.
    const VoiceAudioRateStatus* GetAudioRateStatus() const;

    // The next voice of the voice model's modulo list, or null.
    Voice* GetNextVoiceInModuloList() const
    {
        return mSubRateModuloLink.next != nullptr ? mSubRateModuloLink.next->owner : nullptr;
    }

    ListLink<Voice>& GetSubRateModuloListLink() { return mSubRateModuloLink; }
    ListLink<Voice>& GetClusterListLink() { return mClusterLink; }
    ListLink<Voice>& GetUsageListLink() { return mUsageLink; }
    ListLink<Voice>& GetPatchVoiceListLink() { return mPatchVoiceLink; }
    ListLink<Voice>& GetNoteListLink() { return mNoteLink; }
    ListLink<Voice>& GetExclusiveGroupListLink() { return mExclusiveGroupLink; }
    ListLink<Voice>& GetDelayedListLink() { return mDelayedLink; }

  private:
    friend class VoicePool;
    friend class VoiceCluster;
    void SetState(State state) { mState = state; }

    int32_t mVoiceNumber = -1;
    SubRateBlock mSubRate{};
    VoiceCluster* mCluster = nullptr;
    VoiceInitialState* mInitialState = nullptr;
    uint8_t mPendingReleaseVelocity = 0;
    State mState = Idle;
    int32_t mDelayCountDown = 0;
    ListLink<Voice> mSubRateModuloLink{nullptr, nullptr, this, nullptr};
    ListLink<Voice> mClusterLink{nullptr, nullptr, this, nullptr};
    ListLink<Voice> mUsageLink{nullptr, nullptr, this, nullptr};
    ListLink<Voice> mPatchVoiceLink{nullptr, nullptr, this, nullptr};
    ListLink<Voice> mNoteLink{nullptr, nullptr, this, nullptr};
    ListLink<Voice> mExclusiveGroupLink{nullptr, nullptr, this, nullptr};
    ListLink<Voice> mDelayedLink{nullptr, nullptr, this, nullptr};
};

// The voices of one note-on of one track. The pool owns 128 of them.
class VoiceCluster
{
  public:
    VoiceCluster();
    VoiceCluster(const VoiceCluster&) = delete;
    VoiceCluster& operator=(const VoiceCluster&) = delete;

    void PrepareCluster(TimbreVoiceAllocator* owner, const MidiMessage& noteMessage, bool sympathetic,
                        bool drum);
    void AddVoice(Voice* voice);
    void RemoveVoice(Voice* voice);
    // True when a sorts before b: lower estimate, then the older start.
    static bool CompareLevelEstimates(const VoiceCluster* a, const VoiceCluster* b);

    // The plain Q15 estimate (voices' levels, holding and track weights).
    void PrepareLevelEstimateForSort();
    // The plain estimate weighted for one stealing pass.
    void PrepareLevelEstimateForStealingSort(int mode, const TimbreVoiceAllocator* requester, int note);

    int GetClusterNumber() const { return mClusterNumber; }
    TimbreVoiceAllocator* GetOwner() const { return mOwner; }
    const MidiMessage& GetNoteMessage() const { return mNoteMessage; }
    void SetNoteMessage(const MidiMessage& message) { mNoteMessage = message; }
    int GetNoteNumber() const { return mNoteMessage.GetNoteNumber(); }
    LinkedList<Voice>& GetVoices() { return mVoices; }
    int GetNumVoices() const { return mVoices.GetCount(); }
    bool IsSympathetic() const { return mSympathetic; }
    bool IsDrum() const { return mDrum; }
    uint16_t GetLevelEstimate() const { return mLevelEstimate; }
    void SetLevelEstimate(uint16_t estimate) { mLevelEstimate = estimate; }
    const Cost& GetCost() const { return mCost; }
    int32_t GetStartTick() const { return mStartTick; }
    int32_t GetStealTick() const { return mStealTick; }
    int32_t GetRandomValue() const { return mRandomValue; }

    ListLink<VoiceCluster>& GetUsageListLink() { return mUsageLink; }
    ListLink<VoiceCluster>& GetHeldKeyListLink() { return mHeldKeyLink; }
    ListLink<VoiceCluster>& GetHoldingListLink() { return mHoldingLink; }
    ListLink<VoiceCluster>& GetNoteListLink() { return mNoteLink; }

  private:
    friend class VoicePool;

    int32_t mClusterNumber = -1;
    TimbreVoiceAllocator* mOwner = nullptr;
    MidiMessage mNoteMessage;
    LinkedList<Voice> mVoices;
    ListLink<VoiceCluster> mUsageLink{nullptr, nullptr, this, nullptr};
    ListLink<VoiceCluster> mHeldKeyLink{nullptr, nullptr, this, nullptr};
    ListLink<VoiceCluster> mHoldingLink{nullptr, nullptr, this, nullptr};
    ListLink<VoiceCluster> mNoteLink{nullptr, nullptr, this, nullptr};
    bool mSympathetic = false;
    bool mDrum = false;
    uint16_t mLevelEstimate = 0;
    Cost mCost;
    int32_t mStartTick = 0;
    int32_t mStealTick = 0;
    int32_t mRandomValue = 0;
};
} // namespace Quorvane
