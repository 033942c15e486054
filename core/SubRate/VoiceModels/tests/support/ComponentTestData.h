/*
 * Answers a modulation source's queries from two places: note, velocity, pitch and parameter
 * blocks come live from the wrapped voice, channel values and modifiers from public members a test
 * can change between queries.
 */
#pragma once

// Query data around a real voice with what a standalone voice lacks: voice
// modifiers (macros, unison) and its channel's values.

#include "MIDI/ChannelValues.h"
#include "SubRate/Modulation/VoiceModifiers.h"
#include "SubRate/VoiceModels/Voice.h"

namespace Quorvane::Testing
{
class ComponentTestData final : public ModulationSourceData
{
  public:
    explicit ComponentTestData(Voice& voice) : mVoice(voice) {}

    VoiceSubRateParams* GetMutableVoiceSubRateParams() const override
    {
        return mVoice.GetMutableVoiceSubRateParams();
    }
    const ChannelValuesBase& GetChannelValues() const override { return channel; }
    int GetNoteNumber() const override { return mVoice.GetNoteNumber(); }
    int GetVelocity() const override { return mVoice.GetVelocity(); }
    int GetReleaseVelocity() const override { return mVoice.GetReleaseVelocity(); }
    int GetKeyTrackPitch() const override { return mVoice.GetKeyTrackPitch(); }
    // Null whatever the voice belongs to, so code queried through this object must manage without
    // a performance.
    Performance* GetPerformance() const override { return nullptr; }
    VoiceModifiers* GetVoiceModifiers() const override { return withModifiers ? &modifiers : nullptr; }
    Voice* GetVoice() const override { return &mVoice; }
    VoiceModulatorSubRateParams* GetVoiceModulatorSubRateParams() const override
    {
        return mVoice.GetVoiceModulatorSubRateParams();
    }

    ChannelValuesBase channel;
    // Mutable because the const getter hands out a non-const pointer to it.
    mutable VoiceModifiers modifiers;
    bool withModifiers = true;

  private:
    // Not owned: the voice must outlive this object, and changes to it show in the next query.
    Voice& mVoice;
};
} // namespace Quorvane::Testing
