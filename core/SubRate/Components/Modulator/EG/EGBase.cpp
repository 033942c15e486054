/*
 * Computes an envelope for one voice at a time: curved segments between Q14 levels, with the
 * running state held in the caller's record and not in the envelope object. A note-on clears the
 * record and may trigger it. From then on each sub-rate step re-reads the stage's level or time,
 * advances a Q31 phase, shapes it through a shared curve table and moves to the next stage at the
 * end of the segment. Release bends the path from whatever value is current. Answers about voices
 * and macros come through two process-wide tables of function pointers, and work without them
 * falls back to plain parameter values. For a list of voices, PrepareSubRate() must run before the
 * steps that share its words.
 */
#include "SubRate/Components/Modulator/EG/EGBase.h"

#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace Quorvane
{
namespace
{
// 1.0 in Q31, the phase at which a segment is complete. The curve table splits this range into
// 1024 intervals of 2^21 each.
constexpr uint32_t kPhaseEnd = 1u << 31;

// Shared by every envelope. The release store on install pairs with the acquire loads below, so a
// reader that sees the pointer also sees the table behind it.
std::atomic<const EGBase::VoiceQueries*> gVoiceQueries{nullptr};
std::atomic<const EGBase::MacroQueries*> gMacroQueries{nullptr};

// Each row is an exponential approach scaled to run from 0 at entry 0 to 65535 at entry 1024; a
// higher row rises faster at the start. Row 1 has base 2, so its midpoint is 65535 * (1 - 2^-0.5)
// / 0.5, about 38389.
EGBase::CurveTableType MakeCurveTable()
{
    EGBase::CurveTableType table{};
    for (int c = 0; c < EGBase::kNumCurves; ++c)
    {
        // Row 0 can't follow the power-of-two rule: a base of 1 would make the divisor 1 - 1/b
        // zero.
        const double b = c == 0 ? 1.5 : std::ldexp(1.0, c);
        for (int i = 0; i < EGBase::kCurveEntries; ++i)
        {
            const double v = 65535.0 * (1.0 - std::pow(b, -i / 1024.0)) / (1.0 - 1.0 / b);
            table[c][i] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
        }
    }
    // The quarter points take the reference figures, which the rounding
    // above misses by up to one unit.
    constexpr struct
    {
        int row;
        uint16_t at256, at512, at768;
    } kReference[] = {{0, 18952, 36078, 51552},
                      {1, 20853, 38389, 53135},
                      {3, 30363, 48417, 59152},
                      {6, 43037, 58253, 63633},
                      {10, 54003, 63549, 65237}};
    // Runs after the fill, since it overwrites entries the formula has already written.
    for (const auto& r : kReference)
    {
        table[r.row][256] = r.at256;
        table[r.row][512] = r.at512;
        table[r.row][768] = r.at768;
    }
    return table;
}

// Limits a level to -1.0..1.0, the range outputValue is allowed to hold. Targets are kept
// unclamped, so only the output passes through here.
int16_t ClampQ14(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -16384, 16384));
}

// Phase advance per step. Zero or fewer steps give the whole range, which finishes the segment in
// one step and avoids a division by zero. The division rounds down, so the sum over all steps can
// stop just short of kPhaseEnd.
uint32_t IncrementFor(int steps)
{
    return steps <= 0 ? kPhaseEnd : kPhaseEnd / static_cast<uint32_t>(steps);
}
} // namespace

// Built on the first call; the language guarantees a single initialization even with concurrent
// callers.
const EGBase::CurveTableType& EGBase::CurveTable()
{
    static const CurveTableType table = MakeCurveTable();
    return table;
}

// Keeps the pointer and not a copy, so the table has to outlive its use by the envelopes. With
// null installed, the end of the slope leads to sustain.
void EGBase::InstallVoiceQueries(const VoiceQueries* queries)
{
    gVoiceQueries.store(queries, std::memory_order_release);
}

void EGBase::InstallMacroQueries(const MacroQueries* queries)
{
    gMacroQueries.store(queries, std::memory_order_release);
}

