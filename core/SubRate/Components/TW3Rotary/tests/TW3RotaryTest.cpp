/*
 * Checks the rotary speaker by setting its parameters, running one processing step and reading the
 * resulting state and DSP block. The fixture initialises a fresh object for each test, so every
 * test begins at the defaults with a slow target that counts as starting. The tests cover the
 * child order, the switch logic, the numbers written to the block, the meters, and storing and
 * recalling. Later checks in a test often depend on switches and targets left by earlier steps, so
 * the order of the statements matters.
 */
#include "SubRate/Components/TW3Rotary/TW3Rotary.h"

#include "SubRate/Fx/Util/EffectUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// Goes through the ordinary SetValue path, so the owner's reaction to a changed child runs as
// well; the stop phase test relies on that.
void SetRotaryValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

struct TW3RotaryFixture : ::testing::Test
{
    // The members below are already built and zeroed when this body runs. Null data means that no
    // modulation source takes part.
    TW3RotaryFixture() { rotary.Initialize(nullptr, &state, &block); }
    // Returns the fixture's one block by reference, so a reference kept from an earlier call shows
    // the words of the latest step.
    const TW3RotaryAudioRateParams& Process(const TW3RotaryAudioRateStatus* status = nullptr)
    {
        rotary.ProcessSubRate(nullptr, &state, &block, status);
        return block;
    }

    TW3Rotary rotary;
    TW3RotarySubRateParams state{};
    TW3RotaryAudioRateParams block{};
};

// The names are compared in registration order, which differs from the order of the members. An
// element's two meters come after its ten settings.
TEST_F(TW3RotaryFixture, ChildrenInOrderWithTheirDefaults)
{
    std::vector<std::string> names;
    for (int i = 0; i < rotary.GetNumChildObjects(); ++i)
        names.emplace_back(rotary.GetMutableChildObject(i)->GetName());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Horn", "Rotor", "On/Off", "On/Off Modulation Mode", "Off Output",
                                        "Wet/Dry", "Mode Switch", "Mode Modulation Mode", "Speed Switch",
                                        "Speed Modulation Mode", "Fast Overrides Stop", "Horn/Rotor Balance",
                                        "Speaker Simulation On/Off", "Speaker Simulation Type"}));
    names.clear();
    for (int i = 0; i < rotary.GetHorn().GetNumChildObjects(); ++i)
        names.emplace_back(rotary.GetHorn().GetMutableChildObject(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Slow Speed", "Fast Speed", "Acceleration", "Deceleration",
                                               "Start Acceleration", "Stop Deceleration",
                                               "Stop At Stop Phase On/Off", "Stop Phase", "Mic Distance",
                                               "Mic Spread", "Phase", "Speed"}));
    EXPECT_EQ(rotary.GetHorn().GetSlowSpeed().GetInt(), 814);
    EXPECT_EQ(rotary.GetHorn().GetFastSpeed().GetInt(), 6836);
    EXPECT_EQ(rotary.GetRotor().GetSlowSpeed().GetInt(), 732);
    EXPECT_EQ(rotary.GetRotor().GetFastSpeed().GetInt(), 6510);
    EXPECT_EQ(rotary.GetRotor().GetStopDeceleration().GetInt(), 45);
    EXPECT_EQ(rotary.GetOffOutput().GetInt(), 1);
    EXPECT_EQ(rotary.GetWetDry().GetInt(), 100);
    EXPECT_EQ(rotary.GetHornRotorBalance().GetParameterDescriptor()->ConvertValueToText(ParameterValue(50)),
              "R50:H50");
    EXPECT_EQ(std::string(TW3Rotary::GetSpeedDescriptor().GetName()), "TW-3 Rotary Speed");
}

TEST_F(TW3RotaryFixture, StopPhaseIsEnabledOnlyWhileStoppingAtIt)
{
    TW3RotaryElement& horn = rotary.GetHorn();
    EXPECT_TRUE(horn.GetStopPhase().IsEnabled());
    SetRotaryValue(horn.GetStopAtStopPhase(), 0);
    EXPECT_FALSE(horn.GetStopPhase().IsEnabled());
    SetRotaryValue(horn.GetStopAtStopPhase(), 1);
    EXPECT_TRUE(horn.GetStopPhase().IsEnabled());
}

