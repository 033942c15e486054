/*
 * Checks the graphic equaliser through a test host: its children, the coefficients it writes, the
 * showing of the layout's frequencies, and storing and recalling. Helpers build band names and
 * count published changes, so a test can tell a value that was set once from one sent again on
 * every tick. Gains are set in tenths of a decibel and stored in decibels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Object/Object.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/GraphicEQ/EffectGraphicEQ.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectGraphicEQTestImpl
{
using EffectTest::EffectHost;
using GeqBlock = GraphicEQAudioRateParams;

// Band numbers count from 1 here, while the arrays and message elements count from 0.
std::string Band(int k, const char* what)
{
    return "Band" + std::to_string(k) + " " + what;
}

// Counts the value changes an object publishes.
struct GeqChangeCounter : Object::Listener
{
    void ObjectValueChanged(Object*) override { ++changes; }
    int changes = 0;
};

TEST(EffectGraphicEQTest, AlgorithmChildrenAndDisplayParameters)
{
    EffectHost host(EffectGraphicEQ::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 33u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Graphic EQ");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(32000, 8000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 180u);
    // Three children of the base class, Type, Input Trim, and a frequency and a gain for each of
    // seven bands: 3 + 2 + 14 = 19.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 19);
    EXPECT_STREQ(host.effect->GetMutableChildObject(3)->GetName(), "Type");
    EXPECT_STREQ(host.effect->GetMutableChildObject(4)->GetName(), "Input Trim");
    const int wide1[7] = {80, 220, 500, 1000, 2500, 6300, 16000};
    for (int k = 1; k <= 7; ++k)
    {
        Object* frequency = host.effect->GetMutableChildObject(3 + 2 * k);
        Object* gain = host.effect->GetMutableChildObject(4 + 2 * k);
        EXPECT_EQ(frequency->GetName(), Band(k, "Frequency"));
        EXPECT_EQ(gain->GetName(), Band(k, "Gain"));
        EXPECT_FALSE(frequency->IsEnabled());
        EXPECT_FALSE(frequency->IsValueEditable()) << "clients cannot write a shown frequency";
        EXPECT_TRUE(gain->IsEnabled());
        EXPECT_EQ(frequency->GetValue().GetInt32(), wide1[k - 1]);
        EXPECT_STREQ(gain->GetParameterDescriptor()->GetName(), "EQ Gain Major Range");
    }
    // A client's write is refused; the effect's own internal change is not.
    Object* shown = host.effect->GetMutableChildObject(5);
    // 5000 lies within the descriptor's range, so the refusal comes from the parameter being
    // read-only and not from a limit.
    shown->SetValue(ParameterValue(5000), Object::ChangeTypeUser, false);
    EXPECT_EQ(shown->GetValue().GetInt32(), 80);
    EXPECT_STREQ(host.Child("Type").GetParameterDescriptor()->GetName(), "Graphic EQ Type");
    EXPECT_EQ(host.Child("Type").ValueToString(false), "Wide1");
    EXPECT_STREQ(host.effect->GetMutableChildObject(5)->GetParameterDescriptor()->GetName(),
                 "GraphicEQ Frequency");
}

TEST(EffectGraphicEQTest, FlatBandsBoostsAndTrim)
{
    EffectHost host(EffectGraphicEQ::kType);
    // The reference stays on the host's block, so the checks after the second tick see the new
    // words through it.
    const GeqBlock& p = host.TickAs<GeqBlock>();
    for (int k = 0; k < 7; ++k)
    {
        // A flat band has b0 = 0.5 in Q31 with a shift of 1, which makes 0.5 x 2 = 1.
        EXPECT_EQ(p.band[k].shift, 1) << k;
        EXPECT_EQ(p.band[k].b0, 0x40000000) << k;
    }
    // Unity gain is one step more than Q31 can hold, so 0 dB reads as the largest word.
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    host.Set("Type", 1);
    host.Set("Band7 Gain", 180);
    // This is -85.0 dB, the bottom of the trim, which gives full silence and not just a small
    // gain.
    host.Set("Input Trim", -850);
    host.Tick();
    EXPECT_EQ(p.band[6].shift, 3) << "+18 dB at 18000 Hz";
    EXPECT_EQ(p.inputTrim, 0);
}

TEST(EffectGraphicEQTest, ATypeChangeShowsItsFrequenciesOnceAndKeepsTheGains)
{
    EffectHost host(EffectGraphicEQ::kType);
    host.Set("Band3 Gain", -45);
    host.Tick();
    // Attached after the first ticks, so it counts just what the layout change publishes.
    GeqChangeCounter counter;
    Object* shown = host.effect->GetMutableChildObject(5);
    shown->AddListener(&counter);
    host.Set("Type", 10);
    EXPECT_EQ(shown->GetValue().GetInt32(), 80) << "not before the tick";
    host.Tick();
    const int high[7] = {5000, 6300, 8000, 10000, 12500, 16000, 18000};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(host.effect->GetMutableChildObject(5 + 2 * k)->GetValue().GetInt32(), high[k]) << k;
    // The layout moves the centres and leaves the user's gains alone.
    EXPECT_EQ(host.Child("Band3 Gain").GetInt(), -45);
    for (int tick = 0; tick < 10; ++tick)
        host.Tick();
    EXPECT_EQ(counter.changes, 1) << "idle ticks publish nothing";
    // The counter is a local and dies before the host, so it must leave the listener list first.
    shown->RemoveListener(&counter);

    // Every layout's terms are those of its frequency at Q 1.0.
    const EffectGraphicEQ::FrequencyTerms& terms = EffectGraphicEQ::GetFrequencyTerms();
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 7; ++k)
        {
            // Exact comparison is right here, since the same function runs on the same inputs.
            const EQUtil::PeakingEQ::FrequencyInfo info = EQUtil::PeakingEQ::CalculateFrequencyInfo(
                static_cast<float>(EffectGraphicEQ::kBandFrequencies[t][k]), 1.0f);
            EXPECT_EQ(terms[t][k].t, info.t);
            EXPECT_EQ(terms[t][k].c, info.c);
        }
}

TEST(EffectGraphicEQTest, StoredBandsRecallTheFirstSevenAndClearTheRest)
{
    EffectHost host(EffectGraphicEQ::kType);
    for (int k = 1; k <= 7; ++k)
        host.Set(Band(k, "Gain").c_str(), 10 * k);
    host.Set("Type", 7);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    const TavuProtocolMessage::GraphicEQEffect& stored = message.graphic_7_band_eq_effect();
    ASSERT_EQ(stored.band_gain_db_size(), 7);
    EXPECT_FLOAT_EQ(stored.band_gain_db(0).value(), 1.0f);
    EXPECT_FLOAT_EQ(stored.band_gain_db(6).value(), 7.0f);
    EXPECT_EQ(stored.graphic_eq_type().value(), TavuProtocolMessage::GraphicEQEffect::TYPE_WIDE_LOW);

    EffectHost other(EffectGraphicEQ::kType);
    for (int k = 1; k <= 7; ++k)
    {
        other.Set(Band(k, "Gain").c_str(), -33);
        // Gives each gain a modulation route, which appears as its child object, so the recall can
        // be seen to remove it.
        ModulationTest::AddRoute(other.Child(Band(k, "Gain").c_str()), EffectHost::kSource, 20);
    }
    auto* three = message.mutable_graphic_7_band_eq_effect();
    // Removes elements 3 to 6 and leaves three gains. Bands 4 to 7 must then recall as 0 and not
    // keep the -33 set above.
    three->mutable_band_gain_db()->DeleteSubrange(3, 4);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    for (int k = 1; k <= 7; ++k)
    {
        EXPECT_EQ(other.Child(Band(k, "Gain").c_str()).GetInt(), k <= 3 ? 10 * k : 0) << k;
        EXPECT_EQ(other.Child(Band(k, "Gain").c_str()).GetNumChildObjects(), 0) << k;
    }
    EXPECT_EQ(other.Child("Type").GetInt(), 7);

    // Elements 3 to 8 are now -2 dB. Band 7 takes element 6, giving -20 tenths, and the two
    // elements past it have no band to go to.
    while (three->band_gain_db_size() < 9)
        three->add_band_gain_db()->set_value(-2.0f);
    // The layouts are numbered 0 to 11, so 12 is the first unknown one.
    three->mutable_graphic_eq_type()->set_value(12);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Band7 Gain").GetInt(), -20);
    EXPECT_EQ(other.Child("Type").GetInt(), 0) << "an unknown layout recalls Wide1";
    // With no elements at all the gains go back to 0.
    three->clear_band_gain_db();
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Band1 Gain").GetInt(), 0);
}
} // namespace EffectGraphicEQTestImpl
} // namespace Quorvane
