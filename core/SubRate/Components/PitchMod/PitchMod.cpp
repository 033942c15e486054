/*
 * Works out a voice's pitch in Q16 semitones, with 0 at note 69. A trigger fixes the note's own
 * pitch from key, slope, scale and random; each sub-rate pass then adds tuning, unison detune,
 * LFO, envelope and bend, and last the base class's offset. Values travel as a pair, the pitch and
 * a fast transition, and VoicePitchModSubRateParams holds the state between passes, so
 * TriggerVoice must come before ProcessSubRate or TriggerLegatoVoice. For a list of voices,
 * PrepareSubRate works out the shared words once and the overloads taking them reuse these.
 */
#include "SubRate/Components/PitchMod/PitchMod.h"

#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/ChannelValues.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/ParameterTextConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Modulation/VoiceModifiers.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace
{
constexpr int32_t kSemitone = PitchQ16::kSemitone;

// A parameter without child objects has no modulation to evaluate, so its plain integer is read
// directly.
int ModulatedWholeValue(const IntParameter& parameter, const ModulationSourceData* data)
{
    if (parameter.GetNumChildObjectsUnlocked() == 0)
        return parameter.GetInt();
    return Q14ToInt(parameter.GetValueWithModulationsQ14(data));
}

// Q14 parameter units (cents or semitones x 100 scaled) to Q16 semitones.
int32_t CentsQ14ToPitchQ16(int32_t centsQ14)
{
    // Going from 17 to 15 bits of headroom turns Q14 into Q16, and 100 cents make a semitone: 50
    // cents are 819200 in Q14, 3276800 in Q16, and 32768 after the division, half a semitone.
    return Fixed32_ChangeHeadroom(centsQ14, 17, 15) / 100;
}

// Null when there is no engine; callers then leave the preferences' share out.
SystemPreferences* Preferences()
{
    Engine* engine = Engine::GetInstance();
    return engine != nullptr ? engine->GetSystemPreferences() : nullptr;
}
} // namespace

// --- PitchModBase ---------------------------------------------------------------------------

TransposeOctaveParameterDescriptor::TransposeOctaveParameterDescriptor()
    : BasicParameterDescriptor("Pitch Octave", -2, 2, &IntegerNumberParameterTextConverter<true>::Instance,
                               ParameterDescriptor::TypeNumericInt, nullptr, true)
{
}

// Shares its name with the patch's -60..60 transpose: never look it up by name.
TransposeSemitonesParameterDescriptor::TransposeSemitonesParameterDescriptor()
    : BasicParameterDescriptor("Pitch Transpose", -12, 12,
                               &IntegerNumberParameterTextConverter<true>::Instance,
                               ParameterDescriptor::TypeNumericInt, nullptr, true)
{
}

// Held in hundredths, so the parameter value 100 used as the default below means a slope of 1.0.
SlopeParameterDescriptor::SlopeParameterDescriptor()
    : ScaledValueParameterDescriptor<100>("Pitch Slope", -1.0f, 2.0f, nullptr, true)
{
}

const ParameterDescriptor& PitchModBase::OctaveDescriptor()
{
    // Never destroyed: patches may outlive static destruction order.
    static const TransposeOctaveParameterDescriptor& instance = *new TransposeOctaveParameterDescriptor();
    return instance;
}

const ParameterDescriptor& PitchModBase::TransposeDescriptor()
{
    // Left undestroyed for the same reason as the octave descriptor, as are the other descriptors
    // below.
    static const TransposeSemitonesParameterDescriptor& instance =
        *new TransposeSemitonesParameterDescriptor();
    return instance;
}

const ParameterDescriptor& PitchModBase::ParamDescTune()
{
    static const PitchTuneParameterDescriptorTemplate<1>& instance =
        *new PitchTuneParameterDescriptorTemplate<1>("Pitch Mod Tune", -1200.0f, 1200.0f, -7200.0f, 7200.0f,
                                                     true);
    return instance;
}

PitchModBase::PitchModBase(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mOctave, "Octave", &OctaveDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mTranspose, "Transpose", &TransposeDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mTune, "Tune", &ParamDescTune(), ParameterValue(0), Enabled);
}

