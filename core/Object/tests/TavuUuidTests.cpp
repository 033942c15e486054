/*
 * Pins down the byte layout of vendor UUIDs and the helpers that turn UUIDs into message bytes,
 * hash folders and collection folder names, and back. Expected values are literal bytes and paths,
 * so a change in byte order or formatting fails here. Most of the tests start from a TavuUuid
 * built from vendor, kind, collection and index. Failed conversions are checked for what they
 * leave in the target as well as for their result.
 */
#include "Object/TavuUuid.h"

#include <Poco/UUIDGenerator.h>
#include <gtest/gtest.h>

#include <cstring>

using Quorvane::TavuUuid;
using Quorvane::UuidUtil;

namespace
{
// The length is passed explicitly because the bytes contain zeros, at which a plain C string would
// end.
std::string BytesOf(const TavuUuid& uuid)
{
    return std::string(reinterpret_cast<const char*>(uuid.GetBytes()), TavuUuid::Size);
}
} // namespace

TEST(TavuUuid, ByteLayout)
{
    const TavuUuid uuid(TavuUuid::VendorJex, TavuUuid::KindMonolithicPcm, 0x1234, TavuUuid::CollectionIndex);
    // Bytes 0 to 3 are the magic, byte 4 the vendor, byte 9 the kind, 10 and 11 the collection and
    // 12 to 15 the index. Both numbers are little-endian, so 0x1234 appears as 34 12. The
    // collection index is -1, hence four FF bytes.
    EXPECT_EQ(BytesOf(uuid), std::string("Tavu\x01\0\0\0\0\x04\x34\x12\xff\xff\xff\xff", 16));
    EXPECT_EQ(uuid.toString(), "54617675-0100-0000-0004-3412ffffffff");
    EXPECT_TRUE(uuid.IsVendorUuid());
    EXPECT_EQ(uuid.GetCollectionId(), 0x1234);
    EXPECT_EQ(uuid.GetIndex(), -1);

    TavuUuid member = uuid;
    member.SetIndex(0x01020304);
    EXPECT_EQ(BytesOf(member).substr(12), "\x04\x03\x02\x01");
    EXPECT_EQ(member.GetIndex(), 0x01020304);

    // The conversions keep every byte in place.
    const Poco::UUID plain = member;
    EXPECT_EQ(plain.toString(), member.toString());
    EXPECT_EQ(TavuUuid(plain), member);
}

