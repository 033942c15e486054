/*
 * Maps sample frames to byte positions in a bank's PCM files, keeps the bytes at sample starts in
 * memory and holds the streaming handles of those files. Requests run from a multisample through
 * its key zones and samples to the data source, which looks for a start cache covering the frame
 * and asks its bank for paths and handles. Caches are added directly, or through a plan that is
 * begun, filled, prepared and committed in that order. In the handle list -1 stands for a file
 * that is not open, and the slice may change that list too.
 */
#include "Bank/PCM/SampleBankBase.h"

#include "Bank/PCM/SampleStartCache.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/StreamingManager.h"
#include "Object/SoundLibraryBase.h"
#include "Storage/SubRateBlocker.h"
#include "Util/DynamicHeap.h"
#include "Util/FixedPoint.h"

#include <Poco/Path.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace Quorvane
{
namespace
{
// Guards the fallback root, which is set and read through static functions. Readers get a copy
// made under the lock.
std::mutex sFallbackDataRootMutex;
std::string sFallbackDataRoot;
} // namespace

// --- SampleDataSourceBase -------------------------------------------------------------

SampleDataSourceBase::SampleDataSourceBase(SampleBankBase* bank) : mBank(bank) {}

// Defined here because destroying the unique_ptrs needs the complete SampleStartCache type.
SampleDataSourceBase::~SampleDataSourceBase() = default;

void SampleDataSourceBase::DestroyStartCaches()
{
    mStartCaches.clear();
}

// Hands over ownership and appends, so whatever the caller's list already holds stays.
void SampleDataSourceBase::TakeStartCaches(std::vector<std::unique_ptr<SampleStartCache>>& into)
{
    for (auto& cache : mStartCaches)
        into.push_back(std::move(cache));
    // The moved-from entries are null, and the lookups dereference every entry, so they have to
    // go.
    mStartCaches.clear();
}

void SampleDataSourceBase::AppendStartCache(std::unique_ptr<SampleStartCache> cache)
{
    mStartCaches.push_back(std::move(cache));
}

// Counts from the end of the file header, the same space the cache ranges use. With a data offset
// of 1000 and 16-bit stereo, frame 100 lies at 1000 + 100 * 2 * 2 = 1400.
int64_t SampleDataSourceBase::GetFilePositionForSampleFrame(int64_t frame) const
{
    return static_cast<int64_t>(GetFileOffsetBytes()) +
           frame * GetNumChannels() * static_cast<int64_t>(GetSampleSizeBytes());
}

// Position in the file itself: with a 512-byte header the 1400 above becomes 1912. Do not compare
// this one with cache ranges.
int64_t SampleDataSourceBase::GetAbsoluteFilePositionForSampleFrame(int64_t frame) const
{
    return GetFileHeaderSizeBytes() + GetFilePositionForSampleFrame(frame);
}

std::string SampleDataSourceBase::GetFilePath() const
{
    if (mBank == nullptr)
        return std::string();
    return mBank->GetPcmFilePath(static_cast<uint32_t>(GetPcmFileIndex()));
}

// Opens the file on first use, so a const call can change the bank's handle list. Without a bank
// the answer is -1.
int SampleDataSourceBase::GetFileHandle() const
{
    if (mBank == nullptr)
        return -1;
    const int index = GetPcmFileIndex();
    const int handle = mBank->GetPcmFileHandle(index);
    if (handle != -1)
        return handle;
    return mBank->OpenPcmFile(index);
}

SampleStartCache* SampleDataSourceBase::GetStartCacheContainingStartOffsetSampleFrames(int64_t frame,
                                                                                       bool reverse) const
{
    // Ranges are built for forward starts only, as GetStartCacheRange refuses reverse ones, so a
    // reverse start has no cache to find.
    if (reverse)
        return nullptr;
    const int64_t position = GetFilePositionForSampleFrame(frame);
    // The first cache holding the frame's first byte wins; ranges may overlap, so the order of the
    // list counts.
    for (const auto& cache : mStartCaches)
    {
        if (cache->Contains(position))
            return cache.get();
    }
    return nullptr;
}

bool SampleDataSourceBase::IsDataLoadedForStartOffset(int64_t frame, bool reverse) const
{
    const SampleStartCache* cache = GetStartCacheContainingStartOffsetSampleFrames(frame, reverse);
    return cache != nullptr && cache->IsLoaded();
}

void SampleDataSourceBase::SuggestPcmForStartOffset(int64_t frame, bool reverse) const
{
    if (SampleStartCache* cache = GetStartCacheContainingStartOffsetSampleFrames(frame, reverse))
        cache->Suggest();
}

// The result says whether a cache covers the frame, not whether its bytes are in memory yet;
// IsDataLoadedForStartOffset tells that.
bool SampleDataSourceBase::UsePcmForStartOffset(int64_t frame, bool reverse,
                                                PoolLoader::LoadPriority priority,
                                                PoolObject::LoadStatusListener* listener) const
{
    SampleStartCache* cache = GetStartCacheContainingStartOffsetSampleFrames(frame, reverse);
    if (cache == nullptr)
        return false;
    cache->UsePcm(priority, listener);
    return true;
}

void SampleDataSourceBase::ReleasePcmForStartOffset(int64_t frame, bool reverse, bool immediately) const
{
    if (SampleStartCache* cache = GetStartCacheContainingStartOffsetSampleFrames(frame, reverse))
        cache->ReleasePcm(immediately);
}

const uint8_t* SampleDataSourceBase::GetSampleDataForStartOffset(const SampleStartCache* cache, int64_t frame,
                                                                 int& framesAvailable) const
{
    // Cleared before any check so that each null return comes with zero frames.
    framesAvailable = 0;
    const int64_t position = GetFilePositionForSampleFrame(frame);
    if (cache == nullptr || !cache->IsLoaded() || !cache->Contains(position))
        return nullptr;
    // A reload frees the bytes before it publishes its new status.
    if (cache->GetData() == nullptr)
        return nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = cache->GetDataPointerWithinCache(static_cast<uint32_t>(position), bytes);
    const int frameBytes = GetNumChannels() * GetSampleSizeBytes();
    // Only whole frames count: 8190 remaining bytes at 4 bytes a frame are 2047 frames. The test
    // keeps a source with no channels or sample size from dividing by zero.
    framesAvailable = frameBytes > 0 ? static_cast<int>(bytes / static_cast<uint32_t>(frameBytes)) : 0;
    return data;
}

const uint8_t* SampleDataSourceBase::GetSampleDataForStartOffset(int64_t frame, bool reverse,
                                                                 int& framesAvailable) const
{
    return GetSampleDataForStartOffset(GetStartCacheContainingStartOffsetSampleFrames(frame, reverse), frame,
                                       framesAvailable);
}

// Gathers in one go what GetStartCacheRange needs, so a plan can work out its ranges later without
// asking the source again.
SampleDataSourceBase::DataGeometry SampleDataSourceBase::GetDataGeometry() const
{
    DataGeometry geometry;
    geometry.headerBytes = GetFileHeaderSizeBytes();
    geometry.offsetBytes = GetFileOffsetBytes();
    geometry.frameBytes = static_cast<int64_t>(GetNumChannels()) * GetSampleSizeBytes();
    geometry.numFrames = GetNumSampleFrames();
    return geometry;
}

// Turns a span of frames into an inclusive byte range without the header, using nothing but its
// arguments. The direct way and the plan share it and so arrive at the same ranges. On false the
// outputs are left untouched.
bool SampleDataSourceBase::GetStartCacheRange(const DataGeometry& geometry, int64_t startFrame,
                                              int64_t endFrame, bool reverse, bool exactRange,
                                              uint32_t& firstByte, uint32_t& lastByte)
{
    if (reverse || startFrame < 0 || endFrame < startFrame)
        return false;
    constexpr int64_t kPageBytes = 8192;
    constexpr int64_t kMaxFrames = 8192;
    const int64_t header = geometry.headerBytes;
    auto position = [&geometry](int64_t frame) { return geometry.offsetBytes + frame * geometry.frameBytes; };
    const int64_t first = position(startFrame);
    // The last byte of the source's data; ranges never reach past it.
    const int64_t dataLast = position(geometry.numFrames) - 1;
    int64_t last;
    if (exactRange)
    {
        // The byte before the following frame is the last byte of endFrame, which makes the range
        // inclusive.
        last = std::min(position(endFrame + 1) - 1, dataLast);
    }
    else
    {
        // Caps a paged range at 8192 frames before rounding; a span from 0 to 20000 is treated as
        // 0 to 8191.
        const int64_t end = endFrame - startFrame < kMaxFrames ? endFrame : startFrame + kMaxFrames - 1;
        // Pages are counted from the start of the file, so the header is added for the rounding
        // and taken off afterwards. With a 512-byte header, offset 0 and 4-byte frames, frames 0
        // to 100 end at 916, round up to 8192 and give last byte 8191 - 512 = 7679, if the data
        // reaches that far.
        const int64_t pageEnd = (header + position(end + 1) + kPageBytes - 1) / kPageBytes * kPageBytes - 1;
        last = std::min(pageEnd, header + dataLast) - header;
    }
    // A start beyond the data ends before it begins and gets no cache. Cache bounds are 32 bits
    // wide, so a range ending higher is refused as well.
    if (last < first || last > UINT32_MAX)
        return false;
    firstByte = static_cast<uint32_t>(first);
    lastByte = static_cast<uint32_t>(last);
    return true;
}

void SampleDataSourceBase::DoAddStartOffsetForCache(int64_t startFrame, int64_t endFrame, bool reverse,
                                                    bool exactRange)
{
    uint32_t a = 0;
    uint32_t b = 0;
    if (!GetStartCacheRange(GetDataGeometry(), startFrame, endFrame, reverse, exactRange, a, b))
        return;
    // Only the first overlapping cache is widened; others that the wider range now touches stay
    // separate. PlanStartOffsetForCache must keep to the same choice.
    for (const auto& cache : mStartCaches)
    {
        if (cache->Overlaps(a, b))
        {
            cache->Combine(a, b);
            return;
        }
    }
    AppendStartCache(std::make_unique<SampleStartCache>(this, a, b, false));
}

// Takes a snapshot of the present ranges. While the plan is filled, found stays as it was and
// ranges changes, so comparing the two at the same index shows which caches have to widen.
void SampleDataSourceBase::BeginStartCachePlan(StartCachePlan& plan, const DataGeometry& geometry,
                                               std::string path)
{
    plan.source = this;
    plan.geometry = geometry;
    plan.path = std::move(path);
    plan.found.clear();
    for (const auto& cache : mStartCaches)
        plan.found.push_back({cache->GetFirstByte(), cache->GetLastByte()});
    plan.ranges = plan.found;
}

// Makes the choice of DoAddStartOffsetForCache on the plan's ranges without touching a cache. With
// 0 to 8191 present, a request for 4096 to 12000 widens it to 0 to 12000, and one for 20000 to
// 28000 is appended.
void SampleDataSourceBase::PlanStartOffsetForCache(StartCachePlan& plan, int64_t startFrame, int64_t endFrame,
                                                   bool reverse, bool exactRange)
{
    uint32_t a = 0;
    uint32_t b = 0;
    if (!GetStartCacheRange(plan.geometry, startFrame, endFrame, reverse, exactRange, a, b))
        return;
    // The first overlapping range widens, as the first overlapping cache would.
    for (auto& range : plan.ranges)
    {
        if (a <= range.last && range.first <= b)
        {
            range.first = std::min(range.first, a);
            range.last = std::max(range.last, b);
            return;
        }
    }
    // New ranges go only at the end, so the indices below found.size() keep matching the existing
    // caches.
    plan.ranges.push_back({a, b});
}

// Does the slow part ahead of the commit: it creates the new caches, reads file data and reserves
// the table. The source's own list is not changed.
void SampleDataSourceBase::PrepareStartCachePlan(StartCachePlan& plan) const
{
    if (plan.source != this)
        return;
    const std::size_t found = plan.found.size();
    for (std::size_t i = found; i < plan.ranges.size(); ++i)
        plan.added.push_back(std::make_unique<SampleStartCache>(plan.source, plan.ranges[i].first,
                                                                plan.ranges[i].last, false));
    // Sized even where nothing needs reading, because CommitStartCachePlan compares this size with
    // found and turns down a plan whose existing caches were not prepared.
    plan.reloads.resize(found);
    for (std::size_t i = 0; i < found && i < mStartCaches.size(); ++i)
    {
        SampleStartCache& cache = *mStartCaches[i];
        // Only a cache that has widened, is loaded and owns its bytes needs new data, and then the
        // whole wider range is read. The other entries stay as resize made them.
        if (plan.ranges[i] != plan.found[i] && cache.IsLoaded() && cache.OwnsData())
            plan.reloads[i] = cache.ReadRange(plan.path, plan.ranges[i].first, plan.ranges[i].last);
    }
    if (!plan.added.empty())
        plan.table.reserve(found + plan.added.size());
}

// Checks everything before it changes anything, so false means the source is just as it was. The
// caches must still match the snapshot in number, order and bounds; otherwise the prepared data
// would land on the wrong ranges.
bool SampleDataSourceBase::CommitStartCachePlan(StartCachePlan& plan)
{
    const std::size_t found = plan.found.size();
    if (plan.source != this || mStartCaches.size() != found || plan.reloads.size() != found)
        return false;
    for (std::size_t i = 0; i < found; ++i)
    {
        if (mStartCaches[i]->GetFirstByte() != plan.found[i].first ||
            mStartCaches[i]->GetLastByte() != plan.found[i].last)
            return false;
    }
    for (std::size_t i = 0; i < found; ++i)
    {
        if (plan.ranges[i] != plan.found[i])
            mStartCaches[i]->Widen(plan.ranges[i].first, plan.ranges[i].last, plan.reloads[i]);
    }
    if (plan.added.empty())
        return true;
    // Within the capacity reserved: pointer moves.
    for (auto& cache : mStartCaches)
        plan.table.push_back(std::move(cache));
    for (auto& cache : plan.added)
        plan.table.push_back(std::move(cache));
    // The old list, now only null pointers, ends up in the plan, so its storage is released with
    // the plan and not during the commit.
    mStartCaches.swap(plan.table);
    return true;
}

// Takes the offset within the PCM heap and adds it to the pool's base address. Data outside the
// heap gives 0, which callers must read as no address; asking does not create the heap.
uint32_t SampleDataSourceBase::GetDspAddressOfPcmData(const void* data)
{
    const PcmDynamicHeap* heap = PcmDynamicHeap::GetInstanceWithoutCreating();
    if (heap == nullptr || data == nullptr || !heap->Contains(data))
        return 0;
    const auto offset = static_cast<uint64_t>(static_cast<const char*>(data) - heap->GetPoolBegin());
    return static_cast<uint32_t>(DspSharedMemHostInterface::kPcmPoolBase + offset);
}

// Gives the pitch in semitones relative to 48000 Hz with 16 fraction bits. Half the rate is 12
// semitones lower, or -786432, which is also the gap between the 44100 and 22050 entries.
int32_t SampleDataSourceBase::CalculateBasePitch(uint32_t sampleRate)
{
    // The common rates exactly, as float arithmetic would miss some by one.
    switch (sampleRate)
    {
    case 22050:
        return -882578;
    case 30000:
        return -533257;
    case 31250:
        return -486942;
    case 32000:
        return -460033;
    case 35000:
        return -358361;
    case 40000:
        return -206859;
    case 42000:
        return -151502;
    case 44100:
        return -96146;
    case 48000:
        return 0;
    default:
        break;
    }
    // The constant is 12 * log2(48000), which puts the zero point at 48000 Hz.
    const float semitones = 12.0f * std::log2(static_cast<float>(sampleRate)) - 186.60896f;
    return SaturatingFloatToInt32(semitones * 65536.0f);
}

// --- SampleBase -----------------------------------------------------------------------

int32_t SampleBase::GetTuneOffset(int originalKey, int tuneTenthsOfCents) const
{
    const SampleDataSourceBase* source = GetMutableSampleDataSource();
    if (source == nullptr)
        return 0;
    // One semitone is 65536, and the tuning has 1000 steps to a semitone. A 44100 Hz source with
    // original key 60 and tuning 50 gives -96146 + 9 * 65536 + 3276 = 496954. The 64-bit products
    // keep the intermediate values from overflowing.
    const int64_t pitch = static_cast<int64_t>(source->GetBasePitch()) + (69 - originalKey) * int64_t{65536} +
                          static_cast<int64_t>(tuneTenthsOfCents) * 65536 / 1000;
    return static_cast<int32_t>(pitch);
}

int64_t SampleBase::GetLoopLengthSampleFrames() const
{
    // The end frame belongs to the loop, so one from 100 to 199 is 100 frames long.
    return GetEndOffsetSampleFrames() - static_cast<int64_t>(GetLoopStartOffsetSampleFrames()) + 1;
}

// Settles in one place which frames a start touches, so that suggest, use and release with the
// same arguments visit the same ones. A reverse one-shot comes first, then a sample that plays in
// reverse throughout; only forward starts look at the two indices.
template <class F>
bool SampleBase::ForEachStartFrame(int startIndex, int alternateIndex, bool reverseOneShot, F operation) const
{
    if (reverseOneShot)
        return operation(GetReverseOneShotStartOffsetSampleFrames(), true);
    if (GetAlwaysReverse())
        return operation(GetEndOffsetSampleFrames(), true);
    bool all = operation(static_cast<int64_t>(GetStartOffsetSampleFrames(startIndex)), false);
    // Equal indices are visited once; otherwise a single start would use its cache twice. The
    // operation stands left of the && so that it runs for the alternate start even when the first
    // one failed.
    if (alternateIndex != startIndex)
        all = operation(static_cast<int64_t>(GetStartOffsetSampleFrames(alternateIndex)), false) && all;
    return all;
}

bool SampleBase::IsDataLoadedForStart(int startIndex) const
{
    const SampleDataSourceBase* source = GetMutableSampleDataSource();
    return source != nullptr &&
           source->IsDataLoadedForStartOffset(GetStartOffsetSampleFrames(startIndex), false);
}

bool SampleBase::IsDataLoadedForReverseOneShot() const
{
    const SampleDataSourceBase* source = GetMutableSampleDataSource();
    return source != nullptr &&
           source->IsDataLoadedForStartOffset(GetReverseOneShotStartOffsetSampleFrames(), true);
}

bool SampleBase::IsDataLoadedForReverseLoop() const
{
    const SampleDataSourceBase* source = GetMutableSampleDataSource();
    return source != nullptr && source->IsDataLoadedForStartOffset(GetEndOffsetSampleFrames(), true);
}

void SampleBase::SuggestPcmForStart(int startIndex, int alternateIndex, bool reverseOneShot) const
{
    const SampleDataSourceBase* source = GetMutableSampleDataSource();
    if (source == nullptr)
        return;
    ForEachStartFrame(startIndex, alternateIndex, reverseOneShot,
                      [source](int64_t frame, bool reverse)
                      {
                          source->SuggestPcmForStartOffset(frame, reverse);
                          return true;
                      });
}

// True only when each start had a cache. False may still mean that one of two was taken; a release
// with the same arguments gives that one back and skips the start without a cache.
bool SampleBase::UsePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot,
                                PoolObject::LoadStatusListener* listener) const
{
    const SampleDataSourceBase* source = GetMutableSampleDataSource();
    if (source == nullptr)
        return false;
    return ForEachStartFrame(
        startIndex, alternateIndex, reverseOneShot,
        [source, listener](int64_t frame, bool reverse)
        { return source->UsePcmForStartOffset(frame, reverse, PoolLoader::LoadPriority2, listener); });
}