// The parameters are members of this object, so they are detached from the child list before their
// own destructors run.
PitchModBase::~PitchModBase()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Octaves and semitones are summed in 64 bits and saturated at the end. Octave -1 with transpose 7
// gives -5 semitones, or -327680.
int32_t PitchModBase::GetTranspositionQ16(const ModulationSourceData* data) const
{
    const int64_t semitones =
        int64_t{ModulatedWholeValue(mOctave, data)} * 12 + ModulatedWholeValue(mTranspose, data);
    return SaturateToInt32(semitones * kSemitone);
}

int32_t PitchModBase::GetTuneQ16(const ModulationSourceData* data) const
{
    return CentsQ14ToPitchQ16(mTune.GetValueWithModulationsQ14(data));
}

// Adds only this object's own offset. VoicePitchMod calls it as the last step, after its tuning
// and modulation.
ModulationValue<int> PitchModBase::CalculateModulatedPitch(const ModulationSourceData* data,
                                                           ModulationValue<int> pitch) const
{
    return OffsetPitch(pitch, GetPitchOffsetQ16(data));
}

// Sets the three base parameters to zero and deletes their children too, since a modulation left
// behind would still move the value.
void PitchModBase::Reset()
{
    for (IntParameter* parameter : {&mOctave, &mTranspose, &mTune})
    {
        parameter->SetValue(ParameterValue(0), ChangeTypeInternal, false);
        parameter->DeleteChildObjects(0, parameter->GetNumChildObjects(), ChangeTypeInternal);
    }
}

void PitchModBase::Store(TavuProtocolMessage::Pitch& message) const
{
    mOctave.StoreParameter(message.mutable_transpose_octaves());
    mTranspose.StoreParameter(message.mutable_transpose_semitones());
    mTune.StoreParameter(message.mutable_tune_cents());
}

// The has_ flags tell an absent field from a stored zero, which the plain getters can't.
void PitchModBase::Recall(const TavuProtocolMessage::Pitch& message)
{
    RecallOrDefault(mOctave, message.has_transpose_octaves(), message.transpose_octaves());
    RecallOrDefault(mTranspose, message.has_transpose_semitones(), message.transpose_semitones());
    RecallOrDefault(mTune, message.has_tune_cents(), message.tune_cents());
}

// --- VoicePitchMod --------------------------------------------------------------------------

const ParameterDescriptor& VoicePitchMod::SlopeDescriptor()
{
    static const SlopeParameterDescriptor& instance = *new SlopeParameterDescriptor();
    return instance;
}

namespace
{
class PitchBendRangeSemitonesParameterDescriptor : public BasicParameterDescriptor
{
  public:
    PitchBendRangeSemitonesParameterDescriptor()
        : BasicParameterDescriptor("Pitch Bend Range", -60, 60,
                                   &IntegerNumberParameterTextConverter<true>::Instance,
                                   ParameterDescriptor::TypeNumericInt, nullptr, true)
    {
    }
    std::string GetUnitText() const override { return "semitones"; }
};
} // namespace

const ParameterDescriptor& VoicePitchMod::PitchBendRangeDescriptor()
{
    static const PitchBendRangeSemitonesParameterDescriptor& instance =
        *new PitchBendRangeSemitonesParameterDescriptor();
    return instance;
}

// The bend ranges and the two built-in routes exist as a set. Without them mTuneLfo and mTuneEg
// stay null, and the methods below test mTuneLfo alone to know about both.
VoicePitchMod::VoicePitchMod(ModulationContext* context, int32_t maxPitch, bool withBendAndBuiltIns,
                             const char* name)
    : PitchModBase(name), mContext(context)
{
    mMaxPitch = maxPitch;
    RegisterParameter(mSlope, "Slope", &SlopeDescriptor(), ParameterValue(100), Enabled);
    if (withBendAndBuiltIns)
    {
        RegisterParameter(mBendUp, "Pitch Bend Range Up", &PitchBendRangeDescriptor(), ParameterValue(2),
                          Enabled);
        // The downward range is stored as a negative number; CalculatePitchBend relies on this
        // sign.
        RegisterParameter(mBendDown, "Pitch Bend Range Down", &PitchBendRangeDescriptor(), ParameterValue(-2),
                          Enabled);
        mTuneLfo = std::make_unique<BuiltInTuneLfoModulation>("Tune LFO Modulation", GetTune(), context,
                                                              ModulationSourceCategoryLFO, true);
        mTuneEg = std::make_unique<BuiltInModulation>("Tune EG Modulation", GetTune(), context,
                                                      ModulationSourceCategoryEnvelope, true);
        AddChildObject(mTuneLfo.get());
        AddChildObject(mTuneEg.get());
    }
    else
    {
        // Given a descriptor and a value but not registered, so these two don't appear among the
        // object's parameters.
        mBendUp.InitializeValue("Pitch Bend Range Up (unused)", &PitchBendRangeDescriptor(),
                                ParameterValue(0), Enabled);
        mBendDown.InitializeValue("Pitch Bend Range Down (unused)", &PitchBendRangeDescriptor(),
                                  ParameterValue(0), Enabled);
    }
}

