/*
 * Answers the shared modulation sources' questions about a performance by passing them on to the
 * performance itself and, for the tempo, to the sync manager's data for the slot it sounds in.
 */
#include "Bank/PerformanceSourceQueries.h"

#include "Bank/Performance.h"
#include "MIDI/MidiSyncManager.h"

namespace Quorvane
{
int PerformanceSourceQueries::GetNumHeldNotes(const Performance& performance) const
{
    return performance.GetNumHeldNotes();
}

int PerformanceSourceQueries::GetNumSoundingVoices(const Performance& performance) const
{
    return performance.GetNumSoundingVoicesForActiveTracks();
}

int PerformanceSourceQueries::GetTempoQ14(const Performance& performance) const
{
    const MidiSyncManager* sync = MidiSyncManager::GetInstanceWithoutCreating();
    // Without a manager the answer is 0, which on this log2 scale stands for 120 BPM.
    if (sync == nullptr)
        return 0;
    const int slot = GetTempoSyncSlot(performance);
    // A performance that does not sound reads slot 0, as the manager does.
    return sync->GetPerfMidiSyncData(slot >= 0 ? static_cast<unsigned>(slot) : 0u).tempoExponent;
}

int PerformanceSourceQueries::GetTempoSyncSlot(const Performance& performance) const
{
    return performance.GetSstPerformanceIndex();
}

void PerformanceSourceQueries::Install()
{
    // Made on the first call; later calls install the same instance again.
    static const PerformanceSourceQueries queries;
    PerformanceModulationQueries::Install(&queries);
}
} // namespace Quorvane