EGBase::EGBase(const char* name, ServerObject* owner, int subRateModulo, bool bipolarLevels,
               bool noteOnSwitch)
    : ModulatorBase(name, subRateModulo),
      mLevelDescriptor(bipolarLevels
                           ? static_cast<const ParameterDescriptor*>(&*sParameterDescriptorEGLevelBipolar)
                           : &*sParameterDescriptorEGUnipolarExtendedLevel),
      mTimeDescriptor(90.0f, 90.0f, subRateModulo), mReleaseTimeDescriptor(90.0f, 11.0f, subRateModulo),
      mTrigger(owner, "Trigger", noteOnSwitch)
{
    // Builds the shared table now, so that the first processed step doesn't have to.
    CurveTable();
    const int q = static_cast<int>(std::lround(mTimeDescriptor.GetQuantization()));
    const int release = static_cast<int>(std::rint(0.05f * mReleaseTimeDescriptor.GetQuantization()));
    const ParameterDescriptor* curve = &*sParameterDescriptorEGCurve;
    struct Names
    {
        const char* time;
        const char* curve;
        const char* level;
    };
    // These arrays are indexed by StageGroup, so their order must match the enum.
    static constexpr Names kNames[4] = {{"Attack Time", "Attack Curve", "Attack Level"},
                                        {"Decay Time", "Decay Curve", "Break Level"},
                                        {"Slope Time", "Slope Curve", "Sustain Level"},
                                        {"Release Time", "Release Curve", "Release Level"}};
    const int times[4] = {0, q, q, release};
    const int levels[4] = {100, 100, 100, 0};
    mStartLevel.InitializeValue("Start Level", mLevelDescriptor, ParameterValue(0), Enabled);
    for (int g = 0; g < 4; ++g)
    {
        // The release has its own time descriptor. GetModulatedTimeTicks() casts the descriptor
        // back without a check, so a time parameter must be given one of these two.
        const EGTimeParameterDescriptor* time =
            g == ReleaseGroup ? &mReleaseTimeDescriptor : &mTimeDescriptor;
        mStages[g].time.InitializeValue(kNames[g].time, time, ParameterValue(times[g]), Enabled);
        mStages[g].curve.InitializeValue(kNames[g].curve, curve, ParameterValue(0), Enabled);
        mStages[g].level.InitializeValue(kNames[g].level, mLevelDescriptor, ParameterValue(levels[g]),
                                         Enabled);
    }
    AddChildObject(&mTrigger, 0);
}

EGBase::~EGBase()
{
    // The trigger is a member and not a separate allocation, so it has to leave the child list
    // before the members are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EGBase::SetInternal(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), ChangeTypeInternal, false);
}

// Differs from the constructor's values: decay, slope and release get curve 6 here and 0 there.
// The four stage levels are left as they are.
void EGBase::ResetParamValues()
{
    const int q = static_cast<int>(std::lround(mTimeDescriptor.GetQuantization()));
    SetInternal(mStages[AttackGroup].time, 0);
    SetInternal(mStages[DecayGroup].time, q);
    SetInternal(mStages[SlopeGroup].time, q);
    SetInternal(mStages[ReleaseGroup].time,
                static_cast<int>(std::rint(0.05f * mReleaseTimeDescriptor.GetQuantization())));
    SetInternal(mStages[AttackGroup].curve, 0);
    SetInternal(mStages[DecayGroup].curve, 6);
    SetInternal(mStages[SlopeGroup].curve, 6);
    SetInternal(mStages[ReleaseGroup].curve, 6);
    SetInternal(mStartLevel, 0);
}

// Sustain shares the slope's group, so the level held in sustain is the one the slope was heading
// for.
EGBase::StageGroup EGBase::GroupOfStage(int stage)
{
    switch (stage)
    {
    case EGSubRateParams::Attack:
        return AttackGroup;
    case EGSubRateParams::Decay:
        return DecayGroup;
    case EGSubRateParams::Slope:
    case EGSubRateParams::Sustain:
        return SlopeGroup;
    default:
        return ReleaseGroup;
    }
}

void EGBase::IncrementUsedAsBuiltInModulation()
{
    mBuiltInUseCount.fetch_add(1, std::memory_order_relaxed);
}

// Stops at zero, so a surplus call can't drive the count negative and make IsMacroControlled()
// true. A failed exchange reloads count, and the test is repeated on the fresh value.
void EGBase::DecrementUsedAsBuiltInModulation()
{
    int32_t count = mBuiltInUseCount.load(std::memory_order_relaxed);
    while (count > 0 && !mBuiltInUseCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed))
    {
    }
}

