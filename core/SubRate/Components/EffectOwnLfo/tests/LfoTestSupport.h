#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "MIDI/MidiSyncManager.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane::LfoTest
{

// Sets an integer parameter as the program would.
inline void Set(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(static_cast<int32_t>(value)), Object::ChangeTypeInternal, false);
}

// Query data belonging to a performance, which answers clock slot 0.
class PerformanceData : public ModulationTest::ChannelData
{
  public:
    Performance* GetPerformance() const override
    {
        return reinterpret_cast<Performance*>(const_cast<char*>(&mPerformance));
    }

  private:
    char mPerformance = 0;
};

class SlotZeroQueries : public PerformanceModulationQueries
{
  public:
    int GetNumHeldNotes(const Performance&) const override { return 0; }
    int GetNumSoundingVoices(const Performance&) const override { return 0; }
    int GetTempoQ14(const Performance&) const override { return 0; }
    int GetTempoSyncSlot(const Performance&) const override { return 0; }
};

// The clock of slot 0 through the real sync manager: the instrument's own
// clock at a tempo, or, for 0, an external clock chosen but not running.
inline void SetClockTempo(float bpm)
{
    MidiSyncManager& manager = *MidiSyncManager::GetInstance();
    manager.SetClockSource(bpm > 0.0f ? MidiSyncManager::Internal : MidiSyncManager::External);
    manager.EnableActivePerfClock(0, bpm > 0.0f ? bpm : 120.0f);
    manager.ProcessSubRate();
}

// An LFO under a modulation context, so that its parameters can take routes.
template <class Lfo> class LfoHost
{
  public:
    template <class... Args>
    explicit LfoHost(Args&&... args)
        : owner("Effect", nullptr, "Modulation Source Effect", "Modulation Target Effect"), lfo(args...)
    {
        PerformanceModulationQueries::Install(&queries);
        tree.root.AddChildObject(&owner);
        owner.AddChildObject(&lfo);
        SetClockTempo(120.0f);
    }
    ~LfoHost()
    {
        owner.RemoveChildObject(owner.GetIndexOfChildObject(&lfo), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
        PerformanceModulationQueries::Install(nullptr);
        MidiSyncManager::GetInstance()->DisableActivePerfClock();
        MidiSyncManager::GetInstance()->SetClockSource(MidiSyncManager::Off);
    }

    void Set(IntParameter& parameter, int value)
    {
        parameter.SetValue(ParameterValue(static_cast<int32_t>(value)), Object::ChangeTypeInternal, false);
    }

    ModulationTest::Tree tree;
    ModulationTest::ContextOwner owner;
    Lfo lfo;
    SlotZeroQueries queries;
    PerformanceData data;
};

template <class Block> int32_t Word(const Block& block, int offset)
{
    int32_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(&block) + offset, sizeof word);
    return word;
}

} // namespace Quorvane::LfoTest
