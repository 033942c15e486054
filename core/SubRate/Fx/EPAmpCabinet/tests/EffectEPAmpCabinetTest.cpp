/*
 * Checks the amp and cabinet effect through a host that sets parameters, ticks the effect and
 * exposes the block it wrote. The tests cover the bytes written, the drive table against its
 * decibel rules, the rounding of a modulated type, storing and recall with broken values, and the
 * base class used without common parameters. A golden scenario at the end compares a run of
 * settings with recorded output. Modulation is driven by writing the host's source value before a
 * tick, so each expectation depends on the settings made just above it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/EPAmpCabinet/EffectEPAmpCabinet.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectEPAmpCabinetTestImpl
{
using EffectTest::EffectHost;
using CabinetBlock = EPAmpCabinetAudioRateParams;

TEST(EffectEPAmpCabinetTest, AlgorithmChildrenDefaultsAndWrittenBytes)
{
    EffectHost host(EffectEPAmpCabinet::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "EP Amp/Cabinet", Cost(40000, 10000), 24,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Drive", "Cabinet Type"});
    EXPECT_STREQ(host.Child("Drive").GetParameterDescriptor()->GetName(), "RQ-1 Unsigned Knob");
    const ParameterDescriptor* type = host.Child("Cabinet Type").GetParameterDescriptor();
    EXPECT_STREQ(type->GetName(), "EP Amp Cabinet Model Type");
    EXPECT_TRUE(type->CanModulate());
    EXPECT_EQ(type->ConvertValueToText(ParameterValue(3)), "Reed 200A");
    // Value 4 lies past the last row and shows as empty text.
    EXPECT_EQ(type->ConvertValueToText(ParameterValue(4)), "");
    // "Reed 200" is row 2, but this descriptor ignores typed text and gives 0.
    EXPECT_EQ(type->ConvertTextToValue("Reed 200").GetInt32(), 0);
    // The longest name, "Reed 200A", has nine characters.
    EXPECT_EQ(type->GetMaxTextLength(), 9);

    // The block is filled with a marker before the tick, so a byte that keeps it was not written.
    // The range takes in byte 20, the cabinet type, and the three padding bytes after it must
    // still hold 0xA5.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    EXPECT_EQ(written, EffectWordCheck::ByteRange(0, 20));
    const CabinetBlock& p = *reinterpret_cast<const CabinetBlock*>(host.record.block);
    for (uint8_t b : p.unwritten21)
        EXPECT_EQ(b, 0xA5);
    // Row 0 of the table from its rules, in double precision as they are stated.
    const std::vector<int64_t> reference =
        EffectWordCheck::PythonWords("print(round(2.0 ** 29))\n"
                                     "print(0)\n"
                                     "print(round(0.40094977 * 2.0 ** 31))\n");
    // Stops the test here if a word is absent, because the checks below index all three.
    ASSERT_EQ(reference.size(), 3u);
    // Wet/Dry defaults to 100, fully wet. The gain is the largest int32_t, as 2^31 itself would
    // not fit.
    EXPECT_EQ(p.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(p.driveGain, reference[0]);
    EXPECT_EQ(p.driveAmount, reference[1]);
    EXPECT_EQ(p.outputLevel, reference[2]);
    EXPECT_EQ(p.cabinetType, 0);
}

TEST(EffectEPAmpCabinetTest, DriveTableRowsAndInterpolation)
{
    const auto& table = EffectEPAmpCabinetBase::kDriveTable;
    struct Row
    {
        int row;
        int32_t words[3];
    } const exact[] = {{0, {536870912, 0, 861033075}},
                       {1, {536870912, 21474835, 861033075}},
                       {25, {536870912, 536870912, 861033075}},
                       {26, {544339520, 544029184, 849219340}},
                       {50, {758350336, 715827903, 609564783}},
                       {75, {1071198271, 894784832, 431538796}},
                       {76, {1101209343, 901943104, 425617875}},
                       {99, {2079073663, 1066583551, 309756087}},
                       {100, {2137321600, 1073741824, 305506078}},
                       {101, {2137321600, 1073741824, 305506078}}};
    for (const Row& r : exact)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(table[r.row][c], r.words[c]) << r.row << " " << c;
    // Recomputes rows 0 to 100 from the curve, whose slopes change at rows 25 and 75. Row 100
    // comes to 6 + 0.24 x 25 = 12 dB of gain, an amount of 0.25 + 75 / 300 = 0.5 and a level of -9
    // dB.
    for (int r = 0; r <= 100; ++r)
    {
        const double gainDb = r <= 25 ? 0.0 : r <= 75 ? 0.12 * (r - 25) : 6.0 + 0.24 * (r - 75);
        const double amount = r <= 25 ? r / 100.0 : 0.25 + (r - 25) / 300.0;
        const double levelDb = r <= 25 ? 0.0 : -0.12 * (r - 25);
        const double rules[3] = {std::pow(10.0, gainDb / 20.0) * 536870912.0, amount * 2147483648.0,
                                 0.40094977 * std::pow(10.0, levelDb / 20.0) * 2147483648.0};
        // The allowance is one part in 2^22, about 205 for the level in row 0, but at least 1, so
        // that an amount of zero still has some room.
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::fabs(table[r][c] - rules[c]), std::max(1.0, rules[c] / 4194304.0))
                << r << " " << c;
    }

    EffectHost host(EffectEPAmpCabinet::kType);
    struct Case
    {
        int drive;
        int32_t gain, amount, level;
    } const cases[] = {{0, 536870912, 0, 861033075},
                       {25, 536870912, 536870912, 861033075},
                       {100, 2137321600, 1073741824, 305506078},
                       // Row 0, fraction 16383: one part in 16384 short of row 1.
                       {1, 536870912, static_cast<int32_t>((int64_t{21474835} * 16383) >> 14), 861033075}};
    // Drive 25 and 100 convert to exact Q14 percentages and hit their rows, while drive 1 falls
    // just short: its amount is 21473524, not the 21474835 of row 1.
    for (const Case& c : cases)
    {
        host.Set("Drive", c.drive);
        const CabinetBlock& p = host.TickAs<CabinetBlock>();
        EXPECT_EQ(p.driveGain, c.gain) << c.drive;
        EXPECT_EQ(p.driveAmount, c.amount) << c.drive;
        EXPECT_EQ(p.outputLevel, c.level) << c.drive;
    }
    // Falling columns round toward minus infinity between rows.
    host.Set("Drive", 26);
    // Drive 26 also converts to just under its row, so it interpolates from row 25 with a fraction
    // close to 1. The level must therefore lie strictly between the two rows.
    const int32_t level26 = host.TickAs<CabinetBlock>().outputLevel;
    EXPECT_LT(level26, 861033075);
    EXPECT_GT(level26, 849219340);

    // Routed past either end, the drive stays on the table's ends.
    ModulationTest::AddRoute(host.Child("Drive"), EffectHost::kSource, 100);
    host.Set("Drive", 100);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<CabinetBlock>().driveGain, 2137321600);
    host.Set("Drive", 0);
    host.source->value = -16384;
    EXPECT_EQ(host.TickAs<CabinetBlock>().driveAmount, 0);
}

TEST(EffectEPAmpCabinetTest, CabinetTypeRoundsItsModulatedValueHalvesAway)
{
    EffectHost host(EffectEPAmpCabinet::kType);
    // GetCabinetType belongs to the concrete class; the cast holds because the host was made with
    // that class's kType.
    auto& effect = static_cast<EffectEPAmpCabinet&>(*host.effect);
    for (int type = 0; type < 4; ++type)
    {
        host.Set("Cabinet Type", type);
        EXPECT_EQ(host.TickAs<CabinetBlock>().cabinetType, type);
    }
    host.Set("Cabinet Type", 2);
    ModulationTest::AddRoute(host.Child("Cabinet Type"), EffectHost::kSource, 100);
    // The source values whose modulated type lies just below and at 2.5.
    int below = -1;
    int atHalf = -1;
    // Walks the source upward until the modulated type first reaches 40960, which is 2.5 in Q14.
    // From a base of 2 the walk starts at 32768, so below ends as the last source value under the
    // half and atHalf as the first one at or over it.
    for (int v = 0; v <= 16384 && atHalf < 0; ++v)
    {
        host.source->value = v;
        const int q14 = host.Child("Cabinet Type").GetValueWithModulationsQ14(&host.data);
        if (q14 < 40960)
            below = v;
        else
            atHalf = v;
    }
    // Both values must have been found; a -1 left over would feed the source a setting the search
    // never classified.
    ASSERT_GE(below, 0);
    ASSERT_GE(atHalf, 0);
    host.source->value = below;
    EXPECT_EQ(host.TickAs<CabinetBlock>().cabinetType, 2);
    host.source->value = atHalf;
    EXPECT_EQ(host.TickAs<CabinetBlock>().cabinetType, 3);
    // Routed beyond the table, the type stays on its ends.
    host.source->value = 16384;
    // Asks the effect directly, without a tick, to show that the limit is applied in
    // GetCabinetType and not when the block is written.
    EXPECT_EQ(effect.GetCabinetType(&host.data), 3);
    host.Set("Cabinet Type", 0);
    host.source->value = -16384;
    EXPECT_EQ(host.TickAs<CabinetBlock>().cabinetType, 0);
}

TEST(EffectEPAmpCabinetTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectEPAmpCabinet::kType);
    host.Set("Drive", 37);
    host.Set("Cabinet Type", 3);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectEPAmpCabinet::kType);
    ASSERT_TRUE(message.has_ep_amp_cabinet_effect());
    const auto& stored = message.ep_amp_cabinet_effect();
    EXPECT_TRUE(stored.has_common());
    // The knob holds 0 to 100 but is stored as 0 to 10, so 37 becomes 3.7.
    EXPECT_FLOAT_EQ(stored.drive().value(), 3.7f);
    EXPECT_EQ(stored.cabinet_type().value(), TavuProtocolMessage::EPAmpCabinetEffect::REED_200A);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("ep_amp_cabinet_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("value: 3"), std::string::npos) << text;

    EffectHost other(EffectEPAmpCabinet::kType);
    // An expectedDrive of -1 means that no exact result is required, only one within 0 to 100; NaN
    // is the one such case. The infinities and 1e30 must end at the nearer limit.
    struct Bad
    {
        float drive;
        int type;
        int expectedDrive;
    } const bads[] = {{std::numeric_limits<float>::quiet_NaN(), 4, -1},
                      {std::numeric_limits<float>::infinity(), -1, 100},
                      {-std::numeric_limits<float>::infinity(), 99, 0},
                      {1e30f, 7, 100}};
    for (const Bad& b : bads)
    {
        TavuProtocolMessage::Effect bad;
        auto* own = bad.mutable_ep_amp_cabinet_effect();
        own->mutable_drive()->set_value(b.drive);
        own->mutable_cabinet_type()->set_value(b.type);
        // Starts from 2 so that the 0 expected below proves a reset: an unknown type neither keeps
        // the old value nor clamps to 3.
        other.Set("Cabinet Type", 2);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        const int drive = other.Child("Drive").GetInt();
        if (b.expectedDrive >= 0)
            EXPECT_EQ(drive, b.expectedDrive) << b.drive;
        EXPECT_GE(drive, 0);
        EXPECT_LE(drive, 100);
        EXPECT_EQ(other.Child("Cabinet Type").GetInt(), 0) << b.type;
    }

    TavuProtocolMessage::Effect bare;
    bare.mutable_ep_amp_cabinet_effect();
    // Both parameters are moved off their defaults first, since a message without fields has to
    // bring them back to 0 and not leave them as they were.
    other.Set("Drive", 55);
    other.Set("Cabinet Type", 1);
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Drive").GetInt(), 0);
    EXPECT_EQ(other.Child("Cabinet Type").GetInt(), 0);
}

// The voice model's form: no common parameters, "Drive" alone, the cabinet
// type passed in.
TEST(EffectEPAmpCabinetTest, BaseWithoutCommonParametersHoldsOnlyDrive)
{
    EffectHost host(EffectEPAmpCabinet::kType);
    // The false leaves out the common parameters. The performance is borrowed from the host, which
    // is declared first and so outlives this effect.
    EffectEPAmpCabinetBase base(EffectSlotConfiguration{nullptr, &host.performance, nullptr, nullptr}, false);
    ASSERT_EQ(base.GetNumChildObjects(), 1);
    EXPECT_STREQ(base.GetMutableChildObject(0)->GetName(), "Drive");
    auto& drive = dynamic_cast<IntParameter&>(*base.GetMutableChildObject(0));
    drive.SetValue(ParameterValue(100), Object::ChangeTypeInternal, false);

    TavuProtocolMessage::EPAmpCabinetEffect message;
    base.Store(message);
    EXPECT_TRUE(message.has_common());
    // The common part is present but empty, as there are no common parameters to fill it.
    EXPECT_EQ(message.common().ByteSizeLong(), 0u);
    EXPECT_FLOAT_EQ(message.drive().value(), 10.0f);
    // The base never writes the type, even though its message has a field for it.
    EXPECT_FALSE(message.has_cabinet_type());

    CabinetBlock block;
    // Fills the block with the marker, so that the last check can tell padding left alone from
    // padding set to zero.
    std::memset(&block, 0xA5, sizeof block);
    // The third argument stands in for the type a voice model would keep itself; it must arrive in
    // the block unchanged.
    base.ProcessSubRateCommon(&host.data, reinterpret_cast<EffectBaseAudioRateParams*>(&block), 2);
    EXPECT_EQ(block.driveGain, 2137321600);
    EXPECT_EQ(block.outputLevel, 305506078);
    EXPECT_EQ(block.cabinetType, 2);
    EXPECT_EQ(block.unwritten21[0], 0xA5);

    // The stored 2.5 is scaled back by ten, to a knob value of 25.
    message.mutable_drive()->set_value(2.5f);
    base.Recall(message);
    EXPECT_EQ(drive.GetInt(), 25);
}

TEST(EffectGoldenTest, EPAmpCabinet)
{
    using namespace EffectGolden;
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // The values sit on and beside rows 25 and 75, where the slopes change, and near both ends of
    // the knob. The lambda copies drive because the step is run after this loop has finished.
    for (int drive : {1, 24, 25, 26, 50, 74, 75, 76, 99, 100})
        steps.push_back({"Drive", [drive](EffectHost& h) { h.Set("Drive", drive); }});
    for (int type : {1, 2, 3, 0})
        steps.push_back({"Cabinet Type", [type](EffectHost& h) { h.Set("Cabinet Type", type); }});
    const std::vector<const char*> all = {"Wet/Dry", "Drive", "Cabinet Type"};
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(Disabled());
    CompareWithGolden("EPAmpCabinet", RunScenario(EffectEPAmpCabinet::kType, steps));
}
} // namespace EffectEPAmpCabinetTestImpl
} // namespace Quorvane
