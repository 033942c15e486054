/*
 * Runs a low-frequency oscillator as a phase counter over a cycle of 2^31, with all running state
 * in the caller's record. Trigger sets delay, fade, start phase and the first random level; each
 * ProcessSubRate call then counts down the delay, or raises the fade and advances the phase, from
 * either a frequency or the tempo clock. CalcLfoOutput picks a generator by waveform and applies
 * shape, offset and fade to its value and jump. The phase code reports a finished cycle through
 * cycleWrapped, which the random generators consume to draw new values from one shared generator.
 */
#include "SubRate/Components/Modulator/LFO/LFO.h"

#include "MIDI/MidiTempo.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "SubRate/Components/Modulator/LFO/FrequencyParamDescriptor.h"
#include "SubRate/Components/Modulator/LFO/LfoTables.h"
#include "SubRate/Components/Modulator/ModulatorTempoClock.h"
#include "Util/FixedPoint.h"
#include "Util/UtilTables.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
// Parts of a cycle of 2^31 phase units. The fade's full level is the same number as half a cycle
// but has nothing to do with phase.
constexpr uint32_t kLfoQuarter = 1u << 29;
constexpr uint32_t kLfoHalf = 1u << 30;
constexpr uint32_t kLfoFadeFull = 1u << 30;

// Reads the low half as signed, so 0x8000 becomes -32768.
int16_t LfoLow16(uint32_t x)
{
    return static_cast<int16_t>(static_cast<uint16_t>(x & 0xFFFF));
}

// A jump from -16384 to 16384 is 32768, one more than 16 bits hold. The opposite jump, -32768,
// fits as it is.
int16_t LfoDiscontinuityUpTo32767(int32_t d)
{
    return static_cast<int16_t>(std::min(d, 32767));
}

// For rising waves: the normal climb between two steps is not a jump, so positive differences
// become 0 and only the fall at the wrap remains.
int16_t LfoDiscontinuityDownOnly(int32_t d)
{
    return static_cast<int16_t>(std::max(std::min(d, 0), -32768));
}

// Table interpolation at `shift` bits of fraction: t[i] + floor(dt f / 2^shift).
int32_t LfoInterpolate(const int16_t* table, uint32_t phase, int shift)
{
    // Entry i + 1 is read as well, so a table needs one entry more than its steps: with a shift of
    // 24 the last index is 127 and entry 128 is read.
    const uint32_t i = phase >> shift;
    const int64_t f = phase & ((1u << shift) - 1);
    return table[i] + static_cast<int32_t>(((table[i + 1] - table[i]) * f) >> shift);
}

// The sine for 0 <= a <= 2^29, from the quarter table.
int32_t LfoQuarterSine(uint32_t a)
{
    // At a = 2^29 the index is 256 and entry 257 is still read, with a fraction of 0. The final
    // shift takes Q30 to Q14, so a peak of 2^30 gives 16384.
    const int32_t* q = MathUtil::QuarterSinTableQ30;
    const uint32_t i = a >> 21;
    const int64_t f = a & ((1u << 21) - 1);
    const int64_t u = q[i] + (((static_cast<int64_t>(q[i + 1]) - q[i]) * f) >> 21);
    return static_cast<int32_t>(u >> 16);
}

int32_t LfoTriangleAt(uint32_t p)
{
    // The shift by three quarters makes the wave start at 0 and rise: phase 0 gives 0, a quarter
    // 16384, half 0 and three quarters -16384.
    const int64_t x = (static_cast<int64_t>(p) + 3 * int64_t{kLfoQuarter}) % LFO::kCycle;
    return static_cast<int32_t>((std::llabs(x - kLfoHalf) - kLfoQuarter) >> 15);
}

int32_t LfoSawUpAt(uint32_t p)
{
    // Runs from -16384 at phase 0 through 0 at half a cycle to 16383 at the end.
    return static_cast<int32_t>((static_cast<int64_t>(p) - kLfoHalf) >> 16);
}

int32_t LfoSquareAt(uint32_t p)
{
    return p < kLfoHalf ? 16384 : -16384;
}

int32_t LfoSineAt(uint32_t p)
{
    // The second and fourth quarters read the table backwards and the second half is negated, so
    // the table's argument stays within 0 to 2^29.
    if (p < kLfoQuarter)
        return LfoQuarterSine(p);
    if (p < kLfoHalf)
        return LfoQuarterSine(kLfoHalf - p);
    if (p < 3 * kLfoQuarter)
        return -LfoQuarterSine(p - kLfoHalf);
    return -LfoQuarterSine(LFO::kCycle - p);
}

// Boundaries of the sixths, each the start of its step.
constexpr uint32_t kLfoSixths[5] = {357913941u, 715827882u, 1073741824u, 1431655765u, 1789569706u};

int LfoSixthOf(uint32_t p)
{
    int k = 0;
    while (k < 5 && p >= kLfoSixths[k])
        ++k;
    return k;
}