// Needed besides the base destructor: the slope, bend ranges and routes are destroyed before the
// base destructor's body runs, so they must leave the child list here.
VoicePitchMod::~VoicePitchMod()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Depends on the note number alone: note 60 gives -9 semitones, or -589824.
int32_t VoicePitchMod::CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice)
{
    return PitchQ16::Clamp((int64_t{voice->GetNoteNumber()} - 69) * kSemitone);
}

// The slope turns the keyboard around note 60, and this is only the difference from a slope of
// 1.0. At slope 0.5, note 72 gives 12 * (0.5 - 1) = -6 semitones, or -393216; note 60 gives 0 at
// any slope.
int32_t VoicePitchMod::CalculateInitialPitchSlopeOffset(const Voice* voice) const
{
    const int32_t slopeQ14 = mSlope.GetValueWithModulationsQ14(voice) / 100;
    const int64_t offset = int64_t{voice->GetNoteNumber() - 60} * kSemitone * (slopeQ14 - 16384) / 16384;
    return static_cast<int32_t>(offset);
}

// Limits the key pitch and derives the note for the scale lookup. A pitch beyond either end takes
// a fixed scale note instead of a computed one.
int32_t VoicePitchMod::ClampKeyPitch(int64_t key, uint8_t* scaleNote)
{
    if (key < PitchQ16::kMin)
    {
        *scaleNote = 197;
        return PitchQ16::kMin;
    }
    if (key > PitchQ16::kMax)
    {
        *scaleNote = 138;
        return PitchQ16::kMax;
    }
    *scaleNote = static_cast<uint8_t>((key >> 16) + 69);
    // The shift above rounds down, so half a semitone below note 69 (-32768) counts as note 68.
    // Notes below zero wrap around in the unsigned byte.
    return static_cast<int32_t>(key);
}

// A range of 1000 tenths of a cent is one semitone. With range 50 and a random value of 32768 (one
// half), 3276800 / 1000 gives 3276 and the result is 1638, about 2.5 cents.
int32_t VoicePitchMod::RandomPitchQ16(int64_t rangeTenthsOfCent, int32_t randomQ16)
{
    return SaturateToInt32((((rangeTenthsOfCent << 16) / 1000) * randomQ16) >> 16);
}

// Computes the part of the pitch that stays fixed for a note: the sloped key, the scale's offset
// and the random offset. Transpose, tune and bend are left to the sub-rate pass.
int32_t VoicePitchMod::GetNoteOnPitch(const Voice* voice) const
{
    const int note = static_cast<int8_t>(voice->GetNoteNumber());
    const int32_t s = mSlope.GetValueWithModulationsQ14(voice) / 100 - 16384;
    // Key tracking and the slope's offset in one sum. Note 72 at slope 0.5 gives 3 - 6 = -3
    // semitones, while note 60 stays at -9.
    int64_t key = int64_t{note - 69} * kSemitone + int64_t{note - 60} * kSemitone * s / 16384;
    uint8_t scaleNote = 0;
    key = ClampKeyPitch(key, &scaleNote);

    const VoiceModelHost& host = VoiceModelHost::Get();
    SystemPreferences* preferences = Preferences();
    const Performance* performance = voice->GetPerformance();
    const ProgramPatchBase* patch = voice->GetProgramPatch();
    const Program* program = voice->GetProgram();
    if (preferences != nullptr)
    {
        // These corrections change only which note of the scale is looked up; the key pitch keeps
        // its value. Without preferences the scale note stays as it is.
        if (preferences->GetConvertPosition().GetInt() == 1)
            scaleNote = static_cast<uint8_t>(scaleNote - preferences->GetTranspose().GetInt());
        if (preferences->GetPatchProgPerfTranspose().GetInt() == 1)
        {
            const int performanceTranspose =
                performance != nullptr ? host.GetPerformanceTranspose(*performance) : 0;
            const int patchTranspose = patch != nullptr ? patch->GetTranspose() : 0;
            scaleNote = static_cast<uint8_t>(scaleNote - performanceTranspose - patchTranspose);
        }
    }

    const int32_t scaleOffset = host.GetScalePitchOffset(program, performance, voice, scaleNote);

    // Every voice of one note shares the cluster's random value.
    const int64_t range = host.GetRandomPitchRange(program, performance);
    // A voice without a cluster gets 0 and so no random offset.
    const int32_t random = voice->GetCluster() != nullptr ? voice->GetCluster()->GetRandomValue() : 0;
    const int64_t randomPitch = RandomPitchQ16(range, random);

    // The key was already limited, but the offsets can push it out of range again, so the sum is
    // limited too.
    int64_t pitch = key + scaleOffset + randomPitch;
    pitch = std::min<int64_t>(pitch, PitchQ16::kMax);
    pitch = std::max<int64_t>(pitch, PitchQ16::kMin);
    return static_cast<int32_t>(pitch);
}

