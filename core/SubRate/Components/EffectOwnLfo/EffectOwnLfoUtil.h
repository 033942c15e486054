#pragma once

#include <cstdint>

namespace Quorvane
{
// The rate words of the effect LFOs and the common effect LFOs.
class EffectOwnLfoUtil
{
  public:
    EffectOwnLfoUtil() = delete;

    static constexpr int kNumBaseNotes = 10;
    // Cycles per whole note of each base note, "1/32" to "Whole".
    static constexpr int kNoteFactors[kNumBaseNotes] = {32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

    // An index outside 0..9 (a modulated value) is clamped first.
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
};
} // namespace Quorvane
