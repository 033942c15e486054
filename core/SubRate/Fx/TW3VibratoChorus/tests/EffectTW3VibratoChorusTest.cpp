/*
 * Checks the vibrato/chorus insert effect against the component it wraps and against its stored
 * form. The central test runs a separate component beside the effect with the same settings and
 * compares their blocks after each change. Further tests cover the child list, the enabling by
 * mode, storage with and without the effect's common fields, heap use during ticks, and a golden
 * scenario whose steps accumulate.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"

#include <cstring>
#include <vector>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/TW3VibratoChorus/EffectTW3VibratoChorus.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectTW3VibratoChorusTestImpl
{
using EffectTest::EffectHost;
using VibratoBlock = TW3VibratoChorusEffectAudioRateParams;

// The cast is unchecked, so the host must have been made with this effect's type.
EffectTW3VibratoChorus& VibratoEffectOf(EffectHost& host)
{
    return static_cast<EffectTW3VibratoChorus&>(*host.effect);
}

TEST(EffectTW3VibratoChorusTest, AlgorithmChildrenAndStorageName)
{
    EffectHost host(EffectTW3VibratoChorus::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "TW-3 Vibrato/Chorus");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(12000, 4000));
    // Two gains of 4 bytes and the component's 20.
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 28u);
    EXPECT_STREQ(host.effect->GetStorageTypeName(), "TW3VibratoChorus");
    EXPECT_STREQ(host.effect->GetName(), "");
    // One server object: the component's view of it is the effect's.
    EffectTW3VibratoChorus& effect = VibratoEffectOf(host);
    // Both casts end at the shared base, so equal addresses show that the component and the effect
    // are not two server objects.
    EXPECT_EQ(static_cast<ServerObject*>(static_cast<TW3VibratoChorus*>(&effect)),
              static_cast<ServerObject*>(host.effect.get()));
    EXPECT_FALSE(effect.HasManualSwitches());

    // The first three children belong to the effect, the other six to the component; the order is
    // part of the check.
    const char* const names[] = {"I/O Meters", "Enable",     "Wet/Dry",      "Trim",        "Mode",
                                 "Preset",     "Custom Mix", "Custom Depth", "Custom Speed"};
    // Stops the test on a wrong count, since the loop below indexes nine children.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.effect->GetMutableChildObjectByPath("Lower On/Off"), nullptr);
    EXPECT_EQ(host.effect->GetMutableChildObjectByPath("Upper On/Off"), nullptr);
    const struct
    {
        const char* name;
        // Values are the raw integers; speed counts millihertz, so 6910 is 6.91 Hz.
        int value;
    } defaults[] = {{"Wet/Dry", 100},    {"Trim", 100},        {"Mode", 0},           {"Preset", 5},
                    {"Custom Mix", 100}, {"Custom Depth", 84}, {"Custom Speed", 6910}};
    for (const auto& d : defaults)
        EXPECT_EQ(host.Child(d.name).GetInt(), d.value) << d.name;
}

// "Mode" enables "Preset" or the three custom parameters, all at once.
TEST(EffectTW3VibratoChorusTest, ModeEnablesPresetOrTheCustomParameters)
{
    EffectHost host(EffectTW3VibratoChorus::kType);
    // The effect starts in the preset mode, so the three passes cover the change to custom, the
    // way back, and the change to custom once more.
    for (int mode :
         {TW3VibratoChorus::ModeCustom, TW3VibratoChorus::ModePreset, TW3VibratoChorus::ModeCustom})
    {
        host.Set("Mode", mode);
        const bool custom = mode == TW3VibratoChorus::ModeCustom;
        EXPECT_EQ(host.Child("Preset").IsEnabled(), !custom) << mode;
        for (const char* name : {"Custom Mix", "Custom Depth", "Custom Speed"})
            EXPECT_EQ(host.Child(name).IsEnabled(), custom) << name << " " << mode;
        // Trim applies in both modes and must never be disabled by the switch.
        EXPECT_TRUE(host.Child("Trim").IsEnabled());
    }
}

// The block at 8 is the component's with the lower manual on and the upper
// off: 0 and 8192 in the upper pair on every tick; the wet/dry pair is the
// linear law's.
TEST(EffectTW3VibratoChorusTest, TheComponentBlockPlaysTheLowerManualOnly)
{
    EffectHost host(EffectTW3VibratoChorus::kType);
    // The reference: a component of its own with its own state, given the same settings as the
    // effect.
    TW3VibratoChorus component("Vibrato/Chorus", TW3VibratoChorus::ManualEnableNone);
    TW3VibratoChorusSubRateParams state{};
    // Sets up the state without a block; the words compared later come from ProcessSubRate.
    component.Initialize(&host.data, &state, nullptr);
    const struct
    {
        const char* name;
        int value;
    } settings[] = {{"Wet/Dry", 30},      {"Preset", 0},         {"Preset", 3},
                    {"Trim", 0},          {"Trim", 57},          {"Mode", 1},
                    {"Custom Mix", 0},    {"Custom Depth", 100}, {"Custom Speed", 20000},
                    {"Custom Speed", 20}, {"Custom Mix", 41},    {"Mode", 0}};
    for (const auto& s : settings)
    {
        host.Set(s.name, s.value);
        // "Wet/Dry" is the effect's alone.
        if (Object* own = component.GetMutableChildObjectByPath(s.name))
            own->SetValue(ParameterValue(s.value), Object::ChangeTypeInternal, false);
        // The effect and the reference are ticked once per row, so any state that moves with the
        // ticks stays in step between them.
        const VibratoBlock& p = host.TickAs<VibratoBlock>();
        TW3VibratoChorusAudioRateParams expected{};
        component.ProcessSubRate(&host.data, &state, &expected, TW3VibratoChorus::ManualEnableState{1, 0});
        EXPECT_EQ(p.vibratoChorus.upperScanner, 0) << s.name << " " << s.value;
        EXPECT_EQ(p.vibratoChorus.upperDirect, 8192) << s.name << " " << s.value;
        // The comparison ends where padding18 begins, so the padding has no say in the result.
        EXPECT_EQ(
            std::memcmp(&p.vibratoChorus, &expected, offsetof(TW3VibratoChorusAudioRateParams, padding18)), 0)
            << s.name << " " << s.value;
        // The expected gains come from the linear law applied to the "Wet/Dry" position, the first
        // for wet and the second for dry.
        const EffectUtil::WetDryCoeffs law =
            EffectUtil::CalculateLinearWetDryCoeffs(host.Child("Wet/Dry").GetValueNormalizedQ30());
        EXPECT_EQ(p.wetGain, law.first);
        EXPECT_EQ(p.dryGain, law.second);
    }
    // The first tick set the flag; nothing in the test initialized the effect by hand.
    EXPECT_TRUE(VibratoEffectOf(host).AreComponentsInitialized());
}

TEST(EffectTW3VibratoChorusTest, StoredFormCarriesEffectCommonAndNoManualSwitches)
{
    EffectHost host(EffectTW3VibratoChorus::kType);
    // All three values differ from the defaults 100, 0 and 84, so a field that was not stored
    // cannot pass by chance.
    host.Set("Wet/Dry", 64);
    host.Set("Mode", 1);
    host.Set("Custom Depth", 33);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    // The checks below read this submessage, so the test ends here if it is absent.
    ASSERT_TRUE(message.has_tw3_vibrato_chorus_effect());
    const TavuProtocolMessage::TW3VibratoChorus& stored = message.tw3_vibrato_chorus_effect();
    EXPECT_TRUE(stored.has_effect_common());
    EXPECT_FLOAT_EQ(stored.effect_common().wet_dry_signed_percent().value(), 64.0f);
    EXPECT_TRUE(stored.effect_common().enable().value());
    EXPECT_FALSE(stored.has_lower_enable());
    EXPECT_FALSE(stored.has_upper_enable());
    EXPECT_FLOAT_EQ(stored.custom_depth_percent().value(), 33.0f);
    EXPECT_EQ(stored.mode().value(), 1);

    // Through the object's own storage interface the same message.
    std::string bare;
    // The buffer holds the effect's own message without the enclosing Effect, hence the comparison
    // with stored and not with message.
    ASSERT_TRUE(host.effect->WriteToBuffer(&bare));
    EXPECT_EQ(bare, stored.SerializeAsString());

    // Without effect_common: the EffectCommon defaults, "Enable" off and
    // "Wet/Dry" 0; switches of the organ's form are accepted and ignored.
    TavuProtocolMessage::Effect organForm = message;
    // Edits a copy; stored still refers to the unchanged message.
    TavuProtocolMessage::TW3VibratoChorus& own = *organForm.mutable_tw3_vibrato_chorus_effect();
    own.clear_effect_common();
    own.mutable_lower_enable()->set_value(true);
    own.mutable_upper_enable()->set_value(true);
    // A new value, 71, shows that the fields beside the ignored switches are still recalled.
    own.mutable_custom_depth_percent()->set_value(71.0f);
    EffectStorageUtil::RecallEffect(*host.effect, organForm);
    EXPECT_FALSE(host.effect->IsEffectEnabled());
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 0);
    EXPECT_EQ(host.Child("Custom Depth").GetInt(), 71);
    EXPECT_EQ(host.effect->GetNumChildObjects(), 9);
    TavuProtocolMessage::TW3VibratoChorus again;
    // Storing again must not bring the switches back: they were dropped at recall, not carried
    // along.
    VibratoEffectOf(host).Store(again);
    EXPECT_FALSE(again.has_lower_enable() || again.has_upper_enable());

    // Read back through the object's interface, as a slot's file is.
    ASSERT_TRUE(host.effect->ReadFromBuffer(bare));
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 64);
    EXPECT_TRUE(host.effect->IsEffectEnabled());
    EXPECT_EQ(host.Child("Custom Depth").GetInt(), 33);
}

TEST(EffectTW3VibratoChorusTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectTW3VibratoChorus::kType);
    // The custom mode is the one that enables "Custom Depth", and the route gives that parameter
    // modulation to evaluate in the measured ticks.
    host.Set("Mode", TW3VibratoChorus::ModeCustom);
    ModulationTest::AddRoute(host.Child("Custom Depth"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

TEST(EffectGoldenTest, TW3VibratoChorus)
{
    using namespace EffectGolden;
    // The returned step keeps the path as a pointer, not a copy, so the name must outlive the
    // scenario; the string literals used here do.
    const auto set = [](const char* path, int value)
    { return [path, value](EffectHost& h) { h.Set(path, value); }; };
    // "Mode" and "Preset" are absent: the two steps that take this list depend on the custom mode
    // chosen earlier.
    const std::vector<const char*> all = {"Wet/Dry", "Trim", "Custom Mix", "Custom Depth", "Custom Speed"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Preset V1", set("Preset", 0)},
        {"Preset C1", set("Preset", 1)},
        {"Preset V2", set("Preset", 2)},
        {"Preset C2", set("Preset", 3)},
        {"Preset V3", set("Preset", 4)},
        {"Preset V3, Trim 50, Wet/Dry 40",
         [](EffectHost& h)
         {
             // Sets nothing but trim and mix; V3 is still chosen from the previous step, and both
             // values carry on into the custom steps.
             h.Set("Trim", 50);
             h.Set("Wet/Dry", 40);
         }},
        {"Custom", set("Mode", 1)},
        {"Custom Mix 30, Depth 50, Speed 1 Hz",
         [](EffectHost& h)
         {
             h.Set("Custom Mix", 30);
             h.Set("Custom Depth", 50);
             // 1000 millihertz, the 1 Hz of the label.
             h.Set("Custom Speed", 1000);
         }},
        Ends("Custom, all at the top, routed down", all, true),
        Ends("Custom, all at the bottom, routed up", all, false),
        Disabled(),
    };
    CompareWithGolden("TW3VibratoChorus", RunScenario(EffectTW3VibratoChorus::kType, steps));
}
} // namespace EffectTW3VibratoChorusTestImpl
} // namespace Quorvane
