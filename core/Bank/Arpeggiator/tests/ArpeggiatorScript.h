#pragma once

// Drives an engine as its slot does, calling it only when its next event is
// due, on an absolute count clock, and records what it plays.

#include "Bank/Arpeggiator/Arpeggiator.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace ArpeggiatorTesting
{
struct NoteEvent
{
    std::uint32_t count;
    bool on;
    int note;
    int velocity;

    bool operator==(const NoteEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const NoteEvent& e)
{
    return os << "{" << e.count << (e.on ? " on " : " off ") << e.note << " v" << e.velocity << "}";
}

// Note names for the tables: C4 = 60.
constexpr int C = 60, D = 62, E = 64, G = 67;

class ArpScript : public ArpeggiatorOwner
{
  public:
    explicit ArpScript(bool start = true)
    {
        mArp.SetOwner(this);
        if (start)
            mArp.Start();
    }

    void OnArpeggiatorNoteOn(int note, int velocity) override
    {
        mEvents.push_back({mNow, true, note, velocity});
    }
    void OnArpeggiatorNoteOff(int note, int velocity) override
    {
        mEvents.push_back({mNow, false, note, velocity});
    }

    Arpeggiator& Arp() { return mArp; }
    ArpParameter& Block() { return mArp.GetEditParameters(); }
    ArpPattern& Pattern() { return mArp.GetEditPattern(); }

    // Passes due before t, then the key at t; a pass due at t follows it.
    bool KeyOn(std::uint32_t t, int note, int velocity = 100)
    {
        RunBefore(t);
        mNow = t;
        return mArp.HandleNoteOn(note, velocity);
    }
    bool KeyOff(std::uint32_t t, int note, int velocity = 64)
    {
        RunBefore(t);
        mNow = t;
        return mArp.HandleNoteOff(note, velocity);
    }
    // Every pass due up to and including t.
    void RunThrough(std::uint32_t t)
    {
        while (mLast + mDue <= t)
            Pass();
        mNow = t;
    }
    void RunBefore(std::uint32_t t)
    {
        while (mLast + mDue < t)
            Pass();
    }

    const std::vector<NoteEvent>& Events() const { return mEvents; }
    std::vector<NoteEvent> NoteOns() const
    {
        std::vector<NoteEvent> ons;
        for (const NoteEvent& e : mEvents)
            if (e.on)
                ons.push_back(e);
        return ons;
    }
    std::vector<int> PlayedNotes() const
    {
        std::vector<int> notes;
        for (const NoteEvent& e : mEvents)
            if (e.on)
                notes.push_back(e.note);
        return notes;
    }
    int GetDue() const { return mDue; }
    int GetNumPasses() const { return mPasses; }
    void ClearEvents() { mEvents.clear(); }

  private:
    void Pass()
    {
        const std::uint32_t at = mLast + static_cast<std::uint32_t>(mDue);
        mNow = at;
        const int elapsed = static_cast<int>(at - mLast);
        mLast = at;
        mDue = mArp.Process(elapsed);
        ++mPasses;
    }

    Arpeggiator mArp{480};
    std::vector<NoteEvent> mEvents;
    std::uint32_t mNow = 0;
    std::uint32_t mLast = 0;
    int mDue = 0;
    int mPasses = 0;
};
} // namespace ArpeggiatorTesting