void SampleBase::ReleasePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot,
                                    bool immediately) const
{
    const SampleDataSourceBase* source = GetMutableSampleDataSource();
    if (source == nullptr)
        return;
    ForEachStartFrame(startIndex, alternateIndex, reverseOneShot,
                      [source, immediately](int64_t frame, bool reverse)
                      {
                          source->ReleasePcmForStartOffset(frame, reverse, immediately);
                          return true;
                      });
}

// --- MultiSampleKeyZoneBase -----------------------------------------------------------

int32_t MultiSampleKeyZoneBase::GetTuneOffset() const
{
    if (mSample == nullptr)
        return 0;
    return mSample->GetTuneOffset(GetOriginalKey(), GetTuneTenthsOfCents());
}

// --- MultiSampleBase ------------------------------------------------------------------

MultiSampleKeyZoneBase* MultiSampleBase::FindForwardZoneForNote(int note, int first, int last) const
{
    // Both ends are inclusive, and first beyond last searches nothing, as happens when the guess
    // was already the last zone.
    for (int i = first; i <= last; ++i)
    {
        MultiSampleKeyZoneBase* zone = GetZoneUnchecked(i);
        if (zone != nullptr && zone->GetBottomKey() <= note && note <= zone->GetTopKey())
            return zone;
    }
    return nullptr;
}

