/*
 * Checks how a built-in modulation route combines its own intensity, a relative adjustment, a
 * macro and nested intensity modulations into one normalised Q30 intensity. The fixture supplies a
 * patch, a pitch component and one started voice; the tests hang routes on the pitch's tune
 * parameter and compare them with what the tune's intensity descriptor gives for the same number.
 * Store and recall of the nested list, its size limit and the cost estimate are covered too. The
 * last test follows a route and its source while a modulator slot changes type.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Bank/MacroModifiers.h"
#include "Bank/Program.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Modulation/BuiltInModulation.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::ComponentTestData;
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

// 1.0 in Q30, used below as the full positive adjustment; its negative takes an intensity down to
// zero.
constexpr int32_t kBuiltInOneQ30 = 1 << 30;

void SetBuiltInInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Lets a test set the adjustment by hand: the override ignores the source data and returns adjust,
// where 0 leaves the intensity as it was set.
class AdjustedModulation : public BuiltInMacroControlledModulation
{
  public:
    using BuiltInMacroControlledModulation::BuiltInMacroControlledModulation;
    int32_t GetRelativeAdjustIntensityQ30(const ModulationSourceData*) const override { return adjust; }
    int32_t adjust = 0;
};

// Member order matters: patch is created from model and program, so both are declared before it
// and outlive it.
struct BuiltInFixture : ::testing::Test
{
    BuiltInFixture()
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))), pitch("Pitch")
    {
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 60, 100));
        voice.Init(state, false);
    }
    // The body runs before the members are destroyed, so the state goes back to the pool while the
    // patch it was acquired for still exists.
    ~BuiltInFixture() override { VoiceInitialStatePool::mInstance.Free(state); }
    ModulationContext* Context() { return &patch->GetVoiceComponents(); }
    const ModulationIntensityParameterDescriptor& Intensity()
    {
        return *pitch.GetTune().GetParameterDescriptor()->GetModulationIntensityDescriptor();
    }

    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    PitchModBase pitch;
    VoiceInitialState* state = nullptr;
    Voice voice;
};

TEST_F(BuiltInFixture, RelativeAdjustmentMovesTheMagnitude)
{
    AdjustedModulation route("Route", pitch.GetTune(), Context(), -1, false);
    SetBuiltInInt(route.GetIntensityParameter(), -600);
    const int32_t intensity = Intensity().NormalizeQ30(-600);
    ASSERT_NE(intensity, 0);
    EXPECT_EQ(route.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &voice), intensity);
    const int32_t maximum = Intensity().NormalizeQ30(Intensity().GetMaxValue());
    // The sign is kept and the magnitude moves: -600 adjusted by 1.0 gives minus the maximum, by
    // -1.0 gives 0 and by -0.5 gives half of -600.
    route.adjust = kBuiltInOneQ30;
    EXPECT_EQ(route.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &voice), -maximum);
    route.adjust = -kBuiltInOneQ30;
    EXPECT_EQ(route.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &voice), 0);
    route.adjust = -kBuiltInOneQ30 / 2;
    EXPECT_EQ(route.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &voice), intensity / 2);

    BuiltInModulation plain("Plain", pitch.GetTune(), Context(), -1, false);
    SetBuiltInInt(plain.GetIntensityParameter(), 300);
    EXPECT_EQ(plain.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &voice),
              Intensity().NormalizeQ30(300));
}

TEST_F(BuiltInFixture, PitchLfoMacroReachesAnOctaveBeyondTheIntensity)
{
    EXPECT_EQ(BuiltInTuneLfoModulation::MapMacroQ30(0), 0);
    EXPECT_EQ(BuiltInTuneLfoModulation::MapMacroQ30(-5000), -5000);
    // In Q30 these inputs are about 0.3 and 0.15 and the results about 0.02 and 0.01, so the low
    // part is a straight line of slope 1/15. As 1.0 still maps to 1.0, the curve must steepen
    // above it.
    EXPECT_NEAR(BuiltInTuneLfoModulation::MapMacroQ30(322122546), 21474836, 2);
    EXPECT_NEAR(BuiltInTuneLfoModulation::MapMacroQ30(161061273), 10737418, 2);
    EXPECT_NEAR(BuiltInTuneLfoModulation::MapMacroQ30(kBuiltInOneQ30), kBuiltInOneQ30, 64);

    BuiltInTuneLfoModulation route("Tune LFO Modulation", pitch.GetTune(), Context(), 2, true);
    SetBuiltInInt(route.GetIntensityParameter(), 100);
    const int32_t intensity = Intensity().NormalizeQ30(100);
    MacroModifiers macros;
    ComponentTestData data(voice);
    data.modifiers.macroModifiers = &macros;
    EXPECT_EQ(route.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &data), intensity);
    auto& macro = macros.GetMacro(MacroModifiers::PitchLfoIntensity);
    SetBuiltInInt(macro, macro.GetParameterDescriptor()->GetMaxValue());
    macro.CalculateCurrentValue(nullptr);
    // The macro adds to the route's own 100 instead of scaling it, so at its maximum the sum is
    // 1200 + 100, give or take rounding in the curve.
    const int32_t full = Intensity().NormalizeQ30(1200) + intensity;
    EXPECT_NEAR(route.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &data), full, 4);
    // With the modifiers withheld the macro drops out, although macroModifiers still points at it
    // and it is still at its maximum.
    data.withModifiers = false;
    EXPECT_EQ(route.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &data), intensity);
}

TEST_F(BuiltInFixture, IntensityModulationsRecallCapAndCost)
{
    BuiltInModulation route("Route", pitch.GetTune(), Context(), -1, true);
    auto& list = route.GetIntensityModulations();
    EXPECT_STREQ(list.GetName(), "Intensity Modulations");
    EXPECT_EQ(route.GetVoiceSubRateCostEstimate(), 0);
    ASSERT_EQ(list.CreateChildObjectsAt(-1, 5, Object::ChangeTypeInternal), 5);
    SetBuiltInInt(route.GetSourceSelector(), ModulationSourceIds::Velocity);
    // Six routes at 400: this one and its five intensity modulations, which count although no
    // source was chosen for them. Before this route had a source the estimate was 0.
    EXPECT_EQ(route.GetVoiceSubRateCostEstimate(), 400 * 6);

    TavuProtocolMessage::BuiltInModulation message;
    route.Store(message);
    EXPECT_EQ(message.intensity_modulation().modulation_size(), 5);
    // Removes entries 3 and 4, so the recall has to shrink a list of five to three, named again by
    // index.
    message.mutable_intensity_modulation()->mutable_modulation()->DeleteSubrange(3, 2);
    route.Recall(message);
    ASSERT_EQ(list.GetNumChildObjects(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(list.GetMutableChildObject(i)->GetName(), std::to_string(i).c_str());
    EXPECT_EQ(route.GetSourceSelector().GetSourceId(), ModulationSourceIds::Velocity);

    // No more than 32: refused on creation, dropped on recall.
    EXPECT_EQ(list.CreateChildObjectsAt(-1, 40, Object::ChangeTypeInternal), 29);
    // Repeated message fields hold their elements by pointer, so entry 0 stays where it is while
    // the list grows around it.
    for (int i = 0; i < 8; ++i)
        *message.mutable_intensity_modulation()->add_modulation() =
            message.intensity_modulation().modulation(0);
    message.mutable_intensity_modulation()->mutable_modulation()->Reserve(40);
    while (message.intensity_modulation().modulation_size() < 40)
        message.mutable_intensity_modulation()->add_modulation();
    route.Recall(message);
    EXPECT_EQ(list.GetNumChildObjects(), 32);

    // An intensity modulation adds its route to the intensity.
    BuiltInModulation modulated("Modulated", pitch.GetTune(), Context(), -1, false);
    SetBuiltInInt(modulated.GetIntensityParameter(), 200);
    auto& mods = modulated.GetIntensityModulations();
    ASSERT_EQ(mods.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    SetBuiltInInt(mods.GetChild(0)->GetSourceSelector(), ModulationSourceIds::Velocity);
    SetBuiltInInt(mods.GetChild(0)->GetIntensityParameter(), 100);
    const int32_t sum = mods.GetChild(0)->CalculateQ30(pitch.GetTune(), &voice);
    EXPECT_NE(sum, 0);
    EXPECT_EQ(modulated.GetModulatedIntensityNormalizedQ30(pitch.GetTune(), &voice),
              Intensity().NormalizeQ30(200) + sum);
}

TEST_F(BuiltInFixture, ReplacingTheSourceModulatorClearsTheSource)
{
    VoiceModulatorList& slots = patch->GetVoiceModulators();
    ASSERT_EQ(slots.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    auto& slot = *static_cast<DynamicVoiceModulator*>(slots.GetModulator(0));
    SetBuiltInInt(slot.GetTypeParameter(), ModulatorTypeEG);
    AdjustedModulation route("Route", pitch.GetTune(), Context(), -1, false);
    SetBuiltInInt(route.GetSourceSelector(), ModulationSourceIds::FirstPatchVoiceModulator);
    ASSERT_EQ(route.GetSourceSelector().GetSourceId(), ModulationSourceIds::FirstPatchVoiceModulator);
    // The cast checks that the type change really put an EG into the slot.
    auto* eg = dynamic_cast<EGBase*>(slot.GetModulator());
    ASSERT_NE(eg, nullptr);
    EXPECT_TRUE(eg->IsMacroControlled());
    // Macro control of the EG follows the selection: choosing it as source turns the mark on,
    // leaving it turns the mark off.
    SetBuiltInInt(route.GetSourceSelector(), ModulationSourceIds::Off);
    EXPECT_FALSE(eg->IsMacroControlled());
    SetBuiltInInt(route.GetSourceSelector(), ModulationSourceIds::FirstPatchVoiceModulator);
    EXPECT_TRUE(eg->IsMacroControlled());

    // The slot now holds another modulator, so eg is not used past this point; the result is read
    // from the route's selector.
    SetBuiltInInt(slot.GetTypeParameter(), ModulatorTypeNumberGenerator);
    EXPECT_EQ(route.GetSourceSelector().GetSourceId(), ModulationSourceIds::Off);
}
} // namespace
} // namespace Quorvane
