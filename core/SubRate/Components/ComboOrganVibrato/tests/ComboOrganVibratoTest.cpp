/*
 * Checks the vibrato components of two combo organs from parameter to output: speeds become phase
 * steps in the audio block, and intensities become a depth in the sub-rate state, which the tone
 * generator reads through a pointer. Initialize fills in the wave's place and a first depth, and
 * ProcessSubRate then refreshes the values from the parameters, so a generator must run after the
 * vibrato in the same step. One organ picks between stored slow/fast and light/heavy values with
 * switches, while the other has a single speed and intensity. Store and Recall are checked too,
 * including what an absent or unknown field turns into.
 */
#include "SubRate/Components/ComboOrganVibrato/ComboOrganVibrato.h"

#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"
#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;

const ComboOrganPcmEnvironment* const kVibratoEnvironment = SharedComboOrganPcmEnvironment();

// Lists the child names in index order, so the tests that use it fix the order of the parameters
// as well as their names.
std::vector<std::string> VibratoChildNames(const Object& object)
{
    std::vector<std::string> names;
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
        names.emplace_back(object.GetMutableChildObject(i)->GetName());
    return names;
}

// Gives each test a freshly initialised vibrato with no model wave set, along with the state and
// block it writes to.
class CompactVibrato : public ::testing::Test
{
  protected:
    CompactVibrato() { vibrato.Initialize(nullptr, &state, &block); }
    void Process() { vibrato.ProcessSubRate(nullptr, &state, &block); }

    ComboCompactVibrato vibrato{"Vibrato"};
    // Starts at -1, so a depth of 6553 before the first Process() can only have come from
    // Initialize.
    ComboCompactVibratoSubRateParams state{-1};
    ComboCompactVibratoAudioRateParams block{};
};

TEST_F(CompactVibrato, ChildrenAndDefaults)
{
    EXPECT_EQ(VibratoChildNames(vibrato),
              (std::vector<std::string>{"On/Off", "On/Off Modulation Mode", "Speed", "Speed Modulation Mode",
                                        "Intensity", "Intensity Modulation Mode", "Slow Speed", "Fast Speed",
                                        "Light Intensity", "Heavy Intensity"}));
    EXPECT_EQ(vibrato.GetSpeed().GetParameterDescriptor()->ConvertValueToText(ParameterValue(1)), "Fast");
    EXPECT_EQ(vibrato.GetIntensity().GetParameterDescriptor()->ConvertValueToText(ParameterValue(0)),
              "Light");
    // Without a vibrato wave.
    EXPECT_EQ(block.waveOffset, -1);
    EXPECT_EQ(block.waveFrames, 0);
    // 100 % is 0.4 of 32768, or 13107 with the fraction dropped, so 50 % gives 6553.
    EXPECT_EQ(state.depth, 6553) << "light, 50 %";
    Process();
    EXPECT_EQ(block.on, 0);
    // The rate is Hz * 2^32 / 48000 rounded down. It is written although the switch is off.
    EXPECT_EQ(block.rate, 477815) << "slow, 5.340 Hz";
}

// The switches choose which stored value counts, and the other one must have no effect on the
// result.
TEST_F(CompactVibrato, SpeedsAndDepths)
{
    struct Case
    {
        int speedSwitch;
        int slow;
        int fast;
        int32_t rate;
    };
    // The first and third cases select the fast speed and the second the slow one. In the second,
    // 4.000 Hz gives 357913 even though the fast speed is still 9.000 Hz. Every case sets all
    // three parameters, so none depends on the one before.
    for (const Case& c :
         {Case{1, 5340, 9000, 805306}, Case{0, 4000, 9000, 357913}, Case{1, 4000, 6520, 583399}})
    {
        SetComboOrganValue(vibrato.GetSpeed(), c.speedSwitch);
        SetComboOrganValue(vibrato.GetSlowSpeed(), c.slow);
        SetComboOrganValue(vibrato.GetFastSpeed(), c.fast);
        Process();
        EXPECT_EQ(block.rate, c.rate) << c.slow << " " << c.fast;
    }
    SetComboOrganValue(vibrato.GetIntensity(), 1);
    Process();
    EXPECT_EQ(state.depth, 13107) << "heavy, 100 %";
    SetComboOrganValue(vibrato.GetIntensity(), 0);
    // The intensity parameters go up to at least 200 %, which doubles the 100 % depth: 0.8 of
    // 32768 is 26214.
    SetComboOrganValue(vibrato.GetLightIntensity(), 200);
    Process();
    EXPECT_EQ(state.depth, 26214);
    SetComboOrganValue(vibrato.GetEnable(), 1);
    Process();
    EXPECT_EQ(block.on, 1);
}

