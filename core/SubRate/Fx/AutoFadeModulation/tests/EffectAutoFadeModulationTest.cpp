/*
 * Checks the fade effect through a host that sets parameters by name, runs a tick and reads the
 * resulting block by byte offset. The first tests pin the defaults, the trigger's comparison, the
 * switches and the limits of both offsets, with numbers worked out by hand or by the same helpers
 * the effect uses. The later ones cover the stored form and compare a whole scenario with golden
 * records. A block word reflects the last tick, so a changed setting needs a new tick before its
 * word is read.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectAutoFadeModulationTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// The cast is unchecked, so the host must have been made with EffectAutoFadeModulation::kType.
EffectAutoFadeModulation& AutoFadeOf(EffectHost& host)
{
    return static_cast<EffectAutoFadeModulation&>(*host.effect);
}

// Sets the source by its id on the selector itself; id 0 stands for no source.
void SelectAutoFadeTrigger(EffectHost& host, int id)
{
    AutoFadeOf(host).GetTriggerSource().SetValue(ParameterValue(id), Object::ChangeTypeInternal, false);
}

TEST(EffectAutoFadeModulationTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectAutoFadeModulation::kType);
    // The names are in child order: the table's rows follow the three common children, and the LFO
    // comes last. The size of 100 is that of the audio-rate block.
    ExpectAlgorithmAndChildren(host, "Auto Fade Modulation", Cost(19000, 3400), 100,
                               {"I/O Meters", "Enable", "Wet/Dry", "AutoFade Trigger Source",
                                "AutoFade Trigger Threshold", "AutoFade Rate", "Pre-Fade Delay",
                                "LFO Speed AutoFade On/Off", "LFO Speed AutoFade Depth",
                                "Wet/Dry AutoFade On/Off", "Wet/Dry AutoFade Depth", "Delay Time L",
                                "Delay Time R", "Delay LFO Depth", "Feedback", "High Damping", "LFO"});
    const auto& p = host.TickAs<AutoFadeModulationAudioRateParams>();
    // 400 ms at 48 samples per millisecond.
    EXPECT_EQ(p.delayLeft, 19200);
    EXPECT_EQ(p.depth, 38);
    // 500 ms is 24000 samples, times 256.
    EXPECT_EQ(p.preFade, 6144000);
    EXPECT_EQ(p.fadeRate, 7350518);
    // No source is selected by default, so the trigger stays shut.
    EXPECT_EQ(p.trigger, 0);
    EXPECT_EQ(p.fixed52, 0x7FFFFFFF);
    EXPECT_EQ(p.fixed56, 0x000FFFFF);
    // 0.1 Hz and 12 % of 20 Hz faster: 2.4 Hz as a rate word.
    EXPECT_EQ(p.speedOffset, EffectAutoFade::Rate(2400 * 16384) * 256);
    // Towards the setting 50.
    const EffectUtil::WetDryCoeffs target = EffectUtil::CalculateConstantPowerWetDryCoeffs(1 << 29);
    // The default Wet/Dry of 5 and fade depth of 45 add up to 50 percent, which is 2^29 in Q30.
    EXPECT_EQ(p.wetOffset, target.first - p.wetGain);
    EXPECT_EQ(p.dryOffset, target.second - p.dryGain);
    // A case gives the name, the setting, the byte offset of the word and its expected value. For
    // the pre-fade delay, 2000 ms is 96000 samples, and times 256 that is 24576000.
    ExpectWordsOfCases(host, {
                                 {"Delay Time L", 500, 8, 24000},
                                 {"Pre-Fade Delay", 2000, 28, 24576000},
                                 {"AutoFade Rate", 1, 44, 802842},
                                 {"AutoFade Rate", 100, 44, 164888576},
                                 {"Delay LFO Depth", 1000, 16, 8640},
                             });
    // The text changes from milliseconds to seconds at 1000, so the values on both sides of that
    // step are tried.
    EXPECT_EQ(host.Child("Pre-Fade Delay").ValueToString(false), "2 sec");
    host.Set("Pre-Fade Delay", 999);
    EXPECT_EQ(host.Child("Pre-Fade Delay").ValueToString(false), "999 msec");
    host.Set("Pre-Fade Delay", 1000);
    EXPECT_EQ(host.Child("Pre-Fade Delay").ValueToString(false), "1 sec");
}

// A source value of 16384 is full scale, so a threshold of 50 percent lies at 8192: that value
// leaves the trigger shut and 8193 opens it. A threshold of 100 keeps even a full-scale source
// out, and a negative value counts as below, not by its size.
TEST(EffectAutoFadeModulationTest, TheTriggerOpensStrictlyAboveItsThreshold)
{
    EffectHost host(EffectAutoFadeModulation::kType);
    const struct
    {
        int source;
        int threshold;
        int value;
        int32_t word;
    } cases[] = {
        {0, 0, 16384, 0},
        {0, 100, 16384, 0},
        {EffectHost::kSource, 100, 16384, 0},
        {EffectHost::kSource, 0, 1, 0x3FFFFFFF},
        {EffectHost::kSource, 0, 0, 0},
        {EffectHost::kSource, 50, 8192, 0},
        {EffectHost::kSource, 50, 8193, 0x3FFFFFFF},
        {EffectHost::kSource, 50, -16384, 0},
    };
    // The host is shared by the cases, so source, threshold and value are all set again before the
    // tick.
    for (const auto& c : cases)
    {
        SelectAutoFadeTrigger(host, c.source);
        host.Set("AutoFade Trigger Threshold", c.threshold);
        host.source->value = c.value;
        host.Tick();
        EXPECT_EQ(host.Word(48), c.word) << c.source << " " << c.threshold << " " << c.value;
    }
    // A stored id that names no source of the context reads as off.
    TavuProtocolMessage::AutoFadeModulationEffect stored;
    stored.mutable_common()->mutable_enable()->set_value(true);
    stored.mutable_fade_trigger_source()->set_type(4321);
    // A live source at full scale is chosen first, so a recall that left it in place would show up
    // as an open trigger.
    SelectAutoFadeTrigger(host, EffectHost::kSource);
    host.effect->RecallEffectMessage(stored);
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(48), 0);
}

TEST(EffectAutoFadeModulationTest, SwitchesEnableAndSilenceTheFades)
{
    EffectHost host(EffectAutoFadeModulation::kType);
    const char* const shared[] = {"AutoFade Trigger Source", "AutoFade Trigger Threshold", "AutoFade Rate",
                                  "Pre-Fade Delay"};
    // With one fade off, its own depth is disabled while the shared controls stay enabled for the
    // other fade.
    host.Set("LFO Speed AutoFade On/Off", 0);
    EXPECT_FALSE(host.Child("LFO Speed AutoFade Depth").IsEnabled());
    for (const char* name : shared)
        EXPECT_TRUE(host.effect->GetMutableChildObject(name)->IsEnabled()) << name;
    host.Set("Wet/Dry AutoFade On/Off", 0);
    EXPECT_FALSE(host.Child("Wet/Dry AutoFade Depth").IsEnabled());
    for (const char* name : shared)
        EXPECT_FALSE(host.effect->GetMutableChildObject(name)->IsEnabled()) << name;
    // Offsets 32, 36 and 40 are the speed, wet and dry offsets; with both fades off they are zero
    // despite depths that are not.
    host.Tick();
    EXPECT_EQ(host.Word(32), 0);
    EXPECT_EQ(host.Word(36), 0);
    EXPECT_EQ(host.Word(40), 0);
    host.Set("Wet/Dry AutoFade On/Off", 1);
    for (const char* name : shared)
        EXPECT_TRUE(host.effect->GetMutableChildObject(name)->IsEnabled()) << name;
    EXPECT_FALSE(host.Child("LFO Speed AutoFade Depth").IsEnabled());
}

// The LFO cases are undone one by one, so that a zero speed offset has a single cause at a time.
TEST(EffectAutoFadeModulationTest, SpeedOffsetFloorSyncAndWetDryClamp)
{
    EffectHost host(EffectAutoFadeModulation::kType);
    host.Set("LFO|Tempo Sync", 1);
    host.Tick();
    EXPECT_EQ(host.Word(32), 0) << "synced to tempo";
    host.Set("LFO|Tempo Sync", 0);
    host.Set("LFO|Sync to Common FX LFO", 1);
    host.Tick();
    EXPECT_EQ(host.Word(32), 0) << "on a common LFO";
    host.Set("LFO|Sync to Common FX LFO", 0);
    // A frequency of 1000 is 1 Hz, and a depth of -100 percent asks for 20 Hz less. The result
    // would be negative, so the offset stops where rate plus offset equals the floor.
    host.Set("LFO|Frequency", 1000);
    host.Set("LFO Speed AutoFade Depth", -100);
    host.Tick();
    // Read after the tick, since the offset was worked out from the rate word of that tick.
    const int32_t rate = AutoFadeOf(host).GetLfo().GetRateWord();
    EXPECT_EQ(host.Word(32), EffectAutoFade::kRateWordFloor - rate);

    // 80 plus 45 is 125 percent, which clamps to the top of the range.
    host.Set("Wet/Dry", 80);
    host.Set("Wet/Dry AutoFade Depth", 45);
    host.Tick();
    const EffectUtil::WetDryCoeffs top = EffectUtil::CalculateConstantPowerWetDryCoeffs(0x3FFFFFFF);
    EXPECT_EQ(host.Word(36), top.first - host.Word(0));
    EXPECT_EQ(host.Word(40), top.second - host.Word(4));
    // -100 plus 100 meets at zero. The distance from the present gain may not fit in 32 bits, so
    // the expected value is wrapped as the effect wraps it.
    host.Set("Wet/Dry", -100);
    host.Set("Wet/Dry AutoFade Depth", 100);
    host.Tick();
    const EffectUtil::WetDryCoeffs middle = EffectUtil::CalculateConstantPowerWetDryCoeffs(0);
    EXPECT_EQ(host.Word(36), EffectFixedPoint::Wrap32(static_cast<int64_t>(middle.first) - host.Word(0)));
    // -100 minus 100 is clamped to -100 percent, which is the present setting.
    host.Set("Wet/Dry AutoFade Depth", -100);
    host.Tick();
    const EffectUtil::WetDryCoeffs bottom = EffectUtil::CalculateConstantPowerWetDryCoeffs(-0x40000000);
    EXPECT_EQ(host.Word(36), bottom.first - host.Word(0));
}

TEST(EffectAutoFadeModulationTest, StoredFormAndAbsentFields)
{
    EffectHost host(EffectAutoFadeModulation::kType);
    SelectAutoFadeTrigger(host, EffectHost::kSource);
    // A value other than the default of 50, so that a field that was not stored cannot pass
    // unnoticed.
    host.Set("AutoFade Trigger Threshold", 64);
    const TavuProtocolMessage::Effect message =
        ExpectStoreRecallRoundTrip(host, EffectAutoFadeModulation::kType);
    const auto& stored = message.auto_fade_modulation_effect();
    EXPECT_EQ(stored.fade_trigger_source().type(),
              AutoFadeOf(host).GetTriggerSource().GetValueForStorage().GetInt32());
    // Rules out that the comparison above holds merely because both sides are zero.
    EXPECT_NE(stored.fade_trigger_source().type(), 0);
    EXPECT_FLOAT_EQ(stored.fade_threshold_unsigned_percent().value(), 64.0f);
    EXPECT_EQ(stored.lfo_fade_in_sw().value(), 1);
    EXPECT_TRUE(stored.has_effect_own_lfo());
    EXPECT_NE(DecodeStoredEffect(*host.effect).find("auto_fade_modulation_effect {"), std::string::npos);

    // Absent fields do not bring back the defaults: the switches go off, and the rate falls to 1,
    // the bottom of its range, where the default is 20.
    TavuProtocolMessage::AutoFadeModulationEffect bare;
    host.effect->RecallEffectMessage(bare);
    EXPECT_EQ(AutoFadeOf(host).GetTriggerSource().GetSourceId(), 0);
    EXPECT_FALSE(host.Child("AutoFade Rate").IsEnabled()) << "both switches recall off";
    EXPECT_EQ(host.Child("AutoFade Rate").GetInt(), 1);
    EXPECT_EQ(host.Child("LFO|Frequency").GetInt(), 20) << "the LFO from the empty message";
}

TEST(EffectAutoFadeModulationTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",
                                          "AutoFade Trigger Threshold",
                                          "AutoFade Rate",
                                          "Pre-Fade Delay",
                                          "LFO Speed AutoFade Depth",
                                          "Wet/Dry AutoFade Depth",
                                          "Delay Time L",
                                          "Delay Time R",
                                          "Delay LFO Depth",
                                          "Feedback",
                                          "High Damping"};
    // The steps build on one another: "both fades off" switches off just the wet/dry fade, because
    // the step before it has already switched off the speed fade. Their order is therefore part of
    // what the records hold.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        // The DSP stand-in's slot steps through these two.
        {"trigger source above the threshold",
         [](EffectHost& h)
         {
             SelectAutoFadeTrigger(h, EffectHost::kSource);
             h.source->value = 16384;
         }},
        {"trigger source below the threshold", [](EffectHost& h) { h.source->value = 0; }},
        {"LFO speed fade off", [](EffectHost& h) { h.Set("LFO Speed AutoFade On/Off", 0); }},
        {"both fades off", [](EffectHost& h) { h.Set("Wet/Dry AutoFade On/Off", 0); }},
        {"LFO speed fade on, depth -100 at 0.02 Hz",
         [](EffectHost& h)
         {
             h.Set("LFO Speed AutoFade On/Off", 1);
             h.Set("LFO Speed AutoFade Depth", -100);
             h.Set("LFO|Frequency", 20);
         }},
        {"wet/dry fade on, Wet/Dry 80, depth +45",
         [](EffectHost& h)
         {
             h.Set("Wet/Dry AutoFade On/Off", 1);
             h.Set("Wet/Dry", 80);
             h.Set("Wet/Dry AutoFade Depth", 45);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    CompareWithGolden("AutoFadeModulation",
                      RunScenario(EffectAutoFadeModulation::kType, With(steps, LfoSteps())));
}
} // namespace EffectAutoFadeModulationTestImpl
} // namespace Quorvane
