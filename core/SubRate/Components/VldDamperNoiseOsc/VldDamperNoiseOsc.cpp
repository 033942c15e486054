/*
 * Turns movement of the sustain pedal, controller 64, into start requests for two sampled noises,
 * one for pressing and one for letting up. Each tick first copies the DSP's playing states into
 * the play flags, then compares the pedal with kDownThreshold and mDamperWasDown. A crossing picks
 * a sample by the distance moved since the last tick and fills that noise's record. Initialize has
 * to run first, so that a pedal already held is not taken for a fresh press.
 */
#include "SubRate/Components/VldDamperNoiseOsc/VldDamperNoiseOsc.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Engine/PcmPoolOffset.h"
#include "MIDI/ChannelValues.h"
#include "Storage/MessageOrDefault.h"
#include "SubRate/Modulation/ModulationSource.h"

#include <algorithm>
#include <cstdlib>

namespace Quorvane
{
namespace
{
// 0.2 in Q15, rounded down.
constexpr int64_t kNoiseScaleQ15 = 6552;

// The mask keeps the value in 0..127, so the distance between two values also fits a velocity.
uint8_t DamperValue(const ModulationSourceData* data)
{
    return static_cast<uint8_t>(data->GetChannelValues().GetControllerValue(64) & 0x7F);
}

// The mu-law coefficients stay as they are; a successful trigger rewrites them before play is set.
void ClearNoise(VldDamperNoiseOscAudioRateParams::DamperNoise& noise)
{
    noise.sampleAddress = 0;
    noise.framesAvailable = 0;
    noise.levelQ30 = 0;
    noise.play = 0;
}
} // namespace

VldDamperNoiseOsc::VldDamperNoiseOsc(const char* name)
    : StorableServerObject(name), mOn("MultiSample Set On"), mOff("MultiSample Set Off")
{
    AddChildObject(&mOn);
    AddChildObject(&mOff);
}

VldDamperNoiseOsc::~VldDamperNoiseOsc()
{
    // Both sets are members, so they leave the child list before their own destructors run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VldDamperNoiseOsc::Store(TavuProtocolMessage::VldDamperNoiseOsc& message) const
{
    mOn.Store(*message.mutable_multi_sample_set_on());
    mOff.Store(*message.mutable_multi_sample_set_off());
}

void VldDamperNoiseOsc::Recall(const TavuProtocolMessage::VldDamperNoiseOsc& message)
{
    mOn.Recall(MessageOrDefault(message.has_multi_sample_set_on(), message.multi_sample_set_on()));
    mOff.Recall(MessageOrDefault(message.has_multi_sample_set_off(), message.multi_sample_set_off()));
}

void VldDamperNoiseOsc::Initialize(const ModulationSourceData* data, VldDamperNoiseOscAudioRateParams* params)
{
    for (auto& noise : params->noises)
        ClearNoise(noise);
    mLastDamperValue = DamperValue(data);
    mDamperWasDown = mLastDamperValue > kDownThreshold;
}

void VldDamperNoiseOsc::UpdateDamperWasDownState(const ModulationSourceData* data,
                                                 VldDamperNoiseOscAudioRateParams* params)
{
    mLastDamperValue = DamperValue(data);
    mDamperWasDown = mLastDamperValue > kDownThreshold;
    // Only the flags are cleared; address, level and coefficients keep their last values.
    for (auto& noise : params->noises)
        noise.play = 0;
}

void VldDamperNoiseOsc::ProcessSubRate(const ModulationSourceData* data,
                                       VldDamperNoiseOscAudioRateParams* params,
                                       const VldDamperNoiseOscAudioRateStatus* status, int32_t downLevelQ30,
                                       int32_t upLevelQ30)
{
    auto& down = params->noises[VldDamperNoiseOscAudioRateParams::DamperDown];
    auto& up = params->noises[VldDamperNoiseOscAudioRateParams::DamperUp];
    // Without a status both flags drop, so a start request lasts one tick unless the DSP answers
    // that it is playing.
    down.play = status != nullptr && status->states[0] == VldDamperNoiseOscAudioRateStatus::kPlaying ? 1 : 0;
    up.play = status != nullptr && status->states[1] == VldDamperNoiseOscAudioRateStatus::kPlaying ? 1 : 0;

    const uint8_t v = DamperValue(data);
    // Taken before mLastDamperValue is overwritten. It covers one tick only: a pedal going 0, 30,
    // 60, 85 crosses the threshold with speed 25, not 85.
    const int speed = std::abs(int{v} - int{mLastDamperValue});
    mLastDamperValue = v;
    if (v > kDownThreshold)
    {
        if (mDamperWasDown)
            return;
        mDamperWasDown = true;
        const bool started = TriggerDamperNoise(VldDamperNoiseOscAudioRateParams::DamperDown, speed, data,
                                                &down, downLevelQ30);
        // The opposite flag is dropped even if no sample was found for this noise.
        up.play = 0;
        down.play = started ? 1 : 0;
    }
    else if (mDamperWasDown)
    {
        mDamperWasDown = false;
        const bool started =
            TriggerDamperNoise(VldDamperNoiseOscAudioRateParams::DamperUp, speed, data, &up, upLevelQ30);
        down.play = 0;
        up.play = started ? 1 : 0;
    }
}

// The early returns come before the first write, so a failed trigger leaves the record untouched.
// Setting play is left to the caller.
bool VldDamperNoiseOsc::TriggerDamperNoise(int which, int speed, const ModulationSourceData* /*data*/,
                                           VldDamperNoiseOscAudioRateParams::DamperNoise* noise,
                                           int32_t levelQ30) const
{
    const MultiSampleSet& set = which == VldDamperNoiseOscAudioRateParams::DamperDown ? mOn : mOff;
    // Level not 0, a multisample, neither reverse flag: the playable test.
    MultiSampleSetVelocityZone* zone = set.GetPlayableVelocityZone(speed);
    const MultiSampleBase* multiSample = zone != nullptr ? zone->GetSelectedMultiSample() : nullptr;
    const MultiSampleKeyZoneBase* keyZone =
        multiSample != nullptr ? multiSample->GetZoneForNote(kNoiseNote) : nullptr;
    const SampleBase* sample = keyZone != nullptr ? keyZone->GetSample() : nullptr;
    const SampleDataSourceBase* source = sample != nullptr ? sample->GetMutableSampleDataSource() : nullptr;
    if (source == nullptr || source->GetNumChannels() != 2 || source->GetSampleSizeBytes() != 1 ||
        source->GetCompressionType() != 1)
        return false;
    // zone can't be null here, as a source is reached only through it.
    const int64_t start = sample->GetStartOffsetSampleFrames(zone->GetStartOffsetParameter().GetInt());
    if (!source->IsDataLoadedForStartOffset(start, false))
        return false;

    int frames = 0;
    const uint8_t* pcm = source->GetSampleDataForStartOffset(start, false, frames);
    noise->framesAvailable = frames;
    noise->sampleAddress = GetPcmPoolOffset(pcm);
    for (int channel = 0; channel < 2; ++channel)
        source->GetMuLawCoefficients(channel, noise->muLawCoefficients[channel][0],
                                     noise->muLawCoefficients[channel][1]);

    const int zoneLevel = zone->GetLevelParameter().GetInt();
    // Level 100 gives 32768, one more than Q15 holds, hence the clamp to 32767.
    const int64_t l = std::min<int64_t>(int64_t{zoneLevel} * 32768 / 100, 32767);
    // The shift brings the Q30 gain down to Q15. Level 60 at half gain: l = 19660, gain 16384, x =
    // 9830, y = 1965.
    const int64_t x = (l * (levelQ30 >> 15)) >> 15;
    const int64_t y = (kNoiseScaleQ15 * x) >> 15;
    // Q15 times Q15 gives Q30. The record has one level for both channels, so channel 0's factor
    // serves both.
    noise->levelQ30 = static_cast<int32_t>(source->GetNormalizationFactorQ15(0) * y);
    return true;
}
} // namespace Quorvane
