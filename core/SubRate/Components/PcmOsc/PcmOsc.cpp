/*
 * Starts a sample for a note and then keeps its playback rate and its stream in step, once per
 * tick. Initialize goes from the voice's velocity zone through the key zone to a sample, takes a
 * reference on the cached start of its data and, if the sample outlasts that cache, a streaming
 * buffer for the rest. ProcessSubRate recalculates the rate from the current pitch and reports to
 * the stream how many frames have been played; Free gives back what Initialize took. The sample
 * address kSilent marks a voice that does not play. VldOsc adds a second multisample set, chosen
 * by a flag of the voice.
 */
#include "SubRate/Components/PcmOsc/PcmOsc.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Engine/PcmPoolOffset.h"
#include "Engine/StreamingManager.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/MessageOrDefault.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// ln 2 / 12 in Q30: a Q24 rate times a Q16 pitch step gives the rate's change.
constexpr int64_t kLn2Over12Q30 = 62021759;
// 2^24 / 4400: tenths of a hertz against 440 Hz.
constexpr int64_t kTenthHzOver440Q24 = 3813;

// Only forgets the pointers and releases nothing: whatever the voice still holds has to go through
// Free first.
void SetSilent(PcmOscSubRateParams* params, PcmOscAudioRateParams* audio)
{
    params->streamingBuffer = nullptr;
    params->dataSource = nullptr;
    audio->sampleAddress = PcmOscAudioRateParams::kSilent;
}

// Limits upwards only. The mu-law scaling in Initialize can take a level past Q15: 12288 << 2 is
// 49152 and becomes 32767.
int16_t ClampLevel(int64_t level)
{
    return static_cast<int16_t>(std::min<int64_t>(level, 0x7FFF));
}
} // namespace

const ParameterDescriptor& PcmOsc::FrequencyOffsetDescriptor()
{
    // Never destroyed: patches may outlive static destruction order.
    static const auto& instance =
        *new LinearFrequencyParameterDescriptor<10>("PM-1 Freq Offset", -10.0f, 10.0f, true);
    return instance;
}

PcmOsc::PcmOsc(const char* name) : StorableServerObject(name)
{
    AddChildObject(&mMultiSampleSet);
    RegisterParameter(mFrequencyOffset, "Frequency Offset", &FrequencyOffsetDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mUseAlternateOffset, "Use Alternate Offset",
                      &*BoolParameterDescriptor::ModulatableInstance, ParameterValue(0), Enabled);
}

// The children are members of this object, so they are taken off the child list before they are
// destroyed.
PcmOsc::~PcmOsc()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void PcmOsc::Store(TavuProtocolMessage::PcmOsc& message) const
{
    mMultiSampleSet.Store(*message.mutable_multi_sample_set());
    mFrequencyOffset.StoreParameter(message.mutable_frequency_offset_hz());
    mUseAlternateOffset.StoreParameter(message.mutable_use_alternate_offset());
}

// A field absent from the message is replaced by a default, so each child is recalled whichever
// fields the message has.
void PcmOsc::Recall(const TavuProtocolMessage::PcmOsc& message)
{
    mMultiSampleSet.Recall(MessageOrDefault(message.has_multi_sample_set(), message.multi_sample_set()));
    mFrequencyOffset.RecallParameter(
        MessageOrDefault(message.has_frequency_offset_hz(), message.frequency_offset_hz()));
    mUseAlternateOffset.RecallParameter(
        MessageOrDefault(message.has_use_alternate_offset(), message.use_alternate_offset()));
}

void PcmOsc::ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect)
{
    mMultiSampleSet.ActivatePcm(listener, reselect);
}

void PcmOsc::DeactivatePcm()
{
    mMultiSampleSet.DeactivatePcm();
}

// Null for an index past the last zone; Initialize then finds no source and leaves the voice
// silent.
MultiSampleSetVelocityZone* PcmOsc::GetSelectedVelocityZone(const PcmOscSubRateParams& params) const
{
    if (params.velocityZone >= mMultiSampleSet.GetNumVelocityZones())
        return nullptr;
    return mMultiSampleSet.GetVelocityZone(params.velocityZone);
}

// 1000 tenths of a cent are a semitone, 65536 in Q16. The shift by 10 turns the Q24 scale into
// Q14, so no tuning gives 16384. The result has to stay below 2.0: an octave up, 12000 tenths,
// would be 32768 and no longer fit.
int16_t PcmOsc::GetLoopTuneCoeff(int tenthsOfCents)
{
    const auto pitch = static_cast<int32_t>(int64_t{tenthsOfCents} * 65536 / 1000);
    return static_cast<int16_t>(PitchUtil::ConvertPitchQ16ToFreqScaleQ24(pitch) >> 10);
}

