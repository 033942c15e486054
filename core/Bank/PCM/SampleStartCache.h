#pragma once

#include "Util/SystemHeapObject.h"

#include <cstdint>

namespace Quorvane
{
class SampleDataSourceBase;

// One byte range of a sample-data source's file that is held in PCM memory
// so that a note can start before streaming catches up. Positions count
// within the data area of the source's file (its header not counted).
class SampleStartCache : public SystemHeapObject
{
  public:
    SampleStartCache(SampleDataSourceBase* source, uint32_t firstByte, uint32_t lastByte, bool reversed);
    virtual ~SampleStartCache() = default;

    SampleDataSourceBase* GetSampleDataSource() const { return mSource; }
    uint32_t GetFirstByte() const { return mFirstByte; }
    uint32_t GetLastByte() const { return mLastByte; }
    bool IsReversed() const { return mReversed; }
    bool OwnsData() const { return mOwnsData; }

    // Whether the closed ranges [a, b] and [first, last] share a byte.
    bool Overlaps(uint32_t a, uint32_t b) const { return a <= mLastByte && mFirstByte <= b; }
    uint32_t GetSizeToLoadBytes() const { return mLastByte - mFirstByte + 1; }

  private:
    SampleDataSourceBase* mSource;
    uint32_t mFirstByte;
    uint32_t mLastByte;
    bool mReversed;
    bool mOwnsData = true;
};
} // namespace Quorvane