TEST_F(TW3RotaryFixture, TargetStateAndTransitFollowTheSwitches)
{
    EXPECT_EQ(state.targetState, TW3Rotary::StateSlow);
    EXPECT_EQ(state.transit, TW3RotaryTransitStarting);

    struct Case
    {
        int mode, speed, override;
        int target;
    };
    // Each case gives mode, speed, override and the expected target. The first two differ only in
    // the override: with stop and fast both set, it decides between fast (2) and stopped (0).
    for (const Case& c :
         {Case{1, 1, 1, 2}, Case{1, 1, 0, 0}, Case{0, 1, 0, 2}, Case{1, 0, 1, 0}, Case{0, 0, 0, 1}})
    {
        SetRotaryValue(rotary.GetModeSwitch(), c.mode);
        SetRotaryValue(rotary.GetSpeedSwitch(), c.speed);
        SetRotaryValue(rotary.GetFastOverridesStop(), c.override);
        EXPECT_EQ(rotary.GetTargetRotaryState(nullptr, &state), c.target)
            << c.mode << " " << c.speed << " " << c.override;
    }

    // Stopped, then straight to fast: a start, not an acceleration.
    SetRotaryValue(rotary.GetModeSwitch(), 1);
    // Speed goes back to slow here, and the last case left the override off, so stop mode really
    // gives a stopped target.
    SetRotaryValue(rotary.GetSpeedSwitch(), 0);
    rotary.Initialize(nullptr, &state, &block);
    EXPECT_EQ(state.targetState, TW3Rotary::StateStopped);
    EXPECT_EQ(state.transit, TW3RotaryTransitStopping);
    // Both switches change before a single step, so the target jumps from 0 to 2. A step between
    // the two changes would pass through slow and make the second move an acceleration.
    SetRotaryValue(rotary.GetModeSwitch(), 0);
    SetRotaryValue(rotary.GetSpeedSwitch(), 1);
    Process();
    EXPECT_EQ(state.targetState, TW3Rotary::StateFast);
    EXPECT_EQ(state.transit, TW3RotaryTransitStarting);
    SetRotaryValue(rotary.GetSpeedSwitch(), 0);
    Process();
    EXPECT_EQ(state.transit, TW3RotaryTransitDecelerating);
    SetRotaryValue(rotary.GetSpeedSwitch(), 1);
    Process();
    EXPECT_EQ(state.transit, TW3RotaryTransitAccelerating);
    // Target and stored target are now equal, so this step has no change to name.
    Process();
    EXPECT_EQ(state.transit, TW3RotaryTransitAccelerating) << "kept until the target changes";
}

TEST_F(TW3RotaryFixture, HornSpeedWeightFollowsTheHornsTargetSpeed)
{
    EXPECT_EQ(Process().hornSpeedWeight, 0) << "0.814 Hz";
    SetRotaryValue(rotary.GetSpeedSwitch(), 1);
    EXPECT_EQ(Process().hornSpeedWeight, 21845) << "6.836 Hz";
    SetRotaryValue(rotary.GetModeSwitch(), 1);
    // The speed switch is still on fast, so stop mode takes hold only with the override off.
    SetRotaryValue(rotary.GetFastOverridesStop(), 0);
    EXPECT_EQ(Process().hornSpeedWeight, 0) << "stopped";
    EXPECT_EQ(block.horn.targetRate, 0);
    EXPECT_EQ(block.rotor.targetRate, 0);

    // Continuous over its three pieces.
    EXPECT_EQ(TW3Rotary::HornSpeedWeightOf(3581 << 14), 0);
    int previous = 0;
    // Starts below the point where the weight leaves 0 and ends where it must be full. An even
    // rise from 3581 to 6500 would add about 75 per step of 10, so the limit of 200 allows a
    // steeper piece but catches a jump.
    for (int speed = 3500; speed <= 6500; speed += 10)
    {
        const int weight = TW3Rotary::HornSpeedWeightOf(speed << 14);
        EXPECT_GE(weight, previous) << speed;
        EXPECT_LE(weight - previous, 200) << speed;
        previous = weight;
    }
    EXPECT_EQ(previous, 21845);
}

