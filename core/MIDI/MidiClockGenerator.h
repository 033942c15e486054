#pragma once

#include "MIDI/MidiClockSync.h"

namespace Quorvane
{
// The instrument's own clock at a set tempo; as clock master it also sends
// 0xF8 through "External MIDI".
class MidiClockGenerator
{
  public:
    MidiClockGenerator() = default;
    virtual ~MidiClockGenerator() = default;

    void Reset(float bpm);
    // Keeps the position. The increment is worked out in single precision,
    // as the tempo is.
    void SetTempo(float bpm)
    {
        mTempo = bpm;
        mIncrement = bpm * static_cast<float>(MidiClockSync::kBpmToNormalized);
    }
    // One tick: at most one pulse.
    void ProcessSubRate(MidiClockSyncSubRateData& data, bool broadcast)
    {
        mPosition += mIncrement;
        // floor(position) > clocks: the count is whole, so no floor is needed.
        if (mPosition >= static_cast<double>(mClocksGenerated) + 1.0)
        {
            if (broadcast)
                BroadcastMidiClock();
            ++mClocksGenerated;
            ++data.pulseCount;
        }
        data.position = mPosition - mClocksGenerated;
    }
    virtual void BroadcastMidiClock();

    float GetTempo() const { return mTempo; }
    double GetPosition() const { return mPosition; }
    unsigned int GetClocksGenerated() const { return mClocksGenerated; }
    double GetIncrement() const { return mIncrement; }

  private:
    float mTempo = 120.0f;
    double mPosition = 0.0;
    unsigned int mClocksGenerated = 0;
    double mIncrement = 120.0f * static_cast<float>(MidiClockSync::kBpmToNormalized);
};
} // namespace Quorvane
