#pragma once

#include "SubRate/Components/Filter/VLDFilter/VLDFilter.h"
#include "SubRate/Components/Modulator/ModulatorBaseSubRateParams.h"
#include "SubRate/Components/PcmOsc/PcmOsc.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/PanUtil.h"

#include <cstddef>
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

// The piano's area of a voice block, from byte 32 of the 312 (offsets below
// are from the block's start).
struct VLD1VoiceAudioRateParams
{
    PcmOscAudioRateParams pianoOsc;
    PcmOscAudioRateParams resonanceOsc;
    PcmOscAudioRateParams noteReleaseOsc;
    PcmOscAudioRateParams mechanicalNoiseOsc;
    VLDFilterAudioRateParams filter;
    VoiceAmpAudioRateParams amp; // its last byte marks a stolen voice
    StereoPanCoeffs pan;         // resonance voices only
    uint8_t resonanceVoice;
    uint8_t keyReleased;
    uint8_t pianoPlaying;
    uint8_t resonancePlaying;
    uint8_t mechanicalNoisePlaying;
    uint8_t noteReleasePlaying;
    int16_t noteOnLevelQ15;
    int16_t currentLevelQ15;
    int32_t damperResonanceScaleQ30;
};
static_assert(sizeof(VLD1VoiceAudioRateParams) == 256);
static_assert(offsetof(VLD1VoiceAudioRateParams, resonanceOsc) == 88 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, noteReleaseOsc) == 144 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, mechanicalNoiseOsc) == 200 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, filter) == 256 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, amp) == 260 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, pan) == 266 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, resonanceVoice) == 274 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, keyReleased) == 275 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, pianoPlaying) == 276 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, resonancePlaying) == 277 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, mechanicalNoisePlaying) == 278 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, noteReleasePlaying) == 279 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, noteOnLevelQ15) == 280 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, currentLevelQ15) == 282 - 32);
static_assert(offsetof(VLD1VoiceAudioRateParams, damperResonanceScaleQ30) == 284 - 32);

// The DSP's report of the four oscillators, from byte 48 of a voice's status.
enum VLD1OscStatusWord : int
{
    VLD1StatusPiano = 0,
    VLD1StatusResonance = 1,
    VLD1StatusNoteRelease = 2,
    VLD1StatusMechanicalNoise = 3,
    VLD1NumStatusWords = 4
};
} // namespace Quorvane
