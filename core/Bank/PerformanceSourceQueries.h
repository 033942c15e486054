#pragma once

#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{
// The shared sources' view of a performance: its held notes, the voices of
// its active tracks, and the tempo of the MIDI clock slot it sounds in.
// Read on the sub-rate thread.
class PerformanceSourceQueries : public PerformanceModulationQueries
{
  public:
    int GetNumHeldNotes(const Performance& performance) const override;
    int GetNumSoundingVoices(const Performance& performance) const override;
    // The slot's tempo exponent: log2 of the tempo relative to 120 BPM, Q14.
    int GetTempoQ14(const Performance& performance) const override;
    int GetTempoSyncSlot(const Performance& performance) const override;

    // Installs the one instance for the shared sources.
    static void Install();
};
} // namespace Quorvane