template <int Count>
LfoWaveformOutput LfoStepped(const LfoSubRateParams& state, const int16_t (&levels)[Count])
{
    // Four steps need only the top two phase bits, while sixths don't fall on bit borders and go
    // through LfoSixthOf. Comparing the levels at both phases gives 0 within a step and the full
    // difference when a border was crossed.
    const auto at = [&levels](uint32_t p)
    {
        if constexpr (Count == 4)
            return int32_t{levels[p >> 29]};
        else
            return int32_t{levels[LfoSixthOf(p)]};
    };
    const int32_t v = at(state.phase);
    return {static_cast<int16_t>(v), LfoDiscontinuityUpTo32767(v - at(state.previousPhase))};
}

// Draws for a random cycle; true when the cycle wrapped since the last call.
bool LfoTakeWrap(LfoSubRateParams& state)
{
    if (state.cycleWrapped == 0)
        return false;
    // Clearing the flag here limits the draw to one per cycle, as later calls see nothing until
    // the phase wraps again.
    state.cycleWrapped = 0;
    return true;
}

int16_t LfoRandom3Value(int16_t level)
{
    return level >= 0 ? 16384 : -16384;
}

// A + floor(((p >> 15) (B - A)) / 65536).
int32_t LfoRamp(uint32_t phase, int32_t a, int32_t b)
{
    // The shifted phase runs from 0 to 65535, so the ramp stops just short of B; B is reached as
    // the start of the next segment. Half a cycle gives 32768 / 65536, the midpoint.
    return a + static_cast<int32_t>((static_cast<int64_t>(phase >> 15) * (b - a)) >> 16);
}
} // namespace

// --- descriptors -------------------------------------------------------------------

constinit const ParameterDescriptorLfoWaveform::StorageConverter
    ParameterDescriptorLfoWaveform::sStorageConverter{
        {"Triangle", "Saw Down", "Saw Up", "Square", "Sine", "Guitar", "Exponential Triangle",
         "Exponential Saw Down", "Exponential Saw Up", "Step Triangle-4", "Step Triangle-6",
         "Step Saw Down-4", "Step Saw Down-6", "Random1 (S/H)", "Random2 (S/H)", "Random3 (S/H)",
         "Random4 (Continuous)", "Random5 (Continuous)", "Random6 (Continuous)"}};

// The position of a name is the waveform's number, and it must match the order of the generator
// table below.
ParameterDescriptorLfoWaveform::ParameterDescriptorLfoWaveform()
    : FixedStringListParameterDescriptor("LFO Waveform", sStorageConverter.GetNames(), kNumWaveforms,
                                         &sStorageConverter, true)
{
}

QUORVANE_SHARED_INSTANCE(ParameterDescriptorLfoWaveform, ParameterDescriptorLfoWaveform, Instance);

const ScaledValueParameterDescriptor<1>& LFO::ShapeDescriptor()
{
    static const ScaledValueParameterDescriptor<1> descriptor("LFO Shape", -100.0f, 100.0f, nullptr, true);
    return descriptor;
}

const ScaledValueParameterDescriptor<1>& LFO::OffsetDescriptor()
{
    static const ScaledValueParameterDescriptor<1> descriptor("LFO Offset", -100.0f, 100.0f, nullptr, true);
    return descriptor;
}

// Seeded once when the program starts, so the draws repeat after each start.
RandomGenerator LFO::m_randomGenerator(LFO::kRandomSeed);

// --- generators ----------------------------------------------------------------------

const LFO::Generator LFO::GenerateWaveformQ14[NumWaveforms] = {&LFO::GenerateWaveformQ14Triangle,
                                                               &LFO::GenerateWaveformQ14SawDown,
                                                               &LFO::GenerateWaveformQ14SawUp,
                                                               &LFO::GenerateWaveformQ14Square,
                                                               &LFO::GenerateWaveformQ14Sine,
                                                               &LFO::GenerateWaveformQ14Guitar,
                                                               &LFO::GenerateWaveformQ14ExpTriangle,
                                                               &LFO::GenerateWaveformQ14ExpSawDown,
                                                               &LFO::GenerateWaveformQ14ExpSawUp,
                                                               &LFO::GenerateWaveformQ14TriangleStep4,
                                                               &LFO::GenerateWaveformQ14TriangleStep6,
                                                               &LFO::GenerateWaveformQ14SawDownStep4,
                                                               &LFO::GenerateWaveformQ14SawDownStep6,
                                                               &LFO::GenerateWaveformQ14RandomLevel,
                                                               &LFO::GenerateWaveformQ14RandomLevelTime,
                                                               &LFO::GenerateWaveformQ14RandomTime,
                                                               &LFO::GenerateWaveformQ14RandomLevelVector,
                                                               &LFO::GenerateWaveformQ14RandomLevelTimeVector,
                                                               &LFO::GenerateWaveformQ14RandomTimeVector};

