/*
 * Makes a voice slide from the pitch last played to its new note, one fixed pitch step per tick,
 * and registers, stores and recalls the settings that control it. A trigger first lets the base
 * class set the note's pitch state, then works out step and length of the glide; after that
 * ProcessSubRate advances the voice once per tick until the target is reached or the length runs
 * out, and hands over to the base class. Each voice's glide lives in its own params block. The
 * voices share mLastPitch, the starting point of the next glide, which is written while voices are
 * processed.
 */
#include "SubRate/Components/PitchMod/PortamentoPitchMod.h"

#include "MIDI/ChannelValues.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
namespace
{
constexpr int32_t kOctaveQ16 = 12 * PitchQ16::kSemitone;

// A divider below 1 counts as 1, so the division is always defined. Divider 1 gives 750 ticks per
// second, divider 2 gives 375.
float TicksPerSecond(int divider)
{
    return 48000.0f / (64.0f * static_cast<float>(divider < 1 ? 1 : divider));
}

// The position in the list is the parameter's value, so the order must agree with kConstantRate
// (0) and kConstantTime (1).
constexpr StringListTable<TavuProtocolMessage::Portamento::Type, int, 2> kPortamentoTypeList{{
    {"Constant Rate", TavuProtocolMessage::Portamento::CONSTANT_RATE},
    {"Constant Time", TavuProtocolMessage::Portamento::CONSTANT_TIME},
}};
} // namespace

// The break points scale with the tick rate r, so a control position means the same time at any
// divider, apart from rounding down to whole ticks. With r = 750 they fall on 93, 375, 750 and
// 3750 ticks between minimum and maximum.
PortamentoTimeParameterDescriptor::ControlTaper::ControlTaper(float r, int minimum, int maximum)
{
    AddBreakPoint(0.0f, ParameterValue(minimum));
    AddBreakPoint(0.25f, ParameterValue(static_cast<int>(std::floor(r * 0.125f))));
    AddBreakPoint(0.6f, ParameterValue(static_cast<int>(std::floor(r * 0.5f))));
    AddBreakPoint(0.85f, ParameterValue(static_cast<int>(std::floor(r))));
    AddBreakPoint(0.95f, ParameterValue(static_cast<int>(std::floor(r * 5.0f))));
    AddBreakPoint(1.0f, ParameterValue(maximum));
}

// The default is half a second, rounded to ticks: 375 at divider 1, 188 at divider 2. The taper
// can use GetMinValue() and GetMaxValue() here because the base class is constructed before the
// members.
PortamentoTimeParameterDescriptor::PortamentoTimeParameterDescriptor(int subRateDivider)
    : MultiplicativelyModulatedQuantizedTimeParameterDescriptor("Portamento Time", 0.0f, 50.0f, 0.0f, 50.0f,
                                                                0.001f, TicksPerSecond(subRateDivider), true),
      mDefaultTicks(static_cast<int>(std::lround(TicksPerSecond(subRateDivider) * 0.5f))),
      mTaper(TicksPerSecond(subRateDivider), GetMinValue(), GetMaxValue())
{
}

ParameterDescriptorPortamentoType::ParameterDescriptorPortamentoType()
    : FixedStringListParameterDescriptor("Portamento Type", kPortamentoTypeList.GetNames(), 2,
                                         &kPortamentoTypeList, false)
{
}

void PortamentoTimeParameterDescriptor::SetConstantTime(bool constantTime)
{
    // The exchange returns the previous value, so listeners are notified only when the unit text
    // really changes.
    if (mConstantTime.exchange(constantTime) != constantTime)
        NotifyDescriptorChanged();
}

const ParameterDescriptor& VoicePortamentoPitchMod::TypeDescriptor()
{
    // Allocated once and never deleted, so the reference stays valid while other static objects
    // are being destroyed.
    static const ParameterDescriptorPortamentoType& instance = *new ParameterDescriptorPortamentoType();
    return instance;
}