// Runs the two components in their working order, vibrato and then generator, and watches the
// first card's depth follow the intensity from zero upwards.
TEST_F(CompactVibrato, TheToneGeneratorReadsTheDepthOfTheSameStep)
{
    ComboCompactToneGenerator generator("Tone Generator");
    // Points into the fixture's state, so each Process() changes what the generator reads without
    // any further call.
    const ComboCompactToneGeneratorSubRateParams generatorState{&state.depth};
    ComboCompactToneGeneratorAudioRateParams cards{};
    SetComboOrganValue(vibrato.GetLightIntensity(), 0);
    Process();
    generator.ProcessSubRate(nullptr, &generatorState, &cards);
    EXPECT_EQ(cards.cards[0].depthA, 0);
    SetComboOrganValue(vibrato.GetLightIntensity(), 100);
    Process();
    generator.ProcessSubRate(nullptr, &generatorState, &cards);
    const int32_t light = cards.cards[0].depthA;
    EXPECT_GT(light, 0);
    SetComboOrganValue(vibrato.GetIntensity(), 1);
    SetComboOrganValue(vibrato.GetHeavyIntensity(), 200);
    Process();
    generator.ProcessSubRate(nullptr, &generatorState, &cards);
    EXPECT_GT(cards.cards[0].depthA, light);
}

TEST_F(CompactVibrato, TheModelsWaveIsHandedToTheDsp)
{
    // The wave is declared before the scope that refers to it, and so is destroyed after it.
    ComboOrganSample<short> wave(1);
    ASSERT_TRUE(wave.Load(ComboOrganTestFile("sample/vibrato.wav")));
    ComboOrganModelData data;
    data.vibratoWave = &wave;
    ComboOrganModelDataScope scope(ComboOrganModel::ComboCompact, data);
    // The fixture's constructor ran before the model had a wave and left the offset at -1. The
    // wave is picked up by Initialize, so it has to run again here.
    vibrato.Initialize(nullptr, &state, &block);
    EXPECT_EQ(block.waveOffset,
              reinterpret_cast<const uint8_t*>(wave.GetData()) - kVibratoEnvironment->PoolBase());
    EXPECT_EQ(block.waveFrames, 5);
    // The other organ's data is its own.
    JexBelvontaineVibrato jex("Vibrato");
    // The scope above was set up for the other model only, so this vibrato must still find no
    // wave.
    JexBelvontaineVibratoSubRateParams jexState{};
    JexBelvontaineVibratoAudioRateParams jexBlock{};
    jex.Initialize(nullptr, &jexState, &jexBlock);
    EXPECT_EQ(jexBlock.waveOffset, -1);
    EXPECT_EQ(jexBlock.waveFrames, 0);
}

TEST_F(CompactVibrato, StoreAndRecall)
{
    SetComboOrganValue(vibrato.GetSpeed(), 1);
    SetComboOrganValue(vibrato.GetIntensity(), 1);
    SetComboOrganValue(vibrato.GetFastSpeed(), 8000);
    SetComboOrganValue(vibrato.GetHeavyIntensity(), 150);
    TavuProtocolMessage::ComboCompactVibrato message;
    vibrato.Store(message);
    // The switches are stored as named choices and the speeds in Hz, while the parameters hold
    // thousandths: 8000 is stored as 8.0.
    EXPECT_EQ(message.speed_select().value(), TavuProtocolMessage::ComboCompactVibrato::SPEED_FAST);
    EXPECT_EQ(message.intensity_select().value(), TavuProtocolMessage::ComboCompactVibrato::INTENSITY_HEAVY);
    EXPECT_FLOAT_EQ(message.fast_speed_hz().value(), 8.0f);

    ComboCompactVibrato copy("Vibrato");
    copy.Recall(message);
    EXPECT_EQ(copy.GetSpeed().GetInt(), 1);
    EXPECT_EQ(copy.GetFastSpeed().GetInt(), 8000);
    EXPECT_EQ(copy.GetHeavyIntensity().GetInt(), 150);

    // Absent: the component's own default, its routes gone.
    ComboOrganRouteScope routes(1 << 28);
    // The route gives the parameter a child, so the recall below has something to remove besides
    // the value.
    ComboOrganRouteScope::AddRoute(copy.GetHeavyIntensity());
    message.clear_heavy_intensity_percent();
    copy.Recall(message);
    EXPECT_EQ(copy.GetHeavyIntensity().GetInt(), 100);
    EXPECT_EQ(copy.GetHeavyIntensity().GetNumChildObjects(), 0);
    // This field is still in the message, so it keeps its stored value while the absent one goes
    // back to its default.
    EXPECT_EQ(copy.GetFastSpeed().GetInt(), 8000);

    // 7 matches neither speed. The copy stood at Fast before, so a result of 0 shows that the
    // recall replaced the value and did not just leave it alone.
    message.mutable_speed_select()->set_value(7);
    copy.Recall(message);
    EXPECT_EQ(copy.GetSpeed().GetInt(), 0) << "an unknown stored speed reads as Slow";

    // With no field present, each one falls back to its own default. Fast speed and intensity had
    // been moved away from theirs, so the recall has to bring them back.
    copy.Recall(TavuProtocolMessage::ComboCompactVibrato::default_instance());
    EXPECT_EQ(copy.GetSlowSpeed().GetInt(), 5340);
    EXPECT_EQ(copy.GetFastSpeed().GetInt(), 6520);
    EXPECT_EQ(copy.GetLightIntensity().GetInt(), 50);
    EXPECT_EQ(copy.GetIntensity().GetInt(), 0);
}

