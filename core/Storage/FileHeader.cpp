#include "Storage/FileHeader.h"

#include "Storage/CodedStream.h"

#include <cstdint>
#include <cstring>

namespace Quorvane
{

namespace
{
// Every item takes at least its 4-byte length.
constexpr std::int64_t kMinimumItemBytes = 4;
} // namespace

FileHeader::FileHeader()
{
    mFileInfo.set_tavu_file_version(TavuProtocolMessage::FileInfo::TAVU_FILE_FORMAT_CURRENT_VERSION);
}

void FileHeader::AddPayload(const std::string& typeName, int version, int itemCount)
{
    TavuProtocolMessage::FileInfo_PayloadInfo* entry = mFileInfo.add_payload_info();
    entry->set_type(typeName);
    entry->set_version(version);
    entry->set_num_items(itemCount);
}

int FileHeader::ByteSize() const
{
    return static_cast<int>(mFileInfo.ByteSizeLong()) + 8;
}

bool FileHeader::Write(CodedStreamOutput& output) const
{
    const bool magic = output.WriteRaw(kMagic, sizeof kMagic);
    return output.WriteSizedMessage(mFileInfo) && magic;
}

bool FileHeader::Read(CodedStreamInput& input)
{
    char magic[sizeof kMagic];
    if (!input.ReadRaw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return false;
    if (!input.ReadSizedMessage(mFileInfo))
        return false;
    if (mFileInfo.tavu_file_version() != TavuProtocolMessage::FileInfo::TAVU_FILE_FORMAT_CURRENT_VERSION)
        return false;
    // Counts come from the file: a header that announces more items than the
    // remaining bytes can hold is corrupt, whatever reads it next.
    const std::int64_t remaining = input.BytesRemaining();
    std::int64_t items = 0;
    for (const auto& entry : mFileInfo.payload_info())
    {
        if (entry.num_items() < 0)
            return false;
        items += entry.num_items();
    }
    return remaining < 0 || items * kMinimumItemBytes <= remaining;
}

} // namespace Quorvane
