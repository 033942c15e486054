#include "SubRate/Modulation/EffectBPMMidi.h"

#include "MIDI/MidiSyncManager.h"

namespace Quorvane
{

float EffectBPMMidi::GetMidiTempoBPM(const ModulationSourceData* data)
{
    if (data == nullptr)
        return 0.0f;
    const MidiSyncManager* manager = MidiSyncManager::GetInstance();
    if (manager == nullptr)
        return 0.0f;
    // The clock of the first performance slot until performances carry their own.
    return static_cast<float>(manager->GetFilteredTempoBPM(0) * 100.0);
}

} // namespace Quorvane