// Returns the rate in Q26, four times the Q24 scale. For a fixed-pitch zone originalKey - note
// semitones are added, which takes back one semitone per key: with original key 60 and note 72
// that is -12 * 65536. The sum is made in 64 bits and saturated, since its parts together may
// exceed 32 bits.
int32_t PcmOsc::CalculateRate(const PcmOscSubRateParams* params, int note, int32_t& fastTransition)
{
    const int64_t fixed = params->fixedPitch ? int64_t{params->originalKey - note} * 65536 : 0;
    const int64_t pitch = fixed + params->tuneOffset + params->pitch->pitch + params->zoneDetune;
    uint32_t r = PitchUtil::ConvertPitchQ16ToFreqScaleQ24(SaturateToInt32(pitch));
    // Capped before the multiplication by 4, so the limit holds for the transition as well as for
    // the rate.
    r = std::min(r, kMaxRateQ24);
    // Linear approximation of the change in rate that fastPitch causes. At r = 1 << 24 and a
    // fastPitch of one semitone, step is 16777216, the ln 2 / 12 factor makes it 969089, and times
    // 4 it is 3876356 in the scale of the returned rate, about 5.8 percent.
    const int64_t step = int64_t{r} * params->pitch->fastPitch / 65536;
    fastTransition = SaturateToInt32(step * kLn2Over12Q30 / (int64_t{1} << 30) * 4);
    return static_cast<int32_t>(r * 4);
}

// Shifts by a constant number of hertz whatever the note, so the offset is scaled by the zone's
// tuning and not by the played pitch. The factors are Q14, Q24 and Q24; >> 36 leaves Q26, the
// scale of rate. For +1 Hz m is 10 << 14, and with no tune offset 152520 is added, 1/440 of a rate
// of 1.0.
int32_t PcmOsc::ApplyFrequencyOffset(const ModulationSourceData* data, const PcmOscSubRateParams* params,
                                     int32_t rate) const
{
    const int64_t m = mFrequencyOffset.GetValueWithModulationsQ14(data);
    if (m == 0)
        return rate;
    const int64_t s = PitchUtil::ConvertPitchQ16ToFreqScaleQ24(params->tuneOffset);
    return SaturateToInt32(rate + ((m * s * kTenthHzOver440Q24) >> 36));
}