TEST_F(TW3RotaryFixture, RatesSmoothingAnglesAndDistance)
{
    const TW3RotaryAudioRateParams& b = Process();
    EXPECT_EQ(b.enable, 1);
    EXPECT_EQ(b.offOutput, 1);
    EXPECT_EQ(b.speakerSimulationType, 0);
    EXPECT_EQ(b.hornRotorBalance, 8192);
    // 536870912 is 2^29: the speed already carries 14 fractional bits, which together make up the
    // 2^43 of the rate unit. The result is cut to 149167077.
    EXPECT_EQ(b.horn.targetRate, static_cast<int32_t>(static_cast<double>(814 << 14) * (536870912.0 / 48e6)));
    // 0x60000000 is three eighths of a revolution, 135 degrees; the rotor's 0xA0000000 is the same
    // angle with the other sign.
    EXPECT_EQ(b.horn.stopAngle, static_cast<int32_t>(0x60000000u));
    EXPECT_EQ(b.rotor.stopAngle, static_cast<int32_t>(0xA0000000u));
    EXPECT_EQ(b.horn.micSpreadAngle, static_cast<int32_t>(0x40000000u));
    EXPECT_EQ(b.rotor.micSpreadAngle, static_cast<int32_t>(0xC0000000u));
    EXPECT_EQ(b.horn.stopAtStopPhase, 1);
    EXPECT_EQ(b.horn.micDistanceFactor, 24576);

    for (TW3RotaryElement* element : {static_cast<TW3RotaryElement*>(&rotary.GetHorn()),
                                      static_cast<TW3RotaryElement*>(&rotary.GetRotor())})
    {
        // The start acceleration is the one in force, since the target has stayed slow since
        // Initialize and the transit is still starting.
        SetRotaryValue(element->GetStartAcceleration(), 0);
        SetRotaryValue(element->GetMicDistance(), 0);
    }
    Process();
    EXPECT_EQ(block.horn.rateSmoothingStep, 1289);
    EXPECT_EQ(block.rotor.rateSmoothingStep, 1289);
    EXPECT_EQ(block.horn.micDistanceFactor, 32767);
    for (TW3RotaryElement* element : {static_cast<TW3RotaryElement*>(&rotary.GetHorn()),
                                      static_cast<TW3RotaryElement*>(&rotary.GetRotor())})
    {
        SetRotaryValue(element->GetStartAcceleration(), 100);
        SetRotaryValue(element->GetMicDistance(), 100);
    }
    Process();
    // At full acceleration the steps are 2^31 less each element's own coefficient: 0x80000000 -
    // 0x7FFD4000 = 180224 and 0x80000000 - 0x7FFEB000 = 86016. At 0 both elements share one value.
    EXPECT_EQ(block.horn.rateSmoothingStep, 180224);
    EXPECT_EQ(block.rotor.rateSmoothingStep, 86016);
    EXPECT_EQ(block.rotor.micDistanceFactor, 0);

    SetRotaryValue(rotary.GetHornRotorBalance(), 100);
    // A type other than 0 is chosen first, so that the 255 below shows the switch winning over the
    // chosen type.
    SetRotaryValue(rotary.GetSpeakerSimulationType(), 4);
    SetRotaryValue(rotary.GetSpeakerSimulation(), 0);
    SetRotaryValue(rotary.GetOnOff(), 0);
    Process();
    EXPECT_EQ(block.hornRotorBalance, 16384);
    EXPECT_EQ(block.speakerSimulationType, 255);
    EXPECT_EQ(block.enable, 0);
}

