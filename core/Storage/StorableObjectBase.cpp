#include "Storage/StorableObjectBase.h"

#include "Storage/CollectionFileCache.h"
#include "Storage/FileHeader.h"
#include "Storage/ObjectInfo.pb.h"

#include <climits>

namespace Quorvane
{

using TavuProtocolMessage::FileInfo_PayloadInfo;
using TavuProtocolMessage::ObjectInfo;

namespace
{

bool IsObjectInfoEntry(const FileInfo_PayloadInfo& entry)
{
    return entry.type() == FileHeader::kObjectInfoType;
}

// The header rules shared by objects and bare messages.
bool ConfirmMainEntry(const FileHeader& header, const std::string& typeName, int version, bool expectMetadata)
{
    const int count = header.GetPayloadCount();
    if (count < (expectMetadata ? 2 : 1))
        return false;
    const FileInfo_PayloadInfo& main = header.GetPayload(0);
    // An object entry without an item would make the next payload read as
    // the object.
    if (main.type() != typeName || main.version() != version || main.num_items() < 1)
        return false;
    return !expectMetadata || IsObjectInfoEntry(header.GetPayload(count - 1));
}

bool OpenFileBuffer(CodedStreamInput& input, const std::string& fileBytes)
{
    return fileBytes.size() <= static_cast<std::size_t>(INT_MAX) &&
           input.OpenBuffer(fileBytes.data(), static_cast<int>(fileBytes.size()));
}

// Skips every item of the entries before the given one.
bool SkipEntriesBefore(CodedStreamInput& input, const FileHeader& header, int entryIndex)
{
    for (int entry = 0; entry < entryIndex; ++entry)
    {
        for (int item = 0; item < header.GetPayload(entry).num_items(); ++item)
        {
            if (!input.SkipSizedMessage())
                return false;
        }
    }
    return true;
}

} // namespace

bool StorableObjectBase::WriteToFile(const std::string& path, const ObjectInfo* info) const
{
    // A non-storable object would leave a header without its object.
    if (!IsStorable())
        return false;
    try
    {
        // Into a file beside it first: a failed write leaves the old file readable.
        CodedStreamOutput output;
        if (!output.OpenReplacement(path, true))
            return false;
        WriteHeader(output, info);
        WriteToCodedStream(output);
        WriteExtraPayloadsToCodedStream(output);
        if (info)
            output.WriteSizedMessage(*info);
        return output.Close();
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::ReadFromFile(const std::string& path, ObjectInfo* info)
{
    try
    {
        CodedStreamInput input;
        return input.Open(path, 0) && ReadFromStream(input, info);
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::ReadFromFileBuffer(const std::string& fileBytes, ObjectInfo* info)
{
    try
    {
        CodedStreamInput input;
        return OpenFileBuffer(input, fileBytes) && ReadFromStream(input, info);
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::ReadFromCollectionFile(const std::string& path, int payloadIndex, int itemIndex,
                                                ObjectInfo* info)
{
    try
    {
        CollectionFileCacheManager* manager = CollectionFileCacheManager::GetInstance();
        if (!manager)
            return false;
        const std::shared_ptr<const CollectionFileCache> cache =
            manager->FindOrCreateCollectionFileCache(path);
        if (!cache)
            return false;
        CodedStreamInput input;
        if (!input.Open(path, 0))
            return false;
        const FileHeader& header = cache->GetHeader();
        if (payloadIndex < 0 || payloadIndex >= header.GetPayloadCount())
            return false;
        const FileInfo_PayloadInfo& entry = header.GetPayload(payloadIndex);
        if (itemIndex < 0 || itemIndex >= entry.num_items())
            return false;
        if (entry.type() != GetStorageTypeName() || entry.version() != GetStorageVersion())
            return false;
        const int infoIndex = payloadIndex + 1;
        if (info &&
            (infoIndex >= header.GetPayloadCount() || !IsObjectInfoEntry(header.GetPayload(infoIndex))))
            return false;
        int offset = 0;
        if (!cache->GetItemOffset(payloadIndex, itemIndex, &offset) || !input.SkipTo(offset))
            return false;
        if (!ReadFromCodedStream(input))
            return false;
        int infoOffset = 0;
        if (info && cache->GetItemOffset(infoIndex, itemIndex, &infoOffset) && input.SkipTo(infoOffset))
            input.ReadSizedMessage(*info);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::WriteHeader(CodedStreamOutput& output, const ObjectInfo* info) const
{
    FileHeader header;
    header.AddPayload(GetStorageTypeName(), GetStorageVersion(), 1);
    AddExtraFilePayloadsToFileHeader(header);
    if (info)
        header.AddPayload(FileHeader::kObjectInfoType, 0, 1);
    return header.Write(output);
}

bool StorableObjectBase::ReadHeaderAndConfirmValidFile(CodedStreamInput& input, FileHeader& header,
                                                       bool expectMetadata) const
{
    if (!header.Read(input) ||
        !ConfirmMainEntry(header, GetStorageTypeName(), GetStorageVersion(), expectMetadata))
        return false;
    const int count = header.GetPayloadCount();
    const int extraEnd = (count > 1 && IsObjectInfoEntry(header.GetPayload(count - 1))) ? count - 1 : count;
    for (int index = 1; index < extraEnd; ++index)
    {
        if (!ConfirmExtraPayloadInFileHeader(header, index))
            return false;
    }
    return true;
}

bool StorableObjectBase::ReadFromStream(CodedStreamInput& input, ObjectInfo* info)
{
    FileHeader header;
    if (!ReadHeaderAndConfirmValidFile(input, header, info != nullptr))
        return false;
    if (!ReadFromCodedStream(input))
        return false;
    const int count = header.GetPayloadCount();
    const int extraEnd = (count > 1 && IsObjectInfoEntry(header.GetPayload(count - 1))) ? count - 1 : count;
    for (int index = 1; index < extraEnd; ++index)
    {
        if (!ReadExtraPayloadFromCodedStream(input, header.GetPayload(index)))
            return false;
    }
    // Metadata that does not read leaves the object's read standing.
    if (info)
        input.ReadSizedMessage(*info);
    return true;
}

void StorableObjectBase::PrepareSimpleHeaderStatic(FileHeader& header, const std::string& typeName,
                                                   int version, bool withMetadata)
{
    header.AddPayload(typeName, version, 1);
    if (withMetadata)
        header.AddPayload(FileHeader::kObjectInfoType, 0, 1);
}

int StorableObjectBase::WriteSimpleHeaderStatic(CodedStreamOutput& output, const std::string& typeName,
                                                int version, bool withMetadata)
{
    FileHeader header;
    PrepareSimpleHeaderStatic(header, typeName, version, withMetadata);
    header.Write(output);
    return header.ByteSize();
}

int StorableObjectBase::GetSimpleHeaderSizeBytesStatic(const std::string& typeName, int version,
                                                       bool withMetadata)
{
    FileHeader header;
    PrepareSimpleHeaderStatic(header, typeName, version, withMetadata);
    return header.ByteSize();
}

bool StorableObjectBase::ReadHeaderAndConfirmValidFileStatic(CodedStreamInput& input, FileHeader& header,
                                                             const std::string& typeName, int version,
                                                             bool expectMetadata)
{
    return header.Read(input) && ConfirmMainEntry(header, typeName, version, expectMetadata);
}

bool StorableObjectBase::ReadFromStreamStatic(CodedStreamInput& input, google::protobuf::MessageLite& message,
                                              const std::string& typeName, int version, ObjectInfo* info)
{
    FileHeader header;
    if (!ReadHeaderAndConfirmValidFileStatic(input, header, typeName, version, info != nullptr))
        return false;
    if (!input.ReadSizedMessage(message))
        return false;
    if (info)
        input.ReadSizedMessage(*info);
    return true;
}

bool StorableObjectBase::ReadFromFileStatic(const std::string& path, google::protobuf::MessageLite& message,
                                            const std::string& typeName, int version, ObjectInfo* info)
{
    try
    {
        CodedStreamInput input;
        return input.Open(path, 0) && ReadFromStreamStatic(input, message, typeName, version, info);
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::ReadFromFileBufferStatic(const std::string& fileBytes,
                                                  google::protobuf::MessageLite& message,
                                                  const std::string& typeName, int version, ObjectInfo* info)
{
    try
    {
        CodedStreamInput input;
        return OpenFileBuffer(input, fileBytes) &&
               ReadFromStreamStatic(input, message, typeName, version, info);
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::WriteToFileStatic(const std::string& path,
                                           const google::protobuf::MessageLite& message,
                                           const std::string& typeName, int version, const ObjectInfo* info,
                                           bool createDirectories)
{
    try
    {
        CodedStreamOutput output;
        if (!output.OpenReplacement(path, createDirectories))
            return false;
        WriteSimpleHeaderStatic(output, typeName, version, info != nullptr);
        output.WriteSizedMessage(message);
        if (info)
            output.WriteSizedMessage(*info);
        return output.Close();
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::ReadObjectInfoFromFile(const std::string& path, ObjectInfo* info,
                                                std::string* firstPayloadType)
{
    try
    {
        CodedStreamInput input;
        FileHeader header;
        if (!info || !input.Open(path, 0) || !header.Read(input) || header.GetPayloadCount() < 1)
            return false;
        if (firstPayloadType)
            *firstPayloadType = header.GetPayload(0).type();
        int infoIndex = 1;
        while (infoIndex < header.GetPayloadCount() && !IsObjectInfoEntry(header.GetPayload(infoIndex)))
            ++infoIndex;
        if (infoIndex >= header.GetPayloadCount())
            return false;
        return SkipEntriesBefore(input, header, infoIndex) && input.ReadSizedMessage(*info);
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::ReadFirstPayloadTypeFromFile(const std::string& path, std::string* typeName)
{
    try
    {
        CodedStreamInput input;
        FileHeader header;
        if (!typeName || !input.Open(path, 0) || !header.Read(input) || header.GetPayloadCount() < 1)
            return false;
        *typeName = header.GetPayload(0).type();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool StorableObjectBase::WriteObjectInfoToFile(const std::string& path, const ObjectInfo& info)
{
    try
    {
        std::string before;
        {
            CodedStreamInput input;
            FileHeader header;
            if (!input.Open(path, 0) || !header.Read(input))
                return false;
            const int count = header.GetPayloadCount();
            // A record of several items (a collection) cannot be replaced by one.
            if (count < 1 || !IsObjectInfoEntry(header.GetPayload(count - 1)) ||
                header.GetPayload(count - 1).num_items() != 1)
                return false;
            if (!SkipEntriesBefore(input, header, count - 1))
                return false;
            const int position = input.Tell();
            if (position < 0)
                return false;
            CodedStreamInput again;
            before.resize(static_cast<std::size_t>(position));
            if (!again.Open(path, 0) || !again.ReadRaw(before.data(), position))
                return false;
        }
        const std::size_t length = info.ByteSizeLong();
        if (length > static_cast<std::size_t>(INT_MAX - 4) - before.size())
            return false;
        // The whole file is written anew beside the old one, which a failed
        // write (a full medium) leaves as it was.
        CodedStreamOutput output;
        if (!output.OpenReplacement(path, false))
            return false;
        output.WriteRaw(before.data(), static_cast<int>(before.size()));
        output.WriteSizedMessage(info);
        return output.Close();
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Quorvane