VoicePortamentoPitchMod::VoicePortamentoPitchMod(ModulationContext* context, int subRateDivider,
                                                 int32_t maxPitch, const char* name)
    : VoicePitchMod(context, maxPitch, true, name), mTimeDescriptor(subRateDivider)
{
    RegisterParameter(mPortamento, "Portamento", &*BoolParameterDescriptor::ModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mFingered, "Portamento Fingered", &*BoolParameterDescriptor::NonModulatableInstance,
                      ParameterValue(0), Disabled);
    RegisterParameter(mType, "Portamento Type", &TypeDescriptor(), ParameterValue(kConstantRate), Disabled);
    // The parameter keeps a pointer to mTimeDescriptor, which is declared ahead of mTime and
    // therefore outlives it.
    RegisterParameter(mTime, "Portamento Time", &mTimeDescriptor,
                      ParameterValue(mTimeDescriptor.GetDefaultTicks()), Disabled);
}

VoicePortamentoPitchMod::~VoicePortamentoPitchMod()
{
    // The parameters are members and are gone by the time the base destructor runs, so they leave
    // the child list here.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VoicePortamentoPitchMod::UpdateEnables()
{
    const bool on = mPortamento.GetInt() != 0;
    mFingered.SetEnabled(on);
    mType.SetEnabled(on);
    mTime.SetEnabled(on);
}

void VoicePortamentoPitchMod::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mPortamento)
        UpdateEnables();
    else if (child == &mType)
        mTimeDescriptor.SetConstantTime(mType.GetInt() == kConstantTime);
    VoicePitchMod::HandleChildValueChanged(child, changeType);
}

bool VoicePortamentoPitchMod::IsOn(const Voice* voice) const
{
    // Without routes the plain value answers at once; with routes the answer can differ between
    // voices and change during a note.
    if (mPortamento.GetNumChildObjectsUnlocked() == 0)
        return mPortamento.GetInt() != 0;
    return Q14ToInt(mPortamento.GetValueWithModulationsQ14(voice)) != 0;
}

int VoicePortamentoPitchMod::GetTimeTicks(const Voice* voice) const
{
    return mTimeDescriptor.GetParameterValueWithModulations(mTime, voice, 0, false);
}

// True when a glide is allowed: always with fingering off, otherwise only if more than one note is
// held on the channel or the voice is flagged as poly legato.
bool VoicePortamentoPitchMod::CheckFingeredPortamento(const Voice* voice) const
{
    if (mFingered.GetInt() == 0)
        return true;
    if (voice->GetChannelValues().GetNumHeldNotes() > 1)
        return true;
    const VoiceSubRateParams* common = voice->GetMutableVoiceSubRateParams();
    return common != nullptr && common->polyLegato != 0;
}

int32_t VoicePortamentoPitchMod::CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice)
{
    // A voice that is going to glide starts its key tracking at the old pitch; a time of 0 ticks
    // means no glide.
    if (IsOn(voice) && CheckFingeredPortamento(voice) && GetTimeTicks(voice) != 0)
        return mLastPitch;
    return VoicePitchMod::CalculateInitialKeyTrackPitchPlusPortamento(voice);
}

