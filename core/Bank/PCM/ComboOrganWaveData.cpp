/*
 * Loads the mono WAV files of the combo organs into the PCM heap, as one sample or as a card of
 * equally long waves. CheckFormat runs while a reader opens and leaves it at the payload, so both
 * loaders take the frame count first, size their buffers by it and then read straight on. Each
 * builds its new block completely before freeing the old one, which keeps the previous data on
 * failure but needs heap room for both at once.
 */
#include "Bank/PCM/ComboOrganWaveData.h"

#include "Util/DynamicHeap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace Quorvane
{

bool ComboOrganWavFileReaderBase::CheckFormat()
{
    // Cleared first, so a count from an earlier file cannot survive a check that fails halfway.
    mFrameCount = 0;
    char id[4];
    uint32_t riffLength = 0;
    if (!Read(id, 4) || std::memcmp(id, "RIFF", 4) != 0 || !ReadData4(riffLength))
        return false;
    // The RIFF length leaves out its own 8 header bytes: a file of 1000 bytes allows at most 992.
    // The sum is made in 64 bits because a length near the 32-bit limit would wrap and pass.
    if (static_cast<int64_t>(riffLength) + 8 > GetSize())
        return false;
    if (!Read(id, 4) || std::memcmp(id, "WAVE", 4) != 0)
        return false;
    // The RIFF length counts from the "WAVE" tag, 4 bytes before this position. With mBegin at 12
    // and a length of 992, mEnd becomes 12 - 4 + 992 = 1000.
    mBegin = Tell();
    // Fits: the RIFF length lies within the file, whose size is an int.
    mEnd = static_cast<int>(static_cast<int64_t>(mBegin) - 4 + riffLength);

    // The fields read below take 2 + 2 + 8 + 2 + 2 = 16 bytes, so a shorter chunk would let them
    // run into the next one.
    if (FindChunk("fmt ", 0, mBegin, mEnd) < 16)
        return false;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    if (!ReadData2(formatTag) || formatTag != 1 || !ReadData2(channels) || channels != 1)
        return false;
    // Sample rate and byte rate do not matter.
    if (!Seek(8, DataStreamReadBase::FromCurrent))
        return false;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // With one channel a block is a single sample: a short reader wants 2 bytes and 16 bits, a
    // signed char reader 1 byte and 8 bits.
    if (!ReadData2(blockAlign) || blockAlign != mBytesPerSample || !ReadData2(bitsPerSample) ||
        bitsPerSample != 8 * mBytesPerSample)
        return false;

    // FindChunk refuses a "data" length beyond the area, so the frames lie
    // in the file before anyone allocates room for them.
    mFrameCount = FindChunk("data", 0, mBegin, mEnd) / mBytesPerSample;
    // A count of 0 stands for refusal, so an overlong file joins the missing and the empty
    // payload: 65536 frames become 0 and the open fails.
    if (mFrameCount > kMaximumFrameCount)
        mFrameCount = 0;
    return mFrameCount != 0;
}

template <class T> bool ComboOrganSample<T>::AllocateData(uint32_t frameCount)
{
    // Unlike Load, this gives up the old data before trying for the new, so a failed allocation
    // leaves the sample empty.
    FreeData();
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    if (heap == nullptr)
        return false;
    // The guard count is applied at this moment; a later SetGuardCount does not resize the block.
    const std::size_t count = static_cast<std::size_t>(frameCount) + mGuardCount;
    try
    {
        mData = static_cast<T*>(heap->Allocate(count * sizeof(T), alignof(T)));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    mFrameCount = frameCount;
    return true;
}

template <class T> void ComboOrganSample<T>::FreeData()
{
    if (mData != nullptr)
    {
        // Without a heap instance the pointer is just dropped. Name and guard count outlast the
        // data in either case.
        if (PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance())
            heap->Free(mData);
    }
    mData = nullptr;
    mFrameCount = 0;
}

template <class T> bool ComboOrganSample<T>::Load(const std::string& path)
{
    ComboOrganWavFileReader<T> reader;
    if (!reader.OpenFile(path.c_str()))
        return false;
    const uint32_t frames = reader.GetFrameCount();
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    if (heap == nullptr)
        return false;
    // Read into a new block first: a file cut short leaves the old data.
    T* data = nullptr;
    try
    {
        data = static_cast<T*>(
            heap->Allocate((static_cast<std::size_t>(frames) + mGuardCount) * sizeof(T), alignof(T)));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // The format check caps frames at 65535, so the byte count cannot overflow.
    if (!reader.Read(data, frames * static_cast<unsigned>(sizeof(T))))
    {
        heap->Free(data);
        return false;
    }
    // Must come before the guard is copied, so that the guard gets converted samples too. Byte
    // 0xFF becomes 255 - 128 = 127 and byte 0 becomes -128.
    if constexpr (sizeof(T) == 1)
    {
        // Offset binary to signed: 0x80 is silence.
        for (uint32_t i = 0; i < frames; ++i)
            data[i] = static_cast<T>(static_cast<unsigned char>(data[i]) - 128);
    }
    // With 3 frames and a guard of 5, this copies 3 samples and the loop below fills data[6] and
    // data[7] from data[0] and data[1]. The modulo is defined because an open reader has at least
    // one frame.
    CopySamples(data, std::min<std::size_t>(mGuardCount, frames), data + frames);
    // A guard longer than the wave repeats it.
    for (std::size_t i = frames; i < mGuardCount; ++i)
        data[frames + i] = data[i % frames];
    FreeData();
    mData = data;
    mFrameCount = frames;
    mName = std::filesystem::path(path).filename().string();
    return true;
}

template <class T> void ComboOrganSample<T>::CopySamples(const T* source, std::size_t count, T* destination)
{
    // memcpy wants valid pointers even for zero bytes, so an empty copy skips it. The two ranges
    // must not overlap.
    if (count != 0)
        std::memcpy(destination, source, count * sizeof(T));
}

// The member bodies exist in this source file alone, so another sample type needs its own line
// here and a matching extern declaration in the header.
template class ComboOrganSample<short>;
template class ComboOrganSample<signed char>;

const char* GetComboOrganCardNotePrefix(ComboOrganToneGeneratorCardIndex card)
{
    // The order must follow the card enumeration, since the card number is the index and the text
    // also starts the wave file names.
    static const char* const kPrefixes[ComboOrganCardCount] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};
    if (card < 0 || card >= ComboOrganCardCount)
        return nullptr;
    return kPrefixes[card];
}

ComboOrganWaveDataBase::Card::~Card()
{
    Release();
}

void ComboOrganWaveDataBase::Card::Release()
{
    if (mWaveData != nullptr)
    {
        if (PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance())
            heap->Free(mWaveData);
    }
    mWaveData = nullptr;
    mPeakTable.reset();
    mWaveLength = 0;
    mWaveCount = 0;
}

// Works in two passes: the files are read into ordinary memory and compared first, then one heap
// block is filled. A bad file therefore returns before anything has been taken from the PCM heap.
bool ComboOrganWaveDataBase::Card::Load(const std::string& folder, ComboOrganToneGeneratorCardIndex card,
                                        int firstNumber, int count)
{
    const char* prefix = GetComboOrganCardNotePrefix(card);
    if (prefix == nullptr || count < 1)
        return false;
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    if (heap == nullptr)
        return false;

    try
    {
        std::vector<std::shared_ptr<ComboOrganWave>> waves;
        uint32_t length = 0;
        for (int i = 0; i < count; ++i)
        {
            char name[64];
            // For the C# card with firstNumber 2 the first name is "C#2.wav", the next "C#3.wav".
            std::snprintf(name, sizeof(name), "%s%d.wav", prefix, firstNumber + i);
            const std::string path = (std::filesystem::path(folder) / name).string();
            ComboOrganWavFileReader<short> reader;
            if (!reader.OpenFile(path.c_str()))
                return false;
            const uint32_t frames = reader.GetFrameCount();
            // Checked before reading, so a damaged length never sizes a buffer.
            if (i == 0)
            {
                if (frames < kMinimumWaveLength || frames > kMaximumWaveLength)
                    return false;
                length = frames;
            }
            else if (frames != length)
            {
                return false;
            }
            auto wave = std::make_shared<ComboOrganWave>();
            wave->buffer = std::make_unique<int16_t[]>(frames);
            wave->frameCount = frames;
            if (!reader.Read(wave->buffer.get(), frames * 2))
                return false;
            waves.push_back(std::move(wave));
        }

        // One sample in front and two behind: waves of length 4 have a stride of 7, and the first
        // block reads w3 w0 w1 w2 w3 w0 w1.
        const std::size_t stride = length + 3;
        // Allocated before the heap block, so that nothing after that allocation can throw and
        // lose the raw pointer.
        auto peaks = std::make_unique<int16_t[]>(count);
        auto* data =
            static_cast<int16_t*>(heap->Allocate(count * stride * sizeof(int16_t), alignof(int16_t)));
        for (int i = 0; i < count; ++i)
        {
            const int16_t* w = waves[i]->buffer.get();
            int16_t* block = data + i * stride;
            block[0] = w[length - 1];
            std::copy(w, w + length, block + 1);
            block[length + 1] = w[0];
            block[length + 2] = w[1];
            // Wider than 16 bits: the magnitude of -32768 does not fit.
            int peak = 0;
            for (uint32_t s = 0; s < length; ++s)
                peak = std::max(peak, std::abs(static_cast<int>(w[s])));
            // A wave containing -32768 has a peak of 32768, which is stored as 32767.
            peaks[i] = static_cast<int16_t>(std::min(peak, 32767));
        }

        Release();
        mWaveData = data;
        mPeakTable = std::move(peaks);
        mWaveLength = length;
        mWaveCount = count;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

} // namespace Quorvane
