#pragma once

#include <cstdint>

namespace Quorvane
{
class MidiInputDevice;
class Track;

// Where one received note-on went, so that its note-off reaches exactly the
// same tracks with the same transposition.
struct NoteOutputDescription
{
    const MidiInputDevice* device = nullptr;
    int8_t receivedChannel = -1; // the status nibble, -1 for a system message
    Track* track = nullptr;
    uint8_t channelIndex = 0;
    int32_t transpose = 0;
};

// An ordered multimap from the received note number (0..127) to where it
// went, on a fixed node pool: the sub-rate thread never allocates for it.
// The pool is far beyond normal play; a device that never sends note-offs
// fills it, and then the oldest entry makes room (TakeOldest).
class NoteToOutputDescriptionMap
{
  public:
    static constexpr int kNumNotes = 128;
    static constexpr int kMaxEntries = 1024;

    NoteToOutputDescriptionMap() { Clear(); }

    void Clear()
    {
        for (int note = 0; note < kNumNotes; ++note)
            mHeads[note] = mTails[note] = kNone;
        for (int i = 0; i < kMaxEntries; ++i)
            mNodes[i].next = static_cast<int16_t>(i + 1 < kMaxEntries ? i + 1 : kNone);
        mFree = 0;
        mCount = 0;
    }
    bool IsFull() const { return mFree == kNone; }
    int GetCount() const { return mCount; }

    // After the entries of that note already present; false when full.
    bool Insert(int note, const NoteOutputDescription& description)
    {
        if (note < 0 || note >= kNumNotes || mFree == kNone)
            return false;
        const int16_t index = mFree;
        mFree = mNodes[index].next;
        mNodes[index] = {description, mNextSequence++, kNone};
        if (mTails[note] == kNone)
            mHeads[note] = index;
        else
            mNodes[mTails[note]].next = index;
        mTails[note] = index;
        ++mCount;
        return true;
    }

    // Calls f(entry) for the note's entries in order; an entry for which f
    // returns true is erased.
    template <class F> void ForEachOfNote(int note, F&& f)
    {
        if (note < 0 || note >= kNumNotes)
            return;
        int16_t previous = kNone;
        int16_t index = mHeads[note];
        while (index != kNone)
        {
            const int16_t next = mNodes[index].next;
            if (f(mNodes[index].description))
            {
                if (previous == kNone)
                    mHeads[note] = next;
                else
                    mNodes[previous].next = next;
                if (mTails[note] == index)
                    mTails[note] = previous;
                mNodes[index].next = mFree;
                mFree = index;
                --mCount;
            }
            else
            {
                previous = index;
            }
            index = next;
        }
    }

    // Calls f(entry) for the note's entries in order, erasing none.
    template <class F> void VisitNote(int note, F&& f) const
    {
        if (note < 0 || note >= kNumNotes)
            return;
        for (int16_t index = mHeads[note]; index != kNone; index = mNodes[index].next)
            f(mNodes[index].description);
    }

    // Removes the entry inserted first of all; false when empty.
    bool TakeOldest(int& note, NoteOutputDescription& description)
    {
        int oldest = -1;
        for (int n = 0; n < kNumNotes; ++n)
        {
            // Each note's first entry is its oldest; sequences may wrap.
            const int16_t head = mHeads[n];
            if (head != kNone && (oldest < 0 || static_cast<int32_t>(mNodes[head].sequence -
                                                                     mNodes[mHeads[oldest]].sequence) < 0))
                oldest = n;
        }
        if (oldest < 0)
            return false;
        note = oldest;
        description = mNodes[mHeads[oldest]].description;
        bool first = true;
        ForEachOfNote(oldest,
                      [&first](const NoteOutputDescription&)
                      {
                          const bool take = first;
                          first = false;
                          return take;
                      });
        return true;
    }

    // Forgets a track's entries without sending anything.
    void EraseTrack(const Track* track)
    {
        for (int note = 0; note < kNumNotes; ++note)
            ForEachOfNote(note, [track](const NoteOutputDescription& d) { return d.track == track; });
    }

  private:
    static constexpr int16_t kNone = -1;
    struct Node
    {
        NoteOutputDescription description;
        uint32_t sequence;
        int16_t next;
    };

    int16_t mHeads[kNumNotes];
    int16_t mTails[kNumNotes];
    Node mNodes[kMaxEntries];
    int16_t mFree = kNone;
    int mCount = 0;
    uint32_t mNextSequence = 0;
};
} // namespace Quorvane