MultiSampleKeyZoneBase* MultiSampleBase::FindBackwardZoneForNote(int note, int first, int last) const
{
    // Counts down from first to last, so a first of -1 searches nothing.
    for (int i = first; i >= last; --i)
    {
        MultiSampleKeyZoneBase* zone = GetZoneUnchecked(i);
        if (zone != nullptr && zone->GetBottomKey() <= note && note <= zone->GetTopKey())
            return zone;
    }
    return nullptr;
}

MultiSampleKeyZoneBase* MultiSampleBase::GetZoneForNote(int note) const
{
    const int count = GetNumKeyZones();
    if (count <= 0 || note < 0)
        return nullptr;
    // Assumes zones that rise evenly over 128 notes: with 11 zones, note 64 starts at 64 * 10 /
    // 128 = 5. The guess only sets where the search begins; notes above 127 are held to the last
    // zone.
    const int guess = std::min(static_cast<int>(static_cast<int64_t>(note) * (count - 1) / 128), count - 1);
    MultiSampleKeyZoneBase* zone = GetZoneUnchecked(guess);
    if (zone == nullptr)
        return nullptr;
    if (note < zone->GetBottomKey())
    {
        // Looks first on the side where rising zones would have the note, then on the other, so
        // zones out of order are still found. Where zones overlap, the guessed one or the first
        // one met wins.
        if (MultiSampleKeyZoneBase* found = FindBackwardZoneForNote(note, guess - 1, 0))
            return found;
        return FindForwardZoneForNote(note, guess + 1, count - 1);
    }
    if (note <= zone->GetTopKey())
        return zone;
    if (MultiSampleKeyZoneBase* found = FindForwardZoneForNote(note, guess + 1, count - 1))
        return found;
    return FindBackwardZoneForNote(note, guess - 1, 0);
}

