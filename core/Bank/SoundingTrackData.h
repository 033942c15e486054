#pragma once

#include "Bank/TrackEffectRack.h"
#include "CostProfile/FixedCostAllocationTracker.h"
#include "Engine/DelayedActivationBase.h"
#include "Engine/SstStateMachine.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "Util/BackgroundDeletion.h"
#include "Util/SystemHeapObject.h"

namespace Quorvane
{
class MidiInputDevice;
class MidiMessage;
class MixerMidiControl;
class Performance;
class Track;

// The sounding state of one track in one sound-continuation slot: its MIDI
// channel state, its transition state, its two-phase activation, the fixed
// cost it reserved and its mixer channel. It is also the modulation data of
// the track's output path and effects. Sub-rate thread only, but for one
// made off the slice before the slice takes it over.
class SoundingTrackData : public ChannelValuesModulationSourceData,
                          public SstStateMachine,
                          public DelayedActivationBase,
                          public TrackEffectRack::SoundingData,
                          public SystemHeapObject,
                          public BackgroundDeletable
{
  public:
    using SystemHeapObject::operator new;
    using SystemHeapObject::operator delete;

    // Made off the slice: the track's channel state is not read until the
    // slice takes the data over (TakeOverInSlice).
    struct OffTheSlice
    {
    };

    SoundingTrackData(Track* track, TrackEffectRack* effectRack, bool active);
    SoundingTrackData(Track* track, TrackEffectRack* effectRack, OffTheSlice);
    ~SoundingTrackData() override;

    // Sub-rate thread: the channel state of the track as it is now.
    void TakeTrackChannelState();
    // Sub-rate thread: what of the data's end belongs in the slice (its
    // mixer channel, cost, voices, the program it plays); true when the
    // rest may then be freed on the background thread.
    virtual bool EndInSlice() { return false; }
    void RunBackgroundDeletion() override { delete this; }

    virtual void HandleChannelValuesFilterChange();
    virtual void ProcessSubRate();
    virtual void HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    virtual void Panic();
    virtual void DoAllSoundOff() {}
    virtual const MixerMidiControl* GetMixerMidiControl() const = 0;
    virtual float GetSoundingTrackDataVolume() const { return 1.0f; }

    // The transition state machine's questions.
    Cost GetTotalAllocatedAndReservedFixedCost() override;
    int GetNumAllocatedAndReservedMixerChannels() override;
    int GetNumAllocatedAndReservedEffectSlots() override;
    int GetNumAllocatedAndReservedPatchSlots() override { return 0; }
    bool CanEnterDyingHoldState() override;

    // The delayed activation.
    void Activate(bool fadeIn);
    void CompleteActivation() override;
    void Deactivate() override;

    // Modulation data.
    SoundingTrackData* GetSoundingTrackData() const override { return const_cast<SoundingTrackData*>(this); }
    Performance* GetPerformance() const override;

    // What the effect rack asks.
    const ModulationSourceData* GetModulationSourceData() const override { return this; }
    int GetMixerChannel() const override { return mMixerChannel; }
    int GetSoundContinuationSlot() const override { return GetSstPerformanceIndex(); }

    bool HoldsMixerChannel() const
    {
        return GetActivationState() == Active || GetActivationState() == Deactivating;
    }
    bool IsReservingMixerChannel() const { return mReservingChannel; }
    bool GetFadeIn() const { return mFadeIn; }
    Cost GetTrackFixedCost() const;
    int GetSstPerformanceIndex() const;
    Track* GetTrack() const { return mTrack; }
    TrackEffectRack* GetEffectRack() const { return mEffectRack; }
    const FixedCostAllocationTracker& GetCostTracker() const { return mCost; }

  private:
    Track* mTrack;
    TrackEffectRack* mEffectRack;
    FixedCostAllocationTracker mCost;
    int mMixerChannel = -1;
    bool mReservingChannel = false;
    bool mFadeIn = false;
};
} // namespace Quorvane
