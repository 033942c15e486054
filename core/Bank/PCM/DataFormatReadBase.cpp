/*
 * Opens a file or a window on another reader as a stream, lets the subclass's CheckFormat accept
 * or refuse it, and then serves chunk searches and byte-order reads from it. A refusal or an
 * exception leaves the reader closed. A window has no position of its own: it moves the stream of
 * the reader beneath it, so using one shifts the other, and that reader must stay open and alive
 * as long as the window is used.
 */
#include "Bank/PCM/DataFormatReadBase.h"

#include <climits>
#include <cstring>

namespace Quorvane
{

namespace
{
// Reads into a local first, so a failed read leaves the destination alone. The bytes are taken in
// the machine's own order, so the LE readers rely on a little-endian host.
template <class T> bool ReadRaw(DataFormatReadBase& reader, T& destination)
{
    T value;
    if (!reader.Read(&value, sizeof(value)))
        return false;
    destination = value;
    return true;
}
} // namespace

DataFormatReadBase::DataFormatReadBase() = default;

DataFormatReadBase::~DataFormatReadBase()
{
    // During destruction this virtual call runs this class's Close, not a subclass's override.
    Close();
}

bool DataFormatReadBase::OpenFile(const char* path)
{
    Close();
    try
    {
        auto file = std::make_unique<BinaryFileRead>();
        if (!file->Open(path))
            return false;
        // The stream must be in place before CheckOpened, because CheckFormat reads through it.
        mStream = std::move(file);
        return CheckOpened();
    }
    catch (...)
    {
        Close();
        return false;
    }
}

bool DataFormatReadBase::OpenPartialDataFormat(DataFormatReadBase* other, int begin, int end)
{
    Close();
    try
    {
        // The window keeps a plain pointer to the other reader. Opening it also moves that
        // reader's position, even if the format check then fails.
        auto window = std::make_unique<VirtualDataStreamRead>();
        if (!window->Open(other, begin, end))
            return false;
        mStream = std::move(window);
        return CheckOpened();
    }
    catch (...)
    {
        Close();
        return false;
    }
}

bool DataFormatReadBase::CheckOpened()
{
    if (CheckFormat())
        return true;
    Close();
    return false;
}

void DataFormatReadBase::Close()
{
    if (mStream == nullptr)
        return;
    mStream->Close();
    mStream.reset();
}

int DataFormatReadBase::Tell()
{
    return mStream->Tell();
}

int DataFormatReadBase::GetSize()
{
    return mStream->GetSize();
}

bool DataFormatReadBase::Seek(int offset, DataStreamReadBase::SeekOrigin origin)
{
    return mStream->Seek(offset, origin);
}

bool DataFormatReadBase::Read(void* buffer, unsigned length)
{
    return mStream->Read(buffer, length);
}

uint32_t DataFormatReadBase::FindChunk(const char* tag, int skip, int begin, int end)
{
    if (!Seek(begin, DataStreamReadBase::FromStart))
        return 0;
    const int64_t size = GetSize();
    const int64_t limit = end == 0 || end > size ? size : end;
    for (;;)
    {
        const int64_t position = Tell();
        // At least one payload byte must follow the 8-byte chunk header: with a limit of 100, a
        // header at 92 already ends the search.
        if (position < 0 || position + 8 >= limit)
            return 0;
        char found[4];
        uint32_t length = 0;
        if (!Read(found, sizeof(found)) || !ReadData4(length))
            return 0;
        // A length beyond the area is damage; skipping by it could also wrap
        // the 32-bit seek backwards and never end.
        if (static_cast<int64_t>(length) > limit - (position + 8))
            return 0;
        if (std::memcmp(found, tag, 4) == 0)
        {
            // A matching chunk of length 0 returns 0 as well, so callers cannot tell it from a
            // missing one.
            if (skip < 1)
                return length;
            --skip;
        }
        // The length was held to the area above, so it fits an int. Each round moves on by at
        // least the 8 header bytes, which is why the loop ends.
        if (!Seek(static_cast<int>(length), DataStreamReadBase::FromCurrent))
            return 0;
    }
}

bool DataFormatReadBase::ReadData1(uint8_t& destination)
{
    return ReadRaw(*this, destination);
}

bool DataFormatReadBase::ReadData2LE(uint16_t& destination)
{
    return ReadRaw(*this, destination);
}

bool DataFormatReadBase::ReadData4LE(uint32_t& destination)
{
    return ReadRaw(*this, destination);
}

bool DataFormatReadBase::ReadData8LE(uint64_t& destination)
{
    return ReadRaw(*this, destination);
}

bool DataFormatReadBase::ReadData2BE(uint16_t& destination)
{
    uint16_t value;
    if (!ReadRaw(*this, value))
        return false;
    // The bytes 12 34 arrive as 0x3412 on a little-endian host and are swapped to 0x1234.
    destination = __builtin_bswap16(value);
    return true;
}

bool DataFormatReadBase::ReadData4BE(uint32_t& destination)
{
    uint32_t value;
    if (!ReadRaw(*this, value))
        return false;
    destination = __builtin_bswap32(value);
    return true;
}

bool DataFormatReadBase::ReadData8BE(uint64_t& destination)
{
    uint64_t value;
    if (!ReadRaw(*this, value))
        return false;
    destination = __builtin_bswap64(value);
    return true;
}

bool VirtualDataStreamRead::Open(DataFormatReadBase* other, int begin, int end)
{
    if (other == nullptr || !other->IsOpen())
        return false;
    const int size = other->GetSize();
    if (begin > size)
        begin = 0;
    if (end == 0 || end < begin)
        end = size;
    mOther = other;
    mBegin = begin;
    mEnd = end;
    mOther->Seek(begin, FromStart);
    return true;
}

void VirtualDataStreamRead::Close()
{
    mOther = nullptr;
    mBegin = 0;
    mEnd = 0;
}

bool VirtualDataStreamRead::Seek(int offset, SeekOrigin origin)
{
    if (mOther == nullptr)
        return false;
    int64_t target;
    switch (origin)
    {
    case FromStart:
        target = static_cast<int64_t>(mBegin) + offset;
        break;
    // A relative step is the same in both coordinate systems, so it passes through unchanged.
    case FromCurrent:
        return mOther->Seek(offset, FromCurrent);
    case FromEnd:
        target = static_cast<int64_t>(mEnd) + offset;
        break;
    default:
        return false;
    }
    // The 64-bit sum exposes overflow before the cast. The target is not held to the window here;
    // Read refuses what lies outside it.
    if (target < 0 || target > INT_MAX)
        return false;
    if (origin == FromStart)
        return mOther->Seek(static_cast<int>(target), FromStart);
    // Turns the target into a distance from the other reader's end: window end 500 and offset -10
    // give 490, which is -310 in a stream of 800 bytes.
    return mOther->Seek(static_cast<int>(target - mOther->GetSize()), FromEnd);
}

int VirtualDataStreamRead::Tell()
{
    return mOther == nullptr ? 0 : mOther->Tell() - mBegin;
}

bool VirtualDataStreamRead::Read(void* buffer, unsigned length)
{
    if (mOther == nullptr)
        return false;
    const int64_t position = Tell();
    // Before the window's begin is outside it as well.
    if (position < 0 || static_cast<int64_t>(GetSize()) - position < static_cast<int64_t>(length))
        return false;
    return mOther->Read(buffer, length);
}

} // namespace Quorvane
