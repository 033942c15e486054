/*
 * Tests the treble compression table, the gain computed from it, and the mixer's block and
 * storage. The table tests check values, shape and agreement with the generator script. The mixer
 * tests share a fixture that fills the block with a marker byte, so fields that were not written
 * can be told from zeros, and then drive it through Process with held-key counters that the test
 * changes in place.
 */
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactToneMixer.h"
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactBusbarCompressionUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace Quorvane
{
namespace
{
using Util = ComboCompactBusbarCompressionUtil;
using Booster = ComboCompactToneStopSet::MultiToneBooster;

void SetMixerValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// b is the busbar being scaled, n the load and j the busbar carrying that load; none of them is
// clamped here.
float TrebleFactor(int b, int n, int j)
{
    return Util::sTrebleBusbarCompressionTable[b][n][j];
}

// Compares ten entries with known values, then checks the shape of the whole table, on which the
// gain computation relies.
TEST(ComboCompactTrebleTable, MeetsTheMeasuredValuesAndFallsWithLoad)
{
    const struct
    {
        int b, n, j;
        float value;
    } measured[] = {{0, 2, 0, 0.7897f}, {0, 4, 0, 0.5519f},  {0, 12, 0, 0.2477f}, {0, 36, 0, 0.0929f},
                    {5, 2, 5, 0.8211f}, {5, 36, 5, 0.1151f}, {0, 1, 1, 0.8726f},  {0, 36, 1, 0.5444f},
                    {4, 1, 0, 0.9766f}, {4, 36, 0, 0.8864f}};
    // The values have four decimals, so the tolerance is half of the last digit.
    for (const auto& m : measured)
        EXPECT_NEAR(TrebleFactor(m.b, m.n, m.j), m.value, 0.00005f) << m.b << " " << m.n << " " << m.j;

    for (int b = 0; b < 6; ++b)
        for (int j = 0; j < 6; ++j)
        {
            // With no keys of its own a busbar is silent, whereas an empty neighbour takes nothing
            // away. The product of the six factors needs both.
            EXPECT_EQ(TrebleFactor(b, 0, j), b == j ? 0.0f : 1.0f) << b << " " << j;
            if (b == j)
            {
                // One key alone on its own busbar is the reference and loses nothing.
                EXPECT_EQ(TrebleFactor(b, 1, j), 1.0f) << b;
            }
            for (int n = 1; n <= 36; ++n)
            {
                EXPECT_GE(TrebleFactor(b, n, j), 0.0f);
                EXPECT_LE(TrebleFactor(b, n, j), 1.0f);
                // Every added key must lower the factor. The step from 0 to 1 key on the busbar
                // itself is excluded, because there the factor rises from 0 to 1.
                if (n >= 2 || b != j)
                {
                    EXPECT_LT(TrebleFactor(b, n, j), TrebleFactor(b, n - 1, j)) << b << " " << n << " " << j;
                }
            }
        }
}

// Runs the generator script and compares its output with the stored table byte for byte, so a
// change to only one of them fails.
TEST(ComboCompactTrebleTable, IsWhatItsGeneratorWrites)
{
    const std::string dir = QUORVANE_TONE_MIXER_DIR;
    // The single quotes keep paths containing spaces together in the shell that popen starts.
    const std::string command =
        std::string("'") + QUORVANE_PYTHON + "' '" + dir + "/make_treble_compression_table.py'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string generated;
    char buffer[4096];
    std::size_t got;
    // Reads until the pipe ends, since the output can be longer than one buffer.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        generated.append(buffer, got);
    // pclose returns the exit status, so a script that fails is reported here and not as a
    // difference in the text.
    ASSERT_EQ(::pclose(pipe), 0);
    std::ifstream file(dir + "/ComboCompactTrebleCompressionTable.inc");
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(generated, stored.str());
}

TEST(ComboCompactTrebleTable, GainIsTheProductInQ15)
{
    int loads[6] = {0, 0, 1, 0, 0, 0};
    // All six factors are 1, so the product scales to 32768 and is limited to 32767.
    EXPECT_EQ(Util::CalculateTrebleBusbarCompression(2, loads), 32767);
    // Busbar 0 has no load of its own, and that factor of 0 silences it whatever the others carry.
    EXPECT_EQ(Util::CalculateTrebleBusbarCompression(0, loads), 0);
    loads[0] = 2;
    loads[2] = 500; // beyond the table: 36
    const float product = TrebleFactor(0, 2, 0) * TrebleFactor(0, 36, 2);
    EXPECT_EQ(Util::CalculateTrebleBusbarCompression(0, loads), static_cast<int16_t>(product * 32768.0f));
    loads[2] = -3; // counts as no load
    EXPECT_EQ(Util::CalculateTrebleBusbarCompression(2, loads), 0);
    // Only the load of 2 on busbar 0 is left: 0.7897 * 32768 is about 25876.9, truncated to 25876.
    EXPECT_EQ(Util::CalculateTrebleBusbarCompression(0, loads), static_cast<int16_t>(0.7897f * 32768.0f));
}

class ZR1ToneMixer : public ::testing::Test
{
  protected:
    ZR1ToneMixer()
    {
        // A nonzero fill makes untouched bytes visible. It has to come before Initialize, so that
        // a write by Initialize would show.
        std::memset(&block, 0x5a, sizeof block);
        mixer.Initialize(nullptr, &state, &block);
    }

    ComboCompactToneStopSet& AddSet()
    {
        auto& sets = mixer.GetToneStopSets();
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a function that returns a reference.
        EXPECT_EQ(sets.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        // The new set was appended, so it is the last child.
        return *sets.GetChild(sets.GetNumChildObjects() - 1);
    }

    const ComboCompactToneMixerAudioRateParams& Process()
    {
        // No modulation data is passed, so the results follow from the parameters and the counters
        // alone.
        mixer.ProcessSubRate(nullptr, &state, &block);
        return block;
    }

    ComboCompactToneMixer mixer{"Tone Mixer"};
    int32_t held[5] = {};
    // Points at held, so a test changes the load by writing to the array.
    ComboCompactToneMixerSubRateParams state{held};
    ComboCompactToneMixerAudioRateParams block;
};

TEST_F(ZR1ToneMixer, InitializeWritesNothing)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&block);
    for (std::size_t i = 0; i < sizeof block; ++i)
        EXPECT_EQ(bytes[i], 0x5a) << i;
}

TEST_F(ZR1ToneMixer, NoSelectedSetWritesZeros)
{
    // Held keys and a booster amount of 80 make sure that the zeros come from the missing
    // selection and not from idle inputs.
    held[0] = 3;
    AddSet();
    SetMixerValue(mixer.GetToneStopSetSelect(), -1);
    SetMixerValue(mixer.GetBoosterAmount(), 80);
    Process();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&block);
    // Bytes 3 and 19 are the unused ones and keep the marker; all others must be 0.
    for (std::size_t i = 0; i < sizeof block; ++i)
        EXPECT_EQ(bytes[i], i == 3 || i == 19 ? 0x5a : 0) << "byte " << i;
}