// The caller fills in pitch, velocity and velocityZone of params beforehand. On false the address
// is kSilent and the voice holds nothing; on true it holds a cache reference, and perhaps a
// stream, until Free. The pointers are cleared on entry, so a voice still holding them must be
// freed before it is started again.
bool PcmOsc::Initialize(const ModulationSourceData* data, PcmOscSubRateParams* params,
                        PcmOscAudioRateParams* audio, int32_t zonePitch, int16_t level) const
{
    SetSilent(params, audio);
    // Zone pitches reach up to note 138: outside the keys no zone is asked.
    const int note = (zonePitch >> 16) + 69;
    // Pitch 0 is note 69. The shift rounds down, so a pitch just below 0 already belongs to note
    // 68.
    if (note < 0 || note > 127)
        return false;
    MultiSampleSetVelocityZone* vz = GetSelectedVelocityZone(*params);
    const MultiSampleBase* multiSample = vz != nullptr ? vz->GetSelectedMultiSample() : nullptr;
    const MultiSampleKeyZoneBase* keyZone =
        multiSample != nullptr ? multiSample->GetZoneForNote(note) : nullptr;
    const SampleBase* sample = keyZone != nullptr ? keyZone->GetSample() : nullptr;
    // Any link of the chain may be missing; the null is passed along, so one check of the source
    // covers them all.
    SampleDataSourceBase* source = sample != nullptr ? sample->GetMutableSampleDataSource() : nullptr;
    if (source == nullptr)
        return false;

    audio->sampleSizeBytes = static_cast<uint8_t>(source->GetSampleSizeBytes());
    const bool muLaw = source->GetCompressionType() == 1;
    uint8_t flags = muLaw ? PcmOscAudioRateParams::FlagMuLaw : 0;

    // CalculateRate reads these four fields, so they are set before it is called.
    params->tuneOffset = keyZone->GetTuneOffset();
    params->originalKey = static_cast<int8_t>(keyZone->GetOriginalKey());
    params->fixedPitch = keyZone->GetFixedPitch();
    // Cents to Q16 semitones: 50 becomes 32768.
    params->zoneDetune = static_cast<int32_t>(int64_t{vz->GetDetuneParameter().GetInt()} * 65536 / 100);

    int32_t fast = 0;
    params->rate = CalculateRate(params, data->GetNoteNumber(), fast);
    params->lastPitch = params->pitch->pitch;
    // params->rate stays without the frequency offset. ProcessSubRate adds the offset to it afresh
    // each tick, so it cannot pile up.
    const int32_t rate = ApplyFrequencyOffset(data, params, params->rate);
    audio->rate = rate;
    audio->noteOnRate = rate;

    // Samples to be played in reverse are not started; the address is still kSilent.
    if (sample->GetAlwaysReverse() || vz->GetReverseOneShotParameter().GetBool())
        return false;

    // Chosen once, at the start of the note. The same selector has to serve for the mu-law start
    // state below, or the decoder would begin with the state of another position.
    const int selector = mUseAlternateOffset.GetValueWithModulations(data) != 0
                             ? vz->GetAlternateStartOffsetParameter().GetInt()
                             : vz->GetStartOffsetParameter().GetInt();
    const int64_t start = sample->GetStartOffsetSampleFrames(selector);
    const int64_t end = sample->GetEndOffsetSampleFrames();
    const int64_t loopStart = sample->GetLoopStartOffsetSampleFrames();
    const bool oneShot = sample->GetOneShot();
    // Nothing has been taken up to here, so a plain return is enough.
    if (end < start || !source->IsDataLoadedForStartOffset(start, false))
        return false;

    // Positions in the audio block count from the start offset: a loop at frame 5000 of a sample
    // started at 1000 is at 4000.
    audio->loopStart = static_cast<int32_t>(loopStart - start);
    SampleStartCache* cache = source->GetStartCacheContainingStartOffsetSampleFrames(start, false);
    // Takes the reference that Free gives back. From here on a failure has to go through Free,
    // which finds the cache again by dataSource, startOffset and alternateStart.
    cache->UsePcm(PoolLoader::LoadPriority3, nullptr);
    params->dataSource = source;
    params->startOffset = static_cast<int32_t>(start);
    params->alternateStart = false;
    params->lastConsumedPosition = 0;
    params->loopPasses = 0;

    int frames = 0;
    const uint8_t* pcm = source->GetSampleDataForStartOffset(cache, start, frames);
    audio->sampleAddress = GetPcmPoolOffset(pcm);
    audio->framesAvailable = frames;

    // With 4096 frames cached, an end 4095 frames after the start needs no stream, while one at
    // 4096 does. The stream takes over at start + frames, where the cache stops.
    if (end - start < frames)
        audio->streamingBuffer = 0;
    else
    {
        StreamingManager* manager = StreamingManager::GetInstance();
        StreamingBuffer* buffer =
            manager->InitializeBuffer(source, static_cast<int>(start + frames), static_cast<int>(end),
                                      !oneShot, static_cast<int>(loopStart), false, frames, rate);
        if (buffer == nullptr)
        {
            // Free comes first because SetSilent clears the dataSource it needs. SetSilent then
            // takes back the address that was already written.
            Free(params);
            SetSilent(params, audio);
            return false;
        }
        params->streamingBuffer = buffer;
        audio->streamingBuffer = static_cast<uint8_t>(buffer->GetIndex());
        audio->framesPerLoopPass = static_cast<uint16_t>(buffer->GetLoopSkipFrames());
        flags |= PcmOscAudioRateParams::FlagStreaming;
        if (buffer->IsShortLoop())
            flags |= PcmOscAudioRateParams::FlagBufferShortLoop;
    }

    audio->sampleLength = static_cast<int32_t>(end - start);
    // A loop length of 0 is what marks a one-shot for ProcessSubRate and IsOneShotVoiceComplete.
    audio->loopLength = oneShot ? 0 : static_cast<int32_t>(sample->GetLoopLengthSampleFrames());
    audio->loopTuneQ14 = GetLoopTuneCoeff(sample->GetLoopTuneTenthsOfCents());

    const int velocity = params->velocity;
    // A coefficient of 65536 leaves the level as it is.
    int32_t left = static_cast<int32_t>(
        (int64_t{level} * vz->CalcLevelCoeff(velocity, keyZone->GetRelativeLevel(0))) >> 16);
    int32_t right = left;
    int channelSelect = 0;
    const bool stereoSource = source->GetNumChannels() == 2;
    if (stereoSource)
    {
        // The key zone's choice comes first. The velocity zone's parameter counts only if the key
        // zone leaves 0, which plays both channels, and the parameter is enabled.
        channelSelect = keyZone->GetChannelSelect();
        const IntParameter& zoneSelect = vz->GetChannelSelectParameter();
        if (channelSelect == 0 && zoneSelect.IsEnabled() && zoneSelect.GetInt() != 0)
            channelSelect = zoneSelect.GetInt();
    }
    const bool both = stereoSource && channelSelect == 0;
    audio->channelSelect = static_cast<uint8_t>(channelSelect);
    params->stereo = both ? 1 : 0;
    if (both)
    {
        flags |= PcmOscAudioRateParams::FlagStereo;
        right = static_cast<int32_t>(
            (int64_t{level} * vz->CalcLevelCoeff(velocity, keyZone->GetRelativeLevel(1))) >> 16);
    }

    if (muLaw)
    {
        // Slots are filled from 0: selection 2 puts the source's channel 1 into slot 0, and a
        // stereo voice has channels 0 and 1 in slots 0 and 1.
        const int first = channelSelect == 2 ? 1 : 0;
        const int slots = both ? 2 : 1;
        for (int slot = 0; slot < slots; ++slot)
        {
            const int channel = first + slot;
            source->GetMuLawCoefficients(channel, audio->muLawCoefficients[slot][0],
                                         audio->muLawCoefficients[slot][1]);
            sample->GetStartOffsetMuLawDecompressorState(selector, channel, audio->muLawStartState[slot][0],
                                                         audio->muLawStartState[slot][1]);
        }
    }
    audio->flags = flags;

    if (!sample->GetBoost12dB())
    {
        if (muLaw)
        {
            const int rightChannel = both ? 1 : 0;
            // Normalization in Q15, then times 4: a factor of 8192, a quarter, leaves the level
            // unchanged.
            left = ((int64_t{left} * source->GetNormalizationFactorQ15(0)) >> 15) << 2;
            right = ((int64_t{right} * source->GetNormalizationFactorQ15(rightChannel)) >> 15) << 2;
        }
    }
    audio->levelLeftQ15 = ClampLevel(left);
    audio->levelRightQ15 = ClampLevel(right);
    return true;
}

