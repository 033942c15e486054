#pragma once

namespace Quorvane
{

class ModulationSourceData;

// The clock tempo that tempo-synchronised effects follow.
class EffectBPMMidi
{
  public:
    EffectBPMMidi() = delete;

    // The filtered MIDI-clock tempo of the performance the data belongs to,
    // in hundredths of BPM (the BPM descriptor's units); 0 without a
    // performance, without the performance's answers or while an external
    // clock is chosen but not running.
    static float GetMidiTempoBPM(const ModulationSourceData* data);
};

} // namespace Quorvane
