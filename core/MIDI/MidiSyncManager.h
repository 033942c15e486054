#pragma once

#include "MIDI/MidiClockGenerator.h"
#include "MIDI/MidiClockSync.h"
#include "Object/Object.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
class MidiDeviceGroup;
class MidiInputDevice;

// What the sync manager needs of the system preferences: the clock source
// setting and the place the tempo is shown. The preferences implement it.
class MidiSyncPreferences
{
  public:
    virtual ~MidiSyncPreferences() = default;
    // "Midi Clock Source": 0 Off, 1 Internal, 2 External, 3 Auto.
    virtual int GetMidiClockSource() = 0;
    // The object whose value changes tell about a new clock source; may be null.
    virtual Object* GetMidiClockSourceObject() = 0;
    virtual void UpdateSystemTempo(unsigned short tempoHundredthsBpm, bool usingExternalClock) = 0;
};

// Chooses the clock once per sub-rate tick (an external follower or the
// instrument's own generators) and keeps one clock record per performance
// slot for the tempo-synchronised parts to read.
class MidiSyncManager : public Object::Listener,
                        public DeletedAtShutdown,
                        public Singleton<MidiSyncManager, true>
{
  public:
    enum ClockSource : int
    {
        Off = 0,
        Internal = 1,
        External = 2,
        Auto = 3
    };
    static constexpr int kNumSlots = 2;

    struct PerfMidiSyncData
    {
        int64_t position = 0; // clocks, 32.32 fixed point
        int64_t step = 0;     // last tick's advance, 32.32
        double tempo = 0.064; // clocks per tick
        double stepInClocks = 0.0;
        int tempoExponent = 0; // log2(tempo / 120 BPM), Q14
    };

    ~MidiSyncManager() override;

    void Initialize(MidiSyncPreferences* preferences);
    void ObjectValueChanged(Object* object) override;
    void ObjectDeleted(Object* object) override;

    void EnableActivePerfClock(unsigned slot, float bpm);
    // Each tick, from the performance in the slot.
    void UpdatePerfClock(unsigned slot, float bpm)
    {
        if (slot < kNumSlots)
            mGenerators[slot].SetTempo(bpm);
    }
    void DisableActivePerfClock();

    double GetFilteredTempoBPM(unsigned slot) const;
    // Once per sub-rate tick.
    void ProcessSubRate();

    const PerfMidiSyncData& GetPerfMidiSyncData(unsigned slot) const
    {
        return mSlotRecords[slot < kNumSlots ? slot : 0];
    }
    const PerfMidiSyncData& GetCurrentRecord() const { return mCurrent; }
    // Set by the thread that changed "Midi Clock Source", read by the slice.
    int GetClockSource() const { return mClockSource.load(std::memory_order_relaxed); }
    void SetClockSource(int source) { mClockSource.store(source, std::memory_order_relaxed); }
    int GetActiveSlot() const { return mActiveSlot; }
    const MidiClockSync* GetSelectedFollower() const { return mSelected; }
    MidiClockGenerator& GetGenerator(unsigned slot) { return mGenerators[slot < kNumSlots ? slot : 0]; }

    // Q14 log2 of a tempo relative to 120 BPM.
    static int TempoExponent(double tempo);

  private:
    friend class Singleton<MidiSyncManager, true>;
    MidiSyncManager() = default;

    MidiClockGenerator mGenerators[kNumSlots];
    MidiClockSync* mSelected = nullptr;
    std::atomic<int> mClockSource{Off};
    int64_t mClockTotal = 0;
    PerfMidiSyncData mCurrent;
    PerfMidiSyncData mSlotRecords[kNumSlots];
    int mActiveSlot = -1;
    // What the last walk of the followers saw: the activity count before it,
    // the group walked and whether it left a follower busy.
    uint32_t mWalkedActivity = 0;
    const MidiDeviceGroup* mWalkedGroup = nullptr;
    bool mFollowersBusy = true;
    // The tempo mostly stays from tick to tick; its logarithm with it.
    struct ExponentCache
    {
        int Get(double tempo);
        double lastTempo = 0.0;
        int exponent = 0;
        bool valid = false;
    };
    ExponentCache mCurrentExponent;
    ExponentCache mOtherExponent;
    MidiSyncPreferences* mPreferences = nullptr;
    Object* mSourceObject = nullptr;
};
} // namespace Quorvane
