#pragma once

#include <cstdint>
#include <initializer_list>

namespace Quorvane
{
class ModulatableIntParameterBase;
class ModulationSourceData;
class Object;
class ParameterBase;

// What the delay effects share: the tempo-synchronised length and the laws
// of their damping, width and smoothing words. Sub-rate: no heap, no lock.
class EffectDelayUtil
{
  public:
    EffectDelayUtil() = delete;

    // The tempo in BPM of a "Tempo Sync" value: the performance's MIDI clock
    // for "System Tempo", the "BPM" parameter (hundredths) with its
    // modulations otherwise. 0 for an external clock that is not running.
    static float TempoBPM(int syncMode, const ModulatableIntParameterBase& bpm,
                          const ModulationSourceData* data);

    // Samples at 48 kHz of "Times" notes of "Base Note" at the tempo: the
    // note index rounded from its modulated value when it has routes, Times
    // in Q14 with its modulations. A tempo of 0 gives infinity (or NaN).
    static float SyncedLengthSamples(float bpm, const ModulatableIntParameterBase& baseNote,
                                     const ModulatableIntParameterBase& times,
                                     const ModulationSourceData* data);

    // A length limited to a delay line of `limit` samples, compared and
    // clamped in float so that an infinite length never reaches an integer
    // conversion; NaN gives 0.
    struct LimitedLength
    {
        float samples;
        bool over; // the length was beyond the line
    };
    static LimitedLength Limit(float samples, float limit);

    // A note length at the tempo limited to a line of `limit` samples, with
    // its "Time Over" indicator set to whether it was beyond.
    static float LimitedSyncedSamples(float bpm, const ModulatableIntParameterBase& baseNote,
                                      const ModulatableIntParameterBase& times, float limit,
                                      ModulatableIntParameterBase& timeOver,
                                      const ModulationSourceData* data);

    // Sets a "Time Over" indicator (0 or 1) as an internal change without
    // waiting, and only when it changes, so listeners hear real changes only.
    static void SetTimeOver(ModulatableIntParameterBase& indicator, bool over);

    // The low-damping word of a percentage: 0x80000001 at 0, then
    // (L - 1000) / 1000 up to 50 % (-0.95) and (9 L - 1400) / 1000 above
    // (-0.5 at 100 %), in Q31, computed in double and truncated.
    static int32_t LowDampingWord(float percent);

    // 0x7FFFFFFF less the percentage in Q31 (the high damping).
    static int32_t HighDampingWord(const ModulatableIntParameterBase& damping,
                                   const ModulationSourceData* data);

    // (W + 100) / 200 in Q31, computed in double, truncated and saturated.
    static int32_t StereoWidthWord(float percent);

    // 0x7FFFFFFF while smoothing is off, else the rate 1.0 + 20 x rate / 100
    // in Q16 (0x10000 .. 0x150000).
    static int32_t SmoothingWord(bool on, const ModulatableIntParameterBase& rate,
                                 const ModulationSourceData* data);

    // The linear gain of a level (a MinusInfinityGainDecibelParameterDescriptor's
    // parameter) with its modulations in Q31, truncated and saturated.
    static int32_t LevelWord(const ModulatableIntParameterBase& level, const ModulationSourceData* data);

    // A parameter's value with modulations as a float in its own units.
    static float ValueFloat(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);

    // What a "Tempo Sync" switch enables: the free times in "Off", the note
    // lengths (base notes, times, adjustments) in both tempo modes and "BPM"
    // in "BPM" only.
    struct TempoSyncParameters
    {
        std::initializer_list<Object*> delayTimes;
        std::initializer_list<Object*> notes;
        Object* bpm;
    };
    // Another switch value changes nothing.
    static void ChangeEnabled(int syncMode, const TempoSyncParameters& parameters);
    static void EnableDelayTimeParameters(const TempoSyncParameters& parameters);
    static void EnableMidiParameters(const TempoSyncParameters& parameters);
    static void EnableBPMParameters(const TempoSyncParameters& parameters);

    // "Smoothing Rate" is enabled exactly while "Delay Time Smoothing" is on.
    static void ChangeSmoothingEnabled(const ModulatableIntParameterBase& smoothing, Object& rate);

  private:
    static void EnableSyncParameters(const TempoSyncParameters& parameters, bool times, bool notes, bool bpm);
};

} // namespace Quorvane
