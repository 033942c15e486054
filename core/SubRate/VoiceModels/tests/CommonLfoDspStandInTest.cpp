#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Engine/AudioRateParams.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Modulation/Modulation.h"
#include "support/TestVoiceModel.h"
#include "support/VoicesWithDspFixture.h"

namespace Quorvane
{
namespace
{
constexpr ModulationSourceId kFirstPatchCommonSource = 339;

class CommonLfoWithDsp : public Testing::VoicesWithDspFixture
{
  protected:
    CommonLfoWithDsp() : VoicesWithDspFixture("Common LFO") {}
};

// A square LFO of the patch's common list moves the patch's level in the
// ring blocks the DSP stand-in consumed, flipping every half period.
TEST_F(CommonLfoWithDsp, ASquareLfoMovesThePatchLevelInTheRing)
{
    // The second test model processes its patch and writes the level.
    InstrumentTrack* track = AddSoundingInstrumentTrack(models->second);
    ASSERT_NE(track, nullptr);
    auto* patch =
        dynamic_cast<Testing::TestProgramPatch*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
    ASSERT_NE(patch, nullptr);
    // From here the slice also runs the queued type change.
    runTasks = runMidiSync = true;

    CommonModulatorList& slots = patch->GetCommonModulators();
    ASSERT_EQ(slots.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    auto* slot = static_cast<DynamicModulator*>(slots.GetModulator(0));
    slot->GetTypeParameter().SetValue(ParameterValue(ModulatorTypeLFO), Object::ChangeTypeInternal, false);
    for (int i = 0; i < 3 && dynamic_cast<LFO*>(slot->GetModulator()) == nullptr; ++i)
        Tick();
    auto* lfo = dynamic_cast<LFO*>(slot->GetModulator());
    ASSERT_NE(lfo, nullptr);
    lfo->GetWaveform().SetValue(ParameterValue(LFO::Square), Object::ChangeTypeInternal, false);

    // Halfway down, so that the route moves the level both ways.
    IntParameter& level = patch->GetPanOutput().GetLevel();
    const auto* levelDescriptor = static_cast<const IntParameterDescriptor*>(level.GetParameterDescriptor());
    level.SetValue(ParameterValue(levelDescriptor->GetMinValue() / 2), Object::ChangeTypeInternal, false);
    const int32_t base = Q30ToQ14(level.GetValueNormalizedQ30());
    const int index = level.GetNumChildObjects();
    level.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    auto& route = *static_cast<Modulation*>(level.GetMutableChildObject(index));
    route.GetSourceSelector().SetValue(ParameterValue(kFirstPatchCommonSource + slot->GetSearchKey() - 1),
                                       Object::ChangeTypeInternal, false);
    const int intensity = level.GetIntensityDescriptor()->GetMaxValue() / 4;
    route.GetIntensityParameter().SetValue(ParameterValue(intensity), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(slot->IsUsed());

    const std::size_t offset =
        offsetof(AudioRateParams, patches) +
        static_cast<std::size_t>(patch->GetPatchSlot()) * sizeof(PatchAudioRateParams) +
        offsetof(PatchAudioRateParams, patchArea) + offsetof(Testing::TestPatchAudioRateParams, levelQ14);
    // Every level the ring shows, with the LFO's output of that tick.
    std::vector<int16_t> ring;
    std::vector<int> lfoValues;
    for (int t = 0; t < 1200; ++t)
    {
        Tick();
        ring.push_back(Ring<int16_t>(offset));
        lfoValues.push_back(slot->GetValueQ14(patch->GetSoundingInstrumentTrackData()));
    }
    // The LFO started once its slot was active; from then on the level is
    // above the stored one while the square is high and below it while low,
    // and it flips every 187 or 188 ticks (2 Hz at 750 ticks a second).
    std::vector<int> flips;
    int high = 0, low = 0;
    for (std::size_t t = 1; t < ring.size(); ++t)
    {
        if (lfoValues[t] == 16384)
        {
            ++high;
            EXPECT_GT(ring[t], base) << t;
        }
        else if (lfoValues[t] == -16384)
        {
            ++low;
            EXPECT_LT(ring[t], base) << t;
        }
        if (lfoValues[t] != lfoValues[t - 1] && lfoValues[t - 1] != 0)
            flips.push_back(static_cast<int>(t));
    }
    EXPECT_GT(high, 500);
    EXPECT_GT(low, 400);
    ASSERT_GE(flips.size(), 4u);
    for (std::size_t i = 1; i < flips.size(); ++i)
    {
        const int gap = flips[i] - flips[i - 1];
        EXPECT_TRUE(gap == 187 || gap == 188) << gap;
    }
}
} // namespace
} // namespace Quorvane