TEST_F(TW3RotaryFixture, WetDryTakesTheUpperHalvesOfTheConstantPowerCoefficients)
{
    for (int wet : {0, 30, 100})
    {
        SetRotaryValue(rotary.GetWetDry(), wet);
        // The expected values come from the same helper, so this checks which coefficient goes to
        // which word and the shift from 32 to 16 bits, not the curve itself.
        const EffectUtil::WetDryCoeffs coeffs = EffectUtil::CalculateConstantPowerWetDryCoeffs(
            rotary.GetWetDry().GetValueWithModulationsNormalizedQ30(nullptr));
        Process();
        EXPECT_EQ(block.wet, static_cast<int16_t>(coeffs.first >> 16)) << wet;
        EXPECT_EQ(block.dry, static_cast<int16_t>(coeffs.second >> 16)) << wet;
    }
}

TEST_F(TW3RotaryFixture, MetersHoldTheLargestReadingAndStayNonNegativeWithoutStatus)
{
    TimedMeterValue& phase = rotary.GetRotor().GetPhaseMeter();
    TimedMeterValue& speed = rotary.GetRotor().GetSpeedMeter();
    // Starting below zero shows that a step without a report still raises the meters to 0.
    phase.SetMeasuredValue(-5);
    speed.SetMeasuredValue(-5);
    Process(nullptr);
    EXPECT_EQ(phase.GetMeasuredValue(), 0);
    EXPECT_EQ(speed.GetMeasuredValue(), 0);

    TW3RotaryAudioRateStatus status{};
    // The rate is 1 Hz and reads 1000. INT32_MIN is half a revolution and reads 100; its magnitude
    // does not fit an int32_t, which makes it the edge case.
    status.rotor = {183251938, INT32_MIN};
    status.horn = {0, 1 << 30};
    Process(&status);
    EXPECT_EQ(phase.GetMeasuredValue(), 100);
    EXPECT_EQ(speed.GetMeasuredValue(), 1000);
    EXPECT_EQ(rotary.GetHorn().GetPhaseMeter().GetMeasuredValue(), 50);
    // Both readings are now lower than the held ones, so neither meter may move.
    status.rotor = {183251938 / 2, 0};
    Process(&status);
    EXPECT_EQ(phase.GetMeasuredValue(), 100) << "held until published";
    EXPECT_EQ(speed.GetMeasuredValue(), 1000);
}

TEST_F(TW3RotaryFixture, StoreAndRecallRoundTripAndUnknownEnumeratorsReadFirst)
{
    SetRotaryValue(rotary.GetSpeedSwitch(), 1);
    SetRotaryValue(rotary.GetSpeakerSimulationType(), 6);
    SetRotaryValue(rotary.GetRotor().GetMicSpread(), 45);
    SetRotaryValue(rotary.GetHorn().GetStopPhase(), -90);
    TavuProtocolMessage::TW3Rotary message;
    rotary.Store(message);
    EXPECT_EQ(message.speaker_simulation_type().value(), 6);

    TW3Rotary other;
    other.Recall(message);
    EXPECT_EQ(other.GetSpeedSwitch().GetInt(), 1);
    EXPECT_EQ(other.GetSpeakerSimulationType().GetInt(), 6);
    EXPECT_EQ(other.GetRotor().GetMicSpread().GetInt(), 45);
    EXPECT_EQ(other.GetHorn().GetStopPhase().GetInt(), -90);
    // Never changed in the source object, so its default has to come through the message as well.
    EXPECT_EQ(other.GetHorn().GetFastSpeed().GetInt(), 6836);

    // None of these three numbers is a known choice. The object still holds type 6 and off output
    // 1 from the first recall, so reading 0 shows that the old values are not kept.
    message.mutable_speaker_simulation_type()->set_value(42);
    message.mutable_mode_switch()->set_value(9);
    message.mutable_off_output()->set_value(7);
    other.Recall(message);
    EXPECT_EQ(other.GetSpeakerSimulationType().GetInt(), 0);
    EXPECT_EQ(other.GetModeSwitch().GetInt(), 0);
    // The first entry, not the default, which is 1.
    EXPECT_EQ(other.GetOffOutput().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
