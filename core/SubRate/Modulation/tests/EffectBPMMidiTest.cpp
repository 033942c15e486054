/*
 * Checks the tempo that EffectBPMMidi reads from the MIDI clock of a performance's slot, in
 * hundredths of a beat per minute, so that 120 becomes 12000. The lookup needs channel data, a
 * performance in it and installed queries that name the slot; without one of these the answer is
 * 0.
 */
#include <gtest/gtest.h>

#include "MIDI/MidiSyncManager.h"
#include "ModulationTestSupport.h"
#include "SubRate/Modulation/EffectBPMMidi.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{
namespace
{

class SlotQueries : public PerformanceModulationQueries
{
  public:
    int GetNumHeldNotes(const Performance&) const override { return 0; }
    int GetNumSoundingVoices(const Performance&) const override { return 0; }
    int GetTempoQ14(const Performance&) const override { return 0; }
    int GetTempoSyncSlot(const Performance&) const override { return slot; }
    int slot = 0;
};

TEST(EffectBPMMidiTest, TheClockTempoOfThePerformancesSlotInHundredths)
{
    MidiSyncManager& manager = *MidiSyncManager::GetInstance();
    SlotQueries queries;
    ModulationTest::PerformanceChannelData data;
    // SlotQueries ignores the performance it is handed, so the address of a char is enough to be
    // non-null.
    char performance = 0;

    EXPECT_EQ(EffectBPMMidi::GetMidiTempoBPM(nullptr), 0.0f);
    EXPECT_EQ(EffectBPMMidi::GetMidiTempoBPM(&data), 0.0f) << "no performance";
    data.performance = &performance;
    EXPECT_EQ(EffectBPMMidi::GetMidiTempoBPM(&data), 0.0f) << "no answers from the sound model";

    PerformanceModulationQueries::Install(&queries);
    manager.SetClockSource(MidiSyncManager::Internal);
    manager.EnableActivePerfClock(0, 120.0f);
    manager.ProcessSubRate();
    EXPECT_FLOAT_EQ(EffectBPMMidi::GetMidiTempoBPM(&data), 12000.0f);

    // The other slot keeps its own clock.
    manager.UpdatePerfClock(1, 90.0f);
    manager.ProcessSubRate();
    queries.slot = 1;
    EXPECT_FLOAT_EQ(EffectBPMMidi::GetMidiTempoBPM(&data), 9000.0f);

    // An external clock chosen but not running: 0.
    queries.slot = 0;
    manager.SetClockSource(MidiSyncManager::External);
    manager.ProcessSubRate();
    EXPECT_EQ(EffectBPMMidi::GetMidiTempoBPM(&data), 0.0f);

    // The manager is a shared instance and the installed pointer refers to a local, so both are
    // reset before the test returns.
    manager.DisableActivePerfClock();
    manager.SetClockSource(MidiSyncManager::Off);
    PerformanceModulationQueries::Install(nullptr);
}

} // namespace
} // namespace Quorvane