void PcmOsc::CancelInitialize(PcmOscSubRateParams* params, PcmOscAudioRateParams* audio)
{
    SetSilent(params, audio);
}

// Returns false once the voice has nothing more to play: it is silent, or a one-shot has reached
// its end. It releases nothing itself. Without a status only the rate is brought up to date, and
// the stream is not advanced.
bool PcmOsc::ProcessSubRate(const ModulationSourceData* data, PcmOscSubRateParams* params,
                            PcmOscAudioRateParams* audio, const PcmOscAudioRateStatus* status) const
{
    if (audio->sampleAddress == PcmOscAudioRateParams::kSilent)
        return false;
    // While the pitch stands still the kept rate is reused and the conversion is skipped. The
    // transition flag has to go too, since it belongs to a tick on which the pitch moved.
    if (params->pitch->pitch == params->lastPitch)
    {
        audio->rate = params->rate;
        audio->flags &= static_cast<uint8_t>(~PcmOscAudioRateParams::FlagFastTransition);
    }
    else
    {
        int32_t fast = 0;
        params->rate = CalculateRate(params, data->GetNoteNumber(), fast);
        params->lastPitch = params->pitch->pitch;
        audio->rate = params->rate;
        if (fast != 0)
            audio->flags |= PcmOscAudioRateParams::FlagFastTransition;
        else
            audio->flags &= static_cast<uint8_t>(~PcmOscAudioRateParams::FlagFastTransition);
    }
    audio->rate = ApplyFrequencyOffset(data, params, audio->rate);
    if (status == nullptr)
        return true;

    const auto position = static_cast<int64_t>(status->playPosition);
    StreamingBuffer* buffer = params->streamingBuffer;
    if (buffer != nullptr && position > audio->framesAvailable && !buffer->IsEnded())
    {
        // Frames played from the cache must not be taken from the stream. lastConsumedPosition
        // stays 0 until the stream is first used: with 4096 cached frames, position 4200 consumes
        // min(4200, 104) = 104, and position 4400 on the next tick min(200, 304) = 200.
        int64_t frames = std::min(position - params->lastConsumedPosition, position - audio->framesAvailable);
        if (position > audio->sampleLength && audio->loopLength > 0)
        {
            // Number of loop passes begun. With sampleLength 10000 and loopLength 1000, position
            // 10001 gives 2 / 1000 + 1 = 1 and position 10999 gives 1000 / 1000 + 1 = 2. Each new
            // pass consumes framesPerLoopPass more frames than were played; loopPasses keeps a
            // pass from being charged twice.
            const auto passes =
                static_cast<int32_t>(static_cast<uint32_t>(position + 1 - audio->sampleLength) /
                                         static_cast<uint32_t>(audio->loopLength) +
                                     1);
            if (passes != params->loopPasses)
            {
                frames += int64_t{passes - params->loopPasses} * audio->framesPerLoopPass;
                params->loopPasses = passes;
            }
        }
        // The stream holds whole frames of the source, whichever channel plays.
        const int channels = params->dataSource != nullptr ? params->dataSource->GetNumChannels() : 1;
        const int64_t bytes = frames * channels * audio->sampleSizeBytes;
        StreamingManager::GetInstance()->ConsumeBytesInBuffer(buffer, SaturateToInt32(bytes), audio->rate);
        params->lastConsumedPosition = static_cast<int32_t>(position);
    }
    return !(audio->loopLength == 0 && position >= audio->sampleLength);
}

