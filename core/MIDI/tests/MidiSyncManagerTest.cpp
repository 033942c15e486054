/*
 * Steps the MIDI clock through simulated sub-rate ticks, 750 to the second, and checks positions,
 * tempos and the clock bytes that reach an output. On a tick the manager picks its source from the
 * preferences: the performance's own clock, a follower of an input device, or neither. It then
 * advances the slot records, sends F8 where it is the sender, and reports the tempo back. The
 * manager is shared by the whole process, so tests initialize it again after choosing a source and
 * compare positions against a starting value.
 */
#include "MIDI/MidiSyncManager.h"
#include "MIDI/MidiClockGenerator.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Quorvane;
using namespace Quorvane::MidiTest;

namespace
{
// Plays the settings side: it hands out the chosen source and keeps the last tempo reported, in
// hundredths of a BPM.
class TestPreferences : public MidiSyncPreferences
{
  public:
    int GetMidiClockSource() override { return source; }
    Object* GetMidiClockSourceObject() override { return nullptr; }
    void UpdateSystemTempo(unsigned short tempo, bool external) override
    {
        lastTempo = tempo;
        usingExternal = external;
        ++updates;
    }

    int source = MidiSyncManager::Internal;
    // Starts at 1, so that a reported tempo of 0 can be told from no report.
    unsigned short lastTempo = 1;
    bool usingExternal = false;
    int updates = 0;
};

int CountClocks(const std::vector<std::string>& sent)
{
    return static_cast<int>(std::count(sent.begin(), sent.end(), "F8"));
}

// The manager is one per process: each test starts it from a known state.
class SyncManager : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        manager = MidiSyncManager::GetInstance();
        ASSERT_NE(manager, nullptr);
        engine.externalGroup.RegisterOutputDevice(&out);
        engine.externalGroup.RegisterInputDevice(&input);
        manager->Initialize(&preferences);
    }
    void TearDown() override
    {
        // The manager outlives the fixture, so it must drop the clock and its pointer to the
        // preferences before they are destroyed; the group likewise lets go of the port and the
        // input.
        manager->DisableActivePerfClock();
        manager->Initialize(nullptr);
        engine.externalGroup.Clear();
    }

    // One pass is one tick: the manager runs on the current tick number and only then does the
    // number advance. 750 passes stand for one second.
    void Run(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            manager->ProcessSubRate();
            ++engine.tick;
        }
    }

    TestEngineServices engine;
    RecordingOutput out{"Port"};
    TestInput input{"Clock In"};
    TestPreferences preferences;
    MidiSyncManager* manager = nullptr;
};
} // namespace

TEST(MidiClockGenerator, OnePulsePerSixteenthOfAQuarter)
{
    MidiClockGenerator generator;
    EXPECT_FLOAT_EQ(generator.GetTempo(), 120.0f);
    generator.Reset(120.0f);
    int pulses = 0;
    std::vector<int> pulseTicks;
    for (int tick = 0; tick < 750; ++tick)
    {
        // The generator adds to the pulse count instead of setting it, so every tick needs a fresh
        // record.
        MidiClockSyncSubRateData data;
        generator.ProcessSubRate(data, false);
        ASSERT_LE(data.pulseCount, 1);
        ASSERT_GE(data.position, 0.0);
        ASSERT_LT(data.position, 1.0);
        if (data.pulseCount > 0)
            pulseTicks.push_back(tick);
        pulses += data.pulseCount;
    }
    EXPECT_EQ(pulses, 48) << "120 BPM: 48 clocks a second";
    for (std::size_t i = 1; i < pulseTicks.size(); ++i)
    {
        // 750 ticks divided by 48 clocks is 15.625 ticks per clock, so the gaps can only be 15 or
        // 16.
        const int gap = pulseTicks[i] - pulseTicks[i - 1];
        EXPECT_TRUE(gap == 15 || gap == 16) << gap;
    }

    // Above one clock per tick the generator still gives at most one pulse.
    generator.Reset(5000.0f);
    MidiClockSyncSubRateData data;
    generator.ProcessSubRate(data, false);
    generator.ProcessSubRate(data, false);
    // 5000 BPM would be 2000 clocks a second, or about 2.7 a tick. One pulse per call, added up
    // over two calls on the same record, makes 2.
    EXPECT_EQ(data.pulseCount, 2);
}

