#pragma once

#include <string>

namespace TavuProtocolMessage
{
class ObjectInfo;
class FileInfo_Payload;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class CodedStreamInput;
class CodedStreamOutput;
class FileHeader;

// The storage interface every object of the tree carries; its defaults make an
// object not storable. The typed layers bind a class to its message type.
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
                                                 const TavuProtocolMessage::FileInfo_Payload& /*entry*/)
    {
        return true;
    }
    virtual void WriteExtraPayloadsToCodedStream(CodedStreamOutput& /*output*/) const {}
};

} // namespace Quorvane