LfoWaveformOutput LFO::GenerateWaveformQ14Triangle(LfoSubRateParams& state)
{
    return {static_cast<int16_t>(LfoTriangleAt(state.phase)), 0};
}

LfoWaveformOutput LFO::GenerateWaveformQ14SawUp(LfoSubRateParams& state)
{
    const int32_t v = LfoSawUpAt(state.phase);
    return {static_cast<int16_t>(v), LfoDiscontinuityDownOnly(v - LfoSawUpAt(state.previousPhase))};
}

LfoWaveformOutput LFO::GenerateWaveformQ14SawDown(LfoSubRateParams& state)
{
    const LfoWaveformOutput up = GenerateWaveformQ14SawUp(state);
    // The rising saw's jump is between -32767 and 0 here, so its negation fits in 16 bits and
    // becomes the upward jump of the falling saw.
    return {static_cast<int16_t>(-up.value), static_cast<int16_t>(-up.discontinuity)};
}

LfoWaveformOutput LFO::GenerateWaveformQ14Square(LfoSubRateParams& state)
{
    const int32_t v = LfoSquareAt(state.phase);
    return {static_cast<int16_t>(v), LfoDiscontinuityUpTo32767(v - LfoSquareAt(state.previousPhase))};
}

LfoWaveformOutput LFO::GenerateWaveformQ14Sine(LfoSubRateParams& state)
{
    return {static_cast<int16_t>(LfoSineAt(state.phase)), 0};
}

LfoWaveformOutput LFO::GenerateWaveformQ14Guitar(LfoSubRateParams& state)
{
    // This table has 256 steps per cycle instead of 128, hence the shift of 23, and its values are
    // halved to reach Q14.
    return {static_cast<int16_t>(LfoInterpolate(LfoTables::kGuitar, state.phase, 23) >> 1), 0};
}

LfoWaveformOutput LFO::GenerateWaveformQ14ExpTriangle(LfoSubRateParams& state)
{
    return {static_cast<int16_t>(LfoInterpolate(LfoTables::Get().expTriangle, state.phase, 24)), 0};
}

LfoWaveformOutput LFO::GenerateWaveformQ14ExpSawDown(LfoSubRateParams& state)
{
    const int16_t* table = LfoTables::Get().expSawDown;
    const int32_t v = LfoInterpolate(table, state.phase, 24);
    const int32_t d = v - LfoInterpolate(table, state.previousPhase, 24);
    // A falling wave jumps only upward, at the wrap, so the ordinary fall between steps counts as
    // 0.
    return {static_cast<int16_t>(v), static_cast<int16_t>(std::clamp(d, 0, 32767))};
}

LfoWaveformOutput LFO::GenerateWaveformQ14ExpSawUp(LfoSubRateParams& state)
{
    const int16_t* table = LfoTables::Get().expSawUp;
    const int32_t v = LfoInterpolate(table, state.phase, 24);
    return {static_cast<int16_t>(v),
            LfoDiscontinuityDownOnly(v - LfoInterpolate(table, state.previousPhase, 24))};
}

LfoWaveformOutput LFO::GenerateWaveformQ14TriangleStep4(LfoSubRateParams& state)
{
    static constexpr int16_t kLevels[4] = {-16384, 0, 16384, 0};
    return LfoStepped(state, kLevels);
}

LfoWaveformOutput LFO::GenerateWaveformQ14TriangleStep6(LfoSubRateParams& state)
{
    // Equal steps of a third of 16384 rounded down, which is why the negative levels are one
    // larger in size: 5461.33 gives 5461 and -5461.33 gives -5462.
    static constexpr int16_t kLevels[6] = {-16384, -5462, 5461, 16384, 5461, -5462};
    return LfoStepped(state, kLevels);
}

LfoWaveformOutput LFO::GenerateWaveformQ14SawDownStep4(LfoSubRateParams& state)
{
    static constexpr int16_t kLevels[4] = {16384, 5461, -5462, -16384};
    return LfoStepped(state, kLevels);
}

LfoWaveformOutput LFO::GenerateWaveformQ14SawDownStep6(LfoSubRateParams& state)
{
    static constexpr int16_t kLevels[6] = {16384, 9830, 3276, -3277, -9831, -16384};
    return LfoStepped(state, kLevels);
}

// Random1 and Random2: a new held level at each wrap, with its cycle's
// speed drawn after it when asked.
LfoWaveformOutput LfoSampleAndHold(LfoSubRateParams& state, bool drawSpeed)
{
    int16_t discontinuity = 0;
    if (LfoTakeWrap(state))
    {
        // The level is kept at full 16-bit scale and halved on the way out to Q14. The level is
        // drawn before the speed; both come from the same generator, so swapping them would change
        // the sequence.
        const int16_t x16 = LfoLow16(LFO::m_randomGenerator.GetData32());
        discontinuity = LfoDiscontinuityUpTo32767((x16 >> 1) - (state.randomLevel >> 1));
        state.randomLevel = x16;
        if (drawSpeed)
            state.randomSpeed = LFO::GetRandomSpeed();
    }
    return {static_cast<int16_t>(state.randomLevel >> 1), discontinuity};
}

