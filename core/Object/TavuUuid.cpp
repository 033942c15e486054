/*
 * Packs vendor, kind, collection and index into the bytes of a UUID, reads them back, and derives
 * file paths and message fields from UUIDs. TavuUuid works directly on its sixteen bytes and
 * converts to and from Poco::UUID by plain copying, so any UUID can be wrapped; IsVendorUuid tells
 * whether the fields mean anything. UuidUtil builds on this: the folder name written for a
 * collection can be parsed back into its vendor and collection id, and a file name back into the
 * whole UUID.
 */
#include "Object/TavuUuid.h"

#include <cstdio>
#include <cstring>

namespace Quorvane
{

namespace
{
const char kMagic[4] = {'T', 'a', 'v', 'u'};

struct KindNames
{
    const char* type;
    const char* collection;
    const char* display;
};

// Indexed by the Kind value, so the rows must keep the order of that enum. The multisample and PCM
// kinds share the collection name "Sample" and therefore the same folder.
const KindNames kKinds[] = {
    {"Unknown", "Unknown", "Unknown"},
    {"Sample", "Sample", "Sample"},
    {"MultiSample", "Sample", "Multisample"},
    {"MultiSampleSet", "Sample", "Multisample Set"},
    {"Monolithic PCM", "Sample", "Monolithic PCM"},
    {"Performance", "Performance", "Performance"},
    {"Program", "Program", "Program"},
    {"VoiceModel", "VoiceModel", "Synth Engine"},
    {"Effect", "Effect", "Effect"},
};

const KindNames& Names(int kind)
{
    // The kind may come from any byte of a foreign UUID, so values outside 1 to 8 fall back to row
    // 0.
    return kind >= 1 && kind <= 8 ? kKinds[kind] : kKinds[0];
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads count hexadecimal digits; false when one is not.
bool ParseHex(const std::string& text, std::size_t first, std::size_t count, unsigned& out)
{
    // Checked first so that the loop never reads past the end; "01-00" fails for four digits from
    // position 3, as 3 + 4 > 5.
    if (first + count > text.size())
        return false;
    unsigned value = 0;
    for (std::size_t i = first; i < first + count; ++i)
    {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return false;
        // "3F" gives 3, then 3 * 16 + 15 = 63. The result reaches out only after the last digit,
        // so a failure leaves out as it was.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    out = value;
    return true;
}

std::string LastElement(const Poco::Path& path)
{
    // A path in directory form has an empty file name; its last directory is the element wanted
    // then.
    if (!path.getFileName().empty())
        return path.getFileName();
    return path.depth() > 0 ? path.directory(path.depth() - 1) : std::string();
}
} // namespace

TavuUuid::TavuUuid(int vendorCode, int kind, uint16_t collectionId, int32_t index)
{
    SetMagic();
    SetVendorCode(vendorCode);
    SetKind(kind);
    SetCollectionId(collectionId);
    SetIndex(index);
}

TavuUuid::TavuUuid(const Poco::UUID& uuid)
{
    uuid.copyTo(reinterpret_cast<char*>(mBytes.data()));
}

Poco::UUID TavuUuid::ToPocoUuid() const
{
    Poco::UUID uuid;
    uuid.copyFrom(reinterpret_cast<const char*>(mBytes.data()));
    return uuid;
}

void TavuUuid::SetMagic()
{
    std::memcpy(mBytes.data(), kMagic, sizeof kMagic);
}

bool TavuUuid::HasMagic() const
{
    return std::memcmp(mBytes.data(), kMagic, sizeof kMagic) == 0;
}

bool TavuUuid::IsVendorUuid() const
{
    // A version 4 UUID has a 4 in the upper half of byte 6, so it fails here even if its first
    // four bytes happen to match the magic.
    return HasMagic() && mBytes[6] == 0 && mBytes[7] == 0;
}

uint16_t TavuUuid::GetCollectionId() const
{
    return static_cast<uint16_t>(mBytes[10] | (mBytes[11] << 8));
}

// Id 0x1234 is stored as 0x34, 0x12, whatever the byte order of the machine.
void TavuUuid::SetCollectionId(uint16_t id)
{
    mBytes[10] = static_cast<unsigned char>(id & 0xFF);
    mBytes[11] = static_cast<unsigned char>(id >> 8);
}

int32_t TavuUuid::GetIndex() const
{
    // The bytes are widened to unsigned before shifting, since a high byte of 0x80 or more shifted
    // by 24 would reach the sign bit of an int. Four bytes of 0xFF give -1.
    const uint32_t value = static_cast<uint32_t>(mBytes[12]) | (static_cast<uint32_t>(mBytes[13]) << 8) |
                           (static_cast<uint32_t>(mBytes[14]) << 16) |
                           (static_cast<uint32_t>(mBytes[15]) << 24);
    return static_cast<int32_t>(value);
}

void TavuUuid::SetIndex(int32_t index)
{
    const uint32_t value = static_cast<uint32_t>(index);
    for (int i = 0; i < 4; ++i)
        mBytes[12 + i] = static_cast<unsigned char>(value >> (8 * i));
}

const char* TavuUuid::GetVendorName(int vendorCode)
{
    switch (vendorCode)
    {
    case VendorTavu:
        return "Tavu";
    case VendorJex:
        return "JEX";
    default:
        return "Unknown";
    }
}

// The comparison is case-sensitive: "Jex" gives VendorUnknown, as does null.
int TavuUuid::GetVendorIdentifier(const char* name)
{
    if (name == nullptr)
        return VendorUnknown;
    if (std::strcmp(name, "Tavu") == 0)
        return VendorTavu;
    if (std::strcmp(name, "JEX") == 0)
        return VendorJex;
    return VendorUnknown;
}

const char* TavuUuid::GetTypeName(int kind)
{
    return Names(kind).type;
}

const char* TavuUuid::GetCollectionTypeName(int kind)
{
    return Names(kind).collection;
}

const char* TavuUuid::GetTypeNameForDisplay() const
{
    // A vendor sample UUID with the collection index names the whole library, not one sample, so
    // it gets its own text.
    if (GetKind() == KindSample && IsVendorUuid() && GetIndex() == CollectionIndex)
        return "Sample Library";
    return Names(GetKind()).display;
}

std::string TavuUuid::toString() const
{
    return ToPocoUuid().toString();
}

bool UuidUtil::IsTavuUuid(const Poco::UUID& uuid)
{
    return TavuUuid(uuid).IsVendorUuid();
}

int UuidUtil::GetUuid8BitHash(const char* bytes)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < TavuUuid::Size; ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    // The four magic bytes with zeros elsewhere sum to 416; 416 mod 256 is 160, which becomes -96
    // as a signed byte.
    return static_cast<int8_t>(static_cast<uint8_t>(sum & 0xFF));
}

std::string UuidUtil::GetUuid8BitHashString(const char* bytes)
{
    char text[3];
    // The cast back to an unsigned byte keeps the text at two digits: -96 gives "A0". Widened with
    // its sign it would be FFFFFFA0, which does not fit the buffer.
    std::snprintf(text, sizeof text, "%02X",
                  static_cast<unsigned>(static_cast<uint8_t>(GetUuid8BitHash(bytes))));
    return text;
}

Poco::Path UuidUtil::GetFilePathWithHashForUuid(const Poco::Path& base, const Poco::UUID& uuid)
{
    char bytes[TavuUuid::Size];
    uuid.copyTo(bytes);
    Poco::Path path(base);
    // Turns a last element that was parsed as a file name into a directory; otherwise setFileName
    // would replace it. The hash folder spreads the files over at most 256 directories.
    path.makeDirectory();
    path.pushDirectory(GetUuid8BitHashString(bytes));
    path.setFileName(uuid.toString());
    return path;
}

Poco::Path UuidUtil::GetFolderPathForCollectionUuid(const Poco::Path& base, const TavuUuid& uuid)
{
    char folder[16];
    // Vendor 1 and collection 0x12 give "01-0012". The code is one byte and the id two, so the
    // text is always seven characters.
    std::snprintf(folder, sizeof folder, "%02X-%04X", static_cast<unsigned>(uuid.GetVendorCode()),
                  static_cast<unsigned>(uuid.GetCollectionId()));
    Poco::Path path(base);
    path.makeDirectory();
    path.pushDirectory(TavuUuid::GetCollectionTypeName(uuid.GetKind()));
    path.pushDirectory(folder);
    return path;
}

Poco::Path UuidUtil::GetFilePathForCollectionUuid(const Poco::Path& base, const TavuUuid& uuid)
{
    Poco::Path path = GetFolderPathForCollectionUuid(base, uuid);
    path.setFileName(uuid.toString());
    return path;
}

bool UuidUtil::GetCollectionUuidFromFolderPath(const Poco::Path& path, TavuUuid& out)
{
    const std::string name = LastElement(path);
    unsigned vendor = 0;
    unsigned collection = 0;
    // Both numbers are parsed before anything is written to out. "01-0012" gives vendor 1 and
    // collection 18.
    if (!ParseHex(name, 0, 2, vendor) || !ParseHex(name, 3, 4, collection))
        return false;
    // Only these four fields are set; the magic and bytes 5 to 8 keep what out held before.
    out.SetVendorCode(static_cast<int>(vendor));
    out.SetKind(TavuUuid::KindSample);
    out.SetCollectionId(static_cast<uint16_t>(collection));
    out.SetIndex(TavuUuid::CollectionIndex);
    return true;
}

Poco::UUID UuidUtil::GetUuidFromFilePath(const Poco::Path& path)
{
    Poco::UUID uuid;
    // A file name that is no UUID gives the null UUID, so callers can test for that instead of an
    // error.
    if (!uuid.tryParse(path.getFileName()))
        return Poco::UUID::null();
    return uuid;
}

bool UuidUtil::CopyFromBytes(const std::string& bytes, Poco::UUID& out)
{
    // copyFrom reads sixteen bytes without knowing the length of the string, so any other size is
    // turned away here, with out set to null.
    if (bytes.size() != TavuUuid::Size)
    {
        out = Poco::UUID::null();
        return false;
    }
    out.copyFrom(bytes.data());
    return true;
}

bool UuidUtil::CopyFromBytes(const std::string& bytes, TavuUuid& out)
{
    if (bytes.size() != TavuUuid::Size)
    {
        out = TavuUuid();
        return false;
    }
    std::memcpy(out.GetBytes(), bytes.data(), TavuUuid::Size);
    return true;
}

void UuidUtil::CopyToBytes(const Poco::UUID& uuid, std::string& out)
{
    out.resize(TavuUuid::Size);
    uuid.copyTo(out.data());
}

bool UuidUtil::CopyToBytesIfNotNull(const Poco::UUID& uuid, std::string& out)
{
    // A null UUID is stored as an empty field, which CopyFromBytes turns back into null while
    // returning false.
    if (uuid.isNull())
    {
        out.clear();
        return false;
    }
    CopyToBytes(uuid, out);
    return true;
}

} // namespace Quorvane
