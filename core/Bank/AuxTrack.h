#pragma once

#include "Bank/MixerMidiControl.h"
#include "Bank/SoundingTrackData.h"
#include "Bank/Track.h"
#include "Bank/TrackEffectRack.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/CommonModulatorList.h"
#include "SubRate/Components/Modulator/DynamicModulatorOwner.h"

#include <atomic>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class AuxTrack;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class SoundingAudioTrackData;

// A track whose mixer parameters are modulated by its current sounding data.
class SingleSoundingTrack : public Track
{
  public:
    using Track::Track;
    void DoProcessMixerParameterSubRate() override;
    void DoSendMidiMessageToMixerParameters(const MidiInputDevice*, const MidiMessage&) override {}
};

// A mixer channel without an instrument: others send to it, it runs the
// signal through its own rack, its own modulators and its output path and
// sends. It is the modulation context "Track" inside its performance's.
class AudioTrackBase : public SingleSoundingTrack, public DynamicModulatorOwner<CommonModulatorList>
{
  public:
    using Track::operator new;
    using Track::operator delete;

    static constexpr int kFirstModulatorSourceId = 307;
    static constexpr int kLastModulatorSourceId = 338;

    AudioTrackBase(DynamicTrack* owner, bool withSolo);
    ~AudioTrackBase() override;

    Cost GetTotalProjectedFixedCost() override;
    int GetNumOwnedEffectSlots() const override;
    SoundingTrackData* CreateSoundingTrackData(bool active) override;
    void PrepareSoundingTrackData() override;
    bool HasPreparedSoundingTrackData() const { return mPreparedTrackData.load() != nullptr; }
    void DoActivate() override;
    void DoDeactivate() override;
    void DoProcessSubRate() override;
    void DoPanic() override {}
    bool DoCanEnterDyingHoldState() override { return true; }
    void DoHandleChannelValuesFilterChange() override {}
    ModulationContext* GetModulationContext() const override { return const_cast<AudioTrackBase*>(this); }
    Object* GetContextOwnerObject() const override { return const_cast<AudioTrackBase*>(this); }

    TrackEffectRack& GetEffectRack() { return mEffectRack; }
    MixerMidiControl& GetMixerMidiControl() { return mMixerMidiControl; }
    CommonModulatorList& GetTrackModulators() { return GetMutableModulators(); }

  protected:
    TrackEffectRack mEffectRack;
    MixerMidiControl mMixerMidiControl;

  private:
    // Made off the slice by PrepareSoundingTrackData; taken by the slice.
    std::atomic<SoundingAudioTrackData*> mPreparedTrackData{nullptr};
};

// The stored aux track; it has no "Solo".
class AuxTrack : public StorableServerObject<TavuProtocolMessage::AuxTrack, AudioTrackBase, false>
{
  public:
    explicit AuxTrack(DynamicTrack* owner);

    void Store(TavuProtocolMessage::AuxTrack& message) const override;
    void Recall(const TavuProtocolMessage::AuxTrack& message) override;
};

class SoundingAudioTrackData : public SoundingTrackData
{
  public:
    explicit SoundingAudioTrackData(AudioTrackBase* track, bool active);
    SoundingAudioTrackData(AudioTrackBase* track, OffTheSlice);

    // Sub-rate thread: data made off the slice begin to sound as the track
    // is now.
    void TakeOverInSlice(bool active);

    const MixerMidiControl* GetMixerMidiControl() const override
    {
        return &mAudioTrack->GetMixerMidiControl();
    }
    bool HasPlayedNotes() override { return false; }
    Cost GetTotalAllocatedAndReservedFixedCost() override;

  private:
    AudioTrackBase* mAudioTrack;
    const CommonModulatorList* mModulators;
};
} // namespace Quorvane
