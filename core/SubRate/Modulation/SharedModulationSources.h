/*
 * Declares the sources that are not tied to one modulator, along with the interface through which
 * some of them learn about a performance. Each source is a singleton without state of its own, so
 * contexts and selectors can share one object and everything variable comes in through
 * ModulationSourceData. GetValueQ14 gives the value and HasValidValue tells whether it means
 * anything for that query. The sound model has to call Install before tempo and the performance
 * counts can read anything but 0.
 */
#pragma once

#include "SubRate/Modulation/ModulationSource.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

namespace Quorvane
{

// What the shared sources read of a performance: its held notes, the voices
// of its active tracks, the tempo of its clock-sync slot and that slot. The
// sound model installs its implementation; without one, all read 0.
class PerformanceModulationQueries
{
  public:
    // The queries are const and take the performance as an argument, so one installed object
    // serves all performances.
    virtual ~PerformanceModulationQueries() = default;
    virtual int GetNumHeldNotes(const Performance& performance) const = 0;
    virtual int GetNumSoundingVoices(const Performance& performance) const = 0;
    virtual int GetTempoQ14(const Performance& performance) const = 0;
    // The slot whose MIDI clock the performance follows: 0 or 1 while it
    // sounds, negative otherwise.
    virtual int GetTempoSyncSlot(const Performance& performance) const = 0;

    static void Install(const PerformanceModulationQueries* queries);
    static const PerformanceModulationQueries* Get();
};

namespace ModulationSourceUtil
{
// A count as Q14, through a float so that a huge count saturates.
int CountToQ14(int count);
} // namespace ModulationSourceUtil

// Stands in for "no source", so a selector can always point at an object. Its value is 0 like that
// of an idle source, but HasValidValue is false, which tells the two apart.
class ModulationSourceOff : public ModulationSource,
                            public DeletedAtShutdown,
                            public Singleton<ModulationSourceOff, true>
{
  public:
    int GetValueQ14(const ModulationSourceData*) const override { return 0; }
    bool HasValidValue(const ModulationSourceData*) const override { return false; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryOff;
    }

  private:
    // The constructor is private, so the object can be made only through the Singleton base, which
    // needs this friendship.
    friend class Singleton<ModulationSourceOff, true>;
    ModulationSourceOff() : ModulationSource("Off") {}
};

// Reports a valid value even when no performance can be asked; the value is then 0.
class ModulationSourceTempo : public ModulationSource,
                              public DeletedAtShutdown,
                              public Singleton<ModulationSourceTempo, true>
{
  public:
    int GetValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData*) const override { return true; }

  private:
    friend class Singleton<ModulationSourceTempo, true>;
    ModulationSourceTempo() : ModulationSource("Tempo") {}
};

// Gives the number of held notes with each note worth 1.0, so two notes read as 2 * 16384 = 32768.
class ModulationSourceNoteCount : public ModulationSource,
                                  public DeletedAtShutdown,
                                  public Singleton<ModulationSourceNoteCount, true>
{
  public:
    int GetValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData*) const override { return true; }

  private:
    friend class Singleton<ModulationSourceNoteCount, true>;
    ModulationSourceNoteCount() : ModulationSource("Performance Note Count") {}
};

// Counts the voices of the whole performance, whereas PatchVoiceCount takes its count from the
// query data.
class ModulationSourceVoiceCount : public ModulationSource,
                                   public DeletedAtShutdown,
                                   public Singleton<ModulationSourceVoiceCount, true>
{
  public:
    int GetValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData*) const override { return true; }

  private:
    friend class Singleton<ModulationSourceVoiceCount, true>;
    ModulationSourceVoiceCount() : ModulationSource("Performance Voice Count") {}
};

// Valid only for queries that carry a voice's sub-rate block, since the flag is kept per voice.
// For channel or performance data without that block, HasValidValue is false and the value is 0.
class ModulationSourcePolyLegato : public ModulationSource,
                                   public DeletedAtShutdown,
                                   public Singleton<ModulationSourcePolyLegato, true>
{
  public:
    int GetValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData* data) const override;

  private:
    friend class Singleton<ModulationSourcePolyLegato, true>;
    ModulationSourcePolyLegato() : ModulationSource("Poly Legato") {}
};

// Handed out only by the patch-voice context.
class PatchVoiceCount : public ModulationSource,
                        public DeletedAtShutdown,
                        public Singleton<PatchVoiceCount, true>
{
  public:
    // Needs no performance queries: the count comes from GetPatchVoiceCount of the data, which is
    // 0 unless the data class overrides it.
    int GetValueQ14(const ModulationSourceData* data) const override;
    bool HasValidValue(const ModulationSourceData*) const override { return true; }

  private:
    friend class Singleton<PatchVoiceCount, true>;
    PatchVoiceCount() : ModulationSource("Patch Voice Count") {}
};

} // namespace Quorvane