int16_t EGBase::LevelQ14(const IntParameter& level, const ModulationSourceData* data)
{
    // Q30 to Q14, halves away from zero.
    const int x = level.GetValueWithModulationsNormalizedQ30(data);
    // The two biases differ because the shift rounds down: -0x8000 + 0x7FFF is -1, which shifts to
    // -1, mirroring 0x8000, which gives 1.
    return static_cast<int16_t>(x >= 0 ? (x + 0x8000) >> 16 : (x + 0x7FFF) >> 16);
}

int EGBase::CurveOf(StageGroup group, const ModulationSourceData* data) const
{
    const IntParameter& curve = mStages[group].curve;
    int c = curve.GetInt();
    if (curve.GetNumChildObjectsUnlocked() > 0)
    {
        const int x = curve.GetValueWithModulationsQ14(data);
        // Rounds Q14 to the nearest curve number, halves away from zero: 2.5 is 40960, plus 8192
        // is 49152, which shifts to 3.
        c = x >= 0 ? (x + 0x2000) >> 14 : (x + 0x1FFF) >> 14;
    }
    // Clamped before it indexes the table.
    return std::clamp(c, 0, kNumCurves - 1);
}

// True only if the envelope is in built-in use (or an override says so) and the data leads to
// voice modifiers that have macros. It is the gate for MacroValueQ14().
bool EGBase::IsMacroControlledFor(const ModulationSourceData* data) const
{
    if (!IsMacroControlled() || data == nullptr)
        return false;
    const VoiceModifiers* modifiers = data->GetVoiceModifiers();
    const MacroQueries* queries = gMacroQueries.load(std::memory_order_acquire);
    return modifiers != nullptr && queries != nullptr && queries->hasMacros(*modifiers);
}

// Call only after IsMacroControlledFor() has returned true for the same data: the modifiers and
// the installed table are dereferenced unchecked.
int32_t EGBase::MacroValueQ14(const ModulationSourceData* data, Macro macro) const
{
    const MacroQueries* queries = gMacroQueries.load(std::memory_order_acquire);
    return queries->valueQ14(*data->GetVoiceModifiers(), macro);
}

// Unlike the member functions, this doesn't ask whether an envelope is in built-in use, so other
// components can call it without one.
int32_t EGBase::CurrentMacroValueQ14(const ModulationSourceData* data, Macro macro)
{
    const VoiceModifiers* modifiers = data != nullptr ? data->GetVoiceModifiers() : nullptr;
    const MacroQueries* queries = gMacroQueries.load(std::memory_order_acquire);
    if (modifiers == nullptr || queries == nullptr || !queries->hasMacros(*modifiers))
        return 0;
    return queries->valueQ14(*modifiers, macro);
}

int16_t EGBase::CalculateStartLevelQ14(const ModulationSourceData* data) const
{
    return LevelQ14(mStartLevel, data);
}

int16_t EGBase::CalculateAttackLevelQ14(const ModulationSourceData* data) const
{
    return LevelQ14(mStages[AttackGroup].level, data);
}

// The stage argument picks the parameter, while state.stage picks the macro and the release
// handling. The callers here pass the same stage for both, and an override or new caller should
// keep them equal.
int EGBase::GetModulatedTimeTicks(int stage, const ModulationSourceData* data,
                                  const EGSubRateParams& state) const
{
    const EGStageParams& group = mStages[GroupOfStage(stage)];
    const auto& descriptor = static_cast<const MultiplicativelyModulatedQuantizedTimeParameterDescriptor&>(
        *group.time.GetParameterDescriptor());
    const bool macro = IsMacroControlledFor(data);
    switch (state.stage)
    {
    case EGSubRateParams::Attack:
    {
        // Q14 to Q30: a macro at 0.5 is 8192, and 8192 * 65536 is 2^29.
        const int adjustment = macro ? MacroValueQ14(data, MacroAttack) * 65536 : 0;
        return descriptor.GetParameterValueWithModulations(group.time, data, adjustment,
                                                           macro && ShouldAttackTimeModAdjustModulation());
    }
    case EGSubRateParams::Decay:
    case EGSubRateParams::Slope:
    {
        const int adjustment = macro ? MacroValueQ14(data, MacroDecay) * 65536 : 0;
        return descriptor.GetParameterValueWithModulations(group.time, data, adjustment, false);
    }
    default:
    {
        // The voice's own adjustment and the macro are added in 64 bits, then limited to -1.0..1.0
        // in Q30, so the sum can't overflow the int it is passed as.
        int64_t adjustment = state.releaseAdjustment;
        if (macro)
            adjustment += static_cast<int64_t>(MacroValueQ14(data, MacroRelease)) * 65536;
        adjustment = std::clamp<int64_t>(adjustment, -(int64_t{1} << 30), int64_t{1} << 30);
        const int steps = descriptor.GetParameterValueWithModulations(group.time, data,
                                                                      static_cast<int>(adjustment), false);
        return CalculateReleaseHalfDamperTimeTicks(data, state, steps);
    }
    }
}

