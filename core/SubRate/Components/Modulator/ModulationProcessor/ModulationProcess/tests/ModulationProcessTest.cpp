/*
 * Checks the modulation processes by calling CalculateQ14 with chosen Q14 inputs and comparing
 * exact integers, so rounding direction and clipping are held fixed too. A fixture builds an
 * object tree with an owner and two sources whose values the tests set; Make adds a process under
 * that owner, SetProcessInt moves its parameters, and Run evaluates it against one shared record.
 * Smooth and Gate keep state in that record, so their tests call Initialize where the starting
 * value matters. The storage tests go through Store and Recall, with NaN, infinite and unknown
 * values among the inputs.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <cmath>
#include <limits>
#include <memory>

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// These two ids fall in a range that is stored under other numbers: the gate's stored form shows
// 275 as 1000 and 276 as 1001.
constexpr ModulationSourceId kProcessSecondSource = 275;
constexpr ModulationSourceId kProcessThirdSource = 276;

void SetProcessInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The processes belong to the unique_ptrs in the fixture, while the owner only links them as
// children. Teardown therefore has to unlink before it destroys.
class ProcessTest : public ::testing::Test
{
  protected:
    ProcessTest()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          second(owner.AddSource(kProcessSecondSource, "Second", 0)),
          third(owner.AddSource(kProcessThirdSource, "Third", 0))
    {
        tree.root.AddChildObject(&owner);
    }
    ~ProcessTest() override
    {
        // Each process leaves the owner before clear() destroys it, otherwise the owner would be
        // left with pointers to dead children. The owner is then taken out of the tree in the same
        // way, because it is a member and not the root's to delete.
        for (auto& process : processes)
            owner.RemoveChildObject(owner.GetIndexOfChildObject(process.get()), 1, false);
        processes.clear();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    // Builds a process, links it under the owner so that it has a place in the tree, and returns a
    // reference that stays good until teardown: moving the unique_ptr into the vector does not
    // move the object.
    template <class P, class... Args> P& Make(Args&&... args)
    {
        auto process = std::make_unique<P>(std::forward<Args>(args)...);
        P& made = *process;
        owner.AddChildObject(process.get());
        processes.push_back(std::move(process));
        return made;
    }
    // Passes the same record on every call, so successive runs of one process act like successive
    // processing steps.
    int Run(const ModulationProcessBase& process, int input)
    {
        return process.CalculateQ14(input, &data, record);
    }

    Tree tree;
    // Must stay declared before second and third, whose initializers call AddSource on it; members
    // are initialized in declaration order.
    ContextOwner owner;
    FixedSource& second;
    FixedSource& third;
    ChannelData data;
    // Starts zeroed and is shared by the processes of a test, so two processes with state would
    // overwrite each other here.
    ModulationProcessBaseSubRateParams record{};
    std::vector<std::unique_ptr<ModulationProcessBase>> processes;
};

TEST_F(ProcessTest, OffsetLevelTimesInputPlusOffsetSaturated)
{
    auto& offset = Make<ModulationProcessOffset>("");
    EXPECT_EQ(offset.GetLevel().GetInt(), 10000);
    const struct
    {
        // Level and offset are in hundredths of a percent, input and out in Q14. An offset of 5000
        // is half scale, 8192; a level of 3333 gives 5460.8, cut to 5460; a level of 20000 doubles
        // 16384 to 32768, one more than 16 bits hold, while -32768 still fits.
        int level, offset, input, out;
    } cases[] = {
        {10000, 0, 12345, 12345},    {10000, 0, -16384, -16384}, {-10000, 0, 12345, -12345},
        {20000, 0, 16384, 32767},    {-20000, 0, 16384, -32768}, {10000, 5000, 0, 8192},
        {10000, 5000, 32767, 32767}, {3333, 0, 16384, 5460},     {0, -20000, 100, -32768},
    };
    for (const auto& c : cases)
    {
        SetProcessInt(offset.GetLevel(), c.level);
        SetProcessInt(offset.GetOffset(), c.offset);
        EXPECT_EQ(Run(offset, c.input), c.out) << c.level << " " << c.offset << " " << c.input;
    }
}

TEST_F(ProcessTest, QuantizeBandsOfOneOverNPlusOne)
{
    auto& quantize = Make<ModulationProcessQuantize>("");
    EXPECT_EQ(quantize.GetSteps().GetInt(), 2);
    // With 2 steps the band is found from input * 3 / 16384, truncated: 5461 * 3 = 16383 is still
    // band 0 and 5462 * 3 = 16386 is band 1. 32767 would land in band 5 and is held at 2.
    // Truncating toward zero keeps the negative side a mirror image.
    const int cases[][2] = {{0, 0},         {5461, 0},        {5462, 8192},    {10922, 8192},
                            {10923, 16384}, {32767, 16384},   {-1, 0},         {-5461, 0},
                            {-5462, -8192}, {-10923, -16384}, {-32768, -16384}};
    for (const auto& c : cases)
        EXPECT_EQ(Run(quantize, c[0]), c[1]) << c[0];

    // 4 steps: levels of 4096, bands of 1/5.
    SetProcessInt(quantize.GetSteps(), 4);
    // 3276 * 5 = 16380 stays just under 16384, while 3277 * 5 = 16385 passes it and reaches the
    // first level.
    EXPECT_EQ(Run(quantize, 3276), 0);
    EXPECT_EQ(Run(quantize, 3277), 4096);
    EXPECT_EQ(Run(quantize, 16384), 16384);
    // Outside 2..32 the descriptor clips: never a division by 0.
    SetProcessInt(quantize.GetSteps(), 0);
    EXPECT_EQ(quantize.GetSteps().GetInt(), 2);
    SetProcessInt(quantize.GetSteps(), 1000);
    EXPECT_EQ(quantize.GetSteps().GetInt(), 32);
    // At the largest step count full scale must still map exactly onto itself.
    EXPECT_EQ(Run(quantize, 16384), 16384);
}

TEST_F(ProcessTest, ScaleByMainPlusSourceTimesAmount)
{
    auto& scale = Make<ModulationProcessScale>(&owner, "");
    EXPECT_EQ(scale.GetSource().GetSourceId(), ModulationSourceIds::Off);
    // With the source Off only the main amount counts, and its default of 100 % passes the input
    // unchanged.
    EXPECT_EQ(Run(scale, 12345), 12345);
    EXPECT_EQ(Run(scale, -16384), -16384);
    SetProcessInt(scale.GetSource(), kProcessSecondSource);
    // At the default amounts the factor is 1 + source, so -16384 cancels it to 0 and 16384 doubles
    // it.
    second.value = -16384;
    EXPECT_EQ(Run(scale, 12345), 0);
    second.value = 16384;
    EXPECT_EQ(Run(scale, 12345), 24690);
    // Doubling 16384 gives 32768, which is clipped to 32767; the negative case below fits without
    // clipping.
    EXPECT_EQ(Run(scale, 16384), 32767);
    EXPECT_EQ(Run(scale, -16384), -32768);
    SetProcessInt(scale.GetMainInputAmount(), 5000);
    // An amount of 0 takes the source out although it is still at full scale, leaving the factor
    // at the main amount's 0.5.
    SetProcessInt(scale.GetSourceAmount(), 0);
    EXPECT_EQ(Run(scale, 16384), 8192);
}

TEST_F(ProcessTest, SumOfWeightedInputAndSourceSaturated)
{
    auto& sum = Make<ModulationProcessSum>(&owner, "");
    EXPECT_EQ(Run(sum, 16384), 16384);
    SetProcessInt(sum.GetSource(), kProcessSecondSource);
    second.value = 16384;
    // 16384 + 16384 is one beyond the 16-bit maximum. The matching negative sum of -32768 is in
    // range.
    EXPECT_EQ(Run(sum, 16384), 32767);
    second.value = -16384;
    EXPECT_EQ(Run(sum, -16384), -32768);
    EXPECT_EQ(Run(sum, 8192), -8192);
    // A negative main amount inverts the input: -8192 from the input plus half of -16384 from the
    // source makes -16384.
    SetProcessInt(sum.GetMainInputAmount(), -10000);
    SetProcessInt(sum.GetSourceAmount(), 5000);
    EXPECT_EQ(Run(sum, 8192), -16384);
}

TEST_F(ProcessTest, ShapeBendsWithBothEndsFixed)
{
    auto& shape = Make<ModulationProcessShape>("");
    EXPECT_EQ(Run(shape, 8192), 8192);
    SetProcessInt(shape.GetShape(), 10000);
    // Half scale comes out as a quarter at 100 % and, further down, as three quarters at -100 %,
    // while 0.5 and full scale stand for a bent point and a fixed end.
    EXPECT_EQ(Run(shape, 8192), 4096);
    EXPECT_EQ(Run(shape, -8192), -4096);
    EXPECT_EQ(Run(shape, 16384), 16384);
    SetProcessInt(shape.GetShape(), -10000);
    EXPECT_EQ(Run(shape, 8192), 12288);
    EXPECT_EQ(Run(shape, -16384), -16384);

    SetProcessInt(shape.GetMode(), ModulationProcessShape::Asymmetric);
    SetProcessInt(shape.GetShape(), 10000);
    // In this mode the fixed ends are -16384 and 16384, so the centre is free to move: up by half
    // scale at 100 %, down by half scale at -100 %.
    EXPECT_EQ(Run(shape, 0), 8192);
    EXPECT_EQ(Run(shape, 16384), 16384);
    EXPECT_EQ(Run(shape, -16384), -16384);
    SetProcessInt(shape.GetShape(), -10000);
    EXPECT_EQ(Run(shape, 0), -8192);
    // Inputs beyond full scale come back clamped to 16 bits.
    SetProcessInt(shape.GetShape(), 10000);
    SetProcessInt(shape.GetMode(), ModulationProcessShape::Symmetric);
    EXPECT_EQ(Run(shape, 32767), 32767);

    EXPECT_EQ(ShapeModeParameterDescriptor::Instance.ConvertValueToText(ParameterValue(1)), "Asymmetric");
    // The list has two names, so index 5 has no text. A float is not read as an index at all and
    // falls back to the first name.
    EXPECT_EQ(ShapeModeParameterDescriptor::Instance.ConvertValueToText(ParameterValue(5)), "");
    EXPECT_EQ(ShapeModeParameterDescriptor::Instance.ConvertValueToText(ParameterValue(0.5f)), "Symmetric");
}

TEST_F(ProcessTest, SmoothRisesAndFallsWithItsOwnTimes)
{
    auto& smooth = Make<ModulationProcessSmooth>(1, "");
    SetProcessInt(smooth.GetDecay(), 750);
    EXPECT_EQ(smooth.GetDecay().GetInt(), 750);
    // Starts the lag at 0 so that the jump to full scale on the next run is a real rise and not a
    // leftover value.
    smooth.Initialize(0, &data, record);
    EXPECT_EQ(record.GetFloat(), 0.0f);
    // Attack 0 jumps at once.
    EXPECT_EQ(Run(smooth, 16384), 16384);
    EXPECT_EQ(record.GetFloat(), 1.0f);
    // Decay: one pole with k = 1 - 2^(-4.6051702 / 750).
    const float k = 1.0f - std::exp2(-4.6051702f / 750.0f);
    EXPECT_EQ(ModulationProcessSmooth::CoefficientForSteps(750), k);
    float m = 1.0f;
    for (int step = 0; step < 750; ++step)
    {
        const float x = 0.0f;
        // Repeats the process's own mix of precision: the input term in float, the kept part in
        // double, the sum narrowed to float. The comparison below is exact after truncation, so
        // computing it another way could differ by one unit somewhere in 750 steps.
        m = static_cast<float>(static_cast<double>(x * k) +
                               (1.0 - static_cast<double>(k)) * static_cast<double>(m));
        // An assertion that stops the test, because after one wrong step the later ones would fail
        // as well.
        ASSERT_EQ(Run(smooth, 0), static_cast<int>(m * 16384.0f)) << step;
    }
    // About 4.1 % of the distance is left after the decay time.
    EXPECT_NEAR(m, 0.041f, 0.001f);
    // Zero steps gives a coefficient of 1, which takes over the input completely; this is the
    // attack 0 case above.
    EXPECT_EQ(ModulationProcessSmooth::CoefficientForSteps(0), 1.0f);
}

TEST_F(ProcessTest, SmoothTimesCountTheProcessorsSteps)
{
    // With a modulo of 2 a second has 375 steps, so half a second is 187.5 and rounds to 188.
    auto& smooth = Make<ModulationProcessSmooth>(2, "");
    TavuProtocolMessage::ModulationProcessSmooth message;
    message.set_attack_secs(1.0f);
    message.set_decay_secs(0.5f);
    smooth.Recall(message);
    EXPECT_EQ(smooth.GetAttack().GetInt(), 375);
    EXPECT_EQ(smooth.GetDecay().GetInt(), 188);
    TavuProtocolMessage::ModulationProcessSmooth stored;
    smooth.Store(stored);
    // 375 steps must convert back to the same one second, since times are stored in seconds and
    // not in steps.
    EXPECT_FLOAT_EQ(stored.attack_secs(), 1.0f);
    // NaN and huge stored times stay finite and clipped.
    message.set_attack_secs(std::numeric_limits<float>::quiet_NaN());
    message.set_decay_secs(1e30f);
    smooth.Recall(message);
    EXPECT_EQ(smooth.GetAttack().GetInt(), 0);
    // 3750 steps is ten seconds at this modulo, the longest time that the parameter accepts.
    EXPECT_EQ(smooth.GetDecay().GetInt(), 3750);
}

TEST_F(ProcessTest, GateChoosesTheSideByControlAndThreshold)
{
    auto& gate = Make<ModulationProcessGate>(&owner, "");
    // Defaults: both sides fixed 0.
    for (int input : {-16384, 0, 16384})
        EXPECT_EQ(Run(gate, input), 0);

    // A half-wave rectifier.
    SetProcessInt(gate.GetControlSourceMode(), ModulationProcessGate::ProcessInput);
    // Only the upper side passes the input; the lower one keeps its fixed 0, so negative inputs
    // vanish.
    SetProcessInt(gate.GetAbove().mode, ModulationProcessGate::ProcessInputValue);
    const int rectified[][2] = {{-16384, 0}, {-1, 0}, {0, 0}, {1, 1}, {12345, 12345}};
    for (const auto& c : rectified)
        EXPECT_EQ(Run(gate, c[0]), c[1]) << c[0];

    // A control equal to the threshold takes the side above.
    SetProcessInt(gate.GetThreshold(), 5000);
    SetProcessInt(gate.GetBelow().fixedValue, 3333);
    EXPECT_EQ(Run(gate, 8191), 5460);
    EXPECT_EQ(Run(gate, 8192), 8192);

    // A control source of its own, and the sides' sources.
    SetProcessInt(gate.GetControlSourceMode(), ModulationProcessGate::ControlSource);
    SetProcessInt(gate.GetControlSource(), kProcessSecondSource);
    SetProcessInt(gate.GetAbove().mode, ModulationProcessGate::SourceValue);
    SetProcessInt(gate.GetAbove().source, kProcessThirdSource);
    // The two sources have separate jobs: second is compared with the threshold, and third
    // supplies the value of the upper side. The process input of 0 plays no part in either.
    third.value = -777;
    second.value = 8192;
    EXPECT_EQ(Run(gate, 0), -777);
    second.value = 8191;
    EXPECT_EQ(Run(gate, 0), 5460);
    // The input of 123 is ignored, because the control mode selects the second source.
    EXPECT_EQ(gate.GetControlSourceValueQ14(123, &data), 8191);
}

TEST_F(ProcessTest, GateControlAtNoteOnOnlyKeepsTheSideChosenAtNoteOn)
{
    auto& gate = Make<ModulationProcessGate>(&owner, "");
    SetProcessInt(gate.GetControlSourceMode(), ModulationProcessGate::ProcessInput);
    SetProcessInt(gate.GetControlAtNoteOnOnly(), 1);
    SetProcessInt(gate.GetBelow().fixedValue, -10000);
    SetProcessInt(gate.GetAbove().fixedValue, 10000);
    // Initialize keeps the control value in the record. -100 lies below the default threshold of
    // 0, so the lower side holds even when the input later rises to full scale.
    gate.Initialize(-100, &data, record);
    EXPECT_EQ(record.GetInt32(), -100);
    EXPECT_EQ(Run(gate, 16384), -16384);
    gate.Initialize(100, &data, record);
    EXPECT_EQ(Run(gate, -16384), 16384);
    // Switched off, the control follows the input again.
    SetProcessInt(gate.GetControlAtNoteOnOnly(), 0);
    // The record still holds 100 from the last Initialize, which would choose the upper side; the
    // result shows that it is no longer consulted.
    EXPECT_EQ(Run(gate, -16384), -16384);
}

TEST_F(ProcessTest, GateStoredFormAndMissingSides)
{
    auto& gate = Make<ModulationProcessGate>(&owner, "");
    SetProcessInt(gate.GetControlSource(), kProcessSecondSource);
    SetProcessInt(gate.GetControlAtNoteOnOnly(), 1);
    SetProcessInt(gate.GetControlSourceMode(), ModulationProcessGate::ProcessInput);
    SetProcessInt(gate.GetThreshold(), -2550);
    SetProcessInt(gate.GetBelow().mode, ModulationProcessGate::SourceValue);
    SetProcessInt(gate.GetBelow().source, kProcessThirdSource);
    SetProcessInt(gate.GetAbove().mode, ModulationProcessGate::ProcessInputValue);
    SetProcessInt(gate.GetAbove().fixedValue, 3333);
    TavuProtocolMessage::ModulationProcessGate message;
    // The parameters were set away from their defaults so that a field lost on the way shows up in
    // the messages compared below.
    gate.Store(message);
    // Stored as the performance range's stored ids.
    EXPECT_EQ(message.control_source().type(), 1000);
    EXPECT_TRUE(message.control_at_note_on_only());
    EXPECT_EQ(message.control_source_mode(), TavuProtocolMessage::ModulationProcessGate::PROCESS_INPUT);
    EXPECT_FLOAT_EQ(message.control_threshold_signed_percent(), -25.5f);
    EXPECT_EQ(message.below_threshold().mode(),
              TavuProtocolMessage::ModulationProcessGate::Threshold::SOURCE_VALUE);
    EXPECT_EQ(message.below_threshold().source().type(), 1001);
    EXPECT_EQ(message.above_threshold().mode(),
              TavuProtocolMessage::ModulationProcessGate::Threshold::PROCESS_INPUT_VALUE);
    EXPECT_FLOAT_EQ(message.above_threshold().value_signed_percent(), 33.33f);

    auto& copy = Make<ModulationProcessGate>(&owner, "");
    copy.Recall(message);
    TavuProtocolMessage::ModulationProcessGate again;
    copy.Store(again);
    // Comparing the serialized bytes covers the whole message, including fields that no single
    // expectation above names.
    EXPECT_EQ(again.SerializeAsString(), message.SerializeAsString());

    // Missing sides read as their defaults; an unknown enumerator as the first.
    message.clear_below_threshold();
    message.mutable_above_threshold()->set_mode(
        static_cast<TavuProtocolMessage::ModulationProcessGate::Threshold::Mode>(9));
    // An infinite threshold is clipped to the range's end, 10000, and does not reach the
    // comparison as infinity.
    message.set_control_threshold_signed_percent(std::numeric_limits<float>::infinity());
    copy.Recall(message);
    EXPECT_EQ(copy.GetBelow().mode.GetInt(), ModulationProcessGate::FixedValue);
    EXPECT_EQ(copy.GetBelow().source.GetSourceId(), ModulationSourceIds::Off);
    EXPECT_EQ(copy.GetAbove().mode.GetInt(), ModulationProcessGate::FixedValue);
    EXPECT_EQ(copy.GetThreshold().GetInt(), 10000);
    EXPECT_EQ(GateOutputModeParameterDescriptor::Instance.ConvertValueToText(ParameterValue(2)),
              "Process Input Value");
    EXPECT_EQ(GateControlSourceModeParameterDescriptor::Instance.ConvertValueToText(ParameterValue(0.0f)),
              "Control Source");
}

TEST_F(ProcessTest, PercentagesStoreAsFloatPercentAndBadOnesClip)
{
    auto& offset = Make<ModulationProcessOffset>("");
    auto& quantize = Make<ModulationProcessQuantize>("");
    auto& shape = Make<ModulationProcessShape>("");
    TavuProtocolMessage::ModulationProcessOffset o;
    o.set_level_signed_percent(-123.45f);
    o.set_offset_signed_percent(std::numeric_limits<float>::quiet_NaN());
    // -123.45 percent becomes the integer -12345. NaN has no place in the range and becomes 0.
    offset.Recall(o);
    EXPECT_EQ(offset.GetLevel().GetInt(), -12345);
    EXPECT_EQ(offset.GetOffset().GetInt(), 0);
    o.set_level_signed_percent(1e38f);
    o.set_offset_signed_percent(-std::numeric_limits<float>::infinity());
    offset.Recall(o);
    // Level and offset reach up to 200 % either way, so both oversized values stop at 20000 and
    // -20000.
    EXPECT_EQ(offset.GetLevel().GetInt(), 20000);
    EXPECT_EQ(offset.GetOffset().GetInt(), -20000);
    // An absent field is 0, not the constructor's default.
    offset.Recall(TavuProtocolMessage::ModulationProcessOffset::default_instance());
    EXPECT_EQ(offset.GetLevel().GetInt(), 0);

    TavuProtocolMessage::ModulationProcessQuantize q;
    q.set_steps(-5);
    quantize.Recall(q);
    // The raw integer is clipped like a value set by hand, which keeps the step count at 2 or
    // more.
    EXPECT_EQ(quantize.GetSteps().GetInt(), 2);
    q.set_steps(7);
    quantize.Recall(q);
    TavuProtocolMessage::ModulationProcessQuantize qs;
    quantize.Store(qs);
    EXPECT_EQ(qs.steps(), 7);

    TavuProtocolMessage::ModulationProcessShape s;
    s.set_shape_signed_percent(-50.5f);
    // 3 is not in the mode table, so the recall falls back to index 0, Symmetric, while the shape
    // beside it is still taken over.
    s.set_mode(static_cast<TavuProtocolMessage::ModulationProcessShape::Mode>(3));
    shape.Recall(s);
    EXPECT_EQ(shape.GetShape().GetInt(), -5050);
    EXPECT_EQ(shape.GetMode().GetInt(), 0);
    SetProcessInt(shape.GetMode(), 1);
    TavuProtocolMessage::ModulationProcessShape stored;
    shape.Store(stored);
    EXPECT_EQ(stored.mode(), TavuProtocolMessage::ModulationProcessShape::ASYMMETRIC);
    EXPECT_FLOAT_EQ(stored.shape_signed_percent(), -50.5f);
}
} // namespace
} // namespace Quorvane