TEST_F(ZR1ToneMixer, ToneStopsSetFootagesAndFilterBits)
{
    auto& stops = AddSet().GetToneStops();
    SetMixerValue(mixer.GetToneStopSetSelect(), 0);
    // A marker that neither half would write, since the booster writes only 0 or 1.
    block.allBooster = 7;
    SetMixerValue(stops.GetStop(8), 1); // "Strings 4"
    Process();
    EXPECT_EQ(block.footage16, 0);
    EXPECT_EQ(block.footage8, 0);
    EXPECT_EQ(block.footage4, 1);
    // "Strings 4" sets the 4' footage but the filter bit of "Strings 8".
    EXPECT_EQ(block.filterSelect, 0x20);
    EXPECT_EQ(block.boosterOn, 0);
    EXPECT_EQ(block.allBooster, 7) << "not written while the booster is off";

    // Switched off so that its bit 0x20 has to disappear from the next result.
    SetMixerValue(stops.GetStop(8), 0);
    SetMixerValue(stops.GetStop(0), 1); // "Bass 16"
    SetMixerValue(stops.GetStop(3), 1); // "Oboe 8"
    SetMixerValue(stops.GetStop(7), 1); // "Piccolo 4"
    Process();
    EXPECT_EQ(block.footage16, 1);
    EXPECT_EQ(block.footage8, 1);
    EXPECT_EQ(block.footage4, 1);
    EXPECT_EQ(block.filterSelect, 0x01 | 0x08 | 0x80);
}

TEST_F(ZR1ToneMixer, BoosterSwitchesFootagesAndLoadsTheBusbars)
{
    auto& set = AddSet();
    SetMixerValue(mixer.GetToneStopSetSelect(), 0);
    // Stop 2 is "Flute 8". It stays on to show that an enabled booster keeps the tone stops from
    // writing their filter bits.
    SetMixerValue(set.GetToneStops().GetStop(2), 1);
    SetMixerValue(set.GetMultiToneBooster().GetSwitch(Booster::Enable), 1);
    SetMixerValue(set.GetMultiToneBooster().GetSwitch(Booster::EightFoot), 1);
    block.filterSelect = 0x77;
    // One key in group 1 under 8' lands on busbar 1 + 1 = 2, with a load of 1.
    held[1] = 1;
    Process();
    EXPECT_EQ(block.boosterOn, 1);
    EXPECT_EQ(block.footage16, 0);
    EXPECT_EQ(block.footage8, 1);
    EXPECT_EQ(block.footage4, 0);
    EXPECT_EQ(block.allBooster, 0);
    EXPECT_EQ(block.filterSelect, 0x77) << "not written while the booster is on";
    // Busbar 2 carries its single key at full level; the others have no load of their own and are
    // 0.
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(block.busbarCompression[b], b == 2 ? 32767 : 0) << b;

    // All three footages: group 0 loads busbars 0, 1 and 2.
    SetMixerValue(set.GetMultiToneBooster().GetSwitch(Booster::SixteenFoot), 1);
    SetMixerValue(set.GetMultiToneBooster().GetSwitch(Booster::FourFoot), 1);
    SetMixerValue(set.GetMultiToneBooster().GetSwitch(Booster::AllBooster), 1);
    held[1] = 0;
    held[0] = 2;
    Process();
    EXPECT_EQ(block.allBooster, 1);
    const int loads[6] = {2, 2, 2, 0, 0, 0};
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(block.busbarCompression[b], Util::CalculateTrebleBusbarCompression(b, loads)) << b;
    // The loop above takes its expected values from the same function that the mixer calls, so
    // this also rules out zeros on both sides.
    EXPECT_GT(block.busbarCompression[0], 0);
    EXPECT_EQ(block.busbarCompression[3], 0);
}