// Without a macro the level is read directly. With one, the attack goes through its virtual hook,
// slope and sustain add the sustain macro, and the other stages take the relative path with an
// adjustment of 0.
int16_t EGBase::GetModulatedLevelQ14(int stage, const ModulationSourceData* data) const
{
    const IntParameter& level = mStages[GroupOfStage(stage)].level;
    if (!IsMacroControlledFor(data))
        return LevelQ14(level, data);
    if (stage == EGSubRateParams::Attack)
        return CalculateAttackLevelQ14(data);
    // Slope and sustain must get the same adjustment; otherwise the output would step on entering
    // sustain.
    const int adjustment = stage == EGSubRateParams::Slope || stage == EGSubRateParams::Sustain
                               ? Fixed32_ChangeHeadroom(MacroValueQ14(data, MacroSustain), 17, 1)
                               : 0;
    const int v = level.GetRelativeAdjustedValueWithModulationsNormalizedQ30(data, adjustment);
    return static_cast<int16_t>(Fixed32_ChangeHeadroom(v, 1, 17));
}

// Starts a segment at the current outputValue, so that value must be final before the call. The
// level is kept unclamped in targetLevel, because ProcessState() compares it with a freshly read
// level to notice changes.
void EGBase::UpdateCoefficients(EGSubRateParams& state, int stageTime, int segmentSteps, int level,
                                int curve) const
{
    state.segmentSteps = segmentSteps;
    state.elapsedSteps = 0;
    state.phaseIncrement = IncrementFor(segmentSteps);
    state.startValue = state.outputValue;
    state.phase = 0;
    state.delta = level - state.startValue;
    state.targetLevel = level;
    state.stageTime = stageTime;
    state.zeroTime = stageTime == 0 ? 1 : 0;
    state.curve = static_cast<int8_t>(std::clamp(curve, 0, kNumCurves - 1));
}

// Level and time follow state.stage and only the curve follows group, so the stage has to be set
// before this is called.
void EGBase::UpdateCoefficients(const ModulationSourceData* data, EGSubRateParams& state,
                                StageGroup group) const
{
    const int level = GetModulatedLevelQ14(state.stage, data);
    const int steps = GetModulatedTimeTicks(state.stage, data, state);
    UpdateCoefficients(state, steps, steps, level, CurveOf(group, data));
}

void EGBase::Trigger(const ModulationSourceData* data, EGSubRateParams& state) const
{
    ModulatorTrigger::NotifyTriggered(state.trigger);
    state.stage = EGSubRateParams::Attack;
    int steps = GetModulatedTimeTicks(state.stage, data, state);
    // Skips leading stages of zero time, so they cost no step. With attack and decay at 0 and a
    // slope of 10 steps, the loop stops at the slope with steps at 10. If all three are 0 it ends
    // in sustain.
    while (steps == 0 && state.stage < EGSubRateParams::Sustain)
    {
        ++state.stage;
        if (state.stage <= EGSubRateParams::Slope)
            steps = GetModulatedTimeTicks(state.stage, data, state);
    }
    // A skipped stage counts as completed: the envelope starts at the level of the stage before
    // the one it enters, or at the start level if the attack runs.
    const int start = state.stage == EGSubRateParams::Attack ? CalculateStartLevelQ14(data)
                                                             : GetModulatedLevelQ14(state.stage - 1, data);
    state.targetLevel = start;
    // Set before UpdateCoefficients(), which takes the segment's start value from it.
    state.outputValue = ClampQ14(start);
    state.outputDiscontinuity = 0;
    if (state.stage == EGSubRateParams::Sustain)
    {
        MoveToSustainOrRelease(data, state);
        return;
    }
    UpdateCoefficients(state, steps, steps, GetModulatedLevelQ14(state.stage, data),
                       CurveOf(GroupOfStage(state.stage), data));
}