TEST_F(SyncManager, InternalClockSendsClocksThroughExternalMidi)
{
    preferences.source = MidiSyncManager::Internal;
    manager->Initialize(&preferences);
    Run(100);
    EXPECT_TRUE(out.Sent().empty()) << "inactive until a performance clock is enabled";
    EXPECT_EQ(preferences.updates, 0);

    manager->EnableActivePerfClock(0, 120.0f);
    // The slot starts from the position the manager had reached, which an
    // earlier clock in this process moved on.
    const int64_t start = manager->GetPerfMidiSyncData(0).position;
    Run(750);
    EXPECT_EQ(CountClocks(out.Sent()), 48);
    const MidiSyncManager::PerfMidiSyncData& record = manager->GetPerfMidiSyncData(0);
    // Tempo is held in clocks per tick: 120 BPM is 48 clocks a second, and 48 / 750 is 0.064.
    EXPECT_NEAR(record.tempo, 0.064, 1e-6);
    EXPECT_EQ(record.tempoExponent, 0);
    // The position is fixed point with 32 fractional bits, so dividing by 2 to the 32 gives whole
    // clocks.
    EXPECT_NEAR(static_cast<double>(record.position - start) / 4294967296.0, 48.0, 1.0);
    EXPECT_NEAR(record.stepInClocks, 0.064, 1e-6);
    EXPECT_NEAR(manager->GetFilteredTempoBPM(0), 120.0, 0.001);
    EXPECT_EQ(preferences.lastTempo, 12000);
    EXPECT_FALSE(preferences.usingExternal);

    manager->UpdatePerfClock(0, 240.0f);
    Run(750);
    EXPECT_NEAR(manager->GetFilteredTempoBPM(0), 240.0, 0.001);
    // The exponent is logarithmic with 0 at 120 BPM and 16384 to the octave, so doubling the tempo
    // adds 16384. The second run adds 96 clocks to the first 48.
    EXPECT_EQ(manager->GetPerfMidiSyncData(0).tempoExponent, 16384);
    EXPECT_EQ(CountClocks(out.Sent()), 48 + 96);
}

TEST_F(SyncManager, OffAdvancesWithoutSending)
{
    preferences.source = MidiSyncManager::Off;
    manager->Initialize(&preferences);
    manager->EnableActivePerfClock(1, 120.0f);
    const int64_t before = manager->GetPerfMidiSyncData(1).position;
    Run(750);
    EXPECT_TRUE(out.Sent().empty());
    // The position still moves 48 clocks in a second, so whatever follows it keeps time although
    // no F8 is sent.
    EXPECT_NEAR(static_cast<double>(manager->GetPerfMidiSyncData(1).position - before) / 4294967296.0, 48.0,
                1.0);
}

TEST_F(SyncManager, ExternalWithoutClockShowsZeroTempo)
{
    preferences.source = MidiSyncManager::External;
    manager->Initialize(&preferences);
    // The slot's own 120 BPM must not be used: External does not fall back as Auto does, and both
    // the records and the reported tempo show 0.
    manager->EnableActivePerfClock(0, 120.0f);
    Run(100);
    EXPECT_TRUE(out.Sent().empty());
    EXPECT_EQ(preferences.lastTempo, 0);
    EXPECT_TRUE(preferences.usingExternal);
    EXPECT_EQ(manager->GetCurrentRecord().tempo, 0.0);
    EXPECT_EQ(manager->GetPerfMidiSyncData(0).tempo, 0.0);
    // The logarithm of a zero tempo is minus infinity, which no integer can hold. The value must
    // instead be a defined one, more than 32 octaves below 120 BPM.
    EXPECT_LT(manager->GetCurrentRecord().tempoExponent, -16384 * 32) << "defined for a stopped clock";
}

TEST_F(SyncManager, FollowsAnExternalClock)
{
    preferences.source = MidiSyncManager::Auto;
    manager->Initialize(&preferences);
    // The slot runs at 90 and the incoming clock at 120, so a result of 120 can only come from
    // following the input.
    manager->EnableActivePerfClock(0, 90.0f);

    // A 120 BPM clock on the input, stamped in virtual time.
    const double tickUs = 1e6 / 750.0;
    // 24 clocks per quarter at 120 BPM are 20833 microseconds apart, while a tick lasts 1333; that
    // is again 0.064 clocks per tick.
    const double intervalUs = 60e6 / (120.0 * 24.0);
    double nowUs = 1e6;
    double nextClockUs = nowUs;
    int64_t startPosition = 0;
    for (int tick = 0; tick < 1500; ++tick)
    {
        // Hands over the clocks due by now before the manager runs, so a tick sees the events that
        // belong to it.
        while (nextClockUs <= nowUs)
        {
            input.GetClockSync().HandleEventAt(0xF8, static_cast<uint64_t>(nextClockUs));
            nextClockUs += intervalUs;
        }
        manager->ProcessSubRate();
        // Measuring starts halfway, once the follower has had a second to settle. From tick 750 to
        // tick 1499 there are 749 steps, or about 47.9 clocks.
        if (tick == 750)
            startPosition = manager->GetPerfMidiSyncData(0).position;
        nowUs += tickUs;
    }
    EXPECT_EQ(manager->GetSelectedFollower(), &input.GetClockSync());
    EXPECT_TRUE(out.Sent().empty()) << "a follower sends no clock";
    EXPECT_NEAR(manager->GetCurrentRecord().tempo, 0.064, 0.0005);
    // An exact comparison: the filtered tempo must have settled on 120, while the raw tempo above
    // may still waver a little.
    EXPECT_EQ(manager->GetFilteredTempoBPM(0), 120.0);
    EXPECT_EQ(preferences.lastTempo, 12000);
    EXPECT_TRUE(preferences.usingExternal);
    const double clocks =
        static_cast<double>(manager->GetPerfMidiSyncData(0).position - startPosition) / 4294967296.0;
    EXPECT_NEAR(clocks, 749 * 0.064, 1.5);
    // Both slots take the follower's position, including slot 1, which was never enabled.
    EXPECT_EQ(manager->GetPerfMidiSyncData(1).position, manager->GetPerfMidiSyncData(0).position);

    // The clock stops: after the follower's time-out Auto falls back to the
    // performance's own clock and sends it.
    Run(MidiClockSync::GetMaxTimeoutTicks() + 2);
    EXPECT_EQ(manager->GetSelectedFollower(), nullptr);
    // At 90 BPM there are 36 clocks a second, so 100 ticks bring four or five, enough to show that
    // sending has resumed.
    Run(100);
    EXPECT_GT(CountClocks(out.Sent()), 0);
    EXPECT_FALSE(preferences.usingExternal);
}

