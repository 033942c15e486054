/*
 * Fills the patch-wide area of the audio-rate parameters for the piano model. Initialisation sets
 * up the output pan, the damper noise and the resonance coefficients; DoProcessPatchSubRate then
 * refreshes the pan, the noise and the levels from the current parameters and modulation.
 * Everything lands in one block laid over patchArea, with levels and resonance coefficients in
 * Q30. The pan coefficients are computed first and rearranged in place afterwards, so that order
 * has to stay.
 */
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"

#include "Bank/Performance.h"
#include "Bank/Program.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Engine/AudioRateParams.h"
#include "MIDI/ChannelValues.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/VoiceModels/VLD1/VLD1PatchParams.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Quorvane
{
namespace
{
constexpr float kQ30OneFloat = 1073741824.0f;

// Limits the gain to 0..2 before scaling. 0.5 becomes 536870912, while 2.0 would be 2^31, one more
// than an int32_t holds, so the conversion has to saturate.
int32_t LinearToQ30(float linear)
{
    return SaturatingFloatToInt32(std::clamp(linear, 0.0f, 2.0f) * kQ30OneFloat);
}

// 1 - (1 - a^2)^(1/32) with a = p / 100 x 0.1.
int32_t ResonanceCoefficientQ30(int percent)
{
    const float a = static_cast<float>(percent) / 100.0f * 0.1f;
    // The 32nd root spreads the loss over 32 multiplications by 1 - coefficient. At 100 percent a
    // is 0.1, so 32 of them leave 0.99 and the coefficient is about 0.000314; 0 percent gives 0.
    const float coefficient = 1.0f - std::pow(1.0f - a * a, 1.0f / 32.0f);
    return SaturatingFloatToInt32(coefficient * kQ30OneFloat);
}

// A null machine counts as inactive, so callers can pass a getter's result unchecked.
bool IsSoundingActive(const SstStateMachine* machine)
{
    return machine != nullptr && machine->GetSstState() == SstStateMachine::SstStateActive;
}
} // namespace

VLD1PatchAudioRateParams* ProgramPatchVLD1::GetPianoPatchBlock() const
{
    return reinterpret_cast<VLD1PatchAudioRateParams*>(GetPatchAudioRateParams()->patchArea);
}

void ProgramPatchVLD1::UpdateResonanceLevel()
{
    // The percentages are read without modulation, and the per-tick processing does not refresh
    // them. A changed resonance attack or release therefore reaches the block only through this
    // method.
    if (!IsPatchActive())
        return;
    VLD1PatchAudioRateParams* block = GetPianoPatchBlock();
    block->resonanceAttackQ30 = ResonanceCoefficientQ30(mPianoType.GetResonanceAttack().GetInt());
    block->resonanceReleaseQ30 = ResonanceCoefficientQ30(mPianoType.GetResonanceRelease().GetInt());
}

void ProgramPatchVLD1::DoInitializePatchSubRate()
{
    VLD1PatchAudioRateParams* block = GetPianoPatchBlock();
    mPanOutputState = PanOutputSubRateParams{};
    // The state must say stereo before it is handed to Initialize on the next line.
    mPanOutputState.channelMode = PanOutputSubRateParams::kStereo;
    GetPanOutput().Initialize(GetPatchAudioRateParams()->mixerChannel, &mPanOutputState, &block->panOutput);
    mPianoType.GetDamperNoiseOsc().Initialize(GetSoundingInstrumentTrackData(), &block->damperNoise);
    UpdateResonanceLevel();
}

// Works in place on coefficients that the pan stage has already written. For the right input {a,
// b, 0, 0} becomes {0, 0, a, b}; a second call on the same values would copy the zeros and leave
// silence.
void ProgramPatchVLD1::DoOutputSelect(int outputSelect)
{
    int16_t* m = GetPianoPatchBlock()->panOutput.coefficients;
    switch (outputSelect)
    {
    case 2: // Right: mono from the right input
        m[2] = m[0];
        m[3] = m[1];
        m[0] = 0;
        m[1] = 0;
        break;
    case 3: // L+R: both inputs through the same pan
        m[2] = m[0];
        m[3] = m[1];
        break;
    default: // Left: mono from the left input as it is
        break;
    }
}

void ProgramPatchVLD1::DoProcessPatchSubRate()
{
    // The track may be null. It then serves as a null modulation source, and the damper controller
    // further down reads as 0.
    SoundingInstrumentTrackData* track = GetSoundingInstrumentTrackData();
    const ModulationSourceData* data = track;
    const ChannelValuesBase* channel = track != nullptr ? &track->GetChannelValues() : nullptr;
    VLD1PatchAudioRateParams* block = GetPianoPatchBlock();
    const bool solo = GetProgram() != nullptr && GetProgram()->IsAnyPatchSoloed();

    // Output stage.
    const int outputSelect = mPianoType.GetOutputSelect().GetInt();
    if (outputSelect == 0)
    {
        mStereoPerspective.SetEnabled(true);
        mPanOutputState.channelMode = PanOutputSubRateParams::kStereo;
        GetPanOutput().ProcessSubRate(data, &mPanOutputState, &block->panOutput, true, solo);
        // Modulation is evaluated only with a track present and child objects attached; otherwise
        // the stored setting is used.
        const int perspective = data != nullptr && mStereoPerspective.GetNumChildObjects() > 0
                                    ? mStereoPerspective.GetValueWithModulations(data)
                                    : mStereoPerspective.GetInt();
        if (perspective == ParameterDescriptorVLDStereoPerspective::Audience)
        {
            int16_t* m = block->panOutput.coefficients;
            // Exchanging the pairs turns {a, b, c, d} into {c, d, a, b}, which mirrors the stereo
            // image. It has to follow ProcessSubRate, which receives these coefficients as its
            // output.
            std::swap(m[0], m[2]);
            std::swap(m[1], m[3]);
        }
    }
    else
    {
        mStereoPerspective.SetEnabled(false);
        mPanOutputState.channelMode = 0;
        GetPanOutput().ProcessSubRate(data, &mPanOutputState, &block->panOutput, true, solo);
        DoOutputSelect(outputSelect);
    }

    const float volume =
        MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(mVolume.GetInt());

    // Damper noise.
    VldDamperNoiseOsc& damperNoise = mPianoType.GetDamperNoiseOsc();
    // With the noise switched off, only the damper state is kept up to date and no levels are
    // computed. With it on but the performance or track not active, neither branch runs.
    if (mDamperNoise.GetValueWithModulationsNormalizedQ30(data) == 0)
        damperNoise.UpdateDamperWasDownState(data, &block->damperNoise);
    else if (IsSoundingActive(GetPerformance()) && IsSoundingActive(track))
    {
        const float n = mDamperNoiseLevel.GetLinearGainWithModulations(data);
        const int32_t down =
            LinearToQ30(n * mPianoType.GetDamperDownNoiseTrim().GetLinearGainWithModulations(data) * volume);
        const int32_t up =
            LinearToQ30(n * mPianoType.GetDamperUpNoiseTrim().GetLinearGainWithModulations(data) * volume);
        const PatchAudioRateStatus* status = GetPatchAudioRateStatus();
        // Copying the bytes into a local avoids reading the status through a cast pointer. Without
        // a status record the oscillator receives null instead of the zeroed local.
        VldDamperNoiseOscAudioRateStatus noiseStatus{};
        if (status != nullptr)
            std::memcpy(&noiseStatus, reinterpret_cast<const uint8_t*>(status) + kVLD1DamperNoiseStatusOffset,
                        sizeof(noiseStatus));
        damperNoise.ProcessSubRate(data, &block->damperNoise, status != nullptr ? &noiseStatus : nullptr,
                                   down, up);
    }

    block->mechanicalNoiseLevelQ30 =
        LinearToQ30(mMechanicalNoiseLevel.GetLinearGainWithModulations(data) *
                    mPianoType.GetMechanicalNoiseTrim().GetLinearGainWithModulations(data) * volume);
    // Volume is left out here, unlike in the noise levels. StartNoteRelease already scales its
    // sample by the voice level estimate, which it treats as including the volume.
    block->noteReleaseLevelQ30 = LinearToQ30(mNoteReleaseLevel.GetLinearGainWithModulations(data));
    const int damper = channel != nullptr ? channel->GetControllerValue(kDamperController) : 0;
    block->damperResonanceLevelQ30 =
        mDamperResonance.GetValueWithModulationsNormalizedQ30(data) != 0 && damper > 79
            ? LinearToQ30(mDamperResonanceLevel.GetLinearGainWithModulations(data))
            : 0;
}
} // namespace Quorvane