// Needs remainingTicks above 0, since both types divide by it, and a glidePitch already set to the
// starting point.
void VoicePortamentoPitchMod::UpdatePortamentoIncrement(int remainingTicks, int type,
                                                        VoicePortamentoPitchModSubRateParams* params)
{
    // Summed in 64 bits, as three 32-bit pitches could overflow. Negative means gliding down.
    const int64_t distance =
        int64_t{params->pitch.notePitch} + params->pitch.legatoOffset - params->glidePitch;
    if (type == kConstantTime)
    {
        params->constantTime = 1;
        params->glideLength = remainingTicks;
        // Rounds toward zero: 7 semitones (458752) over 375 ticks gives 1223 per tick and ends 127
        // short, which the first tick after the glide makes up. A distance smaller than the tick
        // count gives 0, and the glide then ends by its length alone.
        params->increment = static_cast<int32_t>(distance / remainingTicks);
        return;
    }
    // The distance does not affect the speed here: 375 ticks per octave give 786432 / 375 = 2097
    // per tick, so one octave takes 375 ticks and two take 750.
    int32_t increment = kOctaveQ16 / remainingTicks;
    if (distance < 0)
        increment = -increment;
    // Keeps the division below defined when the time exceeds 786432 ticks.
    if (increment == 0)
        increment = 1;
    params->increment = increment;
    // A glide to the same pitch has length 0 and is given one tick.
    const int64_t length = distance / increment;
    params->glideLength = length == 0 ? 1 : static_cast<int32_t>(length);
    params->constantTime = 0;
}

void VoicePortamentoPitchMod::UpdatePortamentoIncrement(const Voice* voice,
                                                        VoicePortamentoPitchModSubRateParams* params) const
{
    const int ticks = GetTimeTicks(voice);
    params->glideTime = ticks;
    if (ticks > params->elapsed)
        UpdatePortamentoIncrement(ticks - params->elapsed, mType.GetInt(), params);
}

void VoicePortamentoPitchMod::InitializePortamento(const Voice* voice,
                                                   VoicePortamentoPitchModSubRateParams* params, bool legato)
{
    if (!IsOn(voice))
        return;
    if (!mLastPitchValid)
    {
        // With no earlier note to start from, the note starts at its own pitch, so nothing is
        // heard to slide.
        mLastPitch = SaturateToInt32(int64_t{params->pitch.notePitch} + params->pitch.legatoOffset);
        mLastPitchValid = true;
    }
    // A legato note skips the fingering check because it is already played fingered.
    if (!legato && !CheckFingeredPortamento(voice))
    {
        params->glideLength = 0;
        params->elapsed = 0;
        return;
    }
    // Must come before the increment is computed, which measures the distance from here.
    params->glidePitch = mLastPitch;
    const int ticks = GetTimeTicks(voice);
    params->elapsed = 0;
    params->glideTime = ticks;
    if (ticks == 0)
        params->glideLength = 0;
    else
        UpdatePortamentoIncrement(ticks, mType.GetInt(), params);
    // Gliding down from 12 semitones above the note raises the peak by 12 semitones, so the peak
    // covers the start of the glide.
    if (params->glidePitch > params->pitch.notePitch)
        params->pitch.peakPitch =
            SaturateToInt32(int64_t{params->pitch.peakPitch} + params->glidePitch - params->pitch.notePitch);
}

void VoicePortamentoPitchMod::TriggerVoice(const Voice* voice, VoicePortamentoPitchModSubRateParams* params)
{
    // Cleared first because InitializePortamento() returns early when portamento is off, and a
    // reused block would otherwise continue its old glide.
    params->glideLength = 0;
    params->elapsed = 0;
    params->increment = 0;
    params->constantTime = 0;
    params->glideTime = 0;
    params->glidePitch = 0;
    VoicePitchMod::TriggerVoice(voice, &params->pitch);
    InitializePortamento(voice, params, false);
    // Kept for the whole note; ProcessSubRate() subtracts it to get the key tracking pitch.
    params->slopeOffset = CalculateInitialPitchSlopeOffset(voice);
}

void VoicePortamentoPitchMod::TriggerLegatoVoice(const Voice* voice,
                                                 VoicePortamentoPitchModSubRateParams* params)
{
    // The glide fields and slopeOffset are not cleared here: with portamento on a new glide
    // replaces the running one, and the slope offset stays that of the note-on.
    VoicePitchMod::TriggerLegatoVoice(voice, &params->pitch);
    InitializePortamento(voice, params, true);
}

void VoicePortamentoPitchMod::ProcessSubRate(Voice* voice, VoicePortamentoPitchModSubRateParams* params,
                                             const Voice* lastVoice)
{
    VoicePitchListWords words;
    PrepareSubRate(voice, &words);
    ProcessSubRate(voice, words, params, lastVoice);
}

