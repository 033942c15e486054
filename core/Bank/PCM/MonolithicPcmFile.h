#pragma once

#include "Object/TavuUuid.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Quorvane
{
class CodedStreamOutput;

// Writes one data file (or the start-cache file) of a sample bank: an
// object file whose 64-byte head ends in the data size, so that readers
// find the PCM data at byte 64 without parsing the container, then the
// data, then the ObjectInfo.
class MonolithicPcmFile
{
  public:
    static constexpr int kHeaderSizeBytes = 64;
    static constexpr int kDataSizePosition = 60;
    static constexpr uint32_t kStartCacheFileIndex = 0xFFFFFFFE;

    MonolithicPcmFile(const std::string& bankFolder, const std::string& collectionName, uint16_t bankNumber,
                      uint32_t fileIndex, uint32_t dataSize);
    virtual ~MonolithicPcmFile();
    MonolithicPcmFile(const MonolithicPcmFile&) = delete;
    MonolithicPcmFile& operator=(const MonolithicPcmFile&) = delete;

    // Opens at byte 0 (emptied when truncate is set) and writes the head;
    // the stream then stands at byte 64.
    bool WriteHeader(bool truncate);
    bool OpenExistingFileForWrite(int offset);
    // The size-prefixed ObjectInfo at the stream's position.
    void WriteObjectInfo();

    // The stream to write data through; open after WriteHeader or
    // OpenExistingFileForWrite.
    CodedStreamOutput* GetOutputStream() const { return mOutput.get(); }
    // A size changed after the head was written is patched on destruction.
    void SetDataSize(uint32_t bytes);
    uint32_t GetDataSize() const { return mDataSize; }
    const TavuUuid& GetUuid() const { return mUuid; }
    const std::string& GetFilePath() const { return mFilePath; }

  private:
    TavuUuid mUuid;
    std::string mFilePath;
    const std::string& mCollectionName;
    uint32_t mDataSize;
    int mDataSizePosition = kDataSizePosition;
    bool mDataSizeChanged = false;
    std::unique_ptr<CodedStreamOutput> mOutput;
};
} // namespace Quorvane