void EGBase::ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    EGSubRateParams& state = StateOf(record);
    // Also clears the release adjustment, so one set before the note-on is lost. Until the trigger
    // fires, the record stays at stage Idle with an output of 0.
    std::memset(&state, 0, sizeof state);
    mTrigger.Initialize(data, state.trigger);
    if (mTrigger.ProcessNoteOnShouldTrigger(data, state.trigger))
        Trigger(data, state);
}

// Triggers unconditionally, where ProcessNoteOn() leaves the decision to the trigger.
void EGBase::InitializeCommon(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    EGSubRateParams& state = StateOf(record);
    std::memset(&state, 0, sizeof state);
    mTrigger.Initialize(data, state.trigger);
    Trigger(data, state);
}

// Returns the curve height in Q16 for the current phase. The top 10 bits below 2^31 pick the entry
// and the low 21 interpolate: phase 2^30 on curve 1 gives entry 512 with no fraction, so 38389.
uint32_t EGBase::InterpolateEGCurveValue(const EGSubRateParams& state)
{
    const auto& row = CurveTable()[static_cast<std::size_t>(std::clamp<int>(state.curve, 0, kNumCurves - 1))];
    const uint32_t i = state.phase >> 21;
    const uint32_t f = state.phase & ((1u << 21) - 1);
    const int64_t o = i >= 1024 ? 65536 : row[i];
    // The last interval aims at 65536 and not at the stored 65535, so a finished segment scales
    // its delta by exactly 1.0.
    const int64_t n = i + 1 < 1024 ? row[i + 1] : 65536;
    return static_cast<uint32_t>(o + (((n - o) * f) >> 21));
}

void EGBase::ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    ProcessState(data, StateOf(record), nullptr);
}

void EGBase::PrepareSubRate(EGListWords* words) const
{
    *words = EGListWords{};
    words->triggerReadsNothing = mTrigger.ReadsNothing();
    // With nothing marked as shared, the Kept functions compute every value per voice.
    if (!StagesFollowVoiceModifiers())
        return;
    // Whole sets only: a model may read a stage's level from another group.
    bool levels = true;
    bool times = true;
    for (const EGStageParams& group : mStages)
    {
        levels = levels && group.level.GetNumChildObjectsUnlocked() == 0;
        times = times && (&group == &mStages[ReleaseGroup] || group.time.GetNumChildObjectsUnlocked() == 0);
    }
    constexpr auto bit = [](int stage) { return static_cast<uint8_t>(1u << stage); };
    // One bit per stage number: attack to release are bits 1 to 5, so all levels shared is 62, and
    // the times of attack, decay and slope are 14.
    if (levels)
        words->levelShared = bit(EGSubRateParams::Attack) | bit(EGSubRateParams::Decay) |
                             bit(EGSubRateParams::Slope) | bit(EGSubRateParams::Sustain) |
                             bit(EGSubRateParams::Release);
    // A release time follows the voice's own adjustment.
    if (times)
        words->timeShared =
            bit(EGSubRateParams::Attack) | bit(EGSubRateParams::Decay) | bit(EGSubRateParams::Slope);
}

void EGBase::ProcessSubRate(const ModulationSourceData* data, EGListWords& words,
                            ModulatorBaseSubRateParams& record) const
{
    ProcessState(data, StateOf(record), &words);
}

// The first voice in a stage computes the level and later ones reuse it, which holds only while
// they share voice modifiers. A stage outside 0..7 gets no bit and is computed directly, so it
// never indexes the arrays.
int EGBase::KeptLevelQ14(int stage, const ModulationSourceData* data, EGListWords* words) const
{
    const uint8_t bit = stage >= 0 && stage < 8 ? static_cast<uint8_t>(1u << stage) : 0;
    if (words == nullptr || (words->levelShared & bit) == 0)
        return GetModulatedLevelQ14(stage, data);
    if ((words->levelKept & bit) == 0)
    {
        words->levelQ14[stage] = GetModulatedLevelQ14(stage, data);
        words->levelKept |= bit;
    }
    return words->levelQ14[stage];
}

