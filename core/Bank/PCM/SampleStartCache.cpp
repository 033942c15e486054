#include "Bank/PCM/SampleStartCache.h"

namespace Quorvane
{
SampleStartCache::SampleStartCache(SampleDataSourceBase* source, uint32_t firstByte, uint32_t lastByte,
                                   bool reversed)
    : mSource(source), mFirstByte(firstByte), mLastByte(lastByte), mReversed(reversed)
{
}
} // namespace Quorvane