// Starts a voice from cleared state. The peak pitch counts transposition but not tune, bend or
// LFO. The closing ProcessSubRate fills in pitch and fastPitch, so they hold values before the
// first regular pass.
void VoicePitchMod::TriggerVoice(const Voice* voice, VoicePitchModSubRateParams* params) const
{
    params->notePitch = 0;
    params->peakPitch = 0;
    params->legatoOffset = 0;
    params->pendingFastTransition = 0;
    params->notePitch = GetNoteOnPitch(voice);
    params->peakPitch = PitchQ16::Clamp(int64_t{params->notePitch} + GetTranspositionQ16(voice));
    ProcessSubRate(voice, params);
}

void VoicePitchMod::ProcessSubRate(const Voice* voice, VoicePitchModSubRateParams* params) const
{
    const ModulationValue<int> pitch =
        CalculateModulatedPitch(voice, {SaturateToInt32(int64_t{params->notePitch} + params->legatoOffset),
                                        params->pendingFastTransition});
    params->pitch = pitch.first;
    params->fastPitch = pitch.second;
    // The jump has been handed on through fastPitch; leaving it set would apply it again on the
    // next pass.
    params->pendingFastTransition = 0;
}

// Moves a sounding voice to its new note without touching notePitch: the distance goes into
// legatoOffset and takes effect at the next ProcessSubRate. From note 60 to 64 and then 67, at
// slope 1.0 and with no scale or random offset, the offset becomes 4 and then 7 semitones.
void VoicePitchMod::TriggerLegatoVoice(const Voice* voice, VoicePitchModSubRateParams* params) const
{
    const int32_t d = PitchQ16::Clamp(int64_t{GetNoteOnPitch(voice)} - params->notePitch);
    // Adds only the change since the last legato note, on top of any jump not yet consumed: 4 and
    // then 3 semitones in that example. It reads the old legatoOffset, so the assignment below
    // must come after it.
    params->pendingFastTransition =
        SaturateToInt32(int64_t{params->pendingFastTransition} + d - params->legatoOffset);
    params->legatoOffset = d;
}

// The bend is in Q14, and its product with a range in semitones is widened to Q16. The down range
// is negated so that its negative value keeps the bend's direction: -8192 with a range of -2 gives
// -16384, or -65536 in Q16, one semitone down.
int32_t VoicePitchMod::CalculatePitchBend(const ModulationSourceData* data) const
{
    const int64_t b = data->GetChannelValues().GetPitchBend();
    if (b > 0)
        return Fixed32_ChangeHeadroom(SaturateToInt32(b * mBendUp.GetInt()), 17, 15);
    return Fixed32_ChangeHeadroom(SaturateToInt32(b * -int64_t{mBendDown.GetInt()}), 17, 15);
}