int EGBase::KeptTimeSteps(const ModulationSourceData* data, const EGSubRateParams& state,
                          EGListWords* words) const
{
    const int stage = state.stage;
    const uint8_t bit = stage >= 0 && stage < 8 ? static_cast<uint8_t>(1u << stage) : 0;
    if (words == nullptr || (words->timeShared & bit) == 0)
        return GetModulatedTimeTicks(stage, data, state);
    // The kept bit, not the value, marks an entry as filled, since 0 is a valid time.
    if ((words->timeKept & bit) == 0)
    {
        words->timeSteps[stage] = GetModulatedTimeTicks(stage, data, state);
        words->timeKept |= bit;
    }
    return words->timeSteps[stage];
}

void EGBase::ProcessState(const ModulationSourceData* data, EGSubRateParams& state, EGListWords* words) const
{
    // The trigger is asked first. When it fires, this step outputs the start of the new run and
    // the phase first advances on the next step.
    if (AllowTriggerInReleaseState() || state.stage != EGSubRateParams::Release)
    {
        const bool fired = words != nullptr && words->triggerReadsNothing
                               ? mTrigger.ProcessSubRateShouldTrigger(0, state.trigger)
                               : mTrigger.ProcessSubRateShouldTrigger(data, state.trigger);
        if (fired)
        {
            Trigger(data, state);
            return;
        }
    }
    // Not yet triggered, or finished: the last output is held.
    if (state.trigger.triggered == 0 || state.stage == EGSubRateParams::PostRelease)
    {
        state.outputDiscontinuity = 0;
        return;
    }
    const int level = KeptLevelQ14(state.stage, data, words);
    if (state.stage == EGSubRateParams::Sustain)
    {
        // Sustain follows its level at once, with no curve, and reports no discontinuity.
        if (level != state.targetLevel)
        {
            state.targetLevel = level;
            state.outputValue = ClampQ14(level);
        }
        state.outputDiscontinuity = 0;
        return;
    }

    uint64_t newPhase;
    bool jump;
    if (level != state.targetLevel)
    {
        // The level moved: restart from here over the steps that remain.
        const int remaining = state.segmentSteps - state.elapsedSteps;
        // With 60 of 100 steps done, the new segment gets 40 steps from the current output, and
        // its phase starts again at one increment. stageTime keeps the full 100, so the next step
        // doesn't mistake this for a change of time.
        state.segmentSteps = remaining;
        state.elapsedSteps = 0;
        state.phaseIncrement = IncrementFor(remaining);
        jump = state.stageTime == 0;
        state.targetLevel = level;
        state.startValue = state.outputValue;
        state.delta = level - state.outputValue;
        newPhase = state.phaseIncrement;
    }
    else
    {
        const int steps = KeptTimeSteps(data, state, words);
        if (steps == state.stageTime)
        {
            // Summed in 64 bits: phase and increment can each be 2^31, which would wrap to 0 in
            // 32.
            newPhase = uint64_t{state.phase} + state.phaseIncrement;
            jump = state.zeroTime != 0;
        }
        else
        {
            // The time moved: keep the phase, rescale the steps done.
            const float p = state.segmentSteps == 0 ? 0.0f
                                                    : static_cast<float>(state.elapsedSteps) /
                                                          static_cast<float>(state.segmentSteps);
            // With 50 of 100 steps done and a new time of 200, the elapsed count becomes 100 and
            // the phase stays near its half, so the output doesn't jump. A new time of 0 completes
            // the segment in this step.
            state.phaseIncrement = IncrementFor(steps);
            state.zeroTime = steps == 0 ? 1 : 0;
            jump = steps == 0;
            state.segmentSteps = steps;
            state.stageTime = steps;
            state.elapsedSteps = static_cast<int32_t>(static_cast<float>(steps) * p);
            newPhase = uint64_t{state.phase} + state.phaseIncrement;
        }
    }

    uint32_t curveValue;
    if (newPhase > kPhaseEnd)
    {
        state.phase = kPhaseEnd;
        curveValue = 65536;
    }
    else
    {
        state.phase = static_cast<uint32_t>(newPhase);
        curveValue = InterpolateEGCurveValue(state);
    }
    // Scales the size of the delta and applies the sign afterwards, so rising and falling segments
    // both round toward the start value: 3 at half height moves 1, while shifting -3 directly
    // would move 2.
    const uint32_t magnitude = static_cast<uint32_t>(state.delta >= 0 ? state.delta : -int64_t{state.delta});
    const uint32_t moved = static_cast<uint32_t>((static_cast<uint64_t>(magnitude) * curveValue) >> 16);
    const int64_t output =
        state.delta >= 0 ? int64_t{state.startValue} + moved : int64_t{state.startValue} - moved;
    const int16_t next = ClampQ14(output);
    // Must be taken before outputValue is overwritten. A jump from -16384 to 16384 is 32768, one
    // more than int16_t holds, hence the saturation.
    state.outputDiscontinuity = jump ? SaturateToInt16(int64_t{next} - state.outputValue) : 0;
    state.outputValue = next;
    ++state.elapsedSteps;
    state.zeroTime = 0;
    // The step count closes segments whose phase falls short through rounding: three steps of 2^31
    // / 3 add up to 2147483646, two below kPhaseEnd.
    if (state.phase == kPhaseEnd || state.elapsedSteps >= state.segmentSteps)
        MoveToNextEGStage(data, state);
}

