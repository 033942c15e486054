/*
 * Checks the scratch effect against exact block words, status notifications, stored messages and
 * recorded reference output. Each test builds its own EffectHost, sets parameters by name and
 * reads words back by byte offset, so the tests pin the names and the block layout as well as the
 * arithmetic. The modulation source is driven through host.source, in units where 16384 is full
 * scale. Its value has no effect on the gate until "Rec Gate Modulation Source" is set to it.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "SubRate/Fx/Scratch/EffectScratch.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectScratchTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// Counts the status's value notifications.
struct StatusListener : Object::Listener
{
    // Counts every call whatever the new value, so a redundant notification shows up as an extra
    // change.
    void ObjectValueChanged(Object*) override { ++changes; }
    int changes = 0;
};

TEST(EffectScratchTest, AlgorithmChildrenAndDefaultWords)
{
    EffectHost host(EffectScratch::kType);
    ExpectAlgorithmAndChildren(host, "Scratch", Cost(13000, 10000), 64,
                               {"I/O Meters", "Enable", "Wet/Dry", "Rec Gate Envelope Select",
                                "Rec Gate Modulation Status", "Rec Gate Modulation Source",
                                "Rec Gate Modulation Threshold", "Rec Gate Input Threshold", "Rec Response",
                                "Scratch Manual", "Playback Response", "Direct Mix"});
    EXPECT_EQ(static_cast<const EffectScratch::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
              EffectBase::WetDryLaw::ConstantPower);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    // The block is filled with a marker pattern first, so a byte the effect doesn't write can be
    // told from one it sets to 0.
    const std::vector<int> written = BytesWrittenOverPoison(host);
    ExpectWrittenWithin(written, ByteRange(0, 63));
    const struct
    {
        // Byte offset into ScratchAudioRateParams. The first two words, the wet and dry gains,
        // have no entry in this table.
        int offset;
        int32_t word;
    } defaults[] = {{8, 0x40000000},  {12, 0x40000000}, {16, 0x7FEF0000}, {20, 1095605120}, {24, 0x7FED0000},
                    {28, 0x0CCC0000}, {32, 0x06660000}, {36, 0x7FFFFFFF}, {40, 0},          {44, 0},
                    {48, 0x7FC00000}, {52, 0x7F7F0000}, {56, 0},          {60, 0x7FFFFFFF}};
    for (const auto& d : defaults)
        EXPECT_EQ(host.Word(d.offset), d.word) << "byte " << d.offset;
    // Each case is a parameter, a value, a byte offset and the expected word. 39 and 40 sit on
    // either side of the step in the response curve, and the values 0 and 100 cover both ends,
    // including the saturated 0x7FFFFFFF.
    ExpectWordsOfCases(host, {{"Rec Response", 39, 24, 32720 * 65536},
                              {"Rec Response", 40, 24, 32599 * 65536},
                              {"Rec Gate Input Threshold", 0, 20, 0x7FFFFFFF},
                              {"Rec Gate Input Threshold", 100, 20, 43726592},
                              {"Scratch Manual", 0, 12, 0x7FFFFFFF},
                              {"Scratch Manual", 100, 12, 0},
                              {"Direct Mix", 1, 60, 0},
                              {"Direct Mix", 2, 56, 0x7FFFFFFF},
                              {"Rec Gate Envelope Select", 0, 40, 0x7FFFFFFF}});
    // Depends on the last case above having left the envelope selector at 0: the input gate has to
    // drop when the modulation gate is selected.
    EXPECT_EQ(host.Word(36), 0);
}

// Walks the gate through closed and open states and checks the block word, the status value and
// the number of notifications together after each tick.
TEST(EffectScratchTest, TheModulationGateAndItsStatus)
{
    EffectHost host(EffectScratch::kType);
    EffectScratch& scratch = static_cast<EffectScratch&>(*host.effect);
    ReadOnlyBoolParameter& status = scratch.GetModulationStatus();
    EXPECT_FALSE(status.IsEnabled());
    StatusListener listener;
    status.AddListener(&listener);
    // Full scale would open the gate at the default threshold of 50, so a closed gate here shows
    // that an unrouted source is ignored.
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(44), 0) << "no source";
    EXPECT_EQ(listener.changes, 0);
    // "Input" mode: the gate and the status still follow the source.
    host.Set("Rec Gate Modulation Source", EffectHost::kSource);
    const struct
    {
        // The threshold is in percent and the source in Q14, so 50 lines up with 8192. Equality
        // stays closed, as 50 with 8192 and 100 with 16384 show, and with a threshold of 0 a
        // single unit is enough to open.
        int threshold, source;
        bool open;
    } cases[] = {{50, 8192, false},   {50, 8193, true}, {50, 8194, true},
                 {100, 16384, false}, {0, 1, true},     {0, -1, false}};
    int expectedChanges = 0;
    bool shown = false;
    for (const auto& c : cases)
    {
        host.Set("Rec Gate Modulation Threshold", c.threshold);
        host.source->value = c.source;
        host.Tick();
        // Counts only transitions. The six cases run closed, open, open, closed, open, closed,
        // which makes four notifications in all.
        expectedChanges += c.open != shown ? 1 : 0;
        shown = c.open;
        EXPECT_EQ(host.Word(44), c.open ? 0x3FFFFFFF : 0) << c.threshold << " " << c.source;
        EXPECT_EQ(status.GetBool(), c.open) << c.threshold << " " << c.source;
        EXPECT_EQ(listener.changes, expectedChanges) << "only a change notifies";
    }
    // An unchanged status returns before any notification or allocation.
    host.source->value = 16384;
    // The last case left the gate closed with a threshold of 0, so this tick opens it. Taking that
    // change before the count starts leaves the 200 ticks below with nothing to report.
    host.Tick();
    const int before = listener.changes;
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 200; ++tick)
        host.Tick();
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    EXPECT_EQ(listener.changes, before);
    // The listener is declared after the host and so is destroyed before it; it has to be detached
    // while it still exists.
    status.RemoveListener(&listener);
}

TEST(EffectScratchTest, EnablementAndStoredForm)
{
    EffectHost host(EffectScratch::kType);
    // Looks the child up by name on each call, so it reports the current state and not one
    // captured earlier.
    auto enabled = [&](const char* name)
    { return host.effect->GetMutableChildObjectByPath(name)->IsEnabled(); };
    EXPECT_FALSE(enabled("Rec Gate Modulation Source"));
    EXPECT_FALSE(enabled("Rec Gate Modulation Threshold"));
    EXPECT_TRUE(enabled("Rec Gate Input Threshold"));
    host.Set("Rec Gate Envelope Select", 0);
    EXPECT_TRUE(enabled("Rec Gate Modulation Source"));
    EXPECT_TRUE(enabled("Rec Gate Modulation Threshold"));
    EXPECT_FALSE(enabled("Rec Gate Input Threshold"));

    // Both settings differ from their defaults, so a field lost in the round trip would show.
    host.Set("Direct Mix", 2);
    host.Set("Rec Gate Modulation Source", EffectHost::kSource);
    TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectScratch::kType);
    const TavuProtocolMessage::ScratchEffect& stored = message.scratch_effect();
    EXPECT_EQ(stored.envelopeselect().value(), TavuProtocolMessage::ScratchEffect::ENVELOPESELECT_DMOD);
    EXPECT_EQ(stored.directmix().value(), TavuProtocolMessage::ScratchEffect::MIX_CROSS_FADE);
    EXPECT_EQ(stored.record_source().type(),
              host.Child("Rec Gate Modulation Source").GetValueForStorage().GetInt32());
    // Numbers outside the tables recall the first entry.
    message.mutable_scratch_effect()->mutable_envelopeselect()->set_value(5);
    message.mutable_scratch_effect()->mutable_directmix()->set_value(-2);
    // Moves the selector off 0 first, so that recalling 0 is a real change and has to re-enable
    // the modulation controls.
    host.Set("Rec Gate Envelope Select", 1);
    EffectStorageUtil::RecallEffect(*host.effect, message);
    EXPECT_EQ(host.Child("Rec Gate Envelope Select").GetInt(), 0);
    EXPECT_EQ(host.Child("Direct Mix").GetInt(), 0);
    EXPECT_TRUE(enabled("Rec Gate Modulation Source")) << "the recall re-applies the rule";
    // The effect's submessage is present but has no fields set, so the recall must put the source
    // back to 0 instead of keeping the one routed above.
    TavuProtocolMessage::Effect bare;
    bare.mutable_scratch_effect();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Rec Gate Modulation Source").GetInt(), 0);
}

TEST(EffectScratchTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The continuous controls that the two Ends steps drive to their limits; the selectors are
    // left to the steps written out by hand.
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Rec Gate Modulation Threshold",
                                          "Rec Gate Input Threshold",
                                          "Rec Response",
                                          "Scratch Manual",
                                          "Playback Response"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        // The DSP stand-in's slot steps through these two.
        {"trigger source above the threshold",
         [](EffectHost& h)
         {
             // Only this step routes the source. The ones after it change just its value and count
             // on the routing still standing, so their order matters.
             h.Set("Rec Gate Modulation Source", EffectHost::kSource);
             h.source->value = 16384;
         }},
        {"trigger source below the threshold", [](EffectHost& h) { h.source->value = 0; }},
        {"Modulation Source, Always Off",
         [](EffectHost& h)
         {
             h.Set("Rec Gate Envelope Select", 0);
             h.Set("Direct Mix", 1);
             // One unit above the default threshold of 50 %, the smallest value that opens the
             // gate.
             h.source->value = 8193;
         }},
        {"Cross Fade, Rec Response 40",
         [](EffectHost& h)
         {
             h.Set("Direct Mix", 2);
             // 40 is the first value on the steeper branch of the response curve.
             h.Set("Rec Response", 40);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        Disabled(),
    };
    CompareWithGolden("Scratch", RunScenario(EffectScratch::kType, steps));
}

} // namespace EffectScratchTestImpl
} // namespace Quorvane
