#pragma once

#include "Storage/BinaryFile.h"

#include <cstdint>
#include <memory>

namespace Quorvane
{

// Reader of files made of an identifying header and tagged chunks (a 4-byte
// tag, a 4-byte little-endian length, the payload), such as RIFF WAVE files.
// Subclasses test the format as part of opening. Used on one thread only.
class DataFormatReadBase
{
  public:
    DataFormatReadBase();
    virtual ~DataFormatReadBase();

    DataFormatReadBase(const DataFormatReadBase&) = delete;
    DataFormatReadBase& operator=(const DataFormatReadBase&) = delete;

    // False (and closed) when the file cannot be opened or fails CheckFormat.
    bool OpenFile(const char* path);
    // The same on the window [begin, end) of another open reader.
    bool OpenPartialDataFormat(DataFormatReadBase* other, int begin, int end);

    virtual void Close();
    bool IsOpen() const { return mStream != nullptr; }

    // Tell, GetSize, Seek and Read need an open stream.
    virtual int Tell();

  protected:
    // The subclass's test of the file's format, run right after the open.
    virtual bool CheckFormat() = 0;

  public:
    virtual int GetSize();

    // The length of the chunk with the given 4-character tag, skipping the
    // first `skip` such chunks, searched between begin and end (0: the
    // stream's size); the stream then stands at its payload. 0 when there is
    // none, also when a chunk claims more bytes than remain before end.
    virtual uint32_t FindChunk(const char* tag, int skip, int begin, int end);

    virtual bool ReadData1(uint8_t& destination);
    virtual bool ReadData2(uint16_t& destination) { return ReadData2LE(destination); }
    virtual bool ReadData4(uint32_t& destination) { return ReadData4LE(destination); }
    virtual bool ReadData8(uint64_t& destination) { return ReadData8LE(destination); }

    bool Seek(int offset, DataStreamReadBase::SeekOrigin origin);
    // True only when all length bytes were read.
    bool Read(void* buffer, unsigned length);

    // Byte-order reads; the destination is untouched when the read fails.
    bool ReadData2LE(uint16_t& destination);
    bool ReadData4LE(uint32_t& destination);
    bool ReadData8LE(uint64_t& destination);
    bool ReadData2BE(uint16_t& destination);
    bool ReadData4BE(uint32_t& destination);
    bool ReadData8BE(uint64_t& destination);

  private:
    bool CheckOpened();

    std::unique_ptr<DataStreamReadBase> mStream;
};

// A window on the stream of another, already open reader (not owned), with
// positions relative to the window's begin.
class VirtualDataStreamRead : public DataStreamReadBase
{
  public:
    VirtualDataStreamRead() = default;
    ~VirtualDataStreamRead() override = default;

    // A begin beyond the other reader's size becomes 0; an end of 0 or below
    // begin becomes its size.
    bool Open(DataFormatReadBase* other, int begin, int end);
    void Close() override;
    int GetSize() override { return mEnd - mBegin; }
    bool Seek(int offset, SeekOrigin origin) override;
    int Tell() override;
    // Only when length bytes lie between the position and the window's end.
    bool Read(void* buffer, unsigned length) override;

  private:
    DataFormatReadBase* mOther = nullptr;
    int mBegin = 0;
    int mEnd = 0;
};

} // namespace Quorvane
