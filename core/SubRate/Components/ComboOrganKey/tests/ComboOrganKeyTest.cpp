/*
 * Checks how a key's contact settings become the envelope played on key-on or key-off. The value
 * tests pin the conversion from spread and noise level to fixed-point parameters, and the later
 * tests feed such parameters to SelectKeyContactSample. The expected picks come from a Python
 * model run as a separate process, so both sides have to start from the same seed and walk through
 * the same settings. The random generator is static, so tests that depend on its draws set its
 * state first.
 */
#include "SubRate/Components/ComboOrganKey/ComboOrganKey.h"

#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;

[[maybe_unused]] const ComboOrganPcmEnvironment* const kKeyEnvironment = SharedComboOrganPcmEnvironment();

// Slowness is 0 up to a spread of 240, rises linearly and reaches full scale, 1 << 30, at 1440.
constexpr ComboOrganKey::KeyContactSpreadToSpeedTransform kKeyTestTransform{240, 1440};

struct SpreadCase
{
    int32_t spread;
    int32_t slowness;
};

TEST(ComboOrganKeyValues, SpreadGivesSlowness)
{
    // 840 lies 600 into the 1200 wide ramp, hence exactly half scale; 1439 gives 1199 / 1200 of 1
    // << 30, rounded down to 1072847039.
    const SpreadCase cases[] = {{0, 0},          {239, 0},       {240, 0}, {840, 1 << 29}, {1439, 1072847039},
                                {1440, 1 << 30}, {4800, 1 << 30}};
    for (const SpreadCase& c : cases)
    {
        const ComboOrganKey::KeyContactParamValues values(kKeyTestTransform, c.spread, 0);
        EXPECT_EQ(values.spread, c.spread);
        EXPECT_EQ(values.slowness, c.slowness) << c.spread;
    }
}

struct LevelCase
{
    int percent;
    int32_t probability;
    int16_t gain;
};

TEST(ComboOrganKeyValues, LevelGivesProbabilityAndGain)
{
    // Up to 100 percent the level raises only the probability, with the gain held at 4096; above
    // that the probability is full and the gain climbs to 32767 at 200. 150 is halfway, 4096 +
    // 28671 / 2 = 18431 without the fraction. -10 and 300 check the clamping at both ends.
    const LevelCase cases[] = {{0, 0, 4096},          {50, 1 << 29, 4096},   {100, 1 << 30, 4096},
                               {150, 1 << 30, 18431}, {200, 1 << 30, 32767}, {-10, 0, 4096},
                               {300, 1 << 30, 32767}};
    for (const LevelCase& c : cases)
    {
        const ComboOrganKey::KeyContactParamValues values(kKeyTestTransform, 0, c.percent * 16384);
        EXPECT_EQ(values.noiseProbability, c.probability) << c.percent;
        EXPECT_EQ(values.noiseGain, c.gain) << c.percent;
    }
}

TEST(ComboOrganKey, ParametersAndStoredForm)
{
    ComboOrganKey key("Key");
    std::vector<std::string> names;
    for (int i = 0; i < key.GetNumChildObjects(); ++i)
        names.emplace_back(key.GetMutableChildObject(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Key On Contact Spread", "Key Off Contact Spread",
                                               "Key On Contact Noise Level", "Key Off Contact Noise Level"}));
    EXPECT_EQ(key.GetKeyOnContactSpread().GetParameterDescriptor()->GetMaxValue(), 4800);
    EXPECT_EQ(key.GetKeyOnContactNoiseLevel().GetParameterDescriptor()->GetMaxValue(), 200);

    // 2400 is stored as 0.05 seconds, so the parameter counts 48 steps per millisecond; the noise
    // level keeps its percent unit.
    SetComboOrganValue(key.GetKeyOffContactSpread(), 2400);
    SetComboOrganValue(key.GetKeyOnContactNoiseLevel(), 150);
    TavuProtocolMessage::ComboOrganKey message;
    key.Store(message);
    EXPECT_NEAR(message.key_off_contact_spread_secs().value(), 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(message.key_on_contact_noise_level_percent().value(), 150.0f);

    ComboOrganKey copy("Key");
    // Set to 70 beforehand, so that reading 0 afterwards proves Recall overwrote it rather than
    // left it alone.
    SetComboOrganValue(copy.GetKeyOffContactNoiseLevel(), 70);
    copy.Recall(message);
    EXPECT_EQ(copy.GetKeyOffContactSpread().GetInt(), 2400);
    EXPECT_EQ(copy.GetKeyOnContactNoiseLevel().GetInt(), 150);
    EXPECT_EQ(copy.GetKeyOffContactNoiseLevel().GetInt(), 0) << "absent: the message default";

    // Key-off and key-on must read their own pair of settings: off has the 2400 spread, past 1440
    // and thus fully slow, and on has the 150 percent level.
    const ComboOrganKey::KeyContactParamValues off =
        copy.GetKeyContactParamValues(nullptr, ComboOrganKey::KeyOff, kKeyTestTransform);
    EXPECT_EQ(off.spread, 2400);
    EXPECT_EQ(off.slowness, 1 << 30);
    EXPECT_EQ(off.noiseProbability, 0);
    const ComboOrganKey::KeyContactParamValues on =
        copy.GetKeyContactParamValues(nullptr, ComboOrganKey::KeyOn, kKeyTestTransform);
    EXPECT_EQ(on.noiseGain, 18431);
}