LfoWaveformOutput LFO::GenerateWaveformQ14RandomLevel(LfoSubRateParams& state)
{
    return LfoSampleAndHold(state, false);
}

LfoWaveformOutput LFO::GenerateWaveformQ14RandomLevelTime(LfoSubRateParams& state)
{
    return LfoSampleAndHold(state, true);
}

LfoWaveformOutput LFO::GenerateWaveformQ14RandomTime(LfoSubRateParams& state)
{
    int16_t discontinuity = 0;
    if (LfoTakeWrap(state))
    {
        const uint32_t x = m_randomGenerator.GetData32();
        // Read before the draw replaces it, since the jump is the difference between the old and
        // new output. An equal sign gives 0.
        const int16_t old = LfoRandom3Value(state.randomLevel);
        state.randomLevel = (x & 0x8000u) != 0 ? -32767 : 32767;
        state.randomSpeed = GetRandomSpeed();
        discontinuity = LfoDiscontinuityUpTo32767(LfoRandom3Value(state.randomLevel) - old);
    }
    return {LfoRandom3Value(state.randomLevel), discontinuity};
}

LfoWaveformOutput LFO::GenerateWaveformQ14RandomLevelVector(LfoSubRateParams& state)
{
    // The level field holds the segment start A, the speed field the signed
    // half difference H to the next level.
    int16_t& a = state.randomLevel;
    // Half the difference is kept because the full one, up to 65535, wouldn't fit in 16 bits. It
    // is read before the wrap below overwrites the field.
    const int16_t h = static_cast<int16_t>(state.randomSpeed);
    if (LfoTakeWrap(state))
    {
        const int16_t x16 = LfoLow16(m_randomGenerator.GetData32());
        // Moves the start to where the last segment ended. With a = 0 and a draw of 20001, h is
        // 10000 and the next start is 20000, so the rounding is taken into the level itself and
        // the segments still join. After a trigger h is 0, so the drawn start level stays.
        a = static_cast<int16_t>(a + 2 * h);
        state.randomSpeed = static_cast<uint16_t>(static_cast<int16_t>((x16 - a) >> 1));
        return {static_cast<int16_t>(a >> 1), 0};
    }
    const int32_t w = a + static_cast<int32_t>((static_cast<int64_t>(state.phase >> 15) * h) >> 15);
    return {static_cast<int16_t>(LfoLow16(static_cast<uint32_t>(w)) >> 1), 0};
}

LfoWaveformOutput LFO::GenerateWaveformQ14RandomLevelTimeVector(LfoSubRateParams& state)
{
    if (LfoTakeWrap(state))
    {
        // The old target becomes the new start, so the ramp has no jump. Levels are halved when
        // drawn here, so the ramp is already in Q14 and isn't shifted on output.
        state.segmentStart = state.randomLevel;
        state.randomLevel = static_cast<int16_t>(LfoLow16(m_randomGenerator.GetData32()) >> 1);
        state.randomSpeed = GetRandomSpeed();
    }
    return {static_cast<int16_t>(LfoRamp(state.phase, state.segmentStart, state.randomLevel)), 0};
}

LfoWaveformOutput LFO::GenerateWaveformQ14RandomTimeVector(LfoSubRateParams& state)
{
    if (LfoTakeWrap(state))
    {
        state.segmentStart = state.randomLevel;
        // The target changes sign at each wrap and only the time to reach it is random; a level of
        // 0 goes to the positive end.
        state.randomLevel = state.randomLevel > 0 ? -32767 : 32767;
        state.randomSpeed = GetRandomSpeed();
    }
    const int32_t w = LfoRamp(state.phase, state.segmentStart, state.randomLevel);
    return {static_cast<int16_t>(LfoLow16(static_cast<uint32_t>(w)) >> 1), 0};
}

bool LFO::HasRandomSpeed(int waveform)
{
    // The other random waveforms run at the plain phase step. The level-only ramp must stay out of
    // this list because it keeps a level difference in the speed field.
    return waveform == RandomLevelTime || waveform == RandomTime || waveform == RandomLevelTimeVector ||
           waveform == RandomTimeVector;
}

uint32_t LFO::RandomSpeedFactor(uint32_t speed)
{
    // A field another waveform left behind is held to the speeds a draw gives.
    const uint32_t g = std::clamp<uint32_t>(speed, 1, 16383);
    const uint16_t* t = LfoTables::Get().randomSpeed;
    const uint32_t i = g >> 8;
    // With speeds up to 16383 the index ends at 63, so entry 64 is read too. The difference is
    // taken unsigned, so the entries must not fall from one to the next.
    return t[i] + (((g & 0xFF) * static_cast<uint32_t>(t[i + 1] - t[i])) >> 8);
}