bool MultiSampleBase::IsReverseLooping() const
{
    for (int i = 0; i < GetNumKeyZones(); ++i)
    {
        const MultiSampleKeyZoneBase* zone = GetZone(i);
        const SampleBase* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample != nullptr && !sample->GetAlwaysReverse())
            return false;
    }
    // Zones without a sample do not count against it, so a multisample with no samples at all is
    // true here while HasReverseSamples says false.
    return true;
}

bool MultiSampleBase::HasReverseSamples() const
{
    for (int i = 0; i < GetNumKeyZones(); ++i)
    {
        const MultiSampleKeyZoneBase* zone = GetZone(i);
        const SampleBase* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample != nullptr && sample->GetAlwaysReverse())
            return true;
    }
    return false;
}

bool MultiSampleBase::HasStereoSamples() const
{
    for (int i = 0; i < GetNumKeyZones(); ++i)
    {
        const MultiSampleKeyZoneBase* zone = GetZone(i);
        const SampleBase* sample = zone != nullptr ? zone->GetSample() : nullptr;
        // A zone that selects a channel does not count as stereo, even when its source has two.
        if (sample == nullptr || zone->GetChannelSelect() != 0)
            continue;
        const SampleDataSourceBase* source = sample->GetMutableSampleDataSource();
        if (source != nullptr && source->GetNumChannels() == 2)
            return true;
    }
    return false;
}

