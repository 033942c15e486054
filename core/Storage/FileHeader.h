#pragma once

#include "Storage/FileInfo.pb.h"

#include <string>

namespace Quorvane
{

class CodedStreamInput;
class CodedStreamOutput;

// The header of an object file: the magic "Tavu" and the sized FileInfo
// message that lists the payloads.
class FileHeader
{
  public:
    static constexpr char kMagic[4] = {'T', 'a', 'v', 'u'};
    static constexpr const char* kObjectInfoType = "ObjectInfo";

    FileHeader();

    void AddPayload(const std::string& typeName, int version, int itemCount);
    // The written size: the file info's serialized size plus 8.
    int ByteSize() const;
    bool Write(CodedStreamOutput& output) const;
    // True only for the right magic, a header that parses, format version 1
    // and item counts that the rest of the stream can hold.
    bool Read(CodedStreamInput& input);

    int GetPayloadCount() const { return mFileInfo.payload_info_size(); }
    const TavuProtocolMessage::FileInfo_PayloadInfo& GetPayload(int index) const
    {
        return mFileInfo.payload_info(index);
    }
    const TavuProtocolMessage::FileInfo& GetFileInfo() const { return mFileInfo; }
    TavuProtocolMessage::FileInfo& GetMutableFileInfo() { return mFileInfo; }

  private:
    TavuProtocolMessage::FileInfo mFileInfo;
};

} // namespace Quorvane
