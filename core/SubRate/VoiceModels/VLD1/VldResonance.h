#pragma once

#include "SubRate/VoiceModels/VldVoiceInitialState.h"

#include <cstdint>

namespace Quorvane
{
// The partners of a struck note whose strings share a partial with it: the
// interval to the partner, the shared partial above the struck note, the
// partner's gain and its place in the stereo image.
class VldResonanceTable
{
  public:
    static constexpr int kNumRows = 17;
    static const VldResonanceEntry& GetResonanceVoiceInfo(int row);
};

// The resonating strings of one note-on, built on the stack at the note-on.
class VldResonanceVoiceList
{
  public:
    static constexpr int kMaxEntries = 16;
    static constexpr int kLowestSoundingNote = 21;
    static constexpr int kHighestSoundingNote = 108;

    // Adds the entry of one resonating key; false when none was added.
    bool PrepareList(int key, int struck);

    int GetCount() const { return mCount; }
    const VldResonanceEntry& GetEntry(int index) const { return mEntries[index]; }

  private:
    // One spare entry: the candidate is written before it is known to count.
    VldResonanceEntry mEntries[kMaxEntries + 1]{};
    uint8_t mCount = 0;
};
} // namespace Quorvane