bool MultiSampleBase::HasValidAdditionalStartOffset(int startIndex) const
{
    // With three valid offsets, legato and loop-only starts are allowed and so are additional
    // indices 0 and 1, but not 2. With one, only the normal and loop-only starts are left of the
    // named ones.
    const int valid = GetValidStartOffsets();
    switch (startIndex)
    {
    case kStartIndexNormal:
        return true;
    case kStartIndexLegato:
        return valid > 1;
    case kStartIndexLoopOnly:
        return valid > 0;
    default:
        return startIndex < valid - 1;
    }
}

void MultiSampleBase::SuggestPcmForStart(int startIndex, int alternateIndex, bool reverseOneShot) const
{
    for (int i = 0; i < GetNumKeyZones(); ++i)
    {
        const MultiSampleKeyZoneBase* zone = GetZoneUnchecked(i);
        if (const SampleBase* sample = zone != nullptr ? zone->GetSample() : nullptr)
            sample->SuggestPcmForStart(startIndex, alternateIndex, reverseOneShot);
    }
}

bool MultiSampleBase::UsePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot,
                                     PoolObject::LoadStatusListener* listener) const
{
    // Goes on after a failure so that every zone's sample is asked for. A zone without a sample
    // makes the result false, while a multisample with no zones gives true.
    bool all = true;
    for (int i = 0; i < GetNumKeyZones(); ++i)
    {
        const MultiSampleKeyZoneBase* zone = GetZoneUnchecked(i);
        const SampleBase* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample == nullptr)
            all = false;
        else if (!sample->UsePcmForStart(startIndex, alternateIndex, reverseOneShot, listener))
            all = false;
    }
    return all;
}

