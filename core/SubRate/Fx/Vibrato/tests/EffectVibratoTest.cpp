/*
 * Checks the vibrato's words, enable states and stored form through a host that owns the effect. A
 * test sets children by name, ticks the host to run a sub-rate pass, then reads the block as a
 * struct or as single words by byte offset. Offset 12 is the depth, 16 the trigger, 20 the
 * pre-fade delay, 24 the speed offset and 28 the fade rate. The last test compares a whole
 * scenario with a stored golden record.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Vibrato/EffectVibrato.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectVibratoTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// The cast is unchecked, so the host must have been built with EffectVibrato::kType.
EffectVibrato& VibratoOf(EffectHost& host)
{
    return static_cast<EffectVibrato&>(*host.effect);
}

// Sets the selector directly by source id, where the other children are set by name through the
// host.
void SelectVibratoTrigger(EffectHost& host, int id)
{
    VibratoOf(host).GetTriggerSource().SetValue(ParameterValue(id), Object::ChangeTypeInternal, false);
}

TEST(EffectVibratoTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectVibrato::kType);
    // 72 is the size of the block. The names are in child order: three that the effect's own table
    // does not list, its seven rows, then the LFO added last.
    ExpectAlgorithmAndChildren(host, "Vibrato", Cost(15000, 12000), 72,
                               {"I/O Meters", "Enable", "Wet/Dry", "AutoFade On/Off",
                                "AutoFade Trigger Source", "AutoFade Trigger Threshold", "AutoFade Rate",
                                "Pre-Fade Delay", "AutoFade Depth", "Vibrato Depth", "LFO"});
    const auto& p = host.TickAs<VibratoAudioRateParams>();
    EXPECT_EQ(p.speedOffset, 91625728) << "+20 % at 1 Hz: 4 Hz faster";
    // 24000 samples times 256, the default 500 ms at 48 kHz.
    EXPECT_EQ(p.preFade, 6144000);
    EXPECT_EQ(p.depth, 34);
    // About 112.16 in 16.16 form.
    EXPECT_EQ(p.fadeRate, 7350518);
    // No trigger source is selected by default, so the trigger stays closed.
    EXPECT_EQ(p.trigger, 0);
    EXPECT_EQ(p.fixed8, 0x7FFFFFFF);
    EXPECT_EQ(p.fixed32, 0x007FFFFF);
    EXPECT_EQ(p.fixed36, 0x00040000);
    // Each case gives a child, its value, the byte offset of the word and the expected word. A
    // pre-fade of 2000 ms is 96000 samples, times 256 is 24576000.
    ExpectWordsOfCases(host, {
                                 {"Vibrato Depth", 0, 12, 0},
                                 {"Vibrato Depth", 100, 12, 240},
                                 {"AutoFade Rate", 1, 28, 802842},
                                 {"AutoFade Rate", 100, 28, 164888576},
                                 {"Pre-Fade Delay", 2000, 20, 24576000},
                             });
}

// A positive depth cannot push the speed above 20 Hz, nor a negative one below 0.02 Hz. With the
// LFO already at a limit there is no room left, so even a depth of 1 gives a zero offset.
TEST(EffectVibratoTest, TheFadedRateStaysWithinTheLfoRange)
{
    EffectHost host(EffectVibrato::kType);
    const struct
    {
        // In thousandths of a hertz: 20000 is 20 Hz and 20 is 0.02 Hz.
        int frequency;
        int depth;
        // The limits appear as phase steps at 48 kHz: 20 Hz is 2^32 x 20 / 48000, or 1789569, and
        // 0.02 Hz is 1789. The downward case subtracts to a negative number, hence the wrapping
        // shift.
        int32_t word;
    } cases[] = {
        {20000, 1, 0},
        {20000, 100, 0},
        {20, -100, 0},
        {20, -1, 0},
        {1000, 20, 91625728},
        // Held at 20 Hz: the rest of the range above 1 Hz.
        {1000, 100, (1789569 - EffectAutoFade::Rate(1000 * 16384)) * 256},
        {1000, -100, EffectFixedPoint::ShiftLeftWrap(1789 - EffectAutoFade::Rate(1000 * 16384), 8)},
    };
    for (const auto& c : cases)
    {
        host.Set("LFO|Frequency", c.frequency);
        host.Set("AutoFade Depth", c.depth);
        // Both values are set before the tick, so the word read next reflects the pair.
        host.Tick();
        EXPECT_EQ(host.Word(24), c.word) << c.frequency << " " << c.depth;
    }
}

TEST(EffectVibratoTest, TheSwitchRoundsItsModulationAndEnablesTheFive)
{
    EffectHost host(EffectVibrato::kType);
    const char* const five[] = {"AutoFade Trigger Source", "AutoFade Trigger Threshold", "AutoFade Rate",
                                "Pre-Fade Delay", "AutoFade Depth"};
    host.Set("AutoFade On/Off", 0);
    host.Tick();
    EXPECT_EQ(host.Word(24), 0);
    for (const char* name : five)
        EXPECT_FALSE(host.effect->GetMutableChildObject(name)->IsEnabled()) << name;
    // Depth and LFO are not part of the fade, so the switch leaves them enabled.
    EXPECT_TRUE(host.Child("Vibrato Depth").IsEnabled());
    EXPECT_TRUE(host.Child("LFO|Frequency").IsEnabled());
    // Modulated: below one half is off, one half and above on; the enable
    // states follow the plain value only.
    ModulationTest::AddRoute(host.Parameter("AutoFade On/Off"), EffectHost::kSource, 1);
    // Full scale is 16384, so 8191 lies just under one half and rounds to off, while 8192 is
    // exactly one half and rounds to on.
    host.source->value = 8191;
    host.Tick();
    EXPECT_EQ(host.Word(24), 0);
    host.source->value = 8192;
    host.Tick();
    EXPECT_EQ(host.Word(24), 91625728);
    EXPECT_FALSE(host.Child("AutoFade Rate").IsEnabled());
    // Setting the plain value reaches the change handler, which the modulation above did not.
    host.Set("AutoFade On/Off", 1);
    for (const char* name : five)
        EXPECT_TRUE(host.effect->GetMutableChildObject(name)->IsEnabled()) << name;
    // With the fade still on, a tempo-synced LFO gets no speed offset.
    host.Set("LFO|Tempo Sync", 2);
    host.Tick();
    EXPECT_EQ(host.Word(24), 0) << "synced to its own BPM";
}

TEST(EffectVibratoTest, TriggerAndStoredForm)
{
    EffectHost host(EffectVibrato::kType);
    // Full scale, yet the trigger stays closed until the selector points at this source.
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(16), 0) << "no source";
    SelectVibratoTrigger(host, EffectHost::kSource);
    // The comparison is strict: full scale equals a threshold of 100 and does not open the
    // trigger, while 99 does.
    host.Set("AutoFade Trigger Threshold", 100);
    host.Tick();
    EXPECT_EQ(host.Word(16), 0) << "full scale is not above 100";
    host.Set("AutoFade Trigger Threshold", 99);
    host.Tick();
    EXPECT_EQ(host.Word(16), 0x3FFFFFFF);

    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectVibrato::kType);
    const auto& stored = message.vibrato_effect();
    EXPECT_EQ(stored.fade_trigger_source().type(),
              VibratoOf(host).GetTriggerSource().GetValueForStorage().GetInt32());
    // Rules out the equality above holding merely because both sides are zero.
    EXPECT_NE(stored.fade_trigger_source().type(), 0);
    EXPECT_EQ(stored.fade_switch().value(), 1);
    // An empty message turns the switch off instead of restoring its default of 1, and the fade
    // children are disabled along with it.
    TavuProtocolMessage::VibratoEffect bare;
    host.effect->RecallEffectMessage(bare);
    EXPECT_EQ(host.Parameter("AutoFade On/Off").GetInt(), 0);
    EXPECT_FALSE(host.Child("AutoFade Depth").IsEnabled());
    EXPECT_EQ(VibratoOf(host).GetTriggerSource().GetSourceId(), 0);
}

TEST(EffectVibratoTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",        "AutoFade Trigger Threshold",
                                          "AutoFade Rate",  "Pre-Fade Delay",
                                          "AutoFade Depth", "Vibrato Depth"};
    // Steps build on one another: the source picked in the second step is still selected when the
    // third drops its value to zero, and the fifth turns the fade back on.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"trigger source above the threshold",
         [](EffectHost& h)
         {
             SelectVibratoTrigger(h, EffectHost::kSource);
             h.source->value = 16384;
         }},
        {"trigger source below the threshold", [](EffectHost& h) { h.source->value = 0; }},
        {"fade off", [](EffectHost& h) { h.Set("AutoFade On/Off", 0); }},
        {"fade on, LFO 20 Hz",
         [](EffectHost& h)
         {
             h.Set("AutoFade On/Off", 1);
             h.Set("LFO|Frequency", 20000);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    CompareWithGolden("Vibrato", RunScenario(EffectVibrato::kType, With(steps, LfoSteps(false))));
}
} // namespace EffectVibratoTestImpl
} // namespace Quorvane