// One speed in thousandths of a hertz and the three words that must come out of it.
struct JexSpeedCase
{
    int speed;
    uint32_t increment;
    int16_t ticks;
    int32_t coefficient;
};

// One parameter feeds three words of the block. Depth goes to the state instead, and neither the
// speed nor the switch affects it.
TEST(JexVibrato, SpeedGivesTheIncrementAndBothTimingWords)
{
    JexBelvontaineVibrato vibrato("Vibrato");
    JexBelvontaineVibratoSubRateParams state{};
    JexBelvontaineVibratoAudioRateParams block{};
    vibrato.Initialize(nullptr, &state, &block);
    EXPECT_EQ(block.waveOffset, -1);
    EXPECT_EQ(state.depth, 13107);
    // 6.8 Hz and 9 Hz share 37 ticks but differ in their coefficients, so checking one timing word
    // would not be enough. The increment is Hz * 2^32 / 48000 rounded down, as in 4 * 2^32 / 48000
    // = 357913.
    const JexSpeedCase cases[] = {
        {6800, 608453, 37, 2059321}, {4000, 357913, 75, 1029912}, {9000, 805306, 37, 2941295}};
    for (const JexSpeedCase& c : cases)
    {
        SetComboOrganValue(vibrato.GetSpeed(), c.speed);
        vibrato.ProcessSubRate(nullptr, &state, &block);
        EXPECT_EQ(block.phaseIncrement, c.increment) << c.speed;
        EXPECT_EQ(block.riseTicks, c.ticks) << c.speed;
        EXPECT_EQ(block.decayCoefficient, c.coefficient) << c.speed;
    }
    EXPECT_EQ(block.on, 0);
    SetComboOrganValue(vibrato.GetEnable(), 1);
    // An intensity of 0 brings the depth to 0 but leaves the switch word at 1, since the two are
    // independent.
    SetComboOrganValue(vibrato.GetIntensity(), 0);
    vibrato.ProcessSubRate(nullptr, &state, &block);
    EXPECT_EQ(block.on, 1);
    EXPECT_EQ(state.depth, 0);
    SetComboOrganValue(vibrato.GetIntensity(), 200);
    vibrato.ProcessSubRate(nullptr, &state, &block);
    EXPECT_EQ(state.depth, 26214);
}

TEST(JexVibrato, RecallDefaults)
{
    JexBelvontaineVibrato vibrato("Vibrato");
    EXPECT_EQ(VibratoChildNames(vibrato),
              (std::vector<std::string>{"On/Off", "On/Off Modulation Mode", "Speed", "Intensity"}));
    // All three parameters are moved off their defaults first, so the recall has to write each of
    // them to pass.
    SetComboOrganValue(vibrato.GetSpeed(), 5000);
    SetComboOrganValue(vibrato.GetIntensity(), 20);
    SetComboOrganValue(vibrato.GetEnable(), 1);
    vibrato.Recall(TavuProtocolMessage::JexBelvontaineVibrato::default_instance());
    EXPECT_EQ(vibrato.GetSpeed().GetInt(), 6800);
    EXPECT_EQ(vibrato.GetIntensity().GetInt(), 100);
    EXPECT_EQ(vibrato.GetEnable().GetInt(), 0);

    // Only the switch is present here. It takes the stored value, while the speed goes from 5000
    // back to 6800.
    TavuProtocolMessage::JexBelvontaineVibrato message;
    message.mutable_enable()->set_value(true);
    SetComboOrganValue(vibrato.GetSpeed(), 5000);
    vibrato.Recall(message);
    EXPECT_EQ(vibrato.GetEnable().GetInt(), 1);
    EXPECT_EQ(vibrato.GetSpeed().GetInt(), 6800);
    EXPECT_EQ(vibrato.GetIntensity().GetInt(), 100);

    SetComboOrganValue(vibrato.GetSpeed(), 7250);
    SetComboOrganValue(vibrato.GetIntensity(), 140);
    // Stores into the message used above, filling in the fields that were absent. 7250 is written
    // as 7.25 Hz.
    vibrato.Store(message);
    EXPECT_FLOAT_EQ(message.speed_hz().value(), 7.25f);
    JexBelvontaineVibrato copy("Vibrato");
    copy.Recall(message);
    EXPECT_EQ(copy.GetSpeed().GetInt(), 7250);
    EXPECT_EQ(copy.GetIntensity().GetInt(), 140);
}
} // namespace
} // namespace Quorvane
