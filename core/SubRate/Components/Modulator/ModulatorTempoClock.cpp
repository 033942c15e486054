/*
 * Maps a context to one of two tempo slots and reads the clock position of a slot.
 */
#include "SubRate/Components/Modulator/ModulatorTempoClock.h"

#include "MIDI/MidiSyncManager.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane::ModulatorTempoClock
{
int32_t SlotOf(const ModulationSourceData* data)
{
    const Performance* performance = data != nullptr ? data->GetPerformance() : nullptr;
    const PerformanceModulationQueries* queries = PerformanceModulationQueries::Get();
    if (performance == nullptr || queries == nullptr)
        return 0;
    // Any answer other than 1 becomes 0, so -1 or 2 also selects slot 0 and callers see just two
    // values.
    return queries->GetTempoSyncSlot(*performance) == 1 ? 1 : 0;
}

uint64_t Position(int32_t slot)
{
    // Never created here: the sub-rate thread allocates nothing.
    const MidiSyncManager* manager = MidiSyncManager::GetInstanceWithoutCreating();
    if (manager == nullptr)
        return 0;
    return static_cast<uint64_t>(manager->GetPerfMidiSyncData(static_cast<unsigned>(slot)).position);
}
} // namespace Quorvane::ModulatorTempoClock