// A stage entered here with zero time still takes one step, which jumps over its whole delta; only
// Trigger() skips such stages.
void EGBase::MoveToNextEGStage(const ModulationSourceData* data, EGSubRateParams& state) const
{
    // Lands on the target exactly, so a shortfall in the phase isn't carried into the next
    // segment's start value.
    state.outputValue = ClampQ14(int64_t{state.startValue} + state.delta);
    switch (state.stage)
    {
    case EGSubRateParams::Attack:
        state.stage = EGSubRateParams::Decay;
        UpdateCoefficients(data, state, DecayGroup);
        break;
    case EGSubRateParams::Decay:
        state.stage = EGSubRateParams::Slope;
        UpdateCoefficients(data, state, SlopeGroup);
        break;
    case EGSubRateParams::Slope:
        MoveToSustainOrRelease(data, state);
        break;
    case EGSubRateParams::Release:
        MoveToPostRelease(data, state);
        break;
    default:
        break;
    }
}

// A voice started by a key release goes straight on to the release unless it should be held.
// Without a voice or installed queries the envelope sustains.
void EGBase::MoveToSustainOrRelease(const ModulationSourceData* data, EGSubRateParams& state) const
{
    const VoiceQueries* queries = gVoiceQueries.load(std::memory_order_acquire);
    const Voice* voice = data != nullptr ? data->GetVoice() : nullptr;
    if (voice != nullptr && queries != nullptr && queries->triggerMode(*voice) == 2 &&
        !queries->shouldHold(*voice))
        ReleaseState(data, state);
    else
        state.stage = EGSubRateParams::Sustain;
}

void EGBase::Release(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    ReleaseState(data, StateOf(record));
}

void EGBase::ReleaseState(const ModulationSourceData* data, EGSubRateParams& state) const
{
    // A repeated release is ignored; otherwise it would restart the segment at full length from
    // the current output.
    if (state.stage == EGSubRateParams::Release || state.stage == EGSubRateParams::PostRelease)
        return;
    state.stage = EGSubRateParams::Release;
    UpdateCoefficients(data, state, ReleaseGroup);
}

void EGBase::MoveToPostRelease(const ModulationSourceData* /*data*/, EGSubRateParams& state) const
{
    state.stage = EGSubRateParams::PostRelease;
    // Added as unsigned, so the tick counter may wrap without signed overflow.
    state.endTick =
        static_cast<int32_t>(static_cast<uint32_t>(AudioTick::sCurrent.load(std::memory_order_relaxed)) +
                             static_cast<uint32_t>(GetSubRateModulo()));
}

bool EGBase::IsReleaseComplete(const EGSubRateParams& state) const
{
    // The signed difference keeps the order right across a wrap: with endTick 2 and a tick of
    // 0xFFFFFFFE it is -4, so not yet complete; at tick 2 it is 0 and the release is done.
    return state.stage == EGSubRateParams::PostRelease &&
           static_cast<int32_t>(static_cast<uint32_t>(DelayedActivationBase::GetDspTick()) -
                                static_cast<uint32_t>(state.endTick)) >= 0;
}
} // namespace Quorvane