uint32_t LFO::PhaseStepForFrequency(int32_t frequencyQ14, int subRateModulo)
{
    // f x S / 48000 x 2^31 with f in Q14 thousandths of a hertz and S the
    // samples of a step, halved after the first truncation.
    const double samples = 64.0 * std::max(subRateModulo, 1);
    // For 1 Hz at modulo 1 this gives 16384000 * perUnit = 5726623.06, cut to 5726623 and halved
    // to a step of 2863311.
    const double perUnit = 2.0 * samples * 2147483648.0 / (48000.0 * 16384.0 * 1000.0);
    const double twice = std::trunc(static_cast<double>(static_cast<float>(frequencyQ14)) * perUnit);
    // The limit comes before the cast, because a double beyond the 32-bit range has no defined
    // conversion. After halving, the step is less than a whole cycle.
    return static_cast<uint32_t>(std::min(twice, 4294967295.0)) / 2;
}

uint16_t LFO::GetRandomSpeed()
{
    const uint16_t speed = static_cast<uint16_t>((m_randomGenerator.GetData32() >> 2) & 16383);
    // Speed 0 is replaced, so draws lie in 1 to 16383, the same range RandomSpeedFactor holds its
    // input to.
    return speed == 0 ? 1 : speed;
}

// --- the LFO ----------------------------------------------------------------------

LFO::LFO(ServerObject* slot, int subRateModulo, bool perVoice)
    : StorableServerObject("LFO", subRateModulo), mSlot(slot),
      mDelayDescriptor("LFO Delay Time", 0.0f, 22.0f, subRateModulo, true),
      mFadeDescriptor("LFO Fade Time", 0.0f, 5.0f, subRateModulo, true), mTrigger(slot, "Trigger", perVoice),
      mMidiSync("MIDI Sync")
{
    RegisterParameter(mWaveform, "Waveform", &ParameterDescriptorLfoWaveform::Instance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mFrequency, "Frequency", &FrequencyParamDescriptor::Instance,
                      ParameterValue(kDefaultFrequency), Enabled);
    RegisterParameter(mShape, "Shape", &ShapeDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mOffset, "Offset", &OffsetDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mFade, "Fade", &mFadeDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mDelay, "Delay", &mDelayDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mStartPhaseRandom, "Start Phase Random", &BoolParameterDescriptor::ModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mStartPhase, "Start Phase", &PhaseDegreesParameterDescriptor::SignedInstance,
                      ParameterValue(0), Enabled);
    // The trigger and sync objects follow the eight parameters in the child order.
    AddChildObject(&mTrigger);
    AddChildObject(&mMidiSync);
    LfoTables::Get();
    UpdateStartPhaseEnable();
}

LFO::~LFO()
{
    // The children are members, so they are detached before they are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

ModulationContext* LFO::GetModulationContext() const
{
    // While this object has no parent, the context is taken from the slot it was built for.
    if (GetParent() == nullptr && mSlot != nullptr)
        return mSlot->GetModulationContext();
    return ModulatorBase::GetModulationContext();
}

void LFO::UpdateStartPhaseEnable()
{
    // A random waveform starts its cycle at phase 0 in Trigger, so neither start control has an
    // effect there; with a periodic one, the random switch overrides the fixed phase.
    const bool periodic = !IsRandomWaveform(mWaveform.GetInt());
    mStartPhaseRandom.SetEnabled(periodic);
    mStartPhase.SetEnabled(periodic && mStartPhaseRandom.GetInt() == 0);
}

void LFO::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mWaveform || child == &mStartPhaseRandom)
        UpdateStartPhaseEnable();
}

void LFO::IncrementUsedAsBuiltInModulation()
{
    mBuiltInUses.fetch_add(1, std::memory_order_relaxed);
}

void LFO::DecrementUsedAsBuiltInModulation()
{
    int32_t uses = mBuiltInUses.load(std::memory_order_relaxed);
    // A plain subtraction could take the count below 0 when calls race or don't pair up. On
    // failure the exchange reloads uses, so the test against 0 is repeated with the current value.
    while (uses > 0 && !mBuiltInUses.compare_exchange_weak(uses, uses - 1, std::memory_order_relaxed))
    {
    }
}

int LFO::ReadWaveform(const ModulationSourceData* data) const
{
    // Modulation can move the value past the list, and the result is used as an index into the
    // generator table.
    return std::clamp(mWaveform.GetValueWithModulations(data), 0, NumWaveforms - 1);
}

uint64_t LFO::ClockPosition() const
{
    return ModulatorTempoClock::Position(mClockSlot);
}

