/*
 * Checks the two words that a common effects LFO writes into the audio-rate image, the rate and
 * the reset gate, and also its parameters and stored form. The fixture hangs a performance with
 * one modulation source and the LFO into a small object tree. A test sets parameters or moves the
 * source, processes into a chosen record and reads that record back as raw bytes. Where the result
 * depends on routes or on the clock, a newly made LFO with the same settings serves as the
 * reference, which shows that kept values match computed ones.
 */
#include "Bank/CommonFxLfo.h"
#include "Engine/AudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/tests/LfoTestSupport.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include "BankTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace Quorvane
{
namespace
{
using ModulationTest::ChannelData;
using ModulationTest::ContextOwner;
using ModulationTest::FixedSource;
using ModulationTest::Tree;

// Byte offset of performance slot 0 inside AudioRateParams. Record reads through this number and
// not through the struct, so a moved field shows up as a failing test.
constexpr int kPerformanceBlock = 84448;

class CommonFxLfoTest : public ::testing::Test
{
  protected:
    CommonFxLfoTest()
        : performance("Performance", nullptr, "Modulation Source Performance",
                      "Modulation Target Performance")
    {
        tree.root.AddChildObject(&performance);
        // The id 275 is what the tests select as reset trigger and as the source of their routes.
        source = &performance.AddSource(275, "Perf LFO", 0, ModulationSourceCategoryLFO);
        performance.AddChildObject(&lfo);
        lfo.InitializeWithSlotIndex(1, &performance);
        image = std::make_unique<AudioRateParams>();
    }
    ~CommonFxLfoTest() override
    {
        // Both objects are members of the fixture, so they leave their parents before the members
        // are destroyed, the inner one first.
        performance.RemoveChildObject(performance.GetIndexOfChildObject(&lfo), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&performance), 1, false);
    }
    // The record of LFO k of performance slot s, read at its byte offset.
    std::pair<int32_t, int32_t> Record(int slot, int k)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(image.get());
        int32_t words[2];
        // A performance slot takes 208 bytes, its LFO records start 12 bytes in and are 8 bytes
        // long. Slot 1, LFO 1 is thus at 84448 + 208 + 12 + 8 = 84676. The first word is the rate,
        // the second the reset gate.
        std::memcpy(words, bytes + kPerformanceBlock + 208 * slot + 12 + 8 * k, sizeof words);
        return {words[0], words[1]};
    }
    // Slot and k choose only where the result is written; it is the same LFO each time.
    void Process(int slot, int k) { lfo.ProcessSubRate(&data, &image->performances[slot].commonFxLfos[k]); }
    void Set(ParameterBase& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    Tree tree;
    ContextOwner performance;
    FixedSource* source = nullptr;
    CommonFxLfo lfo{"0"};
    ChannelData data;
    std::unique_ptr<AudioRateParams> image;
};

TEST_F(CommonFxLfoTest, ChildrenAndDefaults)
{
    const char* names[] = {"Frequency",
                           "Tempo Sync",
                           "BPM",
                           "Base Note",
                           "Times",
                           "Reset Trigger Source",
                           "Reset Trigger Threshold"};
    // Values are stored as scaled integers: 700 is 0.700 Hz, 4000 is 40.00 BPM and 50 is a
    // threshold of 50%.
    const int defaults[] = {700, 0, 4000, 6, 1, 0, 50};
    ASSERT_EQ(lfo.GetNumChildObjects(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(lfo.GetMutableChildObject(i)->GetName(), names[i]);
        EXPECT_EQ(lfo.GetMutableChildObject(i)->GetValue().GetInt32(), defaults[i]) << names[i];
    }
    EXPECT_EQ(lfo.GetSlotIndex(), 1);
    lfo.InitializeWithSlotIndex(0, &performance);
    EXPECT_EQ(lfo.GetNumChildObjects(), 7) << "a second initialisation replaces the selector in place";
    EXPECT_STREQ(lfo.GetMutableChildObject(5)->GetName(), "Reset Trigger Source");
}

TEST_F(CommonFxLfoTest, TempoSyncEnablesItsParameters)
{
    struct Row
    {
        int sync;
        bool frequency, bpm, baseNote, times;
    };
    // Sync 0 is the free mode driven by the frequency, 1 follows the clock, and 2 uses the LFO's
    // own BPM. The last row returns to 0 to show that the switching works in both directions.
    for (const Row& row : {Row{0, true, false, false, false}, Row{1, false, false, true, true},
                           Row{2, false, true, true, true}, Row{0, true, false, false, false}})
    {
        Set(lfo.GetTempoSync(), row.sync);
        EXPECT_EQ(lfo.GetFrequency().IsEnabled(), row.frequency) << "sync " << row.sync;
        EXPECT_EQ(lfo.GetBpm().IsEnabled(), row.bpm) << "sync " << row.sync;
        EXPECT_EQ(lfo.GetBaseNote().IsEnabled(), row.baseNote) << "sync " << row.sync;
        EXPECT_EQ(lfo.GetTimes().IsEnabled(), row.times) << "sync " << row.sync;
        EXPECT_TRUE(lfo.GetResetTriggerThreshold().IsEnabled());
    }
}

TEST_F(CommonFxLfoTest, RateWordsOfTheFreeAndTheBpmModes)
{
    // 0.700 Hz: trunc(float(700 << 14) x 2^18 / 48e6) = 62634, x 256.
    Process(1, 0);
    EXPECT_EQ(Record(1, 0).first, 62634 * 256);
    // 120.00 BPM, quarter notes, once: 2 Hz, R = trunc(2 x 2^32 / 48000) = 178956.
    Set(lfo.GetTempoSync(), 2);
    Set(lfo.GetBpm(), 12000);
    Process(1, 1);
    EXPECT_EQ(Record(1, 1).first, 178956 * 256);
    // "Whole" twice at 120 BPM: an eighth of that, 22369.
    Set(lfo.GetBaseNote(), 9);
    Set(lfo.GetTimes(), 2);
    Process(0, 1);
    EXPECT_EQ(Record(0, 1).first, 22369 * 256);
    EXPECT_EQ(Record(1, 1).first, 178956 * 256) << "each record only where it is written";
}

TEST_F(CommonFxLfoTest, ResetGateOpensOnlyAboveTheThreshold)
{
    Set(*lfo.GetResetTriggerSource(), 275);
    ASSERT_EQ(lfo.GetResetTriggerSource()->GetCurrentSource(), source);
    struct Case
    {
        int threshold;
        int value;
        bool open;
    };
    // The source's full scale is 16384, so a threshold of 50% lies at 8192. The comparison is
    // strict: 8192 keeps the gate shut and 8193 opens it. At 100% even the full scale stays shut,
    // and at 0% a value of 1 opens while 0 and -5 do not.
    for (const Case& c : {Case{100, 16384, false}, Case{100, 0, false}, Case{0, 1, true}, Case{0, 0, false},
                          Case{50, 8192, false}, Case{50, 8193, true}, Case{0, -5, false}})
    {
        Set(lfo.GetResetTriggerThreshold(), c.threshold);
        source->value = c.value;
        Process(0, 0);
        EXPECT_EQ(Record(0, 0).second, c.open ? 0x7FFFFFFF : 0)
            << "threshold " << c.threshold << "%, source " << c.value;
    }

    // With a route the source moves the threshold too: the gate is the one an
    // LFO without history writes.
    Set(lfo.GetResetTriggerThreshold(), 50);
    // The negative amount makes a rising source pull the threshold down, so both sides of the
    // comparison move together.
    ModulationTest::AddRoute(lfo.GetResetTriggerThreshold(), 275, -50);
    CommonFxLfo fresh{"1"};
    performance.AddChildObject(&fresh);
    fresh.InitializeWithSlotIndex(0, &performance);
    Set(*fresh.GetResetTriggerSource(), 275);
    Set(fresh.GetResetTriggerThreshold(), 50);
    ModulationTest::AddRoute(fresh.GetResetTriggerThreshold(), 275, -50);
    // 8192 stands at both ends, so the gate is also checked on returning to an earlier source
    // value. Without the route that value kept the gate shut at 50%, so the open gate expected
    // after the loop is the route's doing.
    for (const int value : {8192, 12000, 4000, 8192})
    {
        source->value = value;
        Process(0, 0);
        fresh.ProcessSubRate(&data, &image->performances[1].commonFxLfos[0]);
        EXPECT_EQ(Record(0, 0).second, Record(1, 0).second) << "routed threshold, source " << value;
    }
    EXPECT_EQ(Record(0, 0).second, 0x7FFFFFFF) << "the route lowered the threshold below the source";
    // The local LFO has to leave the performance before it is destroyed at the end of the test.
    performance.RemoveChildObject(performance.GetIndexOfChildObject(&fresh), 1, false);
}

// The unrouted reset level is kept on the LFO's stamp: after quiet ticks a
// stored threshold, a route added to it and the route taken away again each
// reach the gate.
TEST_F(CommonFxLfoTest, KeptResetLevelFollowsTheThresholdAndItsRoutesAfterQuietTicks)
{
    Set(*lfo.GetResetTriggerSource(), 275);
    Set(lfo.GetResetTriggerThreshold(), 50);
    // 12000 is about 73% of 16384: above a threshold of 50% (8192) and below one of 80% (13107).
    source->value = 12000;
    // Ten ticks without a change let the LFO settle on its kept level, so each change that follows
    // has to get past that kept value to reach the gate.
    const auto gateAfterQuietTicks = [&]
    {
        for (int i = 0; i < 10; ++i)
            Process(0, 0);
        return Record(0, 0).second;
    };
    EXPECT_EQ(gateAfterQuietTicks(), 0x7FFFFFFF) << "above half";
    Set(lfo.GetResetTriggerThreshold(), 80);
    EXPECT_EQ(gateAfterQuietTicks(), 0) << "the threshold raised above the source";
    ModulationTest::AddRoute(lfo.GetResetTriggerThreshold(), 275, -50);
    EXPECT_EQ(gateAfterQuietTicks(), 0x7FFFFFFF) << "the route lowers the threshold";
    lfo.GetResetTriggerThreshold().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    EXPECT_EQ(gateAfterQuietTicks(), 0) << "the route taken away";
    Set(lfo.GetResetTriggerThreshold(), 10);
    EXPECT_EQ(gateAfterQuietTicks(), 0x7FFFFFFF) << "the threshold lowered again";
}

// The rate word is kept while its inputs stay; after each change of a value,
// of a route's source or of the clock tempo, with routes and without, it is
// the word an LFO computing it afresh writes.
TEST_F(CommonFxLfoTest, UnchangedInputsReuseTheRateWordAndEveryChangeRecomputesIt)
{
    LfoTest::SlotZeroQueries queries;
    // The installed pointer refers to a local object, so it is taken out again at the end of the
    // test.
    PerformanceModulationQueries::Install(&queries);
    MidiSyncManager& manager = *MidiSyncManager::GetInstance();
    manager.SetClockSource(MidiSyncManager::Internal);
    manager.EnableActivePerfClock(0, 120.0f);
    // The manager's tick follows each tempo change, so that the new tempo is in place before the
    // LFO is processed.
    manager.ProcessSubRate();
    LfoTest::PerformanceData clocked;
    // The four parameters that shape the rate, in a fixed order, so that equal indexes pair the
    // tested LFO with the reference.
    const auto routedOf = [](CommonFxLfo& l) {
        return std::array<IntParameter*, 4>{&l.GetFrequency(), &l.GetBpm(), &l.GetBaseNote(), &l.GetTimes()};
    };

    struct Step
    {
        const char* what;
        IntParameter* parameter; // null: the source moves, or with a tempo the clock
        int value;
        float tempo = 0.0f;
        // Marks a step that only moves the source, which can reach the rate only through a route.
        bool followsSource = false;
        // False where the clock tempo changes in a mode that does not use it.
        bool recomputes = true;
    };
    // The steps build on each other, so their order matters. The tempo of 140 set in the BPM mode,
    // for example, changes nothing there and first counts when the last step returns to the clock
    // mode.
    const Step steps[] = {{"frequency", &lfo.GetFrequency(), 1500},
                          {"source in the free mode", nullptr, 6000, 0.0f, true},
                          {"tempo in the free mode", nullptr, 0, 100.0f, false, false},
                          {"clock mode", &lfo.GetTempoSync(), 1},
                          {"tempo", nullptr, 0, 90.0f},
                          {"base note", &lfo.GetBaseNote(), 3},
                          {"times", &lfo.GetTimes(), 3},
                          {"source in the clock mode", nullptr, -3000, 0.0f, true},
                          {"bpm mode", &lfo.GetTempoSync(), 2},
                          {"bpm", &lfo.GetBpm(), 15000},
                          {"tempo in the bpm mode", nullptr, 0, 140.0f, false, false},
                          {"source in the bpm mode", nullptr, 9000, 0.0f, true},
                          {"clock mode again", &lfo.GetTempoSync(), 1}};
    for (const bool withRoutes : {false, true})
    {
        lfo.ResetToDefaults();
        source->value = 0;
        manager.UpdatePerfClock(0, 120.0f);
        manager.ProcessSubRate();
        if (withRoutes)
            for (IntParameter* parameter : routedOf(lfo))
                ModulationTest::AddRoute(*parameter, 275, 20);
        // Computes the word for the starting state, so that the counter read in the first step
        // covers only that step's change.
        lfo.ProcessSubRate(&clocked, &image->performances[0].commonFxLfos[0]);
        for (const Step& step : steps)
        {
            const std::string what = std::string(step.what) + (withRoutes ? " with routes" : "");
            if (step.parameter != nullptr)
                Set(*step.parameter, step.value);
            else if (step.tempo != 0.0f)
            {
                manager.UpdatePerfClock(0, step.tempo);
                manager.ProcessSubRate();
            }
            else
                source->value = step.value;
            // The counter is read after the change but before the tick. A source step in the free
            // mode adds 0 without routes and 1 with them, while a tempo step in that mode adds 0
            // in both passes.
            const unsigned expected =
                lfo.GetFrequencyCount() + (step.recomputes && (withRoutes || !step.followsSource) ? 1 : 0);
            lfo.ProcessSubRate(&clocked, &image->performances[0].commonFxLfos[0]);
            EXPECT_EQ(lfo.GetFrequencyCount(), expected) << what;
            for (int i = 0; i < 3; ++i)
                lfo.ProcessSubRate(&clocked, &image->performances[0].commonFxLfos[0]);
            EXPECT_EQ(lfo.GetFrequencyCount(), expected) << what << ": nothing moved";

            // The reference has no kept word, so it must compute its own from the copied settings.
            // It writes to slot 1 and leaves the tested record in slot 0 alone.
            CommonFxLfo fresh{"1"};
            performance.AddChildObject(&fresh);
            fresh.InitializeWithSlotIndex(0, &performance);
            Set(fresh.GetTempoSync(), lfo.GetTempoSync().GetInt());
            for (int i = 0; i < 4; ++i)
            {
                Set(*routedOf(fresh)[i], routedOf(lfo)[i]->GetInt());
                if (withRoutes)
                    ModulationTest::AddRoute(*routedOf(fresh)[i], 275, 20);
            }
            fresh.ProcessSubRate(&clocked, &image->performances[1].commonFxLfos[0]);
            EXPECT_EQ(Record(0, 0), Record(1, 0)) << what;
            // Rules out a match between two records that merely hold zero.
            EXPECT_NE(Record(0, 0).first, 0) << what;
            performance.RemoveChildObject(performance.GetIndexOfChildObject(&fresh), 1, false);
        }
    }

    // The clock manager and the installed queries outlive this test, so they are put back for the
    // ones after it.
    manager.DisableActivePerfClock();
    manager.SetClockSource(MidiSyncManager::Off);
    PerformanceModulationQueries::Install(nullptr);
}

TEST_F(CommonFxLfoTest, StoredFormDecodesAndRecalls)
{
    // Each value differs from its default, so a field that is not recalled would show.
    Set(lfo.GetFrequency(), 1500);
    Set(lfo.GetTempoSync(), 1);
    Set(lfo.GetBaseNote(), 4);
    Set(*lfo.GetResetTriggerSource(), 275);
    Set(lfo.GetResetTriggerThreshold(), 75);
    TavuProtocolMessage::CommonFxLfo stored;
    lfo.Store(stored);
    const std::string text = BankTest::Decode(stored, "Bank/CommonFxLfo.proto");
    EXPECT_NE(text.find("lfo_speed_hz {\n  value: 1.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("reset_threshold_unsigned_percent {\n  value: 75\n"), std::string::npos) << text;
    // The source is stored under its own type number, 1000, and not as the parameter's value of
    // 275.
    EXPECT_NE(text.find("reset_trigger_source {\n  type: 1000\n}"), std::string::npos) << text;

    // Clears the values first, so that those checked after the recall can only come from the
    // message.
    lfo.ResetToDefaults();
    EXPECT_EQ(lfo.GetFrequency().GetInt(), 700);
    EXPECT_EQ(lfo.GetResetTriggerSource()->GetInt(), 0);
    EXPECT_TRUE(lfo.GetFrequency().IsEnabled()) << "the reset returns to the free mode";
    lfo.Recall(stored);
    EXPECT_EQ(lfo.GetFrequency().GetInt(), 1500);
    EXPECT_EQ(lfo.GetTempoSync().GetInt(), 1);
    // The recall also brings back what the sync mode implies: in the clock mode the frequency is
    // disabled.
    EXPECT_FALSE(lfo.GetFrequency().IsEnabled());
    EXPECT_EQ(lfo.GetBaseNote().GetInt(), 4);
    EXPECT_EQ(lfo.GetResetTriggerSource()->GetInt(), 275);
    EXPECT_EQ(lfo.GetResetTriggerThreshold().GetInt(), 75);
}
} // namespace
} // namespace Quorvane
