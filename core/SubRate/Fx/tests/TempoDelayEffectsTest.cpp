// What the five tempo-synchronised delays share, one table row each: the
// enablement of their tempo switch and smoothing, a stopped clock, tick
// allocation and their golden slot records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeapCallCounter.h"
#include "SubRate/Fx/MultitapDelay/EffectMultitapDelay.h"
#include "SubRate/Fx/ReverseDelay/EffectReverseDelay.h"
#include "SubRate/Fx/SequenceDelay/EffectSequenceDelay.h"
#include "SubRate/Fx/StereoCrossDelay/EffectStereoCrossDelay.h"
#include "SubRate/Fx/TapeEcho/EffectTapeEcho.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace TempoDelayEffectsTestImpl
{
using EffectTest::EffectHost;
using namespace EffectGolden;

// One row drives each of the table-based tests; folder is both the trace label and the name passed
// to the golden comparison. Rows are filled by position, so a new field must go in at the same
// place in each row.
struct TempoDelayCase
{
    EffectAlgorithmType type;
    const char* folder;
    const char* sync; // "Off", "System Tempo", "BPM"; the sequence delay has no "Off"
    const char* bpm;
    std::vector<const char*> delayTimes;
    // The second entry gets a modulation route in the heap call test, so a list that is not empty
    // needs at least two names.
    std::vector<const char*> notes;
    // Empty means the delay has no limit: the stopped clock test then expects saturation and does
    // not read limitWord.
    std::vector<const char*> indicators;
    bool smoothing;
    // The delay word of the first indicator's tap and its limit in its format.
    int delayOffset;
    // Written as the limit times its scale; for the tape echo 131071 * 8192 = 1073733632, which
    // still fits in an int32.
    int32_t limitWord;
    // Settings whose note lengths cross the limit at 40.00 BPM and not at 120.00.
    std::vector<std::pair<const char*, int>> longNotes;
    std::vector<const char*> free; // set to their ends, routed
};

const std::vector<TempoDelayCase>& TempoDelayCases()
{
    static const std::vector<TempoDelayCase> cases = {
        {EffectTapeEcho::kType,
         "TapeEcho",
         "Tap1 Sync",
         "Tap1 BPM",
         {"Tap1 Delay Time"},
         {"Tap1 Base Note", "Tap1 Times"},
         {"Tap1 Time Over"},
         false,
         52,
         131071 * 8192,
         {},
         {"Wet/Dry",         "Input Trim",    "Pre Tone",      "LFO Frequency", "LFO Depth",
          "Tap1 Delay Time", "Tap1 Level",    "Tap1 Pan",      "Tap1 Feedback", "Tap2 Position",
          "Tap2 Level",      "Tap2 Pan",      "Tap2 Feedback", "Tap3 Position", "Tap3 Level",
          "Tap3 Pan",        "Tap3 Feedback", "High Damping",  "Low Damping",   "Saturation",
          "Feedback"}},
        {EffectMultitapDelay::kType,
         "MultitapDelay",
         "Tempo Sync",
         "BPM",
         {"Delay Time Tap 1", "Delay Time Tap 2"},
         {"Base Note Tap 1", "Base Note Tap 2", "Times Tap 1", "Times Tap 2"},
         {"Time Over Tap 1? >", "Time Over Tap 2? >"},
         true,
         16,
         65535 * 16384,
         {{"Base Note Tap 1", 6}},
         {"Wet/Dry", "Input Trim", "Delay Time Tap 1", "Level Tap 1", "Delay Time Tap 2", "Feedback Tap 2",
          "High Damping", "Low Damping", "Stereo Width", "Smoothing Rate"}},
        {EffectReverseDelay::kType,
         "ReverseDelay",
         "Tempo Sync",
         "BPM",
         {"Reverse Time", "Delay Time L", "Delay Time R"},
         {"Reverse Base Note", "Reverse Times", "Base Note L", "Times L", "Base Note R", "Times R"},
         {"Time Over? >"},
         true,
         20,
         43200 * 16384,
         {},
         {"Wet/Dry", "Input Trim", "Reverse Time", "Reverse Level", "Delay Time L", "Level L", "Delay Time R",
          "Level R", "Feedback", "High Damping", "Sync Trigger Threshold", "Smoothing Rate"}},
        {EffectSequenceDelay::kType,
         "SequenceDelay",
         "Tempo Sync",
         "BPM",
         {},
         {},
         {},
         true,
         20,
         0,
         {},
         {"Wet/Dry", "Input Trim", "Pan Beat 1", "Pan Beat 2", "Pan Beat 3", "Pan Beat 4", "Feedback",
          "High Damping", "Low Damping", "Smoothing Rate"}},
        {EffectStereoCrossDelay::kType,
         "StereoCrossDelay",
         "Tempo Sync",
         "BPM",
         {"Left Channel|Delay Time", "Right Channel|Delay Time"},
         {"Left Channel|Base Note", "Left Channel|Times", "Left Channel|Adjust", "Right Channel|Base Note",
          "Right Channel|Times", "Right Channel|Adjust"},
         {"Left Channel|Time Over? >", "Right Channel|Time Over? >"},
         true,
         8,
         131071 * 8192,
         {{"Left Channel|Base Note", 8}},
         {"Wet/Dry", "Input Trim", "Left Channel|Delay Time", "Left Channel|Feedback",
          "Right Channel|Delay Time", "Right Channel|Feedback", "High Damping", "Low Damping", "Stereo Width",
          "Smoothing Rate"}},
    };
    return cases;
}

// Decides how the sync switch is numbered. With Off, System Tempo is 1 and BPM is 2; without it
// they are 0 and 1. Tests must pick the mode through this function, as a plain 1 means different
// modes in different rows.
bool TempoDelayHasOff(const TempoDelayCase& c)
{
    return c.type != EffectSequenceDelay::kType;
}

TEST(TempoDelayEffectsTest, TheTempoSwitchAndSmoothingEnableTheirParameters)
{
    for (const TempoDelayCase& c : TempoDelayCases())
    {
        SCOPED_TRACE(c.folder);
        EffectHost host(c.type);
        if (TempoDelayHasOff(c))
            EffectWordCheck::ExpectEnablingFollowsTempoSync(host, c.sync, c.bpm, c.delayTimes, c.notes,
                                                            c.indicators);
        else
        {
            // "System Tempo" and "BPM" only; "BPM" follows from the first tick on.
            for (int sync : {0, 0, 1, 0})
            {
                host.Set(c.sync, sync);
                EXPECT_EQ(host.Child(c.bpm).IsEnabled(), sync == 1) << sync;
            }
        }
        if (!c.smoothing)
            continue;
        EXPECT_FALSE(host.Child("Smoothing Rate").IsEnabled());
        // Rate 0 gives 0x10000 and rate 100 gives 0x150000, which are 1 and 21 in units of 65536.
        // With smoothing off the word is the largest int32, even though the rate is still 100.
        for (const auto& [on, rate, word] :
             {std::tuple{1, 0, 0x10000}, std::tuple{1, 100, 0x150000}, std::tuple{0, 100, 0x7FFFFFFF}})
        {
            host.Set("Delay Time Smoothing", on);
            host.Set("Smoothing Rate", rate);
            EXPECT_EQ(host.Child("Smoothing Rate").IsEnabled(), on == 1);
            host.Tick();
            // The smoothing word is the last of the algorithm's parameters, so its offset follows
            // from the size: a block of 64 bytes would have it at byte 60. A word added after it
            // would break this check.
            const int smoothing =
                static_cast<int>(
                    host.effect->GetEffectAlgorithm()->GetEffectAlgorithmSpecificAudioRateParamsSize()) -
                4;
            EXPECT_EQ(host.Word(smoothing), word) << on << " " << rate;
        }
    }
}

// A sequence delay starts as its switches say, where its own rule would
// leave "BPM", "Beat 4" and "Pan Beat 4" on until the first change.
TEST(TempoDelayEffectsTest, ANewSequenceDelayAppliesItsEnablement)
{
    EffectHost host(EffectSequenceDelay::kType);
    EXPECT_FALSE(host.Child("BPM").IsEnabled());
    EXPECT_TRUE(host.Parameter("Beat 4").IsEnabled());
    // Beat 4 is on in a new effect and goes off with grid 1, together with its pan. No tick runs
    // in between, so the Set alone must apply the change.
    host.Set("Rhythmic Grid", 1);
    EXPECT_FALSE(host.Parameter("Beat 4").IsEnabled());
    EXPECT_FALSE(host.Child("Pan Beat 4").IsEnabled());
}

// A stopped clock is an endless note: clamped and flagged, never converted
// from infinity; the sequence delay, which has no limit, saturates.
TEST(TempoDelayEffectsTest, AStoppedClockClampsAndFlags)
{
    for (const TempoDelayCase& c : TempoDelayCases())
    {
        SCOPED_TRACE(c.folder);
        EffectHost host(c.type);
        // Both numbers select System Tempo, so the clock set to 0 on the next line is the tempo in
        // force.
        host.Set(c.sync, TempoDelayHasOff(c) ? 1 : 0);
        LfoTest::SetClockTempo(0.0f);
        host.Tick();
        if (c.indicators.empty())
        {
            EXPECT_EQ(host.Word(c.delayOffset), 0x7FFFFFFF);
            continue;
        }
        EXPECT_EQ(host.Word(c.delayOffset), c.limitWord);
        for (const char* name : c.indicators)
            EXPECT_EQ(host.Child(name).GetInt(), 1) << name;
    }
}

// The indicator is set on every tick of a tempo mode: an unchanged value
// costs no heap call, nor does a change.
TEST(TempoDelayEffectsTest, TempoTicksMakeNoHeapCall)
{
    for (const TempoDelayCase& c : TempoDelayCases())
    {
        SCOPED_TRACE(c.folder);
        EffectHost host(c.type);
        host.Set(c.sync, TempoDelayHasOff(c) ? 2 : 1);
        // With these notes the tempo swing can change the indicator while calls are counted. Rows
        // without such settings run with their default notes.
        for (const auto& [name, value] : c.longNotes)
            host.Set(name, value);
        if (!c.notes.empty())
            ModulationTest::AddRoute(host.Child(c.notes[1]), EffectHost::kSource, 50);
        ModulationTest::AddRoute(host.Child(c.bpm), EffectHost::kSource, 100);
        host.Tick();
        Testing::StartCountingHeapCalls();
        // The source flips every 20 ticks: low for ticks 0 to 19, high for 20 to 39, and so on,
        // ten stretches with nine changes between them.
        for (int tick = 0; tick < 200; ++tick)
        {
            // The tempo swings across the limit and back.
            host.source->value = (tick / 20) % 2 == 0 ? -16384 : 16384;
            host.Tick();
        }
        EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    }
}

// The steps build on each other: BPM 120.00 sets only the tempo and relies on the mode chosen one
// step earlier, and so does the return under the limit. Moving or removing a step therefore
// changes the state that later steps start from, and with it the result compared with the golden
// record.
std::vector<Step> TempoDelaySteps(const TempoDelayCase& c)
{
    // As locals, these are captured as plain pointers. The lambda that names c copies the whole
    // row under [=], so no step keeps a reference to the argument.
    const char* sync = c.sync;
    const char* bpm = c.bpm;
    const int bpmMode = TempoDelayHasOff(c) ? 2 : 1;
    const int systemMode = TempoDelayHasOff(c) ? 1 : 0;
    // The tempo parameter is in hundredths, so 4000 is 40.00 BPM, whereas the clock takes plain
    // BPM as a float. The second step sets only the mode and so relies on the effect starting at
    // 40.00.
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"BPM 40.00", [=](EffectHost& h) { h.Set(sync, bpmMode); }},
        {"BPM 120.00", [=](EffectHost& h) { h.Set(bpm, 12000); }},
        {"System Tempo 40",
         [=](EffectHost& h)
         {
             h.Set(sync, systemMode);
             LfoTest::SetClockTempo(40.0f);
         }},
        {"System Tempo 120", [](EffectHost&) { LfoTest::SetClockTempo(120.0f); }},
        {"BPM 40.00, long notes over the limit",
         [=](EffectHost& h)
         {
             h.Set(sync, bpmMode);
             h.Set(bpm, 4000);
             for (const auto& [name, value] : c.longNotes)
                 h.Set(name, value);
         }},
        {"BPM 120.00, back under the limit", [=](EffectHost& h) { h.Set(bpm, 12000); }},
    };
    // The Off step closes the tempo steps. The sequence delay gets a stopped clock step instead,
    // inserted at index 1 so that it follows the defaults and comes before the first switch to
    // BPM.
    if (TempoDelayHasOff(c))
        steps.push_back({"Off again, indicators kept", [=](EffectHost& h) { h.Set(sync, 0); }});
    else
        // Always on a tempo: without a running clock the beat saturates.
        steps.insert(steps.begin() + 1,
                     {"defaults, clock stopped", [](EffectHost&) { LfoTest::SetClockTempo(0.0f); }});
    if (c.smoothing)
    {
        steps.push_back({"smoothing on at 0", [](EffectHost& h)
                         {
                             h.Set("Delay Time Smoothing", 1);
                             h.Set("Smoothing Rate", 0);
                         }});
        // Only the rate changes; the switch is still on from the step before.
        steps.push_back({"smoothing on at 100", [](EffectHost& h) { h.Set("Smoothing Rate", 100); }});
    }
    // By now smoothing is on in the rows that have it, so the Smoothing Rate in their free lists
    // is enabled when the ends are set.
    steps.push_back(Ends("all at the top, routed down", c.free, true));
    steps.push_back(Ends("all at the bottom, routed up", c.free, false));
    steps.push_back(Disabled());
    return steps;
}

// This belongs to a different suite from the tests above, so a filter on TempoDelayEffectsTest
// leaves it out.
TEST(EffectGoldenTest, TempoDelays)
{
    for (const TempoDelayCase& c : TempoDelayCases())
    {
        SCOPED_TRACE(c.folder);
        CompareWithGolden(c.folder, RunScenario(c.type, TempoDelaySteps(c)));
    }
}
} // namespace TempoDelayEffectsTestImpl
} // namespace Quorvane
