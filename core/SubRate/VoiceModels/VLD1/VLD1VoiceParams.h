#pragma once

#include "SubRate/Components/Modulator/ModulatorBaseSubRateParams.h"
#include "SubRate/Components/PcmOsc/PcmOsc.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstdint>
#include <type_traits>

namespace Quorvane
{
// A piano voice's sub-rate state, in the voice's component area. The
// oscillators' pitch input points at `pitch`, so the state never moves
// while the voice sounds.
struct VLD1VoiceSubRateParams
{
    int32_t keyPitch; // Q16 semitones against note 69
    // The pitch the four oscillators read (its first word).
    VoicePitchModSubRateParams pitch;
    int32_t pitchModulation;
    PcmOscSubRateParams pianoOsc;
    PcmOscSubRateParams resonanceOsc;
    PcmOscSubRateParams noteReleaseOsc;
    PcmOscSubRateParams mechanicalNoiseOsc;
    uint8_t damperDown;
    VldVoiceAmpSubRateParams amp;
    ModulatorBaseSubRateParams ampEG;
    int32_t releaseTimeQ30;
    ModulatorBaseSubRateParams filterFrequencyTable;
    ModulatorBaseSubRateParams pitchTable;
    ModulatorBaseSubRateParams ampLevelTable;

    static VLD1VoiceSubRateParams* Of(Voice* voice)
    {
        return reinterpret_cast<VLD1VoiceSubRateParams*>(voice->GetSubRateBlock().components);
    }
};
static_assert(sizeof(VLD1VoiceSubRateParams) <= Voice::kComponentAreaSize);
static_assert(alignof(VLD1VoiceSubRateParams) <= 16);
static_assert(std::is_trivially_copyable_v<VLD1VoiceSubRateParams>);
} // namespace Quorvane