void MultiSampleBase::ReleasePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot,
                                         bool immediately) const
{
    for (int i = 0; i < GetNumKeyZones(); ++i)
    {
        const MultiSampleKeyZoneBase* zone = GetZoneUnchecked(i);
        if (const SampleBase* sample = zone != nullptr ? zone->GetSample() : nullptr)
            sample->ReleasePcmForStart(startIndex, alternateIndex, reverseOneShot, immediately);
    }
}

// --- SampleBankBase -------------------------------------------------------------------

SampleBankBase::SampleBankBase()
{
    // Gives the bank a UUID and a folder from the start; a later Initialize replaces both.
    Initialize(0, 0);
}

SampleBankBase::~SampleBankBase()
{
    // Does not create a streaming manager just to close files. If there is none, the handles are
    // simply dropped.
    StreamingManager* streaming = StreamingManager::GetInstanceWithoutCreating();
    if (streaming != nullptr)
    {
        for (int32_t handle : mPcmFileHandles)
        {
            if (handle != -1)
                streaming->CloseFile(handle);
        }
    }
    mPcmFileHandles.clear();
}

// The engine's root wins once it is set; until then, or without an engine, the fallback applies.
std::string SampleBankBase::GetDataRoot()
{
    const Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating();
    if (engine != nullptr && !engine->GetDataRoot().empty())
        return engine->GetDataRoot();
    std::lock_guard<std::mutex> lock(sFallbackDataRootMutex);
    return sFallbackDataRoot;
}

