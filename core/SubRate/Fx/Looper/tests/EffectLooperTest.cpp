/*
 * Checks the looper by setting parameters by name, ticking, and reading the block as the effect's
 * own LooperAudioRateParams. Separate tests cover the defaults, the two gates, the loop length in
 * free and synced modes, the pan word and the stored message; along the way they check which
 * parameters are enabled. Two more run whole ticks: one counts heap calls, the other replays a
 * list of settings against a golden record. Tests that share a host between steps rely on the
 * state left by the step before.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Looper/EffectLooper.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectLooperTestImpl
{
using EffectTest::EffectHost;
using LooperTestBlock = LooperAudioRateParams;

// Returns the plain Object, which is enough to ask for the enabled state or the value of any kind
// of child. A mistyped name throws and fails the test instead of dereferencing null.
Object& LooperChild(EffectHost& host, const char* name)
{
    Object* child = host.effect->GetMutableChildObjectByPath(name);
    if (child == nullptr)
        throw std::invalid_argument(name);
    return *child;
}

// The cast gives null both for a missing child and for one of another type. EXPECT_NE records that
// but does not stop the test, so the return tests the pointer again before using it.
bool LooperStatus(EffectHost& host, const char* name)
{
    auto* status = dynamic_cast<ReadOnlyBoolParameter*>(host.effect->GetMutableChildObjectByPath(name));
    EXPECT_NE(status, nullptr) << name;
    return status != nullptr && status->GetBool();
}

TEST(EffectLooperTest, AlgorithmChildrenAndDefaultBlock)
{
    EffectHost host(EffectLooper::kType);
    // The helper's fatal failures only return from the helper itself; this wrapper stops the test
    // too, so later lines do not run on a wrong set of children.
    ASSERT_NO_FATAL_FAILURE(EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Looper", Cost(27000, 10000), 40u,
        {"I/O Meters", "Enable", "Wet/Dry", "Rec Gate Status", "Manual Rec Switch", "Rec Gate Source",
         "Rec Gate Threshold", "Reset Gate Status", "Manual Reset Switch", "Reset Gate Source",
         "Reset Gate Threshold", "Auto Switch", "Loop Time", "Tempo Sync", "BPM", "Base Note", "Times",
         "Time Over?", "Pan"}));
    // Set without clipping: below their ranges until changed or recalled.
    EXPECT_EQ(host.Child("Loop Time").GetInt(), 0);
    EXPECT_EQ(host.Child("BPM").GetInt(), 0);
    EXPECT_EQ(host.Child("Pan").ValueToString(false), "C0");

    // Filled with a pattern first, so a word the effect fails to write shows up as 0xA5A5A5A5 and
    // not as a plausible 0.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const LooperTestBlock& p = host.TickAs<LooperTestBlock>();
    EXPECT_EQ(p.wetGain, 0x60000000);
    EXPECT_EQ(p.record, 0);
    EXPECT_EQ(p.fixed12, 260657);
    EXPECT_EQ(p.fixed16, 0x7F000000);
    EXPECT_EQ(p.reset, -1);
    EXPECT_EQ(p.fixed24, 0x40000000);
    // "Auto Switch" defaults to on, so the fixed length is 0 and the automatic length carries the
    // value.
    EXPECT_EQ(p.loopLength, 0);
    EXPECT_EQ(p.pan, 0x40000000);
    EXPECT_EQ(p.autoLength, 0x3FFFF);
    EXPECT_FALSE(LooperStatus(host, "Rec Gate Status"));
    EXPECT_FALSE(LooperStatus(host, "Reset Gate Status"));

    // Enabled at construction: "Auto Switch", the sources and thresholds.
    for (const char* name : {"Auto Switch", "Rec Gate Source", "Rec Gate Threshold", "Reset Gate Source",
                             "Reset Gate Threshold", "Manual Rec Switch", "Pan"})
        EXPECT_TRUE(LooperChild(host, name).IsEnabled()) << name;
    // "Loop Time" is off because the automatic length is on, and the tempo parameters because sync
    // is off. "Time Over?" is an indicator, disabled by its table row whatever the settings.
    for (const char* name : {"Loop Time", "BPM", "Base Note", "Times", "Time Over?"})
        EXPECT_FALSE(LooperChild(host, name).IsEnabled()) << name;
    EXPECT_FALSE(host.effect->GetMutableChildObjectByPath("Rec Gate Status")->IsEnabled());
}

TEST(EffectLooperTest, Gates)
{
    EffectHost host(EffectLooper::kType);
    // The manual switch opens the record gate whatever the source.
    host.Set("Manual Rec Switch", 1);
    EXPECT_EQ(host.TickAs<LooperTestBlock>().record, 0x7FFFFFFF);
    EXPECT_TRUE(LooperStatus(host, "Rec Gate Status"));
    EXPECT_FALSE(LooperChild(host, "Rec Gate Source").IsEnabled());
    EXPECT_FALSE(LooperChild(host, "Rec Gate Threshold").IsEnabled());
    // No source has been chosen yet, so with the switch off nothing is left to open the gate.
    host.Set("Manual Rec Switch", 0);
    EXPECT_EQ(host.TickAs<LooperTestBlock>().record, 0);
    EXPECT_FALSE(LooperStatus(host, "Rec Gate Status"));
    EXPECT_TRUE(LooperChild(host, "Rec Gate Source").IsEnabled());

    // A source exactly at its threshold (50 % as a Q14 fraction) keeps the gate closed.
    host.Set("Reset Gate Source", EffectHost::kSource);
    // 50 * 16384 / 100 is 8192, exactly the default threshold. One step more, 8193, must open the
    // gate.
    host.source->value = 50 * 16384 / 100;
    EXPECT_EQ(host.TickAs<LooperTestBlock>().reset, -1);
    EXPECT_FALSE(LooperStatus(host, "Reset Gate Status"));
    host.source->value += 1;
    EXPECT_EQ(host.TickAs<LooperTestBlock>().reset, 0);
    EXPECT_TRUE(LooperStatus(host, "Reset Gate Status"));
    // At 100 % the threshold is 16384, the source's full value here. As the comparison is strict,
    // even a full source cannot open the gate.
    host.Set("Reset Gate Threshold", 100);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<LooperTestBlock>().reset, -1);

    host.Set("Rec Gate Source", EffectHost::kSource);
    // The other end of the range: with a threshold of 0 the smallest positive value, 1, is already
    // enough.
    host.Set("Rec Gate Threshold", 0);
    host.source->value = 1;
    EXPECT_EQ(host.TickAs<LooperTestBlock>().record, 0x7FFFFFFF);
    // The source now stands at 1, far below the reset threshold of 100 %, so only the manual
    // switch can have opened this gate.
    host.Set("Manual Reset Switch", 1);
    EXPECT_EQ(host.TickAs<LooperTestBlock>().reset, 0);
    EXPECT_FALSE(LooperChild(host, "Reset Gate Source").IsEnabled());
}

TEST(EffectLooperTest, LoopLengths)
{
    EffectHost host(EffectLooper::kType);
    // A tempo of 0 ("BPM" still at its initial 0) is infinite: limited and flagged.
    host.Set("Tempo Sync", 2);
    const LooperTestBlock& zero = host.TickAs<LooperTestBlock>();
    // 0x2FFFF is 196607, the same as kMaxSyncedSamples.
    EXPECT_EQ(zero.loopLength, 0x2FFFF);
    EXPECT_EQ(zero.autoLength, 0);
    EXPECT_EQ(host.Child("Time Over?").GetInt(), 1);

    // BPM is raw in hundredths. A quarter note lasts 60 / BPM * 48000 samples: at 60 BPM (6000)
    // that is 48000, and four of them give 192000, just under the limit of 196607. At 120 BPM a
    // quarter is 24000, so note 4 with its 12000 is an eighth. The last row goes past the limit
    // and is cut to it, with the indicator set.
    const struct
    {
        int bpm, note, times, samples, over;
    } cases[] = {
        {12000, 4, 1, 12000, 0},
        {30000, 0, 1, 1200, 0},
        {6000, 6, 4, 192000, 0},
        {4000, 9, 2, 0x2FFFF, 1},
    };
    for (const auto& c : cases)
    {
        host.Set("BPM", c.bpm);
        host.Set("Base Note", c.note);
        host.Set("Times", c.times);
        EXPECT_EQ(host.TickAs<LooperTestBlock>().loopLength, c.samples) << c.bpm;
        EXPECT_EQ(host.Child("Time Over?").GetInt(), c.over) << c.bpm;
    }

    // "Off" with "Auto Switch" off: the time, beyond the synced limit, leaves the indicator.
    host.Set("Tempo Sync", 0);
    // Sync alone is not enough: "Loop Time" becomes enabled only once the automatic length is off
    // as well.
    host.Set("Auto Switch", 0);
    EXPECT_TRUE(LooperChild(host, "Loop Time").IsEnabled());
    // 54000 steps of 0.1 ms are 5.4 s, and 5.4 * 48000 is 259200 samples. That is more than
    // 196607, because the synced limit does not apply to the free time.
    host.Set("Loop Time", 54000);
    const LooperTestBlock& free = host.TickAs<LooperTestBlock>();
    EXPECT_EQ(free.loopLength, 259200);
    EXPECT_EQ(free.autoLength, 0);
    // This 1 is left over from the last synced case; a free tick does not touch the indicator.
    EXPECT_EQ(host.Child("Time Over?").GetInt(), 1);

    // The MIDI clock at 120 BPM, "1/4" x 1: about 24000.
    host.Set("Tempo Sync", 1);
    // A quarter at 120 BPM lasts 0.5 s, or 24000 samples. The tolerance of 1 allows for rounding
    // of the tempo.
    host.Set("Base Note", 6);
    host.Set("Times", 1);
    EXPECT_NEAR(host.TickAs<LooperTestBlock>().loopLength, 24000, 1);
    // Back in a synced mode the indicator is written again, and 24000 is within the limit, so the
    // old 1 is cleared.
    EXPECT_EQ(host.Child("Time Over?").GetInt(), 0);

    // Changing "Auto Switch" while synced leaves "Loop Time" disabled.
    host.Set("Tempo Sync", 2);
    // Switching on and then off makes sure a real change reaches the handler. A rule that looked
    // at "Auto Switch" alone would enable "Loop Time" here.
    host.Set("Auto Switch", 1);
    host.Set("Auto Switch", 0);
    EXPECT_FALSE(LooperChild(host, "Loop Time").IsEnabled());
    EXPECT_FALSE(LooperChild(host, "Auto Switch").IsEnabled());
    EXPECT_TRUE(LooperChild(host, "BPM").IsEnabled());
    // The MIDI clock supplies the tempo in this mode, so "BPM" has no effect and is disabled,
    // while the note and multiplier still count.
    host.Set("Tempo Sync", 1);
    EXPECT_FALSE(LooperChild(host, "BPM").IsEnabled());
    EXPECT_TRUE(LooperChild(host, "Times").IsEnabled());
}

TEST(EffectLooperTest, PanWords)
{
    EffectHost host(EffectLooper::kType);
    // The word is (100 - pan) / 200 in Q31. Pan -100 gives 1.0, which does not fit and becomes
    // 0x7FFFFFFF; 50 gives 0.25, or 0x20000000; 100 gives 0.
    const struct
    {
        int pan;
        int32_t word;
    } cases[] = {{-100, 0x7FFFFFFF}, {0, 0x40000000}, {100, 0}, {50, 0x20000000}};
    for (const auto& c : cases)
    {
        host.Set("Pan", c.pan);
        EXPECT_EQ(host.TickAs<LooperTestBlock>().pan, c.word) << c.pan;
    }
}

TEST(EffectLooperTest, StoredFormAndRecall)
{
    EffectHost host(EffectLooper::kType);
    // Only one gate gets a manual switch and only the other gets a source, so a mix-up of the
    // record and reset fields would show in the checks below.
    host.Set("Manual Reset Switch", 1);
    host.Set("Rec Gate Source", EffectHost::kSource);
    host.Set("Rec Gate Threshold", 33);
    host.Set("Loop Time", 12345);
    host.Set("Auto Switch", 0);
    host.Set("Tempo Sync", 2);
    host.Set("BPM", 9000);
    host.Set("Base Note", 9);
    host.Set("Times", 3);
    host.Set("Pan", -40);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_looper_effect());
    const TavuProtocolMessage::LooperEffect& stored = message.looper_effect();
    EXPECT_EQ(stored.reset_switch().value(), 1);
    // A chosen source stores a non-zero type, while the reset source, left unset, stores 0.
    EXPECT_NE(stored.record_source().type(), 0);
    EXPECT_EQ(stored.reset_source().type(), 0);
    EXPECT_FLOAT_EQ(stored.record_threshold_unsigned_percent().value(), 33.0f);
    // Stored values are in real units, not raw steps: 12345 / 10000 is 1.2345 s, and 9000 / 100 is
    // 90 BPM.
    EXPECT_FLOAT_EQ(stored.loop_time_sec().value(), 1.2345f);
    EXPECT_EQ(stored.auto_switch().value(), 0);
    EXPECT_EQ(stored.sync().value(), TavuProtocolMessage::BPMParameter::SYNC_SWITCH_BPM);
    EXPECT_FLOAT_EQ(stored.bpm().value(), 90.0f);
    // The stored number is not the parameter's index: "Base Note" 9 is stored as 0, so neither can
    // be used in place of the other.
    EXPECT_EQ(stored.base_note().value(), 0);
    EXPECT_FLOAT_EQ(stored.times().value(), 3.0f);
    EXPECT_FLOAT_EQ(stored.pan().value(), -40.0f);

    // A fresh host starts from the defaults, so whatever it stores after the recall has to come
    // from the message.
    EffectHost other(EffectLooper::kType);
    EffectWordCheck::ExpectRecallStoresTheSame(other, message);
    EXPECT_EQ(other.Child("Rec Gate Source").GetInt(), EffectHost::kSource);
    // Recalling the manual reset switch as on must also refresh the enabled states, just as
    // setting it by hand does.
    EXPECT_FALSE(LooperChild(other, "Reset Gate Threshold").IsEnabled());
    EXPECT_TRUE(LooperChild(other, "Rec Gate Threshold").IsEnabled());
    EXPECT_TRUE(LooperChild(other, "BPM").IsEnabled());
    // "Auto Switch" was recalled as off, but the tempo sync is on and keeps "Loop Time" disabled.
    EXPECT_FALSE(LooperChild(other, "Loop Time").IsEnabled());

    // A missing source recalls Off; a missing time is clipped into its range.
    TavuProtocolMessage::Effect bare;
    // 77 is no known sync mode and must recall as Off. The host still holds the settings of the
    // first message, so the values below prove that missing fields are overwritten and not left
    // alone.
    bare.mutable_looper_effect()->mutable_sync()->set_value(77);
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Rec Gate Source").GetInt(), 0);
    EXPECT_EQ(other.Child("Tempo Sync").GetInt(), 0);
    // The lower ends of the ranges: raw 10 is 0.001 s, and 4000 is 40 BPM.
    EXPECT_EQ(other.Child("Loop Time").GetInt(), 10);
    EXPECT_EQ(other.Child("BPM").GetInt(), 4000);
    // The switch was on before this recall. Its missing field turns it off, which in turn enables
    // the reset threshold again.
    EXPECT_EQ(LooperChild(other, "Manual Reset Switch").GetValue(), ParameterValue(0));
    EXPECT_TRUE(LooperChild(other, "Reset Gate Threshold").IsEnabled());
}

TEST(EffectLooperTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectLooper::kType);
    // A live source, a synced length and a modulated "Times" take the ticks through the gate
    // comparison and the tempo arithmetic with modulation, not just through constant values.
    host.Set("Rec Gate Source", EffectHost::kSource);
    host.Set("Tempo Sync", 2);
    ModulationTest::AddRoute(host.Child("Times"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

// Registered under EffectGoldenTest, so a test filter on EffectLooperTest does not select it.
TEST(EffectGoldenTest, Looper)
{
    using namespace EffectGolden;
    // These can be changed whatever the sync mode; the second list holds the parameters that
    // matter only while synced.
    const std::vector<const char*> all = {"Wet/Dry", "Rec Gate Threshold", "Reset Gate Threshold",
                                          "Loop Time", "Pan"};
    const std::vector<const char*> synced = {"BPM", "Base Note", "Times"};
    // Each step changes only what it names and inherits the rest, so reordering or removing one
    // changes the output of those after it.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"manual record and reset",
         [](EffectHost& h)
         {
             h.Set("Manual Rec Switch", 1);
             h.Set("Manual Reset Switch", 1);
         }},
        {"gates from the source at 8192, thresholds 49 and 51",
         [](EffectHost& h)
         {
             // The previous step left both switches on; they would hold the gates open and hide
             // the comparison with the source.
             h.Set("Manual Rec Switch", 0);
             h.Set("Manual Reset Switch", 0);
             h.Set("Rec Gate Source", EffectHost::kSource);
             h.Set("Reset Gate Source", EffectHost::kSource);
             // 8192 is 50 %. A threshold of 49 lies at about 8028, so recording opens; 51 lies at
             // about 8356, so reset stays closed.
             h.Set("Rec Gate Threshold", 49);
             h.Set("Reset Gate Threshold", 51);
             h.source->value = 8192;
         }},
        {"fixed time 2.5 s, pan L50",
         [](EffectHost& h)
         {
             h.Set("Auto Switch", 0);
             // 25000 is 2.5 s, or 120000 samples, and pan -50 gives 150 / 200 = 0.75.
             h.Set("Loop Time", 25000);
             h.Set("Pan", -50);
         }},
        {"BPM 0 (initial)", [](EffectHost& h) { h.Set("Tempo Sync", 2); }},
        {"BPM 133.33, 1/8 triplet x7",
         [](EffectHost& h)
         {
             // At 133.33 BPM a quarter is about 21600 samples and an eighth triplet a third of
             // that, 7200; seven of them come to about 50401, within the limit.
             h.Set("BPM", 13333);
             h.Set("Base Note", 3);
             h.Set("Times", 7);
         }},
        {"System Tempo 120", [](EffectHost& h) { h.Set("Tempo Sync", 1); }},
        {"free again, automatic",
         [](EffectHost& h)
         {
             // The fixed time of 25000 set earlier stays stored meanwhile, and the next step
             // brings it back by turning only "Auto Switch" off.
             h.Set("Tempo Sync", 0);
             h.Set("Auto Switch", 1);
         }},
        {"free, fixed", [](EffectHost& h) { h.Set("Auto Switch", 0); }},
    };
    // The steps that take parameters to their ends and the disabled step are added after the
    // listed ones, so they start from the state "free, fixed" leaves.
    CompareWithGolden("Looper", RunScenario(EffectLooper::kType,
                                            With(With(steps, FreeAndSyncedEnds(all, synced)), {Disabled()})));
}
} // namespace EffectLooperTestImpl
} // namespace Quorvane