// Clearing the pointers makes a second call harmless. The audio block is not touched, so its
// address still points at the released data until the caller silences it.
void PcmOsc::Free(PcmOscSubRateParams* params)
{
    if (params->dataSource != nullptr)
        params->dataSource->ReleasePcmForStartOffset(params->startOffset, params->alternateStart, false);
    if (params->streamingBuffer != nullptr)
        StreamingManager::GetInstance()->FreeBuffer(params->streamingBuffer);
    params->dataSource = nullptr;
    params->streamingBuffer = nullptr;
}

// Uses the same end as ProcessSubRate. A looped voice is never complete, nor is one whose status
// is not there yet.
bool PcmOsc::IsOneShotVoiceComplete(const PcmOscAudioRateParams* audio, const PcmOscAudioRateStatus* status)
{
    if (audio->loopLength != 0 || status == nullptr)
        return false;
    return static_cast<int64_t>(status->playPosition) >= audio->sampleLength;
}

// --- VldOsc -------------------------------------------------------------------------------

VldOsc::VldOsc(const char* name) : PcmOsc(name), mUnaCorda("Una Corda MultiSample Set")
{
    AddChildObject(&mUnaCorda);
}

VldOsc::~VldOsc()
{
    // mUnaCorda is destroyed before the base destructor runs, so it has to leave the child list
    // here. The base then finds the list empty.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VldOsc::Store(TavuProtocolMessage::PcmOsc& message) const
{
    PcmOsc::Store(message);
    mUnaCorda.Store(*message.mutable_alternate_multi_sample_set());
}

void VldOsc::Recall(const TavuProtocolMessage::PcmOsc& message)
{
    PcmOsc::Recall(message);
    mUnaCorda.Recall(
        MessageOrDefault(message.has_alternate_multi_sample_set(), message.alternate_multi_sample_set()));
}

void VldOsc::ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect)
{
    mUnaCorda.ActivatePcm(listener, reselect);
    PcmOsc::ActivatePcm(listener, reselect);
}

// Goes through the velocity zones of both sets and releases only those that manage their reference
// counts, instead of calling the base method for the main set.
void VldOsc::DeactivatePcm()
{
    for (MultiSampleSet* set : {&mUnaCorda, &GetMultiSampleSet()})
        for (int i = 0; i < set->GetNumVelocityZones(); ++i)
            if (set->GetVelocityZone(i)->ShouldManagePcmReferenceCounts())
                set->GetVelocityZone(i)->DeactivatePcm();
}

// The index is checked against the count of the set in use: a zone that only the main set has
// gives null while unaCorda is on.
MultiSampleSetVelocityZone* VldOsc::GetSelectedVelocityZone(const PcmOscSubRateParams& params) const
{
    if (!params.unaCorda)
        return PcmOsc::GetSelectedVelocityZone(params);
    if (params.velocityZone >= mUnaCorda.GetNumVelocityZones())
        return nullptr;
    return mUnaCorda.GetVelocityZone(params.velocityZone);
}
} // namespace Quorvane