// Runs the Python model for the given number of events and returns one name per output line. A
// pipe that cannot be opened gives an empty list, which the caller's size check turns into a
// failure.
std::vector<std::string> PythonPicks(const std::string& folder, int events)
{
    const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                                "/combo_key_picks.py' '" + folder + "' " + std::to_string(events);
    std::vector<std::string> picks;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return picks;
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        picks.push_back(name);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return picks;
}

TEST(ComboOrganKey, PicksFollowTheModelOfTheSharedGenerator)
{
    ComboOrganKeyContactData data;
    ASSERT_TRUE(data.Load(ComboOrganTestFile("keypick")));
    const ComboOrganKeyContactData::Collection& on = data.GetCollection(ComboOrganKeyContactData::KeyOn);
    ASSERT_EQ(on.GetEnvelopes(ComboOrganKeyContactData::Collection::Slow).GetCount(), 3u);
    ASSERT_EQ(on.GetEnvelopes(ComboOrganKeyContactData::Collection::Fast).GetCount(), 2u);

    constexpr int kEvents = 2000;
    const std::vector<std::string> expected = PythonPicks(ComboOrganTestFile("keypick/NoteOn"), kEvents);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kEvents));

    ComboOrganKey key("Key");
    // Seeding here makes the sequence independent of the draws other tests made before.
    ComboOrganKey::sRandomGenerator.SetState(ComboOrganKey::kRandomSeed);
    std::vector<std::string> picks;
    int kinds[3] = {0, 0, 0};
    for (int e = 0; e < kEvents; ++e)
    {
        // The steps 97 and 37 sweep the spread through 0 to 1699, both sides of the 240 to 1440
        // ramp, and the level through 0 to 200, so the different kinds of contact all turn up; the
        // Python model has to follow the same settings.
        SetComboOrganValue(key.GetKeyOnContactSpread(), (e * 97) % 1700);
        SetComboOrganValue(key.GetKeyOnContactNoiseLevel(), (e * 37) % 201);
        const ComboOrganKey::ContactEnvelope* envelope = key.SelectKeyContactSample(
            on, key.GetKeyContactParamValues(nullptr, ComboOrganKey::KeyOn, kKeyTestTransform));
        picks.push_back(envelope != nullptr ? envelope->GetName() : "-");
        const std::string& name = picks.back();
        ++kinds[name.find("-slow-") != std::string::npos
                    ? 1
                    : (name.find("-fast-") != std::string::npos ? 2 : 0)];
    }
    EXPECT_EQ(picks, expected);
    for (int kind : kinds)
        EXPECT_GT(kind, 100);
}

TEST(ComboOrganKey, AnEmptyCleanListAtNoLevelAlwaysGivesNothing)
{
    // A key-off collection of one fast contact and no clean one.
    ComboOrganKeyContactData data;
    ASSERT_TRUE(data.Load(ComboOrganTestFile("stats")));
    const ComboOrganKeyContactData::Collection& off = data.GetCollection(ComboOrganKeyContactData::KeyOff);
    ASSERT_EQ(off.GetEnvelopes(ComboOrganKeyContactData::Collection::Clean).GetCount(), 0u);
    ASSERT_EQ(off.GetEnvelopes(ComboOrganKeyContactData::Collection::Fast).GetCount(), 1u);
    ComboOrganKey key("Key");
    ComboOrganKey::sRandomGenerator.SetState(ComboOrganKey::kRandomSeed);
    // Full slowness with probability 0: the fast contact must not be chosen as a substitute for
    // the missing clean one.
    const ComboOrganKey::KeyContactParamValues silent(kKeyTestTransform, 4800, 0);
    for (int e = 0; e < 500; ++e)
        EXPECT_EQ(key.SelectKeyContactSample(off, silent), nullptr);
    // One draw per event: the empty list draws nothing.
    RandomGenerator model(ComboOrganKey::kRandomSeed);
    for (int e = 0; e < 500; ++e)
        model.GetData32();
    EXPECT_EQ(ComboOrganKey::sRandomGenerator.GetState(), model.GetState());

    // Missing folders: empty lists, a successful load, and no envelope at any level.
    ComboOrganKeyContactData none;
    EXPECT_TRUE(none.Load(ComboOrganTestFile("no-such-folder")));
    // Spread 0 and 100 percent give full noise probability, yet there is no envelope to pick.
    const ComboOrganKey::KeyContactParamValues loud(kKeyTestTransform, 0, 100 * 16384);
    EXPECT_EQ(key.SelectKeyContactSample(none.GetCollection(ComboOrganKeyContactData::KeyOn), loud), nullptr);
}
} // namespace
} // namespace Quorvane