int32_t LFO::MacroValue(const ModulationSourceData* data) const
{
    // The macro counts only while something uses this LFO as a built-in modulation; otherwise 0
    // leaves the frequency and note length as they are.
    if (data == nullptr || mBuiltInUses.load(std::memory_order_relaxed) <= 0)
        return 0;
    return EGBase::CurrentMacroValueQ14(data, EGBase::MacroPitchLfoFrequency);
}

void LFO::ClearForStart(LfoSubRateParams& state) const
{
    // The random level is left alone, since the held waveforms measure their first jump from it.
    state.outputValue = 0;
    state.outputDiscontinuity = 0;
    state.phase = 0;
    state.previousPhase = 0;
    state.trigger = ModulatorTriggerSubRateParams{};
    state.fade = LfoSubRateParams::FadeEnvelope{};
}

void LFO::ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    LfoSubRateParams& state = StateOf(record);
    ClearForStart(state);
    mTrigger.Initialize(data, state.trigger);
    // If the trigger declines, the outputs stay at the 0 just set, and ProcessSubRate waits for a
    // trigger.
    if (mTrigger.ProcessNoteOnShouldTrigger(data, state.trigger))
        Trigger(data, record);
}

void LFO::InitializeCommon(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    LfoSubRateParams& state = StateOf(record);
    ClearForStart(state);
    mTrigger.Initialize(data, state.trigger);
    // Unlike a note-on, this starts the LFO without asking the trigger's settings.
    Trigger(data, record);
}

void LFO::Trigger(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    LfoSubRateParams& state = StateOf(record);
    ModulatorTrigger::NotifyTriggered(state.trigger);

    // Must come before ClockPosition below, which reads the position of this slot.
    mClockSlot = ModulatorTempoClock::SlotOf(data);

    const int waveform = ReadWaveform(data);
    // Makes AdvancePhase treat sync as newly switched on, so it computes the increment and clears
    // the carry on the first synced step.
    state.tempoSyncActive = 0;
    state.lastClockPosition = ClockPosition();

    // The delay is counted in ProcessSubRate calls, one off per call, and held to what the 16-bit
    // counter can take.
    state.delayRemaining =
        SaturateToInt16(mDelayDescriptor.GetParameterValueWithModulations(mDelay, data, 0, false));
    const int fade = mFadeDescriptor.GetParameterValueWithModulations(mFade, data, 0, false);
    if (fade > 0)
    {
        state.fade.level = 0;
        // A fade of 4 steps gives 2^28 per step. The minimum of 1 keeps a very long fade from
        // standing still.
        state.fade.increment = std::max<uint32_t>(1, kLfoFadeFull / static_cast<uint32_t>(fade));
    }
    else
    {
        state.fade.level = kLfoFadeFull;
        state.fade.increment = 0;
    }

    switch (waveform)
    {
    // The old held level stays, and the wrap flag set below makes the first output draw a new one,
    // with its jump measured from the old.
    case RandomLevel:
    case RandomLevelTime:
    case RandomTime:
        state.phase = 0;
        break;
    case RandomLevelVector:
        state.phase = 0;
        // This is where the first segment starts; its target is drawn at the first output. The
        // level keeps its full 16-bit scale, as the matching generator expects.
        state.randomLevel = LfoLow16(m_randomGenerator.GetData32());
        break;
    case RandomLevelTimeVector:
        state.phase = 0;
        // Halved to Q14 like the later draws of this waveform. At the first output it moves into
        // segmentStart and a target is drawn.
        state.randomLevel = static_cast<int16_t>(LfoLow16(m_randomGenerator.GetData32()) >> 1);
        break;
    case RandomTimeVector:
        state.phase = 0;
        // Picks the end where the first ramp starts; the generator then heads for the opposite
        // one.
        state.randomLevel = (m_randomGenerator.GetData32() & 0xFFFFu) <= 32768u ? 32767 : -32767;
        break;
    default:
        state.randomLevel = 0;
        if (mStartPhaseRandom.GetValueWithModulations(data) != 0)
        {
            // The mask keeps the low 31 bits, so the phase falls anywhere within one cycle.
            state.phase = m_randomGenerator.GetData32() & (kCycle - 1);
        }
        else
        {
            // +-180 degrees is +-2^30; a negative phase counts back from a cycle.
            const int32_t q30 = mStartPhase.GetValueWithModulationsNormalizedQ30(data);
            // Example: -90 degrees is -2^29, which becomes 3 * 2^29, three quarters of the cycle.
            state.phase = q30 < 0 ? static_cast<uint32_t>(int64_t{q30} + kCycle) : static_cast<uint32_t>(q30);
        }
        break;
    }
    state.segmentStart = 0;
    state.randomSpeed = 0;
    // Counts as a wrap, so a random waveform draws its first target or speed at the first output.
    // If a delay comes first, the flag waits until it ends.
    state.cycleWrapped = 1;

    if (state.delayRemaining > 0)
        ClearModulatorOutputs(record);
    else
        CalcLfoOutput(data, record, waveform);
}

