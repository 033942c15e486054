#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "MIDI/MidiSyncManager.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <memory>

namespace Quorvane
{
// Declared here and not in the unnamed namespace below, where it would name a different type from
// the one in the signatures being overridden.
class VoiceModifiers;

namespace
{
using namespace ModulationTest;

constexpr ModulationSourceId kLfoControlSource = 275;
// One cycle is 2^31 phase units, half the range of the 32-bit phase, so adding a step to a phase
// below a cycle does not overflow before the wrap is taken off.
constexpr uint32_t kLfoTestCycle = 1u << 31;

// A voice of a performance in slot `slot`, with the program's macro.
struct LfoTestData : ChannelData
{
    // The pointer is just a token for this object. The queries below cast it back to LfoTestData,
    // so it must not be used as a real Performance.
    Performance* GetPerformance() const override
    {
        return reinterpret_cast<Performance*>(const_cast<LfoTestData*>(this));
    }
    // The same kind of token, for the macro callbacks. It is null until a test sets withMacros, so
    // by default the voice has no macros.
    VoiceModifiers* GetVoiceModifiers() const override
    {
        return withMacros ? reinterpret_cast<VoiceModifiers*>(const_cast<LfoTestData*>(this)) : nullptr;
    }
    int slot = 0;
    bool withMacros = false;
    // The macro's position: 16384 is fully up, -16384 fully down and 0 neutral.
    int32_t pitchLfoFrequency = 0;
};

// Answers the performance questions with zeros, except for the tempo-sync slot, which is read from
// the test data so that a test can choose the clock to follow.
class LfoTestQueries : public PerformanceModulationQueries
{
  public:
    int GetNumHeldNotes(const Performance&) const override { return 0; }
    int GetNumSoundingVoices(const Performance&) const override { return 0; }
    int GetTempoQ14(const Performance&) const override { return 0; }
    int GetTempoSyncSlot(const Performance& performance) const override
    {
        return reinterpret_cast<const LfoTestData&>(performance).slot;
    }
};
const LfoTestQueries kLfoTestQueries;

// Other macros read as 0, so a change in the LFO can come from the pitch LFO frequency macro
// alone.
const EGBase::MacroQueries kLfoTestMacros{
    [](const VoiceModifiers&) { return true; },
    [](const VoiceModifiers& modifiers, EGBase::Macro macro)
    {
        return macro == EGBase::MacroPitchLfoFrequency
                   ? reinterpret_cast<const LfoTestData&>(modifiers).pitchLfoFrequency
                   : 0;
    }};

// Holds one LFO in a small object tree with a control source, test voice data and the record with
// the running state. Construction installs global queries, and destruction puts things back in
// reverse order.
class LfoTest : public ::testing::Test
{
  protected:
    explicit LfoTest(int modulo = 1)
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          control(owner.AddSource(kLfoControlSource, "Control", 0))
    {
        tree.root.AddChildObject(&owner);
        lfo = std::make_unique<LFO>(&owner, modulo, true);
        owner.AddChildObject(lfo.get());
        // The earlier queries are kept because the installed pointer is global and other tests in
        // the program may rely on it.
        previousQueries = PerformanceModulationQueries::Get();
        PerformanceModulationQueries::Install(&kLfoTestQueries);
        EGBase::InstallMacroQueries(&kLfoTestMacros);
    }
    ~LfoTest() override
    {
        EGBase::InstallMacroQueries(nullptr);
        PerformanceModulationQueries::Install(previousQueries);
        // The LFO is taken out of the owner before it is destroyed, and the owner out of the root
        // before the members go, so no parent keeps a pointer to a dead child.
        owner.RemoveChildObject(owner.GetIndexOfChildObject(lfo.get()), 1, false);
        lfo.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    static void Set(Object& object, int value)
    {
        object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // The LFO's state lives in the caller's record and not in the LFO, so tests can read and
    // overwrite it between steps.
    LfoSubRateParams& State() { return LFO::StateOf(record); }
    void NoteOn() { lfo->ProcessNoteOn(&data, record); }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            lfo->ProcessSubRate(&data, record);
    }
    // The outputs at a phase, with the previous phase given.
    LfoWaveformOutput At(int waveform, uint32_t phase, uint32_t previous)
    {
        Set(lfo->GetWaveform(), waveform);
        State().phase = phase;
        State().previousPhase = previous;
        // Full fade and no delay remaining, so the result is the waveform with just shape and
        // offset applied.
        State().fade.level = 1u << 30;
        State().delayRemaining = 0;
        // Calling the output stage directly leaves out the phase advance, so the given phases are
        // used exactly as set.
        lfo->CalcLfoOutput(&data, record, waveform);
        return {State().outputValue, State().outputDiscontinuity};
    }

    Tree tree;
    ContextOwner owner;
    FixedSource& control;
    std::unique_ptr<LFO> lfo;
    LfoTestData data;
    ModulatorBaseSubRateParams record{};
    const PerformanceModulationQueries* previousQueries = nullptr;
};

TEST_F(LfoTest, IdentityChildrenDefaultsAndEnablement)
{
    EXPECT_STREQ(lfo->GetModulatorTypeName(), "LFO");
    EXPECT_STREQ(lfo->GetAbbreviatedModulatorTypeName(), "LFO");
    EXPECT_EQ(lfo->GetModulationSourceCategory(), ModulationSourceCategoryLFO);
    EXPECT_EQ(lfo->GetSubRateCost(), 3500);
    EXPECT_STREQ(lfo->GetStorageTypeName(), "LFO");
    const char* names[] = {"Waveform", "Frequency",          "Shape",       "Offset",  "Fade",
                           "Delay",    "Start Phase Random", "Start Phase", "Trigger", "MIDI Sync"};
    ASSERT_EQ(lfo->GetNumChildObjects(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(lfo->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_TRUE(lfo->GetTrigger().HasNoteOnSwitch());
    EXPECT_EQ(lfo->GetFrequency().GetInt(), 2000);
    EXPECT_EQ(lfo->GetWaveform().ConvertValueToText(ParameterValue(10)), "Step Triangle-6");
    EXPECT_EQ(lfo->GetWaveform().ConvertValueToText(ParameterValue(18)), "Random6 (Continuous)");
    EXPECT_STREQ(lfo->GetDelayDescriptor().GetName(), "LFO Delay Time");
    EXPECT_EQ(lfo->GetDelayDescriptor().GetMaxValue(), 16500);
    EXPECT_EQ(lfo->GetFadeDescriptor().GetMaxValue(), 3750);

    // The start phase gives way to a random start, and a random waveform has no use for either
    // setting, so both are disabled.
    EXPECT_TRUE(lfo->GetStartPhaseRandom().IsEnabled());
    EXPECT_TRUE(lfo->GetStartPhase().IsEnabled());
    Set(lfo->GetStartPhaseRandom(), 1);
    EXPECT_FALSE(lfo->GetStartPhase().IsEnabled());
    Set(lfo->GetStartPhaseRandom(), 0);
    Set(lfo->GetWaveform(), LFO::RandomLevel);
    EXPECT_FALSE(lfo->GetStartPhaseRandom().IsEnabled());
    EXPECT_FALSE(lfo->GetStartPhase().IsEnabled());

    // The constructor's last argument decides whether the trigger has a note-on switch.
    LFO common(&owner, 1, false);
    EXPECT_FALSE(common.GetTrigger().HasNoteOnSwitch());
}

// A step is frequency x 2^31 / 750, for 750 ticks a second, cut to an integer: 2 Hz gives
// 5726623.06, stored as 5726623, and 32 Hz gives 91625968.98, stored as 91625968. The frequency
// argument is thousandths of a hertz in Q14.
TEST_F(LfoTest, PhaseStepsByFrequencyAndModulo)
{
    EXPECT_EQ(LFO::PhaseStepForFrequency(2000 * 16384, 1), 5726623u);
    EXPECT_EQ(LFO::PhaseStepForFrequency(2000 * 16384, 4), 22906492u);
    EXPECT_EQ(LFO::PhaseStepForFrequency(32000 * 16384, 1), 91625968u);
    EXPECT_EQ(LFO::PhaseStepForFrequency(1000 * 16384, 1), 2863311u);
    NoteOn();
    Step();
    EXPECT_EQ(State().phase, 5726623u);
    // A cycle in 375 steps (0.5 s), 23 phase units short of it.
    Step(374);
    EXPECT_EQ(State().phase, 375u * 5726623u);
    // The step that passes the end takes off one cycle and keeps the rest, so the phase does not
    // restart at 0.
    Step();
    EXPECT_EQ(State().phase, 376u * 5726623u - kLfoTestCycle);
}

class LfoModulo4Test : public LfoTest
{
  protected:
    // With modulo 4 one ProcessSubRate call stands for four ticks, so the phase must move four
    // times as far.
    LfoModulo4Test() : LfoTest(4) {}
};

TEST_F(LfoModulo4Test, AStepCoversFourTicks)
{
    NoteOn();
    Step();
    EXPECT_EQ(State().phase, 22906492u);
}

// Degrees map to 2^31 / 360 units each, and negative ones count back from the end of the cycle: 90
// gives 2^29, and -90 is 270 degrees, 3 x 2^29. Random waveforms begin at phase 0 whatever the two
// start settings say.
TEST_F(LfoTest, StartPhases)
{
    const struct
    {
        int waveform;
        int degrees;
        bool random;
        uint32_t phase;
        int16_t value;
    } cases[] = {{LFO::Square, 90, false, 1u << 29, 16384},   {LFO::Triangle, 90, false, 1u << 29, 16384},
                 {LFO::Square, -90, false, 3u << 29, -16384}, {LFO::Square, -180, false, 1u << 30, -16384},
                 {LFO::RandomLevel, 90, true, 0, 0},          {LFO::RandomLevelVector, -90, true, 0, 0},
                 {LFO::RandomTimeVector, 45, true, 0, 0}};
    for (const auto& c : cases)
    {
        Set(lfo->GetWaveform(), c.waveform);
        Set(lfo->GetStartPhase(), c.degrees);
        Set(lfo->GetStartPhaseRandom(), c.random ? 1 : 0);
        NoteOn();
        EXPECT_EQ(State().phase, c.phase) << c.waveform << " " << c.degrees;
        // A random waveform's first value is drawn by chance, so just its phase is checked.
        if (!LFO::IsRandomWaveform(c.waveform))
            EXPECT_EQ(State().outputValue, c.value) << c.waveform << " " << c.degrees;
    }
}

// The delay counts steps. With 3, two steps stay at zero and the third outputs the value at the
// start phase without moving it; the phase first advances on the fourth.
TEST_F(LfoTest, DelayHoldsZeroThenStartsUnadvanced)
{
    Set(lfo->GetWaveform(), LFO::Square);
    Set(lfo->GetDelay(), 3);
    NoteOn();
    EXPECT_EQ(State().outputValue, 0);
    Step(2);
    EXPECT_EQ(State().outputValue, 0);
    Step();
    EXPECT_EQ(State().outputValue, 16384);
    EXPECT_EQ(State().phase, 0u);
    Step();
    EXPECT_EQ(State().phase, 5726623u);

    // With a fade the first output is 0 as well.
    Set(lfo->GetFade(), 10);
    NoteOn();
    Step(3);
    EXPECT_EQ(State().delayRemaining, 0);
    EXPECT_EQ(State().outputValue, 0);
}

// The fade level is Q30 and grows by 2^30 / 750 = 1431655.77, cut to 1431655. After 750 steps it
// is 574 short of full, so one more step is needed, and that one must stop at 1 << 30 and not
// overshoot.
TEST_F(LfoTest, FadeRisesLinearlyAndClampsAtFull)
{
    Set(lfo->GetWaveform(), LFO::Square);
    Set(lfo->GetFade(), 750);
    NoteOn();
    EXPECT_EQ(State().fade.increment, 1431655u);
    EXPECT_EQ(State().outputValue, 0);
    Step(750);
    EXPECT_EQ(State().fade.level, 1073741250u);
    Step();
    EXPECT_EQ(State().fade.level, 1u << 30);
    Step();
    EXPECT_EQ(State().fade.level, 1u << 30);
}

// Full shape lifts the triangle's zero crossings to half of full scale, 8192, and leaves its peaks
// where they are. Full offset adds 16384: on the square's top that makes 32768, which is held to
// 32767, while the bottom reaches -32768 exactly.
TEST_F(LfoTest, ShapeOffsetAndSaturation)
{
    Set(lfo->GetShape(), 100);
    EXPECT_EQ(At(LFO::Triangle, 0, 0).value, 8192);
    EXPECT_EQ(At(LFO::Triangle, 1u << 30, 1u << 30).value, 8192);
    EXPECT_EQ(At(LFO::Triangle, 1u << 29, 1u << 29).value, 16384);
    EXPECT_EQ(At(LFO::Triangle, 3u << 29, 3u << 29).value, -16384);
    Set(lfo->GetShape(), 0);
    Set(lfo->GetOffset(), 100);
    EXPECT_EQ(At(LFO::Square, 0, 0).value, 32767);
    Set(lfo->GetOffset(), -100);
    EXPECT_EQ(At(LFO::Square, 1u << 30, 1u << 30).value, -32768);
}

// The phases sit on corners and step edges, where an error of one unit would show. Guitar entries
// are 2^23 units apart, so 168 << 23 reads entry 168, 32764, and outputs half of it, 16382. A
// six-step wave changes level at 2^31 / 6 = 357913941.33, cut down, hence the pair 357913940 and
// 357913941. Its triangle levels are a third of 32768 apart, so the second is -16384 + 10922.67,
// rounded down to -5462.
TEST_F(LfoTest, GeneratorValuesAtTheirLandmarks)
{
    const struct
    {
        int waveform;
        uint32_t phase;
        int16_t value;
    } cases[] = {{LFO::Triangle, 0, 0},
                 {LFO::Triangle, 1u << 29, 16384},
                 {LFO::SawUp, 0, -16384},
                 {LFO::SawUp, kLfoTestCycle - 1, 16383},
                 {LFO::SawDown, 0, 16384},
                 {LFO::Sine, 1u << 29, 16384},
                 {LFO::Sine, 3u << 29, -16384},
                 {LFO::Sine, 0, 0},
                 {LFO::Guitar, 0, 0},
                 {LFO::Guitar, 168u << 23, 16382},
                 {LFO::ExpTriangle, 0, -16384},
                 {LFO::ExpTriangle, 1u << 30, 16384},
                 {LFO::ExpSawUp, 0, -16384},
                 {LFO::ExpSawDown, 0, 16384},
                 {LFO::TriangleStep6, 357913940u, -16384},
                 {LFO::TriangleStep6, 357913941u, -5462},
                 {LFO::TriangleStep6, 1789569706u, -5462},
                 {LFO::TriangleStep4, 1u << 29, 0},
                 {LFO::TriangleStep4, 1u << 30, 16384},
                 {LFO::SawDownStep4, 3u << 29, -16384},
                 {LFO::SawDownStep6, 715827882u, 3276}};
    for (const auto& c : cases)
        EXPECT_EQ(At(c.waveform, c.phase, c.phase).value, c.value) << c.waveform << " at " << c.phase;
}

// A discontinuity reports a jump in the wave at a step. A saw has one per cycle and a square two,
// while continuous waves must report none, the random ones included.
TEST_F(LfoTest, DiscontinuitiesOnlyWhereTheWaveJumps)
{
    for (int waveform : {LFO::SawUp, LFO::Square, LFO::Sine, LFO::Triangle, LFO::Guitar,
                         LFO::RandomLevelVector, LFO::RandomLevelTimeVector, LFO::RandomTimeVector})
    {
        Set(lfo->GetWaveform(), waveform);
        NoteOn();
        int rises = 0, falls = 0, others = 0;
        // Three cycles and a little more. Each run of 375 steps ends 23 units short of a cycle, so
        // the third wrap comes at step 1126, just after 3 x 375.
        for (int i = 0; i < 3 * 375 + 10; ++i)
        {
            Step();
            // Jumps of about full scale; everything else must be 0.
            const int d = State().outputDiscontinuity;
            if (d > 30000)
                ++rises;
            else if (d < -30000)
                ++falls;
            else if (d != 0)
                ++others;
        }
        if (waveform == LFO::SawUp)
        {
            EXPECT_EQ(falls, 3);
            EXPECT_EQ(rises + others, 0);
        }
        else if (waveform == LFO::Square)
        {
            EXPECT_EQ(rises, 3);
            EXPECT_EQ(falls, 3);
            EXPECT_EQ(others, 0);
        }
        else
        {
            EXPECT_EQ(rises + falls + others, 0) << waveform;
        }
    }
    // The edges themselves.
    EXPECT_EQ(At(LFO::SawUp, 100, kLfoTestCycle - 100).discontinuity, -32767);
    EXPECT_EQ(At(LFO::Square, 100, kLfoTestCycle - 100).discontinuity, 32767);
    // The square's levels are 32768 apart, yet its rise is expected as 32767 and its fall as
    // -32768, the two ends of the signed 16-bit range.
    EXPECT_EQ(At(LFO::Square, 1u << 30, (1u << 30) - 1).discontinuity, -32768);
    EXPECT_EQ(At(LFO::SawDown, 100, kLfoTestCycle - 100).discontinuity, 32767);
}

// The upper bits of a speed pick one of 64 table intervals and the low 8 bits interpolate inside
// it: 256 gives entry 1, 2138, and 16383 lies 255/256 of the way from entry 63 to entry 64. Larger
// speeds are held to 16383, which keeps the read inside the table.
TEST_F(LfoTest, RandomSpeedsAndAStrayWaveformRecall)
{
    EXPECT_EQ(LFO::RandomSpeedFactor(0), 2048u);
    EXPECT_EQ(LFO::RandomSpeedFactor(1), 2048u);
    EXPECT_EQ(LFO::RandomSpeedFactor(256), 2138u);
    EXPECT_EQ(LFO::RandomSpeedFactor(16383), 31378u + (255u * (32768u - 31378u)) / 256u);
    EXPECT_EQ(LFO::RandomSpeedFactor(65535), LFO::RandomSpeedFactor(16383));
    for (int i = 0; i < 1000; ++i)
    {
        const uint16_t speed = LFO::GetRandomSpeed();
        EXPECT_GE(speed, 1);
        EXPECT_LE(speed, 16383);
    }
    TavuProtocolMessage::LFO message;
    // 25 is no known waveform, and recall must fall back to the triangle instead of keeping a
    // number the LFO can't generate.
    message.mutable_waveform()->set_value(25);
    lfo->Recall(message);
    EXPECT_EQ(lfo->GetWaveform().GetInt(), LFO::Triangle);
    // Absent fields take the message's defaults: the slowest frequency.
    EXPECT_EQ(lfo->GetFrequency().GetInt(), 1);
}

// With the note-on trigger off, the LFO waits at phase 0 with zero output until the source rises
// past its threshold. The step that sees the crossing outputs the start value without advancing,
// so ten further steps make exactly ten increments.
TEST_F(LfoTest, ASourceCrossingItsThresholdStartsAndRestartsTheLfo)
{
    Set(lfo->GetTrigger().GetTriggerAtNoteOn(), 0);
    Set(lfo->GetTrigger().GetSource(), kLfoControlSource);
    Set(lfo->GetWaveform(), LFO::Square);
    NoteOn();
    Step(5);
    EXPECT_EQ(State().trigger.triggered, 0);
    EXPECT_EQ(State().phase, 0u);
    EXPECT_EQ(State().outputValue, 0);
    control.value = 16384;
    Step();
    EXPECT_EQ(State().trigger.triggered, 1);
    EXPECT_EQ(State().outputValue, 16384);
    Step(10);
    EXPECT_EQ(State().phase, 10u * 5726623u);
    // Down and up again: a fresh start from the start phase.
    control.value = 0;
    Step();
    control.value = 16384;
    Step();
    EXPECT_EQ(State().phase, 0u);
}

// The generators share one phase, so a new waveform goes on from the same point in the cycle.
TEST_F(LfoTest, AChangeOfWaveformKeepsThePhase)
{
    NoteOn();
    Step(10);
    const uint32_t phase = State().phase;
    Set(lfo->GetWaveform(), LFO::Sine);
    Step();
    EXPECT_EQ(State().phase, phase + 5726623u);
}

// The macro acts on an LFO that is counted as in built-in use, and moves the frequency to an end
// of its range: 32 Hz fully up and 0.001 Hz, written as 16384 in Q14, fully down.
TEST_F(LfoTest, BuiltInMacroMovesFreeRateAndNoteLength)
{
    data.withMacros = true;
    data.pitchLfoFrequency = 16384;
    NoteOn();
    Step();
    // Not a built-in use yet: the macro does not act.
    EXPECT_EQ(State().phase, 5726623u);
    lfo->IncrementUsedAsBuiltInModulation();
    NoteOn();
    Step();
    EXPECT_EQ(State().phase, 91625968u);
    data.pitchLfoFrequency = -16384;
    NoteOn();
    Step();
    EXPECT_EQ(State().phase, LFO::PhaseStepForFrequency(16384, 1));
    lfo->DecrementUsedAsBuiltInModulation();
    // One more decrement than increments: the count stops at 0 and does not go negative.
    lfo->DecrementUsedAsBuiltInModulation();
    EXPECT_EQ(lfo->GetBuiltInUseCount(), 0);
}

// The real sync manager's clocks, one manager step per tick.
class LfoTempoSyncTest : public LfoTest
{
  protected:
    // The sync manager is a singleton that outlives the test, so the constructor sets the clock
    // source and tempo afresh. Slot 0 runs at 120 BPM.
    LfoTempoSyncTest()
    {
        manager = MidiSyncManager::GetInstance();
        manager->Initialize(nullptr);
        manager->SetClockSource(MidiSyncManager::Internal);
        manager->EnableActivePerfClock(0, 120.0f);
        // The restarted generator steps back from where an earlier test left
        // the shared clock: take that step before the LFO starts counting.
        manager->ProcessSubRate();
        Set(lfo->GetMidiSync().GetTempoSync(), 1);
    }
    // Runs before the base destructor and stops the shared clock, so later tests do not inherit
    // it.
    ~LfoTempoSyncTest() override
    {
        manager->DisableActivePerfClock();
        manager->SetClockSource(MidiSyncManager::Off);
    }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            // The clock moves first, so the LFO's step sees the time of the same tick.
            manager->ProcessSubRate();
            Step();
        }
    }
    // Cycles completed over n ticks.
    int CountWraps(int n)
    {
        int wraps = 0;
        for (int i = 0; i < n; ++i)
        {
            const uint32_t before = State().phase;
            Tick();
            // A phase lower than before counts as one completed cycle. This holds as long as a
            // tick moves the phase by less than a cycle.
            wraps += State().phase < before ? 1 : 0;
        }
        return wraps;
    }

    MidiSyncManager* manager = nullptr;
};

// A quarter at 120 BPM lasts 0.5 s, which is 375 ticks of 1/750 s, so 3750 ticks make ten cycles.
TEST_F(LfoTempoSyncTest, AQuarterAt120BpmTakes375Ticks)
{
    NoteOn();
    EXPECT_EQ(CountWraps(3750), 10);
    // Within a millionth of a cycle of its start: the carry loses nothing.
    const uint32_t p = State().phase;
    EXPECT_TRUE(p < 2148 || p > kLfoTestCycle - 2148) << p;
    // "1/32" x 3 is 9 clocks: a cycle in 140.625 ticks.
    Set(lfo->GetMidiSync().GetNoteLengthParameter(), 0);
    Set(lfo->GetMidiSync().GetMultiplierParameter(), 3);
    // 1125 ticks are exactly 8 x 140.625, so fractions of a tick must be carried over for the
    // count to come out.
    EXPECT_EQ(CountWraps(1125), 8);
}

TEST_F(LfoTempoSyncTest, TheIncrementIsRecomputedOnlyOnChange)
{
    NoteOn();
    Tick();
    const double increment = State().syncIncrement;
    // The increment is the phase per MIDI clock, with 0.5 for a whole cycle. A quarter has 24
    // clocks.
    EXPECT_DOUBLE_EQ(increment, 0.5 / 24.0);
    // A route on the note length alone does not change a running sync.
    Modulation& route = AddRoute(lfo->GetMidiSync().GetNoteLengthParameter(), kLfoControlSource, 9);
    control.value = 16384;
    Tick();
    EXPECT_DOUBLE_EQ(State().syncIncrement, increment);
    Set(lfo->GetMidiSync().GetMultiplierParameter(), 2);
    Tick();
    // The changed multiplier forces a new computation, which now picks up the routed note length
    // as well: 96 clocks instead of 24, times the multiplier 2.
    EXPECT_DOUBLE_EQ(State().syncIncrement, 0.5 / 96.0 / 2.0);
    route.GetIntensityParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
}

TEST_F(LfoTempoSyncTest, AClockThatGoesBackHoldsThePhase)
{
    // Slot 1 follows the second generator, which the test restarts.
    data.slot = 1;
    manager->GetGenerator(1).Reset(120.0f);
    NoteOn();
    EXPECT_EQ(lfo->GetClockSlot(), 1);
    Tick(100);
    const uint32_t phase = State().phase;
    EXPECT_GT(phase, 0u);
    // The second restart, in the middle of a note, sets the clock back. The LFO must skip that one
    // tick instead of running backwards, then move on from the new clock position.
    manager->GetGenerator(1).Reset(120.0f);
    Tick();
    EXPECT_EQ(State().phase, phase);
    Tick();
    EXPECT_GT(State().phase, phase);
}

// Settings and the note-on come before the counting starts, so allocations there do not matter.
// The 1000 ticks cover more than two cycles at the default quarter note.
TEST_F(LfoTempoSyncTest, NothingIsAllocatedWhileRunning)
{
    for (int waveform : {LFO::RandomLevelTimeVector, LFO::Guitar})
    {
        Set(lfo->GetWaveform(), waveform);
        NoteOn();
        Testing::StartCountingHeapCalls();
        Tick(1000);
        EXPECT_EQ(Testing::StopCountingHeapCalls(), 0) << waveform;
    }
}

// Fully up selects the shortest note, 3 clocks, and fully down the longest, 96. Unlike a route on
// the note length, the macro takes effect on a running note at the next tick.
TEST_F(LfoTempoSyncTest, MacroMovesTheNoteLengthToItsEnds)
{
    data.withMacros = true;
    lfo->IncrementUsedAsBuiltInModulation();
    data.pitchLfoFrequency = 16384;
    NoteOn();
    Tick();
    EXPECT_DOUBLE_EQ(State().syncIncrement, 0.5 / 3.0);
    data.pitchLfoFrequency = -16384;
    Tick();
    EXPECT_DOUBLE_EQ(State().syncIncrement, 0.5 / 96.0);
}

// Stored values use real units: 3500 becomes 3.5 Hz and a delay of 375 ticks 0.5 s. The note
// length is stored as a duration code, 9 for index 0, and recall must map it back to the index.
TEST_F(LfoTest, StoredFormRoundTrips)
{
    Set(lfo->GetWaveform(), LFO::ExpSawUp);
    Set(lfo->GetFrequency(), 3500);
    Set(lfo->GetShape(), -40);
    Set(lfo->GetStartPhase(), -90);
    Set(lfo->GetDelay(), 375);
    Set(lfo->GetMidiSync().GetNoteLengthParameter(), 0);
    TavuProtocolMessage::LFO message;
    lfo->Store(message);
    EXPECT_EQ(message.waveform().value(), TavuProtocolMessage::LFO::EXP_SAW_UP);
    EXPECT_FLOAT_EQ(message.frequency_hz().value(), 3.5f);
    EXPECT_FLOAT_EQ(message.shape().value(), -40.0f);
    EXPECT_FLOAT_EQ(message.start_phase_degrees().value(), -90.0f);
    EXPECT_FLOAT_EQ(message.delay_secs().value(), 0.5f);
    EXPECT_EQ(message.midi_sync().duration().value(), 9);
    // A second LFO starts from defaults, so matching values can come from the message alone.
    LFO other(&owner, 1, true);
    other.Recall(message);
    EXPECT_EQ(other.GetWaveform().GetInt(), LFO::ExpSawUp);
    EXPECT_EQ(other.GetFrequency().GetInt(), 3500);
    EXPECT_EQ(other.GetShape().GetInt(), -40);
    EXPECT_EQ(other.GetStartPhase().GetInt(), -90);
    EXPECT_EQ(other.GetDelay().GetInt(), 375);
    EXPECT_EQ(other.GetMidiSync().GetNoteLengthParameter().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