TEST_F(ZR1ToneMixer, BoosterAmountFollowsItsCurve)
{
    AddSet();
    SetMixerValue(mixer.GetToneStopSetSelect(), 0);
    SetMixerValue(mixer.GetBoosterModulationMode(), static_cast<int>(ExpressionModulationMode::Add));
    // 50 percent gives y = 0.75, cubed 0.421875, times 2^31 = 905969664. 100 percent would give
    // 2^31 and is limited to the largest int32_t.
    const struct
    {
        int percent;
        int32_t q31;
    } cases[] = {{0, 0}, {50, 905969664}, {100, 2147483647}};
    for (const auto& c : cases)
    {
        SetMixerValue(mixer.GetBoosterAmount(), c.percent);
        EXPECT_EQ(Process().boosterAmount, c.q31) << c.percent;
    }
}

TEST_F(ZR1ToneMixer, StoreAndRecall)
{
    auto& first = AddSet();
    first.GetSetName().SetValue(ParameterValue("Bright"), Object::ChangeTypeInternal, false);
    // Stop 5 is "Strings 8", checked below through its named protobuf field, which ties the index
    // to the right accessor.
    SetMixerValue(first.GetToneStops().GetStop(5), 1);
    auto& second = AddSet();
    SetMixerValue(second.GetMultiToneBooster().GetSwitch(Booster::AllBooster), 1);
    SetMixerValue(mixer.GetToneStopSetSelect(), 1);
    SetMixerValue(mixer.GetBoosterAmount(), 30);

    TavuProtocolMessage::ComboCompactToneMixer message;
    mixer.Store(message);
    ASSERT_EQ(message.tone_stop_set_size(), 2);
    EXPECT_EQ(message.tone_stop_set(0).name(), "Bright");
    EXPECT_EQ(message.tone_stop_set(1).name(), "New Set");
    EXPECT_TRUE(message.tone_stop_set(0).tone_stops().strings_8().value());
    EXPECT_TRUE(message.tone_stop_set(1).multi_tone_booster().all_booster().value());

    ComboCompactToneMixer copy("Tone Mixer");
    // Cleared to tell an absent name from the default name that the second set was stored with.
    message.mutable_tone_stop_set(1)->clear_name();
    copy.Recall(message);
    ASSERT_EQ(copy.GetToneStopSets().GetNumChildObjects(), 2);
    EXPECT_EQ(copy.GetToneStopSets().GetChild(1)->GetSetName().GetNativeValue(), "") << "absent name";
    EXPECT_EQ(copy.GetToneStopSets().GetChild(0)->GetToneStops().GetStop(5).GetInt(), 1);
    EXPECT_EQ(copy.GetToneStopSetSelect().GetInt(), 1);
    EXPECT_EQ(copy.GetBoosterAmount().GetInt(), 30);
    // Never changed in the source mixer, so this is the Overwrite default after a round trip.
    EXPECT_EQ(copy.GetBoosterModulationMode().GetInt(), 2);

    // The recalled sets replace the old ones; an empty message leaves none.
    copy.Recall(TavuProtocolMessage::ComboCompactToneMixer::default_instance());
    EXPECT_EQ(copy.GetToneStopSets().GetNumChildObjects(), 0);
    // The selection was 1 before, so Recall has to reset it once the sets are gone.
    EXPECT_EQ(copy.GetToneStopSetSelect().GetInt(), -1);
    EXPECT_EQ(copy.GetBoosterAmount().GetInt(), 0);
}

TEST_F(ZR1ToneMixer, ThousandsOfSetsAreCapped)
{
    TavuProtocolMessage::ComboCompactToneMixer message;
    // 500 more than the limit, so the surplus has to be dropped during Recall.
    for (int i = 0; i < 3500; ++i)
        message.add_tone_stop_set()->set_name("x");
    mixer.Recall(message);
    auto& sets = mixer.GetToneStopSets();
    EXPECT_EQ(sets.GetNumChildObjects(), ComboCompactToneMixer::kMaxNumToneStopSets);
    // Children are named from 0, so the last of 3000 is "2999".
    EXPECT_STREQ(sets.GetChild(2999)->GetName(), "2999");
    EXPECT_FALSE(sets.CanCreateChild());
    // A full group creates none of the five and reports 0.
    EXPECT_EQ(sets.CreateChildObjectsAt(-1, 5, Object::ChangeTypeInternal), 0);
}
} // namespace
} // namespace Quorvane
