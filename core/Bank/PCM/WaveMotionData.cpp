/*
 * Loads one ".wmss" file into memory and builds the key map that note look-ups use. A load asks
 * the pool for the file name, walks the chunks in the fixed order KMAP, SMAP, FLST, FDAT, SDAT,
 * and turns the key-map records into sorted lists as its last step. A failing step just returns
 * false, and ParseFile then releases whatever had been read so far. The pool needs its data root
 * before the first load, since the file names are built from it.
 */
#include "Bank/PCM/WaveMotionData.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Bank/PCM/WaveMotionModelFiles.h"
#include "Storage/BinaryFile.h"
#include "Util/DynamicHeap.h"

#include <boost/function.hpp>

#include <bit>
#include <filesystem>

namespace Quorvane
{
// The records are read in place: the file's byte order is the host's.
static_assert(std::endian::native == std::endian::little);

namespace WaveMotionDataDetail
{
constexpr unsigned kHeaderBytes = 48;
constexpr unsigned kBlockCountOffset = 45;
constexpr unsigned kShortChunkHeaderBytes = 10; // tag, 4 unread, 16-bit count
constexpr unsigned kLongChunkHeaderBytes = 12;  // tag, 4 unread, 32-bit count

// Opens this object's file; false also once the pool is gone at shutdown.
bool OpenDataFile(BinaryFileRead& file, int64_t id)
{
    const WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance();
    return pool != nullptr && file.Open(pool->GetFileNameForData(id).c_str());
}

// The atomic acquire load lets another thread set the flag while a load is running. A null pointer
// means the load cannot be cancelled.
bool IsCancelled(const bool* cancel)
{
    return cancel != nullptr && __atomic_load_n(cancel, __ATOMIC_ACQUIRE);
}

int64_t RemainingBytes(BinaryFileRead& reader)
{
    return static_cast<int64_t>(reader.GetSize()) - reader.Tell();
}

// Reads a chunk header with the given tag; the count is 16-bit or 32-bit
// signed by the header's length.
bool ReadChunkHeader(BinaryFileRead& reader, const char* tag, unsigned headerBytes, int64_t& count)
{
    unsigned char header[kLongChunkHeaderBytes];
    if (!reader.Read(header, headerBytes) || std::memcmp(header, tag, 4) != 0)
        return false;
    // The 10-byte form yields 0 to 65535, but the 12-byte form can yield a negative count, so
    // callers have to reject that themselves.
    count = headerBytes == kShortChunkHeaderBytes ? WmssFile::ReadField<uint16_t>(header + 8)
                                                  : WmssFile::ReadField<int32_t>(header + 8);
    return true;
}

// count records of T, all within what is left of the file.
template <class T> bool ReadRecords(BinaryFileRead& reader, int64_t count, std::unique_ptr<T[]>& records)
{
    // A 32-bit count times a record size cannot overflow 64 bits: 65535 sound maps of 86 bytes
    // give 5635920. Comparing this with the rest of the file before allocating keeps a damaged
    // count from requesting a huge array.
    const int64_t bytes = count * static_cast<int64_t>(sizeof(T));
    if (count < 0 || bytes > RemainingBytes(reader))
        return false;
    records.reset(count > 0 ? new T[static_cast<std::size_t>(count)] : nullptr);
    return count == 0 || reader.Read(records.get(), static_cast<unsigned>(bytes));
}

// A PCM-heap area of bytes (checked against the file before), read in
// chunks with progress; null for none.
bool ReadPcmArea(BinaryFileRead& reader, int64_t bytes, void*& area, const WaveMotionData::Progress& progress,
                 bool* cancel)
{
    if (bytes < 0 || bytes > RemainingBytes(reader))
        return false;
    if (bytes == 0)
        return true;
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    if (heap == nullptr || !heap->IsInitialized())
        return false;
    // The caller's pointer is set before the read begins, so a failed or cancelled read still
    // leaves it something to store and free. For zero bytes the pointer stays as the caller set
    // it.
    area = heap->Allocate(static_cast<std::size_t>(bytes));
    return PoolObject::ReadFileToSharedMemoryWithProgress(reader, static_cast<char*>(area),
                                                          static_cast<int>(bytes), progress, cancel) &&
           !IsCancelled(cancel);
}
} // namespace WaveMotionDataDetail

WaveMotionData::WaveMotionData(const char* /*name*/) {}

WaveMotionData::~WaveMotionData()
{
    // The PCM areas are raw pointers that nothing else would give back to the heap.
    Unload();
}

PoolObject::Status WaveMotionData::DoBackgroundLoad(bool* cancel)
{
    return LoadWaveMotionData([this](int bytes) { NotifyLoadedBytes(bytes); }, cancel);
}

int WaveMotionData::GetSizeToLoadBytes() const
{
    BinaryFileRead file;
    if (!WaveMotionDataDetail::OpenDataFile(file, GetPoolObjectId()))
        return 0;
    return file.GetSize();
}

PoolObject::Status WaveMotionData::LoadWaveMotionData(const Progress& progress, bool* cancel)
{
    std::lock_guard<std::mutex> lock(mLoadMutex);
    // Parsing again would free the areas the first load's users read.
    if (mLoaded)
        return StatusLoaded;
    BinaryFileRead file;
    if (!WaveMotionDataDetail::OpenDataFile(file, GetPoolObjectId()))
        return StatusLoadFailed;
    const bool parsed = ParseFile(file, progress, cancel);
    // The flag is sampled once, so the clean-up and the returned status agree even if it changes
    // in between. A cancel that arrives after a complete parse still drops the data.
    const bool cancelled = WaveMotionDataDetail::IsCancelled(cancel);
    if (cancelled)
        Unload();
    file.Close();
    if (cancelled)
        return StatusNotLoaded;
    // ParseFile leaves this flag false, because it starts with Unload; only this line sets it.
    mLoaded = parsed;
    return parsed ? StatusLoaded : StatusLoadFailed;
}

bool WaveMotionData::ParseFile(BinaryFileRead& reader, const Progress& progress, bool* cancel)
{
    // Overwriting the raw PCM pointers of an earlier parse would leak them, so old contents go
    // first.
    Unload();
    bool parsed = false;
    try
    {
        parsed = ReadFileContents(reader, progress, cancel);
    }
    catch (...)
    {
        // The PCM heap can throw when the sound maps, or even the frame area, are already in
        // place. They are released before the exception travels on.
        Unload();
        throw;
    }
    if (!parsed)
        Unload();
    return parsed;
}

// Reads strictly forward, each chunk starting where the previous one ended. On false the members
// may be half filled, so it must be called through ParseFile, which unloads them.
bool WaveMotionData::ReadFileContents(BinaryFileRead& reader, const Progress& progress, bool* cancel)
{
    namespace Detail = WaveMotionDataDetail;
    unsigned char header[Detail::kHeaderBytes];
    if (!reader.Read(header, sizeof(header)) || std::memcmp(header, "WMMS", 4) != 0)
        return false;
    // Read as signed, so byte values from 128 up come out negative and are rejected. Zero is
    // accepted and gives empty frame and noise areas.
    const int blocks = WmssFile::ReadField<int8_t>(header + Detail::kBlockCountOffset);
    if (blocks < 0)
        return false;

    int64_t numKeyMaps = 0;
    // Needed only until the key-map list is built, so it stays local, while the sound maps are
    // kept in a member.
    std::unique_ptr<WmssFile::KeyMap[]> keyMaps;
    if (!Detail::ReadChunkHeader(reader, "KMAP", Detail::kShortChunkHeaderBytes, numKeyMaps) ||
        !Detail::ReadRecords(reader, numKeyMaps, keyMaps))
        return false;

    int64_t numSoundMaps = 0;
    if (!Detail::ReadChunkHeader(reader, "SMAP", Detail::kShortChunkHeaderBytes, numSoundMaps) ||
        !Detail::ReadRecords(reader, numSoundMaps, mSoundMaps))
        return false;
    mNumSoundMaps = static_cast<int>(numSoundMaps);

    int64_t numFrames = 0;
    if (!Detail::ReadChunkHeader(reader, "FLST", Detail::kLongChunkHeaderBytes, numFrames) ||
        !Detail::ReadRecords(reader, numFrames, mFrameList))
        return false;
    mNumFrames = static_cast<int32_t>(numFrames);

    // Both products stay far inside 64 bits (B < 128, counts < 2^31) and are
    // bounded by the file before anything is allocated.
    int64_t frameDataCount = 0;
    void* frames = nullptr;
    // The frame list and the frame area share one index, so their counts have to match.
    if (!Detail::ReadChunkHeader(reader, "FDAT", Detail::kLongChunkHeaderBytes, frameDataCount) ||
        frameDataCount != numFrames)
        return false;
    // For example, 2 blocks of 1000 frames take 2 x 1000 x 1026 = 2052000 bytes.
    const int64_t frameBytes = blocks * numFrames * static_cast<int64_t>(sizeof(WaveMotionFrameData));
    const bool framesRead = Detail::ReadPcmArea(reader, frameBytes, frames, progress, cancel);
    // Stored before the result is checked, so that Unload can find and free the area after a
    // failed read.
    mFrameData = static_cast<WaveMotionFrameData*>(frames);
    if (!framesRead)
        return false;
    mNumBlocks = blocks;
    mFrameDataBytes = static_cast<int>(frameBytes);

    int64_t numNoiseSamples = 0;
    void* noise = nullptr;
    // The sign is checked here because with zero blocks the product below would be 0 and hide a
    // negative count.
    if (!Detail::ReadChunkHeader(reader, "SDAT", Detail::kLongChunkHeaderBytes, numNoiseSamples) ||
        numNoiseSamples < 0)
        return false;
    const int64_t noiseBytes = blocks * numNoiseSamples * static_cast<int64_t>(sizeof(int16_t));
    const bool noiseRead = Detail::ReadPcmArea(reader, noiseBytes, noise, progress, cancel);
    mNoiseData = static_cast<int16_t*>(noise);
    if (!noiseRead)
        return false;
    mNumNoiseSamples = static_cast<int32_t>(numNoiseSamples);
    mNoiseDataBytes = static_cast<int>(noiseBytes);

    BuildKeyMapList(keyMaps.get(), static_cast<int>(numKeyMaps), mSoundMaps.get(), mNumSoundMaps);
    return true;
}

void WaveMotionData::BuildKeyMapList(const WmssFile::KeyMap* keyMaps, int numKeyMaps,
                                     const WmssFile::SoundMap* soundMaps, int numSoundMaps)
{
    mKeyMapList.ClearAll();
    // Adds one key's run of consecutive sound maps. With 12 sound maps, first 10 and count 3 is
    // skipped, as 13 exceeds 12. SetData's result is ignored: a velocity outside 1-127 adds
    // nothing, and of two sounds with the same key and velocity the first stays.
    const auto addRun = [&](int key, int first, int count, bool noteOnList)
    {
        // A run past the sound maps would read beyond them: it is skipped whole.
        if (count <= 0 || first + count > numSoundMaps)
            return;
        for (int j = 0; j < count; ++j)
            mKeyMapList.SetData(first + j, key, soundMaps[first + j].VelocityPoint(), noteOnList, true);
    };
    for (int i = 0; i < numKeyMaps; ++i)
    {
        const WmssFile::KeyMap& map = keyMaps[i];
        addRun(map.Key(), map.FirstNoteOnSound(), map.NumNoteOnSounds(), true);
        addRun(map.Key(), map.FirstReleaseSound(), map.NumReleaseSounds(), false);
    }
}

void WaveMotionData::FreePcmAreas()
{
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    // Once the heap itself is gone, the pointers are only forgotten.
    if (heap != nullptr)
    {
        if (mFrameData != nullptr)
            heap->Free(mFrameData);
        if (mNoiseData != nullptr)
            heap->Free(mNoiseData);
    }
    mFrameData = nullptr;
    mNoiseData = nullptr;
}

// Takes no lock, because LoadWaveMotionData calls it while holding mLoadMutex, which one thread
// cannot lock twice. Pointers handed out by the getters are invalid afterwards.
void WaveMotionData::Unload()
{
    mLoaded = false;
    mKeyMapList.ClearAll();
    mSoundMaps.reset();
    mFrameList.reset();
    FreePcmAreas();
    mNumSoundMaps = 0;
    mNumFrames = 0;
    mNumNoiseSamples = 0;
    mNumBlocks = 0;
    mFrameDataBytes = 0;
    mNoiseDataBytes = 0;
}

void WaveMotionDataPool::Initialize()
{
    Initialize(SampleBankBase::GetDataRoot());
}

void WaveMotionDataPool::Initialize(const std::string& dataRoot)
{
    // The same lock guards the reading of the folder in GetFileNameForData, which loads call.
    std::lock_guard<std::mutex> lock(mFolderMutex);
    mFolder = (std::filesystem::path(dataRoot) / kFolderName).string();
}

std::string WaveMotionDataPool::GetFileNameForData(int64_t id) const
{
    std::lock_guard<std::mutex> lock(mFolderMutex);
    return (std::filesystem::path(mFolder) / WaveMotionModelFiles::FileNameOf(id)).string();
}
} // namespace Quorvane