ModulationValue<int>
VoicePitchMod::CalculateBuiltInPitchModFastTransition(const ModulationSourceData* data,
                                                      const BuiltInModulation& modulation) const
{
    const ModulationValue<int> v = modulation.CalculateModulationValueQ30(GetTune(), data);
    // Nothing converts to nothing: the usual case of a route at zero.
    if (v.first == 0 && v.second == 0)
        return {0, 0};
    // Both halves go through the tune parameter's units, so a route's depth is read in cents
    // before it becomes Q16 semitones.
    const ModulationValue<int> w = GetTune().ConvertModulationValueNormalizedQ30ToParameterUnitsQ14(v);
    return {CentsQ14ToPitchQ16(w.first), CentsQ14ToPitchQ16(w.second)};
}

// The tuning shared by the voices of a track, which is why PrepareSubRate can work it out once for
// a list.
int64_t VoicePitchMod::MasterAndTrackTuneQ16(const ModulationSourceData* data)
{
    int64_t tune = 0;
    if (SystemPreferences* preferences = Preferences())
        tune += preferences->GetMasterTuneQ16();
    return tune + VoiceModelHost::Get().GetTrackTuneQ16(*data);
}

// Adds the tuning and, for a unison voice, its detune. The tuning comes in as an argument so that
// callers can pass either a fresh value or the list's shared one.
int32_t VoicePitchMod::ModulatedPitchBeforeBase(const ModulationSourceData* data, int32_t pitch,
                                                int64_t tuneQ16) const
{
    int64_t p = pitch + tuneQ16;
    const Voice* voice = data->GetVoice();
    const VoiceInitialState* state = voice != nullptr ? voice->GetInitialState() : nullptr;
    // Only a unison voice reads the modifiers.
    const VoiceModifiers* modifiers =
        state != nullptr && state->unisonPitchCoefficients != nullptr ? data->GetVoiceModifiers() : nullptr;
    if (modifiers != nullptr)
    {
        // The coefficient is in Q14, so 16384 applies the full detune. A detune of 10 cents
        // becomes 655360 / 100 = 6553, and a coefficient of -16384 lowers the pitch by that
        // amount.
        const int32_t detuneQ16 = static_cast<int32_t>((int64_t{modifiers->unisonDetuneCents} << 16) / 100);
        const int16_t coefficient =
            GetUnisonCoefficientQ14(state->unisonPitchCoefficients, modifiers->unisonThicknessQ30);
        p += (detuneQ16 * coefficient) >> 14;
    }
    return SaturateToInt32(p);
}

// Sums in 64 bits and saturates once at the end, so parts of opposite sign can cancel first. The
// bend goes into the pitch only; the LFO and envelope routes also feed the fast transition.
ModulationValue<int> VoicePitchMod::CalculateModulatedPitch(const ModulationSourceData* data,
                                                            ModulationValue<int> pitch) const
{
    int64_t p = ModulatedPitchBeforeBase(data, pitch.first, MasterAndTrackTuneQ16(data));
    int64_t f = pitch.second;
    if (mTuneLfo != nullptr)
    {
        const ModulationValue<int> lfo = CalculateBuiltInPitchModFastTransition(data, *mTuneLfo);
        const ModulationValue<int> eg = CalculateBuiltInPitchModFastTransition(data, *mTuneEg);
        p += int64_t{lfo.first} + eg.first + CalculatePitchBend(data);
        f += int64_t{lfo.second} + eg.second;
    }
    return PitchModBase::CalculateModulatedPitch(data, {SaturateToInt32(p), SaturateToInt32(f)});
}

// Call this before using the overloads that take the words, and again when the tuning, bend or
// parameters may have changed, because the words are a snapshot.
void VoicePitchMod::PrepareSubRate(const Voice* first, VoicePitchListWords* words) const
{
    // The track's words come from the voice's allocator's sounding data:
    // keyed on it, the voices of another track work theirs out themselves.
    words->allocator = first->GetAllocator();
    words->tuneQ16 = MasterAndTrackTuneQ16(first);
    words->bendQ16 = mTuneLfo != nullptr ? CalculatePitchBend(first) : 0;
    // Modulation routes can give each voice a different offset, so the offset is shared only when
    // there are none.
    words->hasOffset = !HasModulationRoutes();
    words->offsetQ16 = words->hasOffset ? GetPitchOffsetQ16(first) : 0;
    words->builtInsOff =
        mTuneLfo == nullptr || (mTuneLfo->GetSourceSelector().GetSourceId() == ModulationSourceIds::Off &&
                                mTuneEg->GetSourceSelector().GetSourceId() == ModulationSourceIds::Off);
}