void LFO::ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    LfoSubRateParams& state = StateOf(record);
    const int waveform = ReadWaveform(data);
    // Saved before anything moves the phase. A retrigger then compares its start phase with the
    // phase that was running, so a stepped or saw wave reports the jump of the restart.
    state.previousPhase = state.phase;
    if (mTrigger.ProcessSubRateShouldTrigger(data, state.trigger))
    {
        Trigger(data, record);
        return;
    }
    // Until a first trigger the record keeps the outputs it was given at the start.
    if (state.trigger.triggered == 0)
        return;
    if (state.delayRemaining > 0)
    {
        // The call that ends the delay puts out the start phase without advancing it, and the fade
        // hasn't moved yet. With a delay of 3, two calls give 0 and the third gives the first
        // output.
        --state.delayRemaining;
        if (state.delayRemaining > 0)
            ClearModulatorOutputs(record);
        else
            CalcLfoOutput(data, record, waveform);
        return;
    }
    // Comparing what is left avoids passing full level when the increment doesn't divide it
    // evenly. With an increment of 2^28 the fourth step finds 2^28 left and lands on full.
    if (kLfoFadeFull - state.fade.level <= state.fade.increment)
        state.fade.level = kLfoFadeFull;
    else
        state.fade.level += state.fade.increment;
    AdvancePhase(data, record, waveform);
    CalcLfoOutput(data, record, waveform);
}

void LFO::AdvancePhase(const ModulationSourceData* data, ModulatorBaseSubRateParams& record,
                       int waveform) const
{
    LfoSubRateParams& state = StateOf(record);
    const bool syncOn = mMidiSync.GetTempoSync().GetValueWithModulations(data) != 0;
    const bool wasOn = state.tempoSyncActive != 0;
    state.tempoSyncActive = syncOn ? 1 : 0;
    const uint64_t position = ClockPosition();
    const int32_t macro = MacroValue(data);

    uint32_t step = 0;
    if (syncOn)
    {
        const int storedLength = mMidiSync.GetNoteLengthParameter().GetInt();
        const int storedMultiplier = mMidiSync.GetMultiplierParameter().GetInt();
        // The increment is kept until sync turns on or the stored length, the stored multiplier or
        // the macro changes. A new increment also drops the carried fraction, which belonged to
        // the old rate.
        if (!wasOn || storedLength != state.cachedNoteLength || storedMultiplier != state.cachedMultiplier ||
            macro != state.cachedMacro)
        {
            // A positive macro moves toward the shortest note, a negative one
            // toward the whole note.
            const int n = mMidiSync.GetNoteLength(data);
            // Adding 8192 before the shift rounds to the nearest index. From n = 4, a macro of
            // 8192 gives 4 - 2 = 2 and one of -8192 gives 4 + 3 = 7; full macros reach 0 and 9.
            int k = n;
            if (macro > 0)
                k = n - ((macro * n + 8192) >> 14);
            else if (macro < 0)
                k = n + ((macro * (n - 9) + 8192) >> 14);
            k = std::clamp(k, 0, MidiTempo::kNumBaseNotes - 1);
            // This is phase per unit of clock position; a larger length multiplier makes the cycle
            // longer.
            state.syncIncrement =
                MidiTempo::sOneOverBaseNoteClockTable[k] / mMidiSync.GetLengthMultiplier(data) * 0.5;
            state.syncCarry = 0.0;
            state.cachedNoteLength = static_cast<int16_t>(storedLength);
            state.cachedMultiplier = static_cast<uint16_t>(storedMultiplier);
            state.cachedMacro = static_cast<int16_t>(macro);
        }
        // A clock that went back (a restart) holds the phase for this step.
        const int64_t elapsed = static_cast<int64_t>(position - state.lastClockPosition);
        state.lastClockPosition = position;
        // The fraction left by the last step is added back, so rounding doesn't drift away from
        // the clock: an advance of 10.75 moves the phase by 10 and carries 0.75.
        double advance =
            state.syncCarry + static_cast<double>(std::max<int64_t>(elapsed, 0)) * state.syncIncrement;
        // Whole cycles beyond one step's reach change nothing of the phase.
        if (advance >= 4294967296.0)
            advance = std::fmod(advance, static_cast<double>(kCycle));
        step = static_cast<uint32_t>(advance);
        state.syncCarry = advance - step;
    }
    else
    {
        // The macro is Q14 and the relative amount Q30, hence the factor 65536: 16384 becomes
        // 2^30, a full move to the top of the range.
        const int32_t frequency = FrequencyParamDescriptor::Instance->GetValueWithModulationsQ14(
            mFrequency, data, static_cast<int32_t>(macro * 65536));
        // Kept up to date while running free, so that switching sync on later advances by one
        // step's time and not by all the time since the trigger.
        state.lastClockPosition = position;
        step = PhaseStepForFrequency(frequency, GetSubRateModulo());
    }

    if (HasRandomSpeed(waveform))
    {
        // The factor has 13 fraction bits, matching the shift, so 8192 leaves the speed about as
        // it is. The sum is 64 bits wide because it can exceed 32.
        const uint64_t t =
            uint64_t{state.phase} + uint64_t{RandomSpeedFactor(state.randomSpeed)} * (step >> 13);
        if (t >= kCycle)
        {
            // The excess is dropped, because the next cycle gets a newly drawn speed and has to
            // start at its beginning.
            state.phase = 0;
            state.cycleWrapped = 1;
        }
        else
        {
            state.phase = static_cast<uint32_t>(t);
        }
    }
    else
    {
        const uint64_t t = uint64_t{state.phase} + step;
        // Here the excess carries into the next cycle, which keeps the average frequency exact
        // over many wraps.
        state.phase = static_cast<uint32_t>(t % kCycle);
        if (t >= kCycle)
            state.cycleWrapped = 1;
    }
}

