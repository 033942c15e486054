#pragma once

#include "Storage/CodedStream.h"

#include <string>

namespace google::protobuf
{
class MessageLite;
} // namespace google::protobuf

namespace TavuProtocolMessage
{
class ObjectInfo;
class FileInfo_PayloadInfo;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class FileHeader;

// The storage interface every object of the tree carries; its defaults make an
// object not storable. The typed layers bind a class to its message type.
// Storage operations never log: failure is a false result.
class StorableObjectBase
{
  public:
    virtual ~StorableObjectBase() = default;

    virtual const char* GetStorageTypeName() const { return "Unknown"; }
    virtual int GetStorageVersion() const { return 0; }
    virtual const TavuProtocolMessage::ObjectInfo* GetObjectInfo() const { return nullptr; }
    virtual void SetObjectInfo(const TavuProtocolMessage::ObjectInfo& /*info*/) {}
    virtual bool IsStorable() const { return false; }
    virtual bool ReadFromBuffer(const std::string& /*bareMessage*/) { return false; }
    virtual bool WriteToBuffer(std::string* /*bareMessage*/) const { return false; }
    virtual void WriteToCodedStream(CodedStreamOutput& /*output*/) const {}
    virtual bool ReadFromCodedStream(CodedStreamInput& /*input*/) { return false; }
    virtual std::string DebugString() const { return std::string(); }
    virtual bool HasDefaultSettings() const { return false; }
    virtual bool WriteAsDefaults() const { return false; }
    virtual bool RecallDefaultSettings() { return false; }
    virtual void AddExtraFilePayloadsToFileHeader(FileHeader& /*header*/) const {}
    virtual bool ConfirmExtraPayloadInFileHeader(const FileHeader& /*header*/, int /*payloadIndex*/) const
    {
        return true;
    }
    virtual bool ReadExtraPayloadFromCodedStream(CodedStreamInput& /*input*/,
                                                 const TavuProtocolMessage::FileInfo_PayloadInfo& /*entry*/)
    {
        return true;
    }
    virtual void WriteExtraPayloadsToCodedStream(CodedStreamOutput& /*output*/) const {}

    // Object files holding this object (one object payload, then the metadata
    // when given).
    bool WriteToFile(const std::string& path, const TavuProtocolMessage::ObjectInfo* info) const;
    bool ReadFromFile(const std::string& path, TavuProtocolMessage::ObjectInfo* info);
    bool ReadFromFileBuffer(const std::string& fileBytes, TavuProtocolMessage::ObjectInfo* info);
    bool ReadFromCollectionFile(const std::string& path, int payloadIndex, int itemIndex,
                                TavuProtocolMessage::ObjectInfo* info);
    bool WriteHeader(CodedStreamOutput& output, const TavuProtocolMessage::ObjectInfo* info) const;
    bool ReadHeaderAndConfirmValidFile(CodedStreamInput& input, FileHeader& header,
                                       bool expectMetadata) const;
    bool ReadFromStream(CodedStreamInput& input, TavuProtocolMessage::ObjectInfo* info);

    // The same for a bare message under an explicit type name and version.
    static void PrepareSimpleHeaderStatic(FileHeader& header, const std::string& typeName, int version,
                                          bool withMetadata);
    static int WriteSimpleHeaderStatic(CodedStreamOutput& output, const std::string& typeName, int version,
                                       bool withMetadata);
    static int GetSimpleHeaderSizeBytesStatic(const std::string& typeName, int version, bool withMetadata);
    static bool ReadHeaderAndConfirmValidFileStatic(CodedStreamInput& input, FileHeader& header,
                                                    const std::string& typeName, int version,
                                                    bool expectMetadata);
    static bool ReadFromStreamStatic(CodedStreamInput& input, google::protobuf::MessageLite& message,
                                     const std::string& typeName, int version,
                                     TavuProtocolMessage::ObjectInfo* info);
    static bool ReadFromFileStatic(const std::string& path, google::protobuf::MessageLite& message,
                                   const std::string& typeName, int version,
                                   TavuProtocolMessage::ObjectInfo* info);
    static bool ReadFromFileBufferStatic(const std::string& fileBytes, google::protobuf::MessageLite& message,
                                         const std::string& typeName, int version,
                                         TavuProtocolMessage::ObjectInfo* info);
    static bool WriteToFileStatic(const std::string& path, const google::protobuf::MessageLite& message,
                                  const std::string& typeName, int version,
                                  const TavuProtocolMessage::ObjectInfo* info, bool createDirectories);

    // Metadata only: the items before it are skipped, not parsed.
    static bool ReadObjectInfoFromFile(const std::string& path, TavuProtocolMessage::ObjectInfo* info,
                                       std::string* firstPayloadType);
    static bool ReadFirstPayloadTypeFromFile(const std::string& path, std::string* typeName);
    // Replaces the metadata of an existing file in place.
    static bool WriteObjectInfoToFile(const std::string& path, const TavuProtocolMessage::ObjectInfo& info);

    template <class Storable, class Message>
    static void TypedWriteToCodedStream(const Storable* object, CodedStreamOutput& output)
    {
        Message message;
        object->Store(message);
        output.WriteSizedMessage(message);
    }

    template <class Storable, class Message>
    static bool TypedWriteToBuffer(const Storable* object, std::string* bareMessage)
    {
        if (!bareMessage)
            return false;
        Message message;
        object->Store(message);
        return message.SerializeToString(bareMessage);
    }
};

} // namespace Quorvane
