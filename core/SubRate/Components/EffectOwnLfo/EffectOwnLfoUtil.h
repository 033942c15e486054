#pragma once

#include <cstdint>

namespace Quorvane
{

// The rate and selector arithmetic of the effect LFOs, shared with the
// performance's common effect LFOs.
class EffectOwnLfoUtil
{
  public:
    EffectOwnLfoUtil() = delete;

    static constexpr int kNumBaseNotes = 10;
    // Cycles per whole note of each base note, "1/32" to "Whole".
    static constexpr int kNoteFactors[kNumBaseNotes] = {32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

    // The note factor of a base-note index; an index outside 0..9 (a
    // modulated value) is clamped first.
    static int GetNoteFactor(int baseNote);

    // The phase step R per sample (2^32 per cycle). frequencyQ14: Q14 of
    // thousandths of a hertz; syncMode: 0 "Off", 1 "System Tempo", 2 "BPM",
    // anything else gives 0; bpmQ14: Q14 of hundredths of BPM; timesQ14: Q14;
    // clockTempo: the clock's tempo in hundredths of BPM.
    static int32_t CalcCoefficient24LfoFrequencyQ14(int32_t frequencyQ14, int syncMode, int32_t bpmQ14,
                                                    int baseNote, int32_t timesQ14, int32_t clockTempo);
    // The rate word of a block: R x 256, saturated.
    static int32_t CalcCoefficientLfoFrequencyQ14(int32_t frequencyQ14, int syncMode, int32_t bpmQ14,
                                                  int baseNote, int32_t timesQ14, int32_t clockTempo);
    // trunc((tempo / 100) x 2097152 x multiplier / (divisor x 5625)) in single
    // precision, saturated (a divisor of 0 saturates, never traps); tempo in
    // Q14 of hundredths of BPM.
    static int32_t CalcCoefficientFromTempoQ14(int64_t tempoQ14, int32_t divisor, int32_t multiplier);

    // Waveform 0 selects the triangle, 1 the sine, anything else neither.
    static void JudgeLfoWaveform(int waveform, int32_t* triangle, int32_t* sine);
    // The step LFO's selectors: 0 triangle, 1 sine, 2 stepped triangle, 3
    // stepped sine, 4 random; anything else selects nothing.
    static void JudgeLfoWaveformWithStepRandom(int waveform, int32_t* triangle, int32_t* sine,
                                               int32_t* random, int32_t* step);
};

} // namespace Quorvane