void VoicePortamentoPitchMod::ProcessSubRate(Voice* voice, const VoicePitchListWords& words,
                                             VoicePortamentoPitchModSubRateParams* params,
                                             const Voice* lastVoice)
{
    const int32_t target = SaturateToInt32(int64_t{params->pitch.notePitch} + params->pitch.legatoOffset);
    VoiceSubRateParams* common = voice->GetMutableVoiceSubRateParams();
    if (IsOn(voice) && params->elapsed < params->glideLength)
    {
        // The glide itself covers the legato step, so it must not also be reported as a fast
        // transition.
        params->pitch.pendingFastTransition = 0;
        const int ticks = GetTimeTicks(voice);
        const int type = mType.GetInt();
        // Time can be modulated and the type switched mid-glide; constantTime holds the same 0 or
        // 1 as the type, so the two compare directly.
        if (ticks != params->glideTime || type != params->constantTime)
        {
            params->glideTime = ticks;
            if (ticks <= params->elapsed)
            {
                // Shortened below what has passed: the glide stops where it is.
                params->elapsed = params->glideLength;
                mLastPitch = params->glidePitch;
                return;
            }
            UpdatePortamentoIncrement(ticks - params->elapsed, type, params);
        }
        params->elapsed += 1;
        params->glidePitch = SaturateToInt32(int64_t{params->glidePitch} + params->increment);
        // The last step may pass the target. Landing exactly on it and using up the length makes
        // the next tick take the path without a glide.
        if ((params->increment > 0 && params->glidePitch >= target) ||
            (params->increment < 0 && params->glidePitch <= target))
        {
            params->glidePitch = target;
            params->elapsed = params->glideLength;
        }
        const ModulationValue<int> pitch =
            VoicePitchMod::CalculateModulatedPitch(voice, words, {params->glidePitch, 0});
        params->pitch.pitch = pitch.first;
        params->pitch.fastPitch = pitch.second;
        common->keyTrackPitch = SaturateToInt32(int64_t{params->glidePitch} - params->slopeOffset);
        // Only the newest voice sets the next starting point, even in mid-glide, so a note played
        // then continues from the pitch reached.
        if (voice == lastVoice)
            mLastPitch = params->glidePitch;
        return;
    }
    VoicePitchMod::ProcessSubRate(voice, words, &params->pitch);
    // Forgets an unfinished glide, so switching portamento off and on again during a note does not
    // resume it.
    params->glideLength = 0;
    params->elapsed = 0;
    if (voice == lastVoice)
        mLastPitch = target;
    common->keyTrackPitch = SaturateToInt32(int64_t{target} - params->slopeOffset);
}

void VoicePortamentoPitchMod::Store(TavuProtocolMessage::Pitch& message) const
{
    VoicePitchMod::Store(message);
    TavuProtocolMessage::Portamento* portamento = message.mutable_portamento();
    mPortamento.StoreParameter(portamento->mutable_enable());
    mFingered.StoreParameter(portamento->mutable_fingered());
    mType.StoreParameter(portamento->mutable_type());
    mTime.StoreParameter(portamento->mutable_time_secs());
}

void VoicePortamentoPitchMod::Recall(const TavuProtocolMessage::Pitch& message)
{
    VoicePitchMod::Recall(message);
    // If the message has no portamento part, this is the default instance with no fields set, and
    // all four parameters return to their defaults.
    const TavuProtocolMessage::Portamento& portamento = message.portamento();
    RecallOrDefault(mPortamento, portamento.has_enable(), portamento.enable());
    RecallOrDefault(mFingered, portamento.has_fingered(), portamento.fingered());
    RecallOrDefault(mType, portamento.has_type(), portamento.type());
    RecallOrDefault(mTime, portamento.has_time_secs(), portamento.time_secs());
}
} // namespace Quorvane
