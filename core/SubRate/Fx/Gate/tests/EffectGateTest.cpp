/*
 * Tests the gate through a host that owns the effect, a controllable modulation source and the raw
 * parameter block. Most tests set parameters by name, run a tick and compare words at fixed byte
 * offsets, which ties them to the layout of GateAudioRateParams. Others check which parameters are
 * enabled, how often the open indicator notifies, which bytes a tick touches, and how stored
 * messages are recalled, including out-of-range and non-finite values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Gate/EffectGate.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectGateTestImpl
{
using EffectTest::EffectHost;

// The largest int32, used as full scale for a chosen switch word; its counterpart is 0.
constexpr int32_t kOn = 0x7FFFFFFF;

// Counts notifications, which shows repeated ones that reading the final value would miss.
class GateCountingListener : public Object::Listener
{
  public:
    void ObjectValueChanged(Object*) override { ++changes; }
    int changes = 0;
};

// The reference cast throws if the host built another effect type, so a wrong registration fails
// at once instead of reading the wrong object.
class EffectGateTest : public ::testing::Test
{
  protected:
    EffectGateTest() : h(EffectGate::kType), gate(dynamic_cast<EffectGate&>(*h.effect)) {}
    void SelectSource()
    {
        gate.GetModulationSource().SetValue(ParameterValue(static_cast<int32_t>(EffectHost::kSource)),
                                            Object::ChangeTypeInternal, false);
    }
    // Takes byte offsets and leaves out the end: Words(44, 60) returns the four words at 44, 48,
    // 52 and 56.
    std::vector<int32_t> Words(int from, int to) const
    {
        std::vector<int32_t> words;
        for (int offset = from; offset < to; offset += 4)
            words.push_back(h.Word(offset));
        return words;
    }
    // Must be declared before the gate reference, because members are initialised in declaration
    // order and the reference is taken from this host's effect.
    EffectHost h;
    EffectGate& gate;
};

TEST_F(EffectGateTest, RowChildrenAndEnableRules)
{
    EffectAlgorithmBase* algorithm =
        EffectAlgorithmManager::GetInstance().GetEffectAlgorithm(EffectGate::kType);
    ASSERT_NE(algorithm, nullptr);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Gate");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), (Cost{17000, 10000}));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 120u);
    std::vector<std::string> names;
    for (int i = 0; i < gate.GetNumChildObjects(); ++i)
        names.emplace_back(gate.GetMutableChildObject(i)->GetName());
    // The first three children come from the base effect; the other sixteen follow the order of
    // the gate's row table.
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "I/O Meters", "Enable", "Wet/Dry", "Envelope Source Select", "Modulation Gate",
                  "Modulation Source", "Envelope Source", "Envelope Select", "Envelope Control Trim",
                  "Side-Chain Monitor", "Side-Chain EQ On/Off", "Side-Chain EQ Frequency", "Side-Chain EQ Q",
                  "Side-Chain EQ Gain", "Threshold", "Attack", "Release", "Delay Time", "Polarity"}));

    EXPECT_FALSE(gate.GetModulationGate().IsEnabled());
    EXPECT_FALSE(gate.GetModulationGate().IsValueEditable()) << "clients cannot write it";
    EXPECT_FALSE(gate.GetModulationSource().IsEnabled());
    EXPECT_TRUE(gate.GetEnvelopeSource().GetSourceParameter().IsEnabled());
    // The side-chain filter is off by default, so its controls start disabled and are enabled by
    // the switch below.
    EXPECT_FALSE(h.Child("Side-Chain EQ Gain").IsEnabled());
    h.Set("Side-Chain EQ On/Off", 1);
    for (const char* name : {"Side-Chain EQ Frequency", "Side-Chain EQ Q", "Side-Chain EQ Gain"})
        EXPECT_TRUE(h.Child(name).IsEnabled()) << name;
    h.Set("Envelope Source Select", EffectGate::SourceModulation);
    EXPECT_TRUE(gate.GetModulationSource().IsEnabled());
    for (const char* name :
         {"Envelope Source", "Envelope Control Trim", "Side-Chain Monitor", "Envelope Select"})
        EXPECT_FALSE(h.Child(name).IsEnabled()) << name;
    // The indicator stays disabled even in the mode where the modulation source drives the gate.
    EXPECT_FALSE(gate.GetModulationGate().IsEnabled());
}

// Runs in the default envelope mode, so it also shows that the open state is followed when
// modulation does not drive the detector.
TEST_F(EffectGateTest, ModulationGateOpensAboveOneHalfAndIsToldOnlyOfChanges)
{
    SelectSource();
    GateCountingListener listener;
    gate.GetModulationGate().AddListener(&listener);
    // One step below the opening level: 8192 is 0.5 in Q14.
    h.source->value = 8191;
    for (int tick = 0; tick < 50; ++tick)
        h.Tick();
    EXPECT_EQ(h.Word(60), 0);
    EXPECT_FALSE(gate.GetModulationGate().GetBool());
    EXPECT_EQ(listener.changes, 0);
    h.source->value = 8192;
    for (int tick = 0; tick < 50; ++tick)
        h.Tick();
    EXPECT_EQ(h.Word(60), kOn);
    EXPECT_TRUE(gate.GetModulationGate().GetBool());
    EXPECT_EQ(listener.changes, 1) << "once per change, not once per tick";
    // The listener is a local object and dies before the fixture's effect does, so it has to be
    // removed here.
    gate.GetModulationGate().RemoveListener(&listener);
}

// The monitor is switched on once at the start and never switched off, so the zero in the last
// check can come only from the modulation mode overriding it.
TEST_F(EffectGateTest, DetectorInputsAndMonitorWords)
{
    h.Set("Side-Chain Monitor", 1);
    const struct
    {
        // Also the index of the case in the printed message.
        int select;
        std::vector<int32_t> words; // 44 to 56
    } envelope[] = {{0, {0, 0, kOn, 0}}, {1, {kOn, 0, 0, 0}}, {2, {0, kOn, 0, 0}}};
    for (const auto& c : envelope)
    {
        h.Set("Envelope Select", c.select);
        h.Tick();
        EXPECT_EQ(Words(44, 60), c.words) << c.select;
        EXPECT_EQ(Words(80, 88), (std::vector<int32_t>{kOn, 0}));
    }
    h.Set("Envelope Source Select", EffectGate::SourceModulation);
    h.Tick();
    EXPECT_EQ(Words(44, 60), (std::vector<int32_t>{0, 0, 0, kOn}));
    EXPECT_EQ(Words(80, 88), (std::vector<int32_t>{0, kOn})) << "the monitor is forced off";
}

TEST_F(EffectGateTest, ThresholdTimesDelayPolarityAndFilter)
{
    h.Tick();
    // The word at 12 is compared with itself, which skips the threshold here; it is checked
    // separately below.
    EXPECT_EQ(Words(8, 28),
              (std::vector<int32_t>{0x40000000, h.Word(12), 0x7FF70000, 0x0CCCCC00, 0x06666600}));
    EXPECT_EQ(Words(36, 44), (std::vector<int32_t>{kOn, 0})) << "polarity +";
    EXPECT_EQ(Words(72, 80), (std::vector<int32_t>{0, kOn})) << "EQ off";
    EXPECT_EQ(h.Word(88), kOn);

    h.Set("Threshold", 0);
    h.Tick();
    // Zero percent computes 2^31, one more than an int32 holds, and saturates to full scale.
    EXPECT_EQ(h.Word(12), kOn);
    int32_t previous = h.Word(12);
    // Visits 1, 34, 67 and 100 percent, so both ends of the falling line are covered.
    for (int percent = 1; percent <= 100; percent += 33)
    {
        h.Set("Threshold", percent);
        h.Tick();
        // The tolerance of 128 is the spacing of float values just below 2^31, as the word is
        // computed in single precision.
        EXPECT_NEAR(static_cast<double>(h.Word(12)), 2147483648.0 - 21037570.0 * percent, 128.0) << percent;
        EXPECT_LT(h.Word(12), previous);
        previous = h.Word(12);
    }

    h.Set("Attack", 45);
    h.Set("Delay Time", 100);
    h.Set("Polarity", EffectGate::PolarityMinus);
    h.Set("Side-Chain EQ On/Off", 1);
    h.Tick();
    // An attack of 45 is 0.45 ms, or 21.6 samples at 48 kHz, and the coefficient falls to a tenth
    // over that time.
    EXPECT_NEAR(h.Word(28) / 2147483648.0, 1.0 - std::pow(10.0, -1.0 / 21.6), 2e-6);
    // 100 ms is 4800 samples. In Q17 that is 629145600, which fits an int32, and both delay words
    // hold it.
    EXPECT_EQ(h.Word(64), 4800 << 17);
    EXPECT_EQ(h.Word(68), 4800 << 17);
    EXPECT_EQ(Words(36, 44), (std::vector<int32_t>{0, kOn}));
    EXPECT_EQ(Words(72, 80), (std::vector<int32_t>{kOn, 0}));
    // 0 dB: a flat peaking section.
    EXPECT_EQ(h.record.block[92], 1);
    EXPECT_EQ(h.Word(96), 0x40000000);
    // The words at 100 and 108, and at 104 and 112, must cancel. This holds when numerator and
    // denominator of the filter agree, so it passes the signal unchanged.
    EXPECT_EQ(h.Word(100), -h.Word(108));
    EXPECT_EQ(h.Word(104), -h.Word(112));
}

// Repeats the check in both source modes, since each takes a different branch through the tick.
TEST_F(EffectGateTest, OneTickWritesExactlyItsBytes)
{
    for (int source : {EffectGate::SourceEnvelope, EffectGate::SourceModulation})
    {
        h.Set("Envelope Source Select", source);
        // The fill pattern makes untouched bytes recognisable; it must be set after the parameter
        // change and before the tick.
        std::memset(h.record.block, 0xA5, sizeof h.record.block);
        h.Tick();
        for (int i = 0; i < static_cast<int>(sizeof h.record.block); ++i)
        {
            if (i < 119)
                continue;
            EXPECT_EQ(h.record.block[i], 0xA5) << i;
        }
        std::set<int> written;
        // A byte counts as written when it differs from the pattern, so the settings used here
        // must not produce a byte of 0xA5.
        for (int i = 0; i < 119; ++i)
            if (h.record.block[i] != 0xA5)
                written.insert(i);
        EXPECT_EQ(written.size(), 119u) << "every byte up to 118 is written";
    }
}

// Follows a round trip from one host into another, then feeds unusual messages to the second host,
// and ends with an empty one.
TEST_F(EffectGateTest, StoredFormAndBadInput)
{
    SelectSource();
    h.Set("Envelope Source Select", EffectGate::SourceModulation);
    h.Set("Polarity", EffectGate::PolarityMinus);
    h.Set("Delay Time", 37);
    h.Set("Side-Chain EQ Gain", -125);
    h.Set("Side-Chain EQ On/Off", 1);
    TavuProtocolMessage::Effect stored;
    EffectStorageUtil::StoreEffect(gate, stored);
    ASSERT_TRUE(stored.has_gate_effect());
    EXPECT_EQ(stored.gate_effect().envelope_source().value(), 1) << "MANUAL";
    EXPECT_EQ(stored.gate_effect().modulation_source().type(),
              gate.GetModulationSource().GetValueForStorage().GetInt32());

    // A separate host starts from the defaults, so matching values below must have come through
    // the message.
    EffectHost copyHost(EffectGate::kType);
    auto& copy = dynamic_cast<EffectGate&>(*copyHost.effect);
    EffectStorageUtil::RecallEffect(copy, stored);
    for (const char* name : {"Envelope Source Select", "Polarity", "Delay Time", "Side-Chain EQ Gain",
                             "Side-Chain EQ On/Off", "Threshold", "Attack"})
        EXPECT_EQ(copyHost.Child(name).GetInt(), h.Child(name).GetInt()) << name;
    EXPECT_EQ(copy.GetModulationSource().GetInt(), static_cast<int>(EffectHost::kSource));
    EXPECT_TRUE(copy.GetModulationSource().IsEnabled()) << "the rules run after a recall";
    EXPECT_TRUE(copyHost.Child("Side-Chain EQ Gain").IsEnabled());

    // envelope_source: 0 is "Envelope Source", 1 "Modulation Source", others "Envelope Source".
    for (const auto& [number, value] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {7, 1}, {-3, 1}})
    {
        // A new message for each number, but the same effect receives them all, so each recall
        // also has to replace what the previous one left.
        TavuProtocolMessage::Effect message;
        message.mutable_gate_effect()->mutable_envelope_source()->set_value(number);
        // A type number that matches no source; the selector is expected to fall back to 0.
        message.mutable_gate_effect()->mutable_modulation_source()->set_type(
            static_cast<TavuProtocolMessage::ModulationSource::Type>(99999));
        // Infinity, NaN and very large numbers would not survive a plain conversion to int, so
        // recall has to bring them into range first.
        message.mutable_gate_effect()->mutable_delay_time_sec()->set_value(
            std::numeric_limits<float>::infinity());
        message.mutable_gate_effect()->mutable_threshold_percent()->set_value(
            std::numeric_limits<float>::quiet_NaN());
        message.mutable_gate_effect()->mutable_attack_msec()->set_value(1e30f);
        message.mutable_gate_effect()->mutable_side_eq()->mutable_gain_db()->set_value(-1e30f);
        EffectStorageUtil::RecallEffect(copy, message);
        EXPECT_EQ(copyHost.Child("Envelope Source Select").GetInt(), value) << number;
        EXPECT_EQ(copy.GetModulationSource().GetInt(), 0) << "a source that names nothing is off";
        for (const char* name : {"Delay Time", "Threshold", "Attack", "Side-Chain EQ Gain"})
        {
            const IntParameter& p = copyHost.Child(name);
            // The bounds come from the parameter's own descriptor, so the check still holds if a
            // range is changed.
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name;
        }
        // Runs the block calculation on the recalled values too, not just the parameter checks.
        copyHost.Tick();
    }

    // An empty message: clipped message defaults, the rules applied.
    TavuProtocolMessage::Effect empty;
    // Calling the mutable accessor marks the gate part as present although it holds no fields.
    empty.mutable_gate_effect();
    EffectStorageUtil::RecallEffect(copy, empty);
    EXPECT_EQ(copyHost.Child("Envelope Source Select").GetInt(), EffectGate::SourceEnvelope);
    // An absent field reads as 0 and is clipped to the lower limit, 45 here, and does not return
    // to the default of 50. Release and the filter frequency behave the same way, with 5 and 20.
    EXPECT_EQ(copyHost.Child("Attack").GetInt(), 45);
    EXPECT_EQ(copyHost.Child("Release").GetInt(), 5);
    EXPECT_EQ(copyHost.Child("Side-Chain EQ Frequency").GetInt(), 20);
    // The stored number 0 selects the envelope source, so the modulation source that an earlier
    // recall may have enabled is disabled again.
    EXPECT_FALSE(copy.GetModulationSource().IsEnabled());
}
} // namespace EffectGateTestImpl
} // namespace Quorvane
