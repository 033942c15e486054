/*
 * Holds one constant row per effect type and answers lookups from type to field number or name,
 * and from field number back to type. The type is the row's index, so the order of the rows is
 * itself data: moving a row renumbers types and pairs them with other fields. Field numbers are
 * what stored sounds carry, so changing one makes existing sounds recall as something else. The
 * row count must match the list, since surplus rows would be zeroed and field number 0 would then
 * find one of them.
 */
#include "SubRate/Fx/EffectTypeTable.h"

namespace Quorvane
{

// Indexed by Effect Type: {oneof field, algorithm display name}.
const EffectTypeTable::Entry EffectTypeTable::kEntries[kNumEffectTypes] = {
    {10, "Off"},                   // 0 bypass_effect
    {24, nullptr},                 // 1 reversible_looper_effect
    {25, nullptr},                 // 2 vinyl_break_effect
    {20, "Analog Record"},         // 3 analog_record_effect
    {73, "Auto Fade Modulation"},  // 4 auto_fade_modulation_effect
    {53, "Auto-Pan"},              // 5 auto_pan_effect
    {64, "Auto-Pan Delay"},        // 6 auto_pan_delay_effect
    {67, "Auto Reverse"},          // 7 auto_reverse_effect
    {39, "Bass Amp"},              // 8 bass_amp_effect
    {17, "Bi-Phase Modulation"},   // 9 bi_phase_modulation_effect
    {79, "Black Chorus"},          // 10 black_chorus_effect
    {76, "Black Phase"},           // 11 black_phase_effect
    {97, "Channel Mixer"},         // 12 channel_mixer_effect
    {22, "Chorus"},                // 13 chorus_effect
    {93, "Compressor"},            // 14 compressor_effect
    {70, "TW-3 Vibrato/Chorus"},   // 15 tw3_vibrato_chorus_effect
    {19, "Decimator"},             // 16 decimator_effect
    {56, "Detune"},                // 17 detune_effect
    {49, "Doppler"},               // 18 doppler_effect
    {88, "Dual Chorus"},           // 19 dual_chorus_effect
    {82, "Dual Phaser"},           // 20 dual_phaser_effect
    {11, "Dyna Compressor"},       // 21 dyna_compressor_effect
    {63, "Dynamic Delay"},         // 22 dynamic_delay_effect
    {69, "Early Reflections"},     // 23 early_reflections_effect
    {44, "Ensemble"},              // 24 ensemble_effect
    {27, "EP Amp/Cabinet"},        // 25 ep_amp_cabinet_effect
    {26, "EP Chorus"},             // 26 ep_chorus_effect
    {13, "Exciter/Enhancer"},      // 27 exciter_enhancer_effect
    {89, "Expander"},              // 28 expander_effect
    {46, "Flanger"},               // 29 flanger_effect
    {90, "Frequency Shifter"},     // 30 frequency_shifter_effect
    {34, "Gate"},                  // 31 gate_effect
    {51, "Grain Shifter"},         // 32 grain_shifter_effect
    {35, "Graphic EQ"},            // 33 graphic_7_band_eq_effect
    {38, "Guitar Amp"},            // 34 guitar_amp_effect
    {42, "Harmonic Chorus"},       // 35 harmonic_chorus_effect
    {14, "Isolator"},              // 36 isolator_effect
    {96, "Quiln"},                 // 37 quiln_effect
    {59, "L/C/R Delay"},           // 38 lcr_delay_effect
    {33, "Limiter"},               // 39 limiter_effect
    {66, "Looper"},                // 40 looper_effect
    {31, "Mastering Limiter"},     // 41 mastering_limiter_effect
    {41, "Mic Model + Pre-amp"},   // 42 mic_model_pre_amp_effect
    {62, "Modulation Delay"},      // 43 modulation_delay_effect
    {92, "Multiband Compressor"},  // 44 multiband_compressor_effect
    {28, "Multiband Limiter"},     // 45 multiband_limiter_effect
    {91, "Multiband Mod. Delay"},  // 46 multiband_mod_delay_effect
    {18, "Multi-Mode Filter"},     // 47 multi_mode_filter_effect
    {43, "Multitap Chorus/Delay"}, // 48 multitap_chorus_delay_effect
    {61, "Multitap Delay"},        // 49 multitap_delay_effect
    {83, "Noise Reduction"},       // 50 noise_reduction_effect
    {75, "Orange Phase"},          // 51 orange_phase_effect
    {84, "Nuvel"},                 // 52 nuvel_effect
    {21, "Overdrive/Wah"},         // 53 overdrive_wah_effect
    {12, "Parametric EQ"},         // 54 parametric_4_band_eq_effect
    {29, "Phaser"},                // 55 phaser_effect
    {54, "Phaser + Tremolo"},      // 56 phaser_tremolo_effect
    {37, "Piano Body/Damper"},     // 57 piano_body_damper_effect
    {23, "Pitch Shifter"},         // 58 pitch_shifter_effect
    {57, "Pitch Shift Mod."},      // 59 pitch_shift_mod_effect
    {45, "Dumarel Ensemble"},      // 60 dumarel_ensemble_effect
    {80, "Red Compressor"},        // 61 red_compressor_effect
    {48, "Resonator"},             // 62 resonator_effect
    {32, "Reverb"},                // 63 reverb_effect
    {94, "Reverse Delay"},         // 64 reverse_delay_effect
    {55, "Ring Modulator"},        // 65 ring_modulator_effect
    {58, "TW-3 Rotary Speaker"},   // 66 rotary_speaker_effect
    {50, "Scratch"},               // 67 scratch_effect
    {68, "Sequence Delay"},        // 68 sequence_delay_effect
    {74, "Small Phase"},           // 69 small_phase_effect
    {95, "Spring Reverb"},         // 70 spring_reverb_effect
    {71, "Stereo Bass Cabinet"},   // 71 stereo_bass_cabinet_effect
    {60, "Stereo/Cross Delay"},    // 72 stereo_cross_delay_effect
    {72, "Stereo Guitar Cabinet"}, // 73 stereo_guitar_cabinet_effect
    {36, "Sub-Oscillator"},        // 74 sub_oscillator_effect
    {30, "Talking Modulator"},     // 75 talking_modulator_effect
    {65, "Tape Echo"},             // 76 tape_echo_effect
    {52, "Tremolo"},               // 77 tremolo_effect
    {40, "Tube Pre-amp"},          // 78 tube_pre_amp_effect
    {10, "Valve Drive"},           // 79 (stored without a field)
    {47, "Vibrato"},               // 80 vibrato_effect
    {77, "Vintage Chorus"},        // 81 vintage_chorus_effect
    {16, "Vintage/Custom Wah"},    // 82 vintage_custom_wah_effect
    {78, "Vintage Flanger"},       // 83 vintage_flanger_effect
    {87, "Vocoder"},               // 84 vocoder_effect
    {81, "JEX Wah"},               // 85 jex_wah_effect
    {15, "Wah/Auto Wah"},          // 86 wah_auto_wah_effect
    {86, "WaveShaper"},            // 87 wave_shaper_effect
};

// The bypass number doubles as the answer for a type outside the table, so a caller cannot tell
// the two apart: types 0, 79 and -1 give 10, while type 13 gives 22.
int EffectTypeTable::GetFieldNumber(int effectType)
{
    if (effectType < 0 || effectType >= kNumEffectTypes)
        return kBypassFieldNumber;
    return kEntries[effectType].fieldNumber;
}

// Null has two meanings: the type is outside the table, or its row has no name, as for types 1 and
// 2. Callers must test before using the text. A name that is returned is a string literal, so it
// needs no freeing and stays valid.
const char* EffectTypeTable::GetAlgorithmName(int effectType)
{
    if (effectType < 0 || effectType >= kNumEffectTypes)
        return nullptr;
    return kEntries[effectType].algorithmName;
}

// The inverse of GetFieldNumber for types with a number of their own. Field numbers and types
// overlap in range and are easily mixed up: field 79 belongs to type 10, whereas type 79 has field
// 10.
int EffectTypeTable::GetEffectTypeOfField(int fieldNumber)
{
    // Scanning upwards matters for number 10, the only one held by two rows: type 0 is met before
    // type 79, so the bypass wins. The other numbers occur once, so for them the direction makes
    // no difference.
    for (int type = 0; type < kNumEffectTypes; ++type)
    {
        if (kEntries[type].fieldNumber == fieldNumber)
            return type;
    }
    // The same 0 that a real match on the bypass gives, so a caller that must tell an unknown
    // number from the bypass has to check for the bypass number first, as GetEffectName does. A
    // message with no case set, number 0, ends here too.
    return 0;
}

// Derived from the field number and not from a separate list, so it follows the table when rows
// change. It is false for types 0 and 79 and for a type out of range.
bool EffectTypeTable::HasOwnField(int effectType)
{
    return GetFieldNumber(effectType) != kBypassFieldNumber;
}

} // namespace Quorvane
