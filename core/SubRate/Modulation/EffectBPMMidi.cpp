#include "SubRate/Modulation/EffectBPMMidi.h"

#include "MIDI/MidiSyncManager.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{

float EffectBPMMidi::GetMidiTempoBPM(const ModulationSourceData* data)
{
    const Performance* performance = data == nullptr ? nullptr : data->GetPerformance();
    const PerformanceModulationQueries* queries = PerformanceModulationQueries::Get();
    if (performance == nullptr || queries == nullptr)
        return 0.0f;
    const MidiSyncManager* manager = MidiSyncManager::GetInstance();
    if (manager == nullptr)
        return 0.0f;
    // A slot outside 0..1 (a performance that does not sound) reads slot 0,
    // as the manager does for any slot it does not hold.
    const int slot = queries->GetTempoSyncSlot(*performance);
    return static_cast<float>(manager->GetFilteredTempoBPM(static_cast<unsigned>(slot)) * 100.0);
}

} // namespace Quorvane