TEST(TavuUuid, NamesOfVendorsAndKinds)
{
    EXPECT_STREQ(TavuUuid::GetVendorName(0), "Tavu");
    EXPECT_STREQ(TavuUuid::GetVendorName(1), "JEX");
    EXPECT_STREQ(TavuUuid::GetVendorName(2), "Unknown");
    EXPECT_EQ(TavuUuid::GetVendorIdentifier("Tavu"), 0);
    EXPECT_EQ(TavuUuid::GetVendorIdentifier("JEX"), 1);
    // Vendor names are matched with regard to case; an unknown or null name gives 255.
    EXPECT_EQ(TavuUuid::GetVendorIdentifier("jex"), 255);
    EXPECT_EQ(TavuUuid::GetVendorIdentifier(nullptr), 255);

    // Kinds 1 to 4 share the collection type "Sample", so a folder name alone cannot tell them
    // apart. Kinds 9 and -1 lie just outside the named range on either side.
    struct Case
    {
        int kind;
        const char* type;
        const char* collection;
        const char* display;
    } cases[] = {
        {0, "Unknown", "Unknown", "Unknown"},
        {1, "Sample", "Sample", "Sample"},
        {2, "MultiSample", "Sample", "Multisample"},
        {3, "MultiSampleSet", "Sample", "Multisample Set"},
        {4, "Monolithic PCM", "Sample", "Monolithic PCM"},
        {5, "Performance", "Performance", "Performance"},
        {6, "Program", "Program", "Program"},
        {7, "VoiceModel", "VoiceModel", "Synth Engine"},
        {8, "Effect", "Effect", "Effect"},
        {9, "Unknown", "Unknown", "Unknown"},
        {-1, "Unknown", "Unknown", "Unknown"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(TavuUuid::GetTypeName(c.kind), c.type) << c.kind;
        EXPECT_STREQ(TavuUuid::GetCollectionTypeName(c.kind), c.collection) << c.kind;
        EXPECT_STREQ(TavuUuid(0, c.kind, 1, 5).GetTypeNameForDisplay(), c.display) << c.kind;
    }
    // Index -1 marks the whole collection, so the display name gains "Library"; the cases above
    // used index 5 to avoid that.
    EXPECT_STREQ(TavuUuid(0, TavuUuid::KindSample, 1, -1).GetTypeNameForDisplay(), "Sample Library");
    TavuUuid notVendor(0, TavuUuid::KindSample, 1, -1);
    // A nonzero byte 6 means this is no longer a vendor UUID, so index -1 loses its special
    // meaning and the plain kind name comes back.
    notVendor.GetBytes()[6] = 0x40;
    EXPECT_STREQ(notVendor.GetTypeNameForDisplay(), "Sample");
}

TEST(UuidUtil, RecognisesVendorUuids)
{
    const TavuUuid vendor(0, TavuUuid::KindProgram, 3, 4);
    EXPECT_TRUE(UuidUtil::IsTavuUuid(vendor));
    // Bytes 6 and 7 must both be zero in a vendor UUID. Standard UUIDs keep their version number
    // there.
    for (int byte : {6, 7})
    {
        TavuUuid versioned = vendor;
        versioned.GetBytes()[byte] = 1;
        EXPECT_FALSE(UuidUtil::IsTavuUuid(versioned)) << byte;
    }
    TavuUuid noMagic = vendor;
    noMagic.GetBytes()[3] = 'U';
    EXPECT_FALSE(UuidUtil::IsTavuUuid(noMagic));
    // Random UUIDs carry version 4 in those bytes, so none can pass, whatever the other bits are.
    for (int i = 0; i < 64; ++i)
        EXPECT_FALSE(UuidUtil::IsTavuUuid(Poco::UUIDGenerator::defaultGenerator().createRandom()));
}

TEST(UuidUtil, HashFolders)
{
    // The hash is the sum of the sixteen bytes cut to eight bits and read as signed. For sixteen
    // FF bytes the sum is 0xFF0, which leaves 0xF0, or -16. The text shows the same eight bits as
    // two upper-case hex digits, without a sign.
    struct Case
    {
        std::string bytes;
        int hash;
        const char* text;
    } cases[] = {
        {std::string(16, '\0'), 0, "00"},
        // 0xFF + 0xFF + 0x01 = 0x1FF.
        {std::string(13, '\x00') + "\xFF\xFF\x01", -1, "FF"},
        {std::string(15, '\0') + "\x80", -128, "80"},
        {std::string(15, '\0') + "\x7F", 127, "7F"},
        {std::string(16, '\xFF'), -16, "F0"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UuidUtil::GetUuid8BitHash(c.bytes.data()), c.hash) << c.text;
        EXPECT_EQ(UuidUtil::GetUuid8BitHashString(c.bytes.data()), c.text);
    }

    Poco::UUID uuid;
    uuid.copyFrom(cases[1].bytes.data());
    const Poco::Path path = UuidUtil::GetFilePathWithHashForUuid(Poco::Path("/data/Database/Data"), uuid);
    EXPECT_EQ(path.toString(), "/data/Database/Data/FF/" + uuid.toString());
    // The UUID is read from the last part of the path; a name that is no UUID gives the null UUID
    // instead of an exception.
    EXPECT_EQ(UuidUtil::GetUuidFromFilePath(path), uuid);
    EXPECT_TRUE(UuidUtil::GetUuidFromFilePath(Poco::Path("/data/FF/not-a-uuid")).isNull());
}

TEST(UuidUtil, CollectionFolders)
{
    // The folder is the collection type, then the vendor in two hex digits and the collection in
    // four: vendor 1 and 0x2A give 01-002A.
    const TavuUuid collection(1, TavuUuid::KindMonolithicPcm, 0x2A, -1);
    EXPECT_EQ(
        UuidUtil::GetFolderPathForCollectionUuid(Poco::Path("/root/Collections"), collection).toString(),
        "/root/Collections/Sample/01-002A/");
    // The index does not affect the folder; it appears in the file name, which is the full UUID.
    const TavuUuid program(0, TavuUuid::KindProgram, 0xBEEF, 7);
    EXPECT_EQ(UuidUtil::GetFilePathForCollectionUuid(Poco::Path("/root/Collections/"), program).toString(),
              "/root/Collections/Program/00-BEEF/" + program.toString());

    // Folder names round-trip into the collection UUID.
    TavuUuid parsed;
    // The magic is set beforehand so that the result can equal a UUID built by the constructor.
    parsed.SetMagic();
    ASSERT_TRUE(
        UuidUtil::GetCollectionUuidFromFolderPath(Poco::Path("/root/Collections/Sample/01-002a/"), parsed));
    // Lower-case digits are accepted, the kind comes back as KindSample and the index as -1, for
    // the whole collection.
    EXPECT_EQ(parsed, TavuUuid(1, TavuUuid::KindSample, 0x2A, -1));
    ASSERT_TRUE(UuidUtil::GetCollectionUuidFromFolderPath(Poco::Path("Sample/FF-FFFF"), parsed));
    EXPECT_EQ(parsed, TavuUuid(0xFF, TavuUuid::KindSample, 0xFFFF, -1));

    const TavuUuid before = TavuUuid(3, TavuUuid::KindEffect, 9, 9);
    // Names with a missing or short part, or with a character that is no hex digit in either part.
    // In "01-00G1" the vendor part is valid, yet nothing of it may reach the output.
    for (const char* name : {"01", "01-2", "01-002", "0x-ZZZZ", "0G-0001", "01-00G1", ""})
    {
        TavuUuid untouched = before;
        EXPECT_FALSE(UuidUtil::GetCollectionUuidFromFolderPath(
            Poco::Path("/root/Sample/").pushDirectory(name), untouched))
            << name;
        EXPECT_EQ(untouched, before) << name;
    }
}

TEST(UuidUtil, MessageBytes)
{
    const TavuUuid vendor(0, TavuUuid::KindSample, 5, 6);
    const std::string bytes = BytesOf(vendor);

    // Starts from a UUID that is not null, so that a copy that did nothing would be noticed.
    Poco::UUID uuid = Poco::UUID::dns();
    ASSERT_TRUE(UuidUtil::CopyFromBytes(bytes, uuid));
    EXPECT_EQ(uuid, vendor.ToPocoUuid());
    TavuUuid structured;
    ASSERT_TRUE(UuidUtil::CopyFromBytes(bytes, structured));
    EXPECT_EQ(structured, vendor);

    // Any length but 16 is refused, and the target is reset instead of keeping its old value,
    // unlike the folder parser above.
    for (std::size_t length : {0u, 15u, 17u})
    {
        Poco::UUID bad = Poco::UUID::dns();
        EXPECT_FALSE(UuidUtil::CopyFromBytes(std::string(length, 'x'), bad)) << length;
        EXPECT_TRUE(bad.isNull()) << length;
        TavuUuid badStructured = vendor;
        EXPECT_FALSE(UuidUtil::CopyFromBytes(std::string(length, 'x'), badStructured)) << length;
        EXPECT_EQ(badStructured, TavuUuid()) << length;
    }

    // Old content shows that the bytes replace the string and are not appended to it.
    std::string out = "old";
    UuidUtil::CopyToBytes(vendor, out);
    EXPECT_EQ(out, bytes);
    EXPECT_TRUE(UuidUtil::CopyToBytesIfNotNull(vendor, out));
    EXPECT_EQ(out, bytes);
    // A null UUID returns false and also empties the string, so the bytes of the earlier UUID do
    // not linger.
    EXPECT_FALSE(UuidUtil::CopyToBytesIfNotNull(Poco::UUID::null(), out));
    EXPECT_TRUE(out.empty());
}