void SampleBankBase::SetFallbackDataRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(sFallbackDataRootMutex);
    sFallbackDataRoot = root;
}

Poco::Path SampleBankBase::GetCollectionsFolder()
{
    if (const SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary())
        return library->GetCollectionsFolder();
    return SoundLibraryBase::GetCollectionsFolderForLibraryRoot(
        SoundLibraryBase::GetLibraryRootForDataRoot(GetDataRoot()));
}

// Works out UUID and folder once and stores them, so a data root that changes later has no effect
// until this is called again.
void SampleBankBase::Initialize(uint16_t bankNumber, uint16_t vendorIndex)
{
    mBankUuid = TavuUuid(vendorIndex, TavuUuid::KindMonolithicPcm, bankNumber, TavuUuid::CollectionIndex);
    Poco::Path collections = GetCollectionsFolder();
    collections.makeAbsolute();
    Poco::Path folder = UuidUtil::GetFolderPathForCollectionUuid(collections, GetCollectionUuid());
    mFolder = folder.toString(Poco::Path::PATH_UNIX);
    // GetPcmFilePath adds its own slash, so trailing ones are removed. The size test keeps a bare
    // "/" whole.
    while (mFolder.size() > 1 && mFolder.back() == '/')
        mFolder.pop_back();
}

TavuUuid SampleBankBase::GetCollectionUuid() const
{
    return TavuUuid(mBankUuid.GetVendorCode(), TavuUuid::KindSample, mBankUuid.GetCollectionId(),
                    TavuUuid::CollectionIndex);
}

uint32_t SampleBankBase::GetBankKey() const
{
    // The vendor fills the upper 16 bits and the bank number the lower: vendor 2 with bank 5 is
    // 0x00020005.
    return static_cast<uint32_t>(GetVendorIndex()) << 16 | GetBankNumber();
}

std::string SampleBankBase::GetPcmFilePath(uint32_t fileIndex) const
{
    TavuUuid uuid = mBankUuid;
    uuid.SetIndex(static_cast<int32_t>(fileIndex));
    return mFolder + "/" + uuid.toString();
}

int SampleBankBase::GetPcmFileHandle(int fileIndex) const
{
    // An index outside the list reads the same as a file that is not open.
    if (fileIndex < 0 || fileIndex >= GetNumPcmFileHandles())
        return -1;
    return mPcmFileHandles[fileIndex];
}

void SampleBankBase::SetPcmFileHandle(int fileIndex, int handle)
{
    if (fileIndex < 0 || fileIndex > kMaxPcmFileIndex)
        return;
    if (fileIndex >= GetNumPcmFileHandles())
        ResizePcmFileHandles(fileIndex + 1);
    mPcmFileHandles[fileIndex] = handle;
}

void SampleBankBase::ResizePcmFileHandles(int count)
{
    mPcmFileHandles.resize(static_cast<std::size_t>(count), -1);
}

// Allocates the longer list ahead of time, so that ReopenPcmFile does not do it while the slice is
// blocked. An empty result means the list is long enough already.
std::vector<int32_t> SampleBankBase::PrepareGrownPcmFileHandles(int fileIndex) const
{
    if (fileIndex < GetNumPcmFileHandles())
        return {};
    return std::vector<int32_t>(static_cast<std::size_t>(fileIndex) + 1, -1);
}

