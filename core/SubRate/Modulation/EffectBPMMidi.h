#pragma once

namespace Quorvane
{

class ModulationSourceData;

// The clock tempo that tempo-synchronised parts follow.
class EffectBPMMidi
{
  public:
    EffectBPMMidi() = delete;

    // The filtered MIDI-clock tempo in hundredths of BPM (the BPM
    // descriptor's units); 0 without data.
    static float GetMidiTempoBPM(const ModulationSourceData* data);
};

} // namespace Quorvane
