/*
 * Writes a PCM data file in the order head, sample data, ObjectInfo, with the data going through
 * the stream that callers fetch. The head is padded so that the data size falls on a fixed byte.
 * The size may still change while data is written; the destructor then reopens the file and
 * overwrites just that field.
 */
#include "Bank/PCM/MonolithicPcmFile.h"

#include "Storage/CodedStream.h"
#include "Storage/FileHeader.h"
#include "Storage/ObjectInfo.pb.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
// The collection name is held by reference, so the caller's string must live until WriteObjectInfo
// has run.
MonolithicPcmFile::MonolithicPcmFile(const std::string& bankFolder, const std::string& collectionName,
                                     uint16_t bankNumber, uint32_t fileIndex, uint32_t dataSize)
    : mUuid(TavuUuid::VendorTavu, TavuUuid::KindMonolithicPcm, bankNumber, static_cast<int32_t>(fileIndex)),
      mCollectionName(collectionName), mDataSize(dataSize), mOutput(std::make_unique<CodedStreamOutput>())
{
    mFilePath = bankFolder;
    if (!mFilePath.empty() && mFilePath.back() != '/')
        mFilePath += '/';
    mFilePath += mUuid.toString();
}

MonolithicPcmFile::~MonolithicPcmFile()
{
    // The writing stream is closed before the patch opens the same path a second time.
    mOutput->Close();
    mOutput.reset();
    if (!mDataSizeChanged)
        return;
    CodedStreamOutput patch;
    if (patch.DoOpen(mFilePath, mDataSizePosition, false, false))
    {
        patch.WriteLittleEndian32(mDataSize);
        patch.Close();
    }
}

bool MonolithicPcmFile::WriteHeader(bool truncate)
{
    if (!mOutput->DoOpen(mFilePath, 0, truncate, true))
        return false;
    FileHeader header;
    header.AddPayload("PCM", 0, 1);
    header.AddPayload("padding", 0, 1);
    header.AddPayload(FileHeader::kObjectInfoType, 0, 1);
    // The head must end exactly at byte 60, where the data size goes.
    const int headerBytes = header.ByteSize();
    // The 4 is the padding's own length field: a 40-byte header gets 16 zeros, as 40 + 4 + 16 =
    // 60.
    const int padding = kDataSizePosition - 4 - headerBytes;
    if (padding < 0)
        return false;
    bool ok = header.Write(*mOutput);
    // The call stands before "&& ok", so the later writes still run after a failure and the result
    // remembers it.
    ok = mOutput->WriteLittleEndian32(static_cast<uint32_t>(padding)) && ok;
    static const char zeros[256] = {};
    for (int left = padding; left > 0;)
    {
        const int piece = std::min(left, static_cast<int>(sizeof zeros));
        ok = mOutput->WriteRaw(zeros, piece) && ok;
        left -= piece;
    }
    mDataSizePosition = mOutput->Tell();
    ok = mOutput->WriteLittleEndian32(mDataSize) && ok;
    // The head now holds the current size, so there is nothing left to patch.
    mDataSizeChanged = false;
    return ok;
}

bool MonolithicPcmFile::OpenExistingFileForWrite(int offset)
{
    return mOutput->DoOpen(mFilePath, offset, false, true);
}

void MonolithicPcmFile::WriteObjectInfo()
{
    if (mOutput == nullptr || mOutput->Tell() < 0)
        return;
    TavuProtocolMessage::ObjectInfo info;
    info.set_uuid(std::string(reinterpret_cast<const char*>(mUuid.GetBytes()), TavuUuid::Size));
    info.set_author("Tavu");
    info.set_collection_name(mCollectionName);
    mOutput->WriteSizedMessage(info);
}

void MonolithicPcmFile::SetDataSize(uint32_t bytes)
{
    if (bytes != mDataSize)
        mDataSizeChanged = true;
    mDataSize = bytes;
}
} // namespace Quorvane