TEST_F(SyncManager, QuietFollowersAreWalkedAgainOnceTheyMayHaveWork)
{
    preferences.source = MidiSyncManager::Auto;
    manager->Initialize(&preferences);
    manager->EnableActivePerfClock(0, 90.0f);
    // Ticks in which no follower has anything to do.
    Run(50);
    EXPECT_EQ(manager->GetSelectedFollower(), nullptr);

    // A clock arrives: the follower is walked and followed.
    const double tickUs = 1e6 / 750.0;
    const double intervalUs = 60e6 / (120.0 * 24.0);
    double nowUs = 1e6;
    double nextClockUs = nowUs;
    for (int tick = 0; tick < 750; ++tick)
    {
        while (nextClockUs <= nowUs)
        {
            input.GetClockSync().HandleEventAt(0xF8, static_cast<uint64_t>(nextClockUs));
            nextClockUs += intervalUs;
        }
        manager->ProcessSubRate();
        nowUs += tickUs;
    }
    EXPECT_EQ(manager->GetSelectedFollower(), &input.GetClockSync());
    EXPECT_NEAR(manager->GetCurrentRecord().tempo, 0.064, 0.0005);
    // It stops: walked until its time-out has run, then quiet again.
    Run(MidiClockSync::GetMaxTimeoutTicks() + 2);
    EXPECT_EQ(manager->GetSelectedFollower(), nullptr);
    EXPECT_FALSE(input.GetClockSync().IsRunning());

    // Events of an input that is not a member yet wait; joining the group
    // has them read in the next tick.
    TestInput late{"Late Clock In"};
    // Start, then the first clock. Both stay queued for the five ticks before the input joins,
    // because only members' followers are read.
    late.GetClockSync().HandleEventAt(0xFA, static_cast<uint64_t>(nowUs));
    late.GetClockSync().HandleEventAt(0xF8, static_cast<uint64_t>(nowUs));
    Run(5);
    EXPECT_EQ(late.GetClockSync().GetEventCount(), 2);
    engine.externalGroup.RegisterInputDevice(&late);
    Run(1);
    EXPECT_EQ(late.GetClockSync().GetEventCount(), 0);
    // The single tick after joining must read both events, and a start followed by a clock sets
    // the follower running.
    EXPECT_TRUE(late.GetClockSync().IsRunning());
    // This input is a local and dies before TearDown clears the group, so it has to be taken out
    // here.
    engine.externalGroup.UnregisterInputDevice(&late);
}

TEST_F(SyncManager, SlotIndicesOutsideTheTwoSlots)
{
    // Enabling a slot that does not exist leaves none active, and updating one must do no harm.
    manager->EnableActivePerfClock(5, 120.0f);
    EXPECT_EQ(manager->GetActiveSlot(), -1);
    manager->UpdatePerfClock(7, 100.0f);
    manager->EnableActivePerfClock(1, 100.0f);
    Run(10);
    // Reading an index outside the two slots gives slot 0.
    EXPECT_DOUBLE_EQ(manager->GetFilteredTempoBPM(9), manager->GetFilteredTempoBPM(0));
    EXPECT_EQ(MidiSyncManager::TempoExponent(0.064), 0);
    // 0.032 clocks per tick is 60 BPM, one octave below 120, hence minus 16384.
    EXPECT_EQ(MidiSyncManager::TempoExponent(0.032), -16384);
}