// The list version of the method above, with the same parts in the sum. Tuning and bend are shared
// only within the first voice's track; the offset and the state of the routes belong to this
// object and hold for voices of other tracks too.
ModulationValue<int> VoicePitchMod::CalculateModulatedPitch(const Voice* voice,
                                                            const VoicePitchListWords& words,
                                                            ModulationValue<int> pitch) const
{
    const bool listTrack = voice->GetAllocator() == words.allocator;
    int64_t p = ModulatedPitchBeforeBase(voice, pitch.first,
                                         listTrack ? words.tuneQ16 : MasterAndTrackTuneQ16(voice));
    int64_t f = pitch.second;
    if (mTuneLfo != nullptr)
    {
        // A route without a source gives nothing.
        if (!words.builtInsOff)
        {
            const ModulationValue<int> lfo = CalculateBuiltInPitchModFastTransition(voice, *mTuneLfo);
            const ModulationValue<int> eg = CalculateBuiltInPitchModFastTransition(voice, *mTuneEg);
            p += int64_t{lfo.first} + eg.first;
            f += int64_t{lfo.second} + eg.second;
        }
        p += listTrack ? words.bendQ16 : CalculatePitchBend(voice);
    }
    const ModulationValue<int> q{SaturateToInt32(p), SaturateToInt32(f)};
    // Without a shared offset the base class works it out for this voice, modulation included.
    return words.hasOffset ? OffsetPitch(q, words.offsetQ16)
                           : PitchModBase::CalculateModulatedPitch(voice, q);
}

// Like the version without words, this consumes the pending transition, so a voice should go
// through only one of the two in a pass.
void VoicePitchMod::ProcessSubRate(const Voice* voice, const VoicePitchListWords& words,
                                   VoicePitchModSubRateParams* params) const
{
    const ModulationValue<int> pitch = CalculateModulatedPitch(
        voice, words,
        {SaturateToInt32(int64_t{params->notePitch} + params->legatoOffset), params->pendingFastTransition});
    params->pitch = pitch.first;
    params->fastPitch = pitch.second;
    params->pendingFastTransition = 0;
}

// Only the two built-in routes are counted, so a pitch without them costs nothing here.
Cost VoicePitchMod::GetVoiceCostEstimate() const
{
    if (mTuneLfo == nullptr)
        return Cost::Zero;
    return {0, mTuneLfo->GetVoiceSubRateCostEstimate() + mTuneEg->GetVoiceSubRateCostEstimate()};
}

void VoicePitchMod::Store(TavuProtocolMessage::Pitch& message) const
{
    PitchModBase::Store(message);
    mSlope.StoreParameter(message.mutable_slope());
    // Without the routes the mutable_ getters aren't called, so those fields stay absent from the
    // message.
    if (mTuneLfo != nullptr)
    {
        mTuneLfo->Store(*message.mutable_tune_lfo_modulation());
        mTuneEg->Store(*message.mutable_tune_eg_modulation());
        mBendUp.StoreParameter(message.mutable_pitch_bend_range_up());
        mBendDown.StoreParameter(message.mutable_pitch_bend_range_down());
    }
}

void VoicePitchMod::Recall(const TavuProtocolMessage::Pitch& message)
{
    PitchModBase::Recall(message);
    if (message.has_slope())
        mSlope.RecallParameter(message.slope());
    else
    {
        // An absent slope must become 1.0, not 0, which would flatten the keyboard to one pitch.
        // Its modulations go as well, so nothing of the previous state remains.
        mSlope.SetValue(ParameterValue(100), ChangeTypeInternal, false);
        mSlope.DeleteChildObjects(0, mSlope.GetNumChildObjects(), ChangeTypeInternal);
    }
    if (mTuneLfo != nullptr)
    {
        // For an absent submessage the getter returns an empty default one, so the routes are
        // recalled in either case and don't keep their earlier settings by being skipped.
        mTuneLfo->Recall(message.tune_lfo_modulation());
        mTuneEg->Recall(message.tune_eg_modulation());
        RecallOrDefault(mBendUp, message.has_pitch_bend_range_up(), message.pitch_bend_range_up());
        RecallOrDefault(mBendDown, message.has_pitch_bend_range_down(), message.pitch_bend_range_down());
    }
}
} // namespace Quorvane
