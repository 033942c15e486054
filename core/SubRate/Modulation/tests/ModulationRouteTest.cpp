/*
 * Tests the arithmetic of modulation routes, from the scaling constants of a target to the final
 * value, and how routes are stored. A source gives a Q14 number, with 16384 as 1.0; the route
 * multiplies it by its intensity in Q30, the target sums its routes in 64 bits, adds its own value
 * and clamps to its range. Most cases change the source, the intensity or the value on a shared
 * fixture and then read the result in one or more of its forms. The last ones send routes through
 * stored messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ModulationTestSupport.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

TEST(ModulationIntensityTest, FullScaleShiftAndMultiplier)
{
    struct Case
    {
        int min, max;
        unsigned fullScale;
        int shift;
        int multiplier;
        int intensityMin, intensityMax;
        int normalizedMin, normalizedMax;
    };
    // The full scale is the larger magnitude of the two ends, and the shift the smallest power of
    // two that covers it. The multiplier is 2^(30 + shift) / fullScale, rounded: for 127 that is
    // 2^37 / 127 = 1082196484. Intensity spans the width both ways, so -64..63 has -127..127,
    // while its normalized top is 63/64 of 2^30. A width of 0 has no ratio and gets the multiplier
    // -1.
    const Case cases[] = {
        {0, 127, 127, 7, 1082196484, -127, 127, 0, kOne},
        {-64, 63, 64, 6, kOne, -127, 127, -kOne, 1056964608},
        {0, 1, 1, 0, kOne, -1, 1, 0, kOne},
        {0, 0, 0, 0, -1, 0, 0, 0, 0},
        {0, 1000, 1000, 10, 1099511628, -1000, 1000, 0, kOne},
    };
    for (const Case& c : cases)
    {
        IntegerParameterDescriptor target("T", c.min, c.max, true);
        const ModulationIntensityParameterDescriptor& d = *target.GetModulationIntensityDescriptor();
        SCOPED_TRACE(c.max);
        EXPECT_EQ(d.GetFullScale(), c.fullScale);
        EXPECT_EQ(d.GetShift(), c.shift);
        EXPECT_EQ(d.GetMultiplier(), c.multiplier);
        EXPECT_EQ(d.GetMinValue(), c.intensityMin);
        EXPECT_EQ(d.GetMaxValue(), c.intensityMax);
        EXPECT_EQ(d.GetNormalizedMin(), c.normalizedMin);
        EXPECT_EQ(d.GetNormalizedMax(), c.normalizedMax);
    }
}

// One parameter of 0..127 set to 100, and one source at 1.0. The descriptor is declared before the
// owner and the target because the constructor uses its address to create the target.
class RouteTest : public ::testing::Test
{
  protected:
    RouteTest()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          target(owner.AddParameter("Cutoff", &descriptor, 100))
    {
        tree.root.AddChildObject(&owner);
        full = &owner.AddSource(275, "Full", 16384);
    }
    // The owner is a member, so the tree has to let go of it before it is destroyed.
    ~RouteTest() override { tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false); }

    Tree tree;
    IntegerParameterDescriptor descriptor{"Cutoff", 0, 127, true};
    ContextOwner owner;
    IntParameter& target;
    FixedSource* full;
    ChannelData data;
};

TEST_F(RouteTest, WithoutRoutesTheValueComesBackInEveryForm)
{
    EXPECT_EQ(target.GetModulationsSumNormalizedQ30(&data), 0);
    EXPECT_FALSE(target.HasValidModulations(&data));
    EXPECT_EQ(target.GetValueWithModulations(&data), 100);
    EXPECT_EQ(target.GetValueWithModulationsQ14(&data), 100 * 16384);
    EXPECT_EQ(target.GetValueWithModulationsNormalizedQ30(&data), target.GetValueNormalizedQ30());

    // Outside the range (set internally, unclipped) and beyond Q14: saturated.
    IntegerParameterDescriptor wide("Wide", -2000000, 2000000, true);
    IntParameter& big = owner.AddParameter("Big", &wide, 0);
    big.SetParameterValueInternal(ParameterValue(1 << 20));
    // 2^20 in Q14 is 2^34, which does not fit in 32 bits.
    EXPECT_EQ(big.GetValueWithModulationsQ14(&data), 2147483647);
    EXPECT_EQ(big.GetValueWithModulations(&data), 1 << 20);
}

TEST_F(RouteTest, FullIntensityAtFullSourceClampsToTheTop)
{
    Modulation& route = AddRoute(target, 275, 127);
    EXPECT_EQ(route.GetNormalizedIntensityQ30(), kOne);
    EXPECT_EQ(route.CalculateQ30(target, &data), kOne);
    // 100 + 127 would be 227, so each form of the result stops at the top of its own scale.
    EXPECT_EQ(target.GetValueWithModulationsNormalizedQ30(&data), kOne);
    EXPECT_EQ(target.GetValueWithModulationsQ14(&data), 127 * 16384);
    EXPECT_EQ(target.GetValueWithModulations(&data), 127);
    EXPECT_EQ(target.GetValueWithModulationsNormalizedQ14(&data), 16384);
    EXPECT_EQ(target.GetValueWithModulationsScaled(&data, 1000), 1000);
    EXPECT_EQ(route.GetVoiceSubRateCostEstimate(), 400);

    // The source at -1.0 gives 100 - 127 = -27.
    full->value = -16384;
    EXPECT_EQ(target.GetValueWithModulations(&data), 0) << "clamped at the bottom";
}

TEST_F(RouteTest, ContributionsTruncateSumsAddAndPairsRound)
{
    // Intensity 1 of 127 is 8454660 in Q30, 516.034 in Q14 steps.
    Modulation& route = AddRoute(target, 275, 1);
    EXPECT_EQ(route.GetNormalizedIntensityQ30(), 8454660);
    struct Case
    {
        int source;
        int single; // toward zero
        int pair;   // to nearest, ties up
    };
    // A source of 16 gives 8454660 * 16 / 16384 = 8256.5, which tells the two apart: the single
    // value drops the fraction, the pair rounds up to 8257. With -16 the same happens on the
    // negative side.
    const Case cases[] = {
        {0, 0, 0},        {-1, -516, -516},    {3, 1548, 1548},
        {16, 8256, 8257}, {-16, -8256, -8257}, {16384, 8454660, 8454660},
    };
    for (const Case& c : cases)
    {
        full->value = c.source;
        EXPECT_EQ(route.CalculateQ30(target, &data), c.single) << c.source;
        EXPECT_EQ(route.CalculateModulationValueQ30(target, &data).first, c.pair) << c.source;
        EXPECT_EQ(route.CalculateModulationValueQ30(target, &data).second, 0);
    }

    // I = 3 (normalized) at x = -1 truncates to 0, not -1.
    IntegerParameterDescriptor huge("Huge", 0, 1 << 30, true);
    IntParameter& wide = owner.AddParameter("Wide", &huge, 0);
    Modulation& tiny = AddRoute(wide, 275, 3);
    EXPECT_EQ(tiny.GetNormalizedIntensityQ30(), 3);
    full->value = -1;
    EXPECT_EQ(tiny.CalculateQ30(wide, &data), 0);

    // Two routes sum in 64 bits before the clamp.
    full->value = 16384;
    // The first route now gives -1.0 and the next one +1.0, so they cancel out.
    route.GetIntensityParameter().SetValue(ParameterValue(-127), Object::ChangeTypeInternal, false);
    AddRoute(target, 275, 127);
    EXPECT_EQ(target.GetModulationsSumNormalizedQ30(&data), 0);
    EXPECT_EQ(target.GetValueWithModulations(&data), 100) << "a zero sum leaves the value";
    // With two more the sum is -1 + 3 = 2.0, or 2^31 in Q30, one more than a 32-bit int can hold.
    AddRoute(target, 275, 127);
    AddRoute(target, 275, 127);
    EXPECT_EQ(target.GetModulationsSumNormalizedQ30(&data), 2LL * kOne) << "beyond 32 bits before the clamp";
    EXPECT_EQ(target.GetValueWithModulations(&data), 127);
}

TEST_F(RouteTest, OffSourceOrZeroIntensityReadsNoSource)
{
    // The source is at 1.0 here, so the 0 comes from the intensity alone. Further down the
    // intensity is 50 and the 0 comes from source 0, which means off.
    Modulation& route = AddRoute(target, 275, 0);
    full->value = 16384;
    EXPECT_EQ(route.CalculateQ30(target, &data), 0);
    route.GetIntensityParameter().SetValue(ParameterValue(50), Object::ChangeTypeInternal, false);
    route.GetSourceSelector().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_EQ(route.CalculateQ30(target, &data), 0);
    EXPECT_EQ(route.GetVoiceSubRateCostEstimate(), 0);
    EXPECT_FALSE(target.HasValidModulations(&data)) << "off is never valid";
}

TEST_F(RouteTest, IntensityModulationSourceScalesTheIntensity)
{
    FixedSource& half = owner.AddSource(276, "Half", 8192);
    Modulation& route = AddRoute(target, 275, 127);
    route.GetIntensityModulationSourceSelector().SetValue(ParameterValue(276), Object::ChangeTypeInternal,
                                                          false);
    // 1.0 for the source, times 1.0 for the intensity, times 0.5 from the second source.
    EXPECT_EQ(route.CalculateQ30(target, &data), kOne / 2);
    half.value = 0;
    EXPECT_EQ(route.CalculateQ30(target, &data), 0);
}

TEST_F(RouteTest, ZeroWidthTargetClampsEveryModulatedValueToZero)
{
    IntegerParameterDescriptor none("None", 0, 0, true);
    IntParameter& flat = owner.AddParameter("Flat", &none, 0);
    // Only the source is set on this route, as an intensity range of 0..0 leaves nothing to
    // choose.
    ASSERT_EQ(flat.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    auto& route = *static_cast<Modulation*>(flat.GetMutableChildObject(0));
    route.GetSourceSelector().SetValue(ParameterValue(275), Object::ChangeTypeInternal, false);
    EXPECT_EQ(route.GetNormalizedIntensityQ30(), 0);
    EXPECT_EQ(flat.GetValueWithModulationsNormalizedQ30(&data), 0);
    EXPECT_EQ(flat.GetValueWithModulations(&data), 0);
}

TEST_F(RouteTest, RelativeAdjustmentMovesTheValueBeforeModulation)
{
    // V = 100/127; r = 0.5 moves halfway to the top.
    const int v = target.GetValueNormalizedQ30();
    // The product of two Q30 numbers needs up to 60 bits, hence the 64-bit cast before the shift.
    // In numbers, 0.787 moves by half of the remaining 0.213 to about 0.894.
    const int expected = v + static_cast<int>((static_cast<std::int64_t>(kOne - v) * (kOne / 2)) >> 30);
    EXPECT_EQ(target.GetRelativeAdjustedValueWithModulationsNormalizedQ30(&data, kOne / 2), expected);
    AddRoute(target, 275, -127);
    // The adjustment comes first and the route then takes off a full 1.0, so 0.894 falls below 0
    // and is clamped.
    EXPECT_EQ(target.GetRelativeAdjustedValueWithModulationsNormalizedQ30(&data, kOne / 2), 0);
}

TEST_F(RouteTest, PairsConvertToUnitsAndClip)
{
    // Both halves are scaled by the full scale of 127: the second is -63.5 units, or -127 * 8192
    // in Q14.
    EXPECT_EQ(target.ConvertModulationValueNormalizedQ30ToParameterUnitsQ14({kOne, -kOne / 2}),
              (ModulationValue<int>{127 * 16384, -127 * 8192}));
    // The first half is held to the target's normalized range, here 0..1.0, but the second only to
    // what 32 bits can carry, as 2^40 and -2^40 show.
    EXPECT_EQ(target.ClipValueWithModulationsNormalizedQ30({3LL * kOne, 1LL << 40}),
              (ModulationValue<int>{kOne, 2147483647}));
    EXPECT_EQ(target.ClipValueWithModulationsNormalizedQ30({-5, -(1LL << 40)}),
              (ModulationValue<int>{0, -2147483647 - 1}));
}

// A full scale whose Q14 form passes 32 bits: the single value and the pair
// saturate alike instead of the single one wrapping.
TEST_F(RouteTest, WideTargetSaturatesSingleValueAsItsPair)
{
    IntegerParameterDescriptor wide{"Wide", -1000000, 1000000, true};
    IntParameter& parameter = owner.AddParameter("Wide", &wide, 0);
    const ModulationValue<int> pair =
        parameter.ConvertModulationValueNormalizedQ30ToParameterUnitsQ14({kOne, -kOne});
    // 1000000 * 16384 is about 1.6e10, far past the 32-bit limit of about 2.1e9.
    EXPECT_EQ(pair, (ModulationValue<int>{2147483647, -2147483647 - 1}));
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(kOne), pair.first);
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(-kOne), pair.second);
    // At 1/1024 of full scale the result is 16000000, which fits, so it must come out exact.
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(kOne / 1024), 1000000 * 16);
}

TEST_F(RouteTest, OverwriteModeFollowsWhicheverMovedLast)
{
    // Carries what the last call saw. The same object goes through the whole test, because each
    // answer depends on the calls before it.
    OverwriteModulationSubRateParams state;
    const int v100 = target.GetValueNormalizedQ30();
    EXPECT_EQ(target.GetOverwriteValueOrModulationsNormalizedQ30(&data, state), v100) << "no valid route";
    EXPECT_FALSE(state.lastValid);

    Modulation& route = AddRoute(target, 275, 127);
    full->value = 8192;
    // The modulation replaces the value instead of adding to it: 0.5 alone, without the 0.787 of
    // the set value.
    EXPECT_EQ(target.GetOverwriteValueOrModulationsNormalizedQ30(&data, state), kOne / 2)
        << "modulation takes over";
    // Nothing moved since the last call, so the answer must hold. The repeat further down checks
    // the same for the set value.
    EXPECT_EQ(target.GetOverwriteValueOrModulationsNormalizedQ30(&data, state), kOne / 2);

    target.SetValue(ParameterValue(10), Object::ChangeTypeInternal, false);
    const int v10 = target.GetValueNormalizedQ30();
    EXPECT_EQ(target.GetOverwriteValueOrModulationsNormalizedQ30(&data, state), v10)
        << "the value moved last";
    EXPECT_EQ(target.GetOverwriteValueOrModulationsNormalizedQ30(&data, state), v10);

    full->value = 4096;
    EXPECT_EQ(target.GetOverwriteValueOrModulationsNormalizedQ30(&data, state), kOne / 4)
        << "the modulation again";

    // An invalid source hands control back to the set value even though the modulation was the
    // last to move.
    full->valid = false;
    EXPECT_EQ(target.GetOverwriteValueOrModulationsNormalizedQ30(&data, state), v10);
    EXPECT_FALSE(state.lastValid);
    (void)route;
}

TEST_F(RouteTest, StoredRoutesKeepStoredSourceNumbers)
{
    AddRoute(target, 275, -20);
    Modulation& second = AddRoute(target, ModulationSourceIds::FirstUnipolarCC + 10, 64);
    second.GetIntensityModulationSourceSelector().SetValue(ParameterValue(ModulationSourceIds::Velocity),
                                                           Object::ChangeTypeInternal, false);
    TavuProtocolMessage::IntParameter stored;
    target.StoreParameter(&stored);
    ASSERT_EQ(stored.modulation_list().modulation_size(), 2);
    // Stored source numbers differ from those in use: 275 is stored as 1000, the controller at
    // offset 10 as 11, and Velocity as 267.
    EXPECT_EQ(stored.modulation_list().modulation(0).source().type(), 1000);
    EXPECT_EQ(stored.modulation_list().modulation(1).source().type(), 11);
    EXPECT_EQ(stored.modulation_list().modulation(1).intensity_mod_source().type(), 267);
    EXPECT_EQ(stored.modulation_list().modulation(1).intensity().int_value(), 64);

    // A stored 508 (no source) reads as off; a recalled list replaces the old.
    TavuProtocolMessage::IntParameter edited = stored;
    edited.mutable_modulation_list()->mutable_modulation(0)->mutable_source()->set_type(508);
    IntParameter& copy = owner.AddParameter("Copy", &descriptor, 0);
    copy.RecallParameter(edited);
    ASSERT_EQ(copy.GetNumChildObjects(), 2);
    auto* first = static_cast<Modulation*>(copy.GetMutableChildObject(0));
    auto* recalled = static_cast<Modulation*>(copy.GetMutableChildObject(1));
    EXPECT_EQ(first->GetSourceSelector().GetSourceId(), 0);
    // Losing its source does not cost a route its place or its intensity.
    EXPECT_EQ(first->GetIntensityParameter().GetInt(), -20);
    EXPECT_EQ(recalled->GetSourceSelector().GetSourceId(), ModulationSourceIds::FirstUnipolarCC + 10);
    EXPECT_EQ(recalled->GetIntensityModulationSourceSelector().GetSourceId(), ModulationSourceIds::Velocity);
    // The Q30 intensity has to follow the recalled 64 and not stay at what a new route starts
    // with.
    EXPECT_EQ(recalled->GetNormalizedIntensityQ30(),
              descriptor.GetModulationIntensityDescriptor()->NormalizeQ30(64));
    EXPECT_EQ(recalled->GetSourceSelector().GetCurrentSource()->GetName(), "CC 11: Expression");

    // Empty messages recall as off and intensity 0.
    TavuProtocolMessage::IntParameter empty;
    empty.mutable_modulation_list()->add_modulation();
    copy.RecallParameter(empty);
    // The two routes from the previous recall are gone, replaced by the single empty one.
    ASSERT_EQ(copy.GetNumChildObjects(), 1);
    EXPECT_EQ(static_cast<Modulation*>(copy.GetMutableChildObject(0))->GetIntensityParameter().GetInt(), 0);
}

#ifdef QUORVANE_PROTOC
// Reads the stored bytes with the protoc tool and the schema, so the format is checked by
// something other than the code that wrote it. Built only where QUORVANE_PROTOC is defined.
TEST_F(RouteTest, ProtocDecodesTheStoredModulationList)
{
    owner.AddSource(371, "Voice LFO", 0);
    AddRoute(target, 371, 7); // patch voice modulator 1
    TavuProtocolMessage::IntParameter stored;
    target.StoreParameter(&stored);
    const std::string dir = ::testing::TempDir();
    // The process ID keeps test runs that share the folder from overwriting each other's files.
    const std::string path = dir + "/modulation_list_" + std::to_string(::getpid()) + ".bin";
    {
        // The inner block closes the stream, so the bytes are on file before protoc reads them.
        std::ofstream out(path, std::ios::binary);
        out << stored.SerializeAsString();
    }
    const std::string decoded = path + ".txt";
    // QUORVANE_SCHEMA_ROOT must be a string literal, because it is joined to its neighbours at
    // compile time.
    const std::string command =
        std::string(QUORVANE_PROTOC) +
        " -I " QUORVANE_SCHEMA_ROOT
        " --decode=TavuProtocolMessage.IntParameter Parameter/ParameterValue.proto < " +
        path + " > " + decoded;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(decoded);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("modulation_list {"), std::string::npos) << text;
    // 20000 is the stored number of source 371.
    EXPECT_NE(text.find("type: 20000"), std::string::npos) << text;
    EXPECT_NE(text.find("int_value: 7"), std::string::npos) << text;
    std::remove(path.c_str());
    std::remove(decoded.c_str());
}
#endif

} // namespace
} // namespace Quorvane
