#pragma once

#include <Poco/Path.h>
#include <Poco/UUID.h>

#include <array>
#include <cstdint>
#include <string>

namespace Quorvane
{

// The structured view of a vendor UUID: "Tavu" in bytes 0 to 3, the vendor
// code in byte 4, zeros in bytes 5 to 8 (a random UUID has its version in
// bytes 6 and 7), the kind in byte 9, a little-endian 16-bit collection id in
// bytes 10 and 11 and a little-endian 32-bit index in bytes 12 to 15, -1
// naming the collection itself. Bytes are in Poco::UUID::copyTo order.
class TavuUuid
{
  public:
    enum Kind
    {
        KindUnknown = 0,
        KindSample = 1,
        KindMultiSample = 2,
        KindMultiSampleSet = 3,
        KindMonolithicPcm = 4,
        KindPerformance = 5,
        KindProgram = 6,
        KindVoiceModel = 7,
        KindEffect = 8,
    };
    enum Vendor
    {
        VendorTavu = 0,
        VendorJex = 1,
        VendorUnknown = 255,
    };
    static constexpr int32_t CollectionIndex = -1;
    static constexpr std::size_t Size = 16;

    // All sixteen bytes zero.
    TavuUuid() = default;
    // A vendor UUID: the magic, the fields, zeros elsewhere.
    TavuUuid(int vendorCode, int kind, uint16_t collectionId, int32_t index);
    explicit TavuUuid(const Poco::UUID& uuid);

    Poco::UUID ToPocoUuid() const;
    operator Poco::UUID() const { return ToPocoUuid(); }

    const unsigned char* GetBytes() const { return mBytes.data(); }
    unsigned char* GetBytes() { return mBytes.data(); }

    void SetMagic();
    bool HasMagic() const;
    // The magic and zero bytes 6 and 7.
    bool IsVendorUuid() const;

    int GetVendorCode() const { return mBytes[4]; }
    void SetVendorCode(int code) { mBytes[4] = static_cast<unsigned char>(code); }
    int GetKind() const { return mBytes[9]; }
    void SetKind(int kind) { mBytes[9] = static_cast<unsigned char>(kind); }
    uint16_t GetCollectionId() const;
    void SetCollectionId(uint16_t id);
    int32_t GetIndex() const;
    void SetIndex(int32_t index);

    static const char* GetVendorName(int vendorCode);
    static int GetVendorIdentifier(const char* name);
    static const char* GetTypeName(int kind);
    static const char* GetCollectionTypeName(int kind);
    const char* GetTypeNameForDisplay() const;

    // The lower-case 8-4-4-4-12 text of the sixteen bytes.
    std::string toString() const;

    bool operator==(const TavuUuid& other) const { return mBytes == other.mBytes; }
    bool operator!=(const TavuUuid& other) const { return mBytes != other.mBytes; }
    bool operator<(const TavuUuid& other) const { return mBytes < other.mBytes; }

  private:
    std::array<unsigned char, Size> mBytes{};
};

// UUIDs as file paths and as the 16-byte fields of stored messages.
class UuidUtil
{
  public:
    static bool IsTavuUuid(const Poco::UUID& uuid);
    // Sum of the bytes modulo 256, as a signed 8-bit number.
    static int GetUuid8BitHash(const char* bytes);
    // The same sum as two upper-case hexadecimal digits.
    static std::string GetUuid8BitHashString(const char* bytes);
    static Poco::Path GetFilePathWithHashForUuid(const Poco::Path& base, const Poco::UUID& uuid);
    // base/<collection type>/VV-CCCC
    static Poco::Path GetFolderPathForCollectionUuid(const Poco::Path& base, const TavuUuid& uuid);
    static Poco::Path GetFilePathForCollectionUuid(const Poco::Path& base, const TavuUuid& uuid);
    // Reads "VV-CCCC" from the path's last element into out (kind 1, index
    // -1); out is untouched when the name does not parse.
    static bool GetCollectionUuidFromFolderPath(const Poco::Path& path, TavuUuid& out);
    static Poco::UUID GetUuidFromFilePath(const Poco::Path& path);
    static bool CopyFromBytes(const std::string& bytes, Poco::UUID& out);
    static bool CopyFromBytes(const std::string& bytes, TavuUuid& out);
    static void CopyToBytes(const Poco::UUID& uuid, std::string& out);
    static bool CopyToBytesIfNotNull(const Poco::UUID& uuid, std::string& out);
};

} // namespace Quorvane