void SampleBankBase::SwapInPcmFileHandles(std::vector<int32_t>& grown)
{
    // The slice may have grown the list itself meanwhile.
    if (grown.size() <= mPcmFileHandles.size())
        return;
    std::copy(mPcmFileHandles.begin(), mPcmFileHandles.end(), grown.begin());
    // The old storage passes to the caller's vector and is freed there, after the block has ended.
    mPcmFileHandles.swap(grown);
}

int SampleBankBase::OpenPcmFile(int fileIndex)
{
    if (fileIndex < 0 || fileIndex > kMaxPcmFileIndex)
        return -1;
    if (fileIndex >= GetNumPcmFileHandles())
        ResizePcmFileHandles(fileIndex + 1);
    // A second open would take a second reference that nothing gives back.
    if (mPcmFileHandles[fileIndex] != -1)
        return mPcmFileHandles[fileIndex];
    const int handle =
        StreamingManager::GetInstance()->OpenFile(GetPcmFilePath(static_cast<uint32_t>(fileIndex)));
    // If the open gave -1 the slot still reads as not open, and the next call tries again.
    mPcmFileHandles[fileIndex] = handle;
    return handle;
}

void SampleBankBase::ClosePcmFile(int fileIndex)
{
    if (fileIndex < 0 || fileIndex >= GetNumPcmFileHandles() || mPcmFileHandles[fileIndex] == -1)
        return;
    if (StreamingManager* streaming = StreamingManager::GetInstanceWithoutCreating())
        streaming->CloseFile(mPcmFileHandles[fileIndex]);
    // Cleared even without a streaming manager, so that no stale handle stays behind.
    mPcmFileHandles[fileIndex] = -1;
}

// Replaces the bank's handle with one for the file as it is now. Path, list growth, opening and
// closing all happen outside the blocks; inside them only the handle list is changed, so the slice
// is held up briefly.
void SampleBankBase::ReopenPcmFile(int fileIndex)
{
    if (fileIndex < 0 || fileIndex > kMaxPcmFileIndex)
        return;
    StreamingManager* streaming = StreamingManager::GetInstance();
    const std::string path = GetPcmFilePath(static_cast<uint32_t>(fileIndex));
    std::vector<int32_t> grown = PrepareGrownPcmFileHandles(fileIndex);
    int retired = -1;
    const int handle = streaming->ReopenFile(path, retired);
    if (handle < 0)
    {
        // No new slot (no file, no device): as a close and an open would,
        // both done while the slice runs.
        int previous;
        {
            ScopedSubRateBlock block(true);
            SwapInPcmFileHandles(grown);
            // The slot is emptied before the old handle is closed, so the slice cannot pick up a
            // handle that is already closed. It may open the file itself from here on, which is
            // why the slot is checked again below.
            previous = std::exchange(mPcmFileHandles[static_cast<std::size_t>(fileIndex)], -1);
        }
        if (previous != -1)
            streaming->CloseFile(previous);
        const int opened = streaming->OpenFile(path);
        bool taken;
        {
            ScopedSubRateBlock block(true);
            int32_t& slot = mPcmFileHandles[static_cast<std::size_t>(fileIndex)];
            taken = slot == -1;
            if (taken)
                slot = opened;
        }
        // The slice opened the file in between: that open's reference is the bank's.
        if (!taken && opened != -1)
            streaming->CloseFile(opened);
        return;
    }
    int previous;
    {
        ScopedSubRateBlock block(true);
        SwapInPcmFileHandles(grown);
        // Read inside the same block as the replacement, so a handle the slice stored since the
        // reopen is seen and not lost.
        previous = GetPcmFileHandle(fileIndex);
        SetPcmFileHandle(fileIndex, handle);
    }
    if (previous == handle)
    {
        // The slice opened the file between the reopen and the swap: that
        // open's reference is the bank's, and the reopen's one too many
        // when it opened the file for the bank.
        if (retired == -1)
            streaming->CloseFile(handle);
    }
    else if (previous == -1 && retired != -1)
    {
        // Others had the file open, this bank did not: it holds one now.
        streaming->GetFileHandle(path);
    }
    // Comes last, when the slot no longer holds the retired handle and the slice cannot fetch it
    // from the bank any more.
    streaming->CloseRetiredFile(retired);
}
} // namespace Quorvane