void LFO::CalcLfoOutput(const ModulationSourceData* data, ModulatorBaseSubRateParams& record,
                        int waveform) const
{
    LfoSubRateParams& state = StateOf(record);
    if (state.delayRemaining > 0)
    {
        ClearModulatorOutputs(record);
        return;
    }
    // The call may change the record: a random generator uses up the wrap flag and stores new
    // levels and speeds.
    const LfoWaveformOutput generated = GenerateWaveformQ14[std::clamp(waveform, 0, NumWaveforms - 1)](state);
    const int64_t v = generated.value;
    const int64_t j = generated.discontinuity;
    // Shape d (at most half of full scale) bends by x + d (1 - x^2), which
    // keeps +-1 in place; the offset then shifts.
    const int64_t d = ShiftRightHalfAway(mShape.GetValueWithModulationsNormalizedQ30(data), 17);
    // Full offset is 2^30 >> 16 = 16384, a whole full scale, while the shape's shift of 17 gives
    // at most 8192.
    const int64_t o = ShiftRightHalfAway(mOffset.GetValueWithModulationsNormalizedQ30(data), 16);
    // At full shape a value of 0 becomes 8192, while 16384 stays 16384 because the squared term
    // cancels d. The products need 64 bits.
    const int64_t y = v + d - ((d * ((v * v) >> 14)) >> 14) + o;
    // The jump is bent as the difference between the shaped values after and before it: v^2 - (v -
    // j)^2 = (2v - j) j. The offset is the same on both sides and drops out.
    const int64_t jShaped = j - ((d * (((2 * v - j) * j) >> 14)) >> 14);
    const int64_t level = state.fade.GetLevel();
    const auto faded = [level](int64_t x) -> int16_t
    {
        // The level is Q14, so the product shifts back by 14. Offset can take the sum past 16
        // bits: 16384 + 16384 = 32768 is held to 32767, and anything below -2^29 before the shift
        // to -32768.
        const int64_t product = level * x;
        if (product < -(int64_t{1} << 29))
            return -32768;
        return static_cast<int16_t>(std::min<int64_t>(product >> 14, 32767));
    };
    state.outputValue = faded(y);
    state.outputDiscontinuity = faded(jShaped);
}

void LFO::Store(TavuProtocolMessage::LFO& message) const
{
    mWaveform.StoreParameter(message.mutable_waveform());
    mFrequency.StoreParameter(message.mutable_frequency_hz());
    mShape.StoreParameter(message.mutable_shape());
    mOffset.StoreParameter(message.mutable_offset());
    mDelay.StoreParameter(message.mutable_delay_secs());
    mFade.StoreParameter(message.mutable_fade_secs());
    mStartPhaseRandom.StoreParameter(message.mutable_start_phase_random());
    mStartPhase.StoreParameter(message.mutable_start_phase_degrees());
    mTrigger.Store(*message.mutable_trigger());
    mMidiSync.Store(*message.mutable_midi_sync());
}

void LFO::Recall(const TavuProtocolMessage::LFO& message)
{
    // Reading a field that the message lacks gives its default message, so an incomplete message
    // still recalls every parameter listed here.
    mWaveform.RecallParameter(message.waveform());
    mFrequency.RecallParameter(message.frequency_hz());
    mShape.RecallParameter(message.shape());
    mOffset.RecallParameter(message.offset());
    mDelay.RecallParameter(message.delay_secs());
    mFade.RecallParameter(message.fade_secs());
    mStartPhaseRandom.RecallParameter(message.start_phase_random());
    mStartPhase.RecallParameter(message.start_phase_degrees());
    mTrigger.Recall(message.trigger());
    mMidiSync.Recall(message.midi_sync());
}
} // namespace Quorvane
