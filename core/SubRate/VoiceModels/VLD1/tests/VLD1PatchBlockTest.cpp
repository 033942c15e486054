/*
 * Checks the bytes that a piano patch leaves in its patch block, read back at fixed offsets from
 * the host's working parameters. The tests change a parameter or send a pedal message, then
 * compare the output matrix, the levels and the resonance coefficients with expected fixed-point
 * numbers. The patch must hold a slot before a read. The resonance coefficients are read with no
 * tick after the change, so setting them has to write them at once; the other tests let ticks pass
 * first.
 */
#include "SubRate/VoiceModels/VLD1/tests/PianoTrackFixture.h"

#include "SubRate/VoiceModels/VLD1/VLD1PatchParams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorvane
{
namespace
{
using Testing::SetTestValue;

// The patch block as the DSP reads it: bytes from the block's start.
class PianoPatchBlock : public Testing::PianoTrackFixture
{
  protected:
    // Copies with memcpy because offsets such as 74 are not aligned for a 32-bit read. The slot is
    // looked up again on each call.
    template <class T> T At(std::size_t offset) const
    {
        const int slot = piano->GetPatchSlot();
        EXPECT_GE(slot, 0);
        const auto* block = reinterpret_cast<const uint8_t*>(&host->GetWorkingParams().patches[slot]);
        T value;
        std::memcpy(&value, block + offset, sizeof value);
        return value;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
};

TEST_F(PianoPatchBlock, OutputSelectMakesMonoMatricesFromOneInput)
{
    Ticks(12);
    SetTestValue(piano->GetPianoType().GetOutputSelect(), 1);
    Ticks(12);
    const int16_t left = At<int16_t>(74);
    const int16_t right = At<int16_t>(76);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_EQ(At<int16_t>(78), 0) << "mono: only the first input";
    EXPECT_FALSE(piano->GetStereoPerspective().IsEnabled());

    SetTestValue(piano->GetPianoType().GetOutputSelect(), 2);
    Ticks(12);
    EXPECT_EQ(At<int16_t>(74), 0);
    EXPECT_EQ(At<int16_t>(76), 0);
    EXPECT_EQ(At<int16_t>(78), left);
    EXPECT_EQ(At<int16_t>(80), right);

    SetTestValue(piano->GetPianoType().GetOutputSelect(), 3);
    Ticks(12);
    EXPECT_EQ(At<int16_t>(74), left);
    EXPECT_EQ(At<int16_t>(76), right);
    EXPECT_EQ(At<int16_t>(78), left);
    EXPECT_EQ(At<int16_t>(80), right);

    // Audience has no effect outside stereo.
    SetTestValue(piano->GetStereoPerspective(), 1);
    Ticks(12);
    EXPECT_EQ(At<int16_t>(74), left);
    EXPECT_EQ(At<int16_t>(80), right);
}

TEST_F(PianoPatchBlock, AudienceMirrorsTheStereoImage)
{
    SetTestValue(piano->GetPan(), -50);
    Ticks(12);
    EXPECT_TRUE(piano->GetStereoPerspective().IsEnabled());
    // A 32-bit read takes both 16-bit matrix entries of one input together, 74 with 76 and 78 with
    // 80, so one comparison covers the pair.
    const int32_t leftInput = At<int32_t>(74);
    const int32_t rightInput = At<int32_t>(78);
    EXPECT_NE(leftInput, rightInput);
    SetTestValue(piano->GetStereoPerspective(), 1);
    for (int i = 0; i < 24; ++i)
    {
        // The swap has to be complete on the first tick and stay so; a gradual crossfade would
        // fail here.
        Tick();
        EXPECT_EQ(At<int32_t>(74), rightInput);
        EXPECT_EQ(At<int32_t>(78), leftInput);
    }
}

TEST_F(PianoPatchBlock, LevelsFollowPedalSwitchesAndTrims)
{
    Channel().HandleMidiBytes(0xB0, 64, 127);
    Ticks(12);
    EXPECT_EQ(At<int32_t>(84), 1073741824) << "0 dB with the pedal down";
    // Controller value 80 still counts as pedal down, while 79 further on counts as up.
    Channel().HandleMidiBytes(0xB0, 64, 80);
    Ticks(12);
    EXPECT_EQ(At<int32_t>(84), 1073741824);
    SetTestValue(piano->GetDamperResonance(), 0);
    Ticks(12);
    EXPECT_EQ(At<int32_t>(84), 0) << "off";
    SetTestValue(piano->GetDamperResonance(), 1);
    Channel().HandleMidiBytes(0xB0, 64, 79);
    Ticks(12);
    EXPECT_EQ(At<int32_t>(84), 0) << "pedal up";

    EXPECT_EQ(At<int32_t>(96), 1073741824);
    EXPECT_EQ(At<int32_t>(100), 1073741824);
    // 6 dB of level plus 6 dB of trim is a factor of about 3.98, more than a signed Q30 word can
    // hold, so it stops just under 2.0.
    SetTestValue(piano->GetMechanicalNoiseLevel(), 60);
    SetTestValue(piano->GetPianoType().GetMechanicalNoiseTrim(), 60);
    SetTestValue(piano->GetMechanicalNoise(), 0);
    Ticks(12);
    EXPECT_EQ(At<int32_t>(96), 2147483647) << "2.0 saturates; the switch does not gate the level";
    SetTestValue(piano->GetVolume(), -850);
    SetTestValue(piano->GetNoteReleaseLevel(), -60);
    Ticks(12);
    EXPECT_EQ(At<int32_t>(96), 0) << "silent volume";
    EXPECT_NEAR(At<int32_t>(100), 0.501187 * 1073741824, 1073741824 / 1000) << "not scaled by the volume";
}

TEST_F(PianoPatchBlock, ResonanceCoefficientsAreWrittenOnlyWhileActive)
{
    SetTestValue(piano->GetPianoType().GetResonanceAttack(), 100);
    SetTestValue(piano->GetPianoType().GetResonanceRelease(), 0);
    EXPECT_EQ(At<int32_t>(88), 337152);
    EXPECT_EQ(At<int32_t>(92), 0);

    Program program;
    ProgramPatchVLD1 inactive(&program);
    PatchAudioRateParams* spare = ProgramPatchBase::GetSparePatchAudioRateParams();
    // The spare block is filled with a pattern so that a stray write, even of zero, shows up in
    // the byte comparison.
    std::memset(spare->patchArea, 0x5A, 80);
    SetTestValue(inactive.GetPianoType().GetResonanceAttack(), 100);
    SetTestValue(inactive.GetPianoType().GetRepedalScale(), 10);
    SetTestValue(inactive.GetDamperResonance(), 0);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(spare->patchArea[i], 0x5A) << i;
}
} // namespace
} // namespace Quorvane
