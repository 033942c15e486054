/*
 * Checks the conversions between values and the text kept in database fields: UUIDs as Base64,
 * lists with semicolons, and pieces of SQL. Most cases are tables of input and expected output run
 * in a loop. The UUID decoder is also compared with a slow reference decoder over thousands of
 * altered texts, so its speed may be changed but not its results. The last tests pin the fixed
 * vocabularies of category, colour, genre, tag and instrument names, including what unknown
 * numbers turn into.
 */
#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabase.h"
#include "Database/TalvorCategoryNames.h"
#include "DatabaseTestSupport.h"

#include <google/protobuf/repeated_field.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

using Quorvane::SQLiteUtil;
using QuorvaneTest::SequenceUuid;

TEST(SQLiteUtil, UuidFieldStringIsStandardBase64OfTheStoredBytes)
{
    const std::string bytes = SequenceUuid(0);
    // Sixteen bytes are five groups of three plus one byte, giving 20 characters, then 2 for the
    // last byte and 2 of padding: 24 in all. The first group 0, 1, 2 becomes AAEC.
    const std::string text = SQLiteUtil::UUIDToFieldString(bytes.data(), bytes.size());
    EXPECT_EQ(text, "AAECAwQFBgcICQoLDA0ODw==");

    Poco::UUID uuid;
    uuid.copyFrom(bytes.data());
    EXPECT_EQ(SQLiteUtil::UUIDToFieldString(uuid), text);

    // All 256 byte values survive the round trip.
    for (int first = 0; first < 256; first += 16)
    {
        const std::string in = SequenceUuid(first);
        std::string out;
        ASSERT_TRUE(SQLiteUtil::FieldStringToUUID(SQLiteUtil::UUIDToFieldString(in.data(), 16), &out));
        EXPECT_EQ(out, in);
    }
}

TEST(SQLiteUtil, PartialUuidKeepsWholeGroupsOfThreeBytes)
{
    // Characters of a complete group depend on its own three bytes only, so the text of a partial
    // id is a true prefix of the text of every id starting with those bytes. A count of 8 is cut
    // to 6 bytes and gives 8 characters, 2 gives none, and a negative count is treated like 0. The
    // full 16 bytes give the whole text with its padding.
    const std::string bytes = SequenceUuid(0);
    struct Case
    {
        int n;
        std::string expected;
    } cases[] = {
        {16, "AAECAwQFBgcICQoLDA0ODw=="},
        {15, "AAECAwQFBgcICQoLDA0O"},
        {8, "AAECAwQF"},
        {6, "AAECAwQF"},
        {3, "AAEC"},
        {2, ""},
        {0, ""},
        {-4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SQLiteUtil::PartialUUIDToFieldString(bytes.data(), 16, c.n), c.expected) << "n=" << c.n;
}

TEST(SQLiteUtil, FieldStringParsing)
{
    // Empty text is valid and means the all-zero id. Other texts need exactly 24 characters, and a
    // foreign character in any of the first 22 makes them invalid.
    struct Case
    {
        std::string text;
        bool valid;
        std::string bytes; // after the std::string form
    } cases[] = {
        {"", true, std::string(16, '\0')},
        {"abc", false, ""},
        {"AAECAwQFBgcICQoLDA0ODw==", true, SequenceUuid(0)},
        // The last two characters are not examined.
        {"AAECAwQFBgcICQoLDA0ODw!!", true, SequenceUuid(0)},
        {"AAECAwQFBgcI*QoLDA0ODw==", false, ""},
        {"AAECAwQFBgcICQoLDA0OD*==", false, ""},
        {"AAECAwQFBgcICQoLDA0ODw=", false, ""},
    };
    for (const Case& c : cases)
    {
        // Starts filled to show that a failed parse empties the string instead of leaving the old
        // bytes in it.
        std::string bytes = "previous";
        EXPECT_EQ(SQLiteUtil::FieldStringToUUID(c.text, &bytes), c.valid) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
        const Poco::UUID uuid = SQLiteUtil::FieldStringToUUID(c.text);
        // The form returning a UUID has no success flag: empty and invalid text both give the null
        // id, so callers who must tell them apart need the other form.
        if (!c.valid || c.text.empty())
        {
            EXPECT_TRUE(uuid.isNull()) << c.text;
        }
    }
}

namespace
{
// The character-by-character decoder the table one replaced, kept to hold
// the table one to its results.
int ReferenceDecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // The padding sign ends up here as well, so it is invalid wherever a digit is expected.
    return -1;
}

bool ReferenceFieldStringToUUID(std::string_view text, unsigned char bytes[16])
{
    // Cleared before any check, so each early return below leaves sixteen zero bytes.
    std::memset(bytes, 0, 16);
    if (text.empty())
        return true;
    if (text.size() != 24)
        return false;
    // Decoding goes into a local buffer and is copied at the very end; a bad character in a late
    // group therefore cannot leave half an id behind.
    unsigned char out[16];
    for (int group = 0; group < 5; ++group)
    {
        // Four digits of six bits fill 24 bits, which are then cut into three bytes. AwQF has the
        // digits 0, 48, 16 and 5, making 0x030405 and so the bytes 3, 4 and 5.
        unsigned v = 0;
        for (int k = 0; k < 4; ++k)
        {
            const int d = ReferenceDecodeChar(text[group * 4 + k]);
            if (d < 0)
                return false;
            v = (v << 6) | static_cast<unsigned>(d);
        }
        out[group * 3] = static_cast<unsigned char>(v >> 16);
        out[group * 3 + 1] = static_cast<unsigned char>(v >> 8);
        out[group * 3 + 2] = static_cast<unsigned char>(v);
    }
    const int a = ReferenceDecodeChar(text[20]);
    const int b = ReferenceDecodeChar(text[21]);
    if (a < 0 || b < 0)
        return false;
    // Takes all six bits of the first digit and the upper two of the second: D and w are 3 and 48,
    // giving 12 + 3 = 15. The lower four bits of the second digit are dropped, so Dx decodes to
    // the same byte as Dw.
    out[15] = static_cast<unsigned char>((a << 2) | (b >> 4));
    std::memcpy(bytes, out, 16);
    return true;
}

// Both forms of the decoding against the reference; the string form is
// tried on a field holding other bytes, as a kept record's field does.
void ExpectDecodingAsReference(const std::string& text, const std::string& label)
{
    unsigned char expected[16];
    const bool valid = ReferenceFieldStringToUUID(text, expected);
    unsigned char bytes[16];
    // A filler pattern exposes bytes the decoder forgets to write; on failure the raw form has to
    // zero all sixteen.
    std::memset(bytes, 0xA5, 16);
    EXPECT_EQ(SQLiteUtil::FieldStringToUUID(text, bytes), valid) << label;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16),
              std::string(reinterpret_cast<char*>(expected), 16))
        << label;
    // The old content is shorter than, equal to and longer than an id, so a decoder that reuses
    // the string's storage must also get its length right: 16 on success, 0 on failure.
    for (const std::string& previous : {std::string(), std::string(16, 'k'), std::string(40, 'k')})
    {
        std::string field = previous;
        EXPECT_EQ(SQLiteUtil::FieldStringToUUID(text, &field), valid) << label;
        EXPECT_EQ(field, valid ? std::string(reinterpret_cast<char*>(expected), 16) : std::string()) << label;
    }
    EXPECT_EQ(SQLiteUtil::FieldStringToUUID(text).toString(),
              valid ? QuorvaneTest::ToUuid(std::string(reinterpret_cast<char*>(expected), 16)).toString()
                    : Poco::UUID::null().toString())
        << label;
}
} // namespace

TEST(SQLiteUtil, UuidDecodingAgreesWithTheCharacterDecoder)
{
    std::string mixed;
    for (int i = 0; i < 16; ++i)
        mixed += static_cast<char>(i % 2 == 0 ? 0x00 : 0xFF);
    // Chosen for their bit patterns: all bits clear, all set, alternating bytes, and values around
    // the sign change of char. The bytes FB EF BE are four times the digit 62 and encode as four
    // plus signs, while the final FC produces a slash.
    const std::string uuids[] = {
        std::string(16, '\0'),
        std::string(16, '\xFF'),
        mixed,
        SequenceUuid(0x78), // across 0x7F and 0x80
        QuorvaneTest::Bytes({0xFB, 0xEF, 0xBE, 0xFB, 0xEF, 0xBE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0xFC}), // "+" and "/"
        QuorvaneTest::Bytes(
            {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}),
    };
    for (const std::string& uuid : uuids)
    {
        const std::string text = SQLiteUtil::UUIDToFieldString(uuid.data(), uuid.size());
        ExpectDecodingAsReference(text, text);
        // Every byte value at every place of the text, padding included.
        for (std::size_t at = 0; at < text.size(); ++at)
            for (int c = 0; c < 256; ++c)
            {
                // Each id yields 24 times 256 altered texts. Changes in the last two places must
                // stay valid, and in the place before them several characters lead to the same
                // last byte.
                std::string changed = text;
                changed[at] = static_cast<char>(c);
                ExpectDecodingAsReference(changed,
                                          text + " with " + std::to_string(c) + " at " + std::to_string(at));
            }
    }
    // Texts of other lengths, the dashed form among them.
    const std::string others[] = {
        "",
        "A",
        "AAECAwQFBgcICQoLDA0ODw=",
        "AAECAwQFBgcICQoLDA0ODw===",
        "aaecawqfbgcicqolda0odw==",
        "AAECAWQFBGCICQOLDA0ODW==",
        "00010203-0405-0607-0809-0a0b0c0d0e0f",
        "00010203-0405-0607-0809-0A0B0C0D0E0F",
        std::string(24, '\0'),
        std::string(24, '='),
    };
    // Changing only the letter case keeps a 24-character text valid but with other bytes, so those
    // two entries must decode to different ids and not fail.
    for (const std::string& text : others)
        ExpectDecodingAsReference(text, text);
}

TEST(SQLiteUtil, ListFieldStrings)
{
    // Each element is followed by a separator, the last one too. That keeps an empty list, which
    // gives no text, apart from a list with one empty element, which gives a single semicolon.
    EXPECT_EQ(SQLiteUtil::DataContainerToFieldString(std::vector<std::string>{"Bright", "Dark"}),
              "Bright;Dark;");
    EXPECT_EQ(SQLiteUtil::DataContainerToFieldString(std::vector<std::string>{}), "");
    // A separator inside an element would split it on the way back.
    EXPECT_EQ(SQLiteUtil::DataContainerToFieldString(std::vector<std::string>{"Rock;Pop", "", "It's"}),
              "RockPop;;It's;");

    struct Case
    {
        std::string text;
        std::vector<std::string> elements;
    } cases[] = {
        {"Bright;Dark;", {"Bright", "Dark"}},
        {"Bright;Dark", {"Bright"}},
        {";;", {"", ""}},
        {"", {}},
        {"no separator", {}},
    };
    for (const Case& c : cases)
    {
        // The vector form appends to what is there, so the earlier element has to survive.
        std::vector<std::string> out{"kept"};
        SQLiteUtil::FieldStringToDataArray(c.text, out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.elements.begin(), c.elements.end());
        EXPECT_EQ(out, expected) << c.text;

        google::protobuf::RepeatedPtrField<std::string> field;
        SQLiteUtil::FieldStringToRepeatedData(c.text, &field);
        EXPECT_EQ(std::vector<std::string>(field.begin(), field.end()), c.elements) << c.text;
    }
}

TEST(SQLiteUtil, UuidListSkipsInvalidPieces)
{
    google::protobuf::RepeatedPtrField<std::string> uuids;
    *uuids.Add() = SequenceUuid(0);
    *uuids.Add() = SequenceUuid(16);
    const std::string text = SQLiteUtil::UUIDListToFieldString(uuids);
    // Two entries of 24 characters, each with its separator.
    ASSERT_EQ(text.size(), 2u * 25u);
    EXPECT_EQ(text.substr(0, 25), "AAECAwQFBgcICQoLDA0ODw==;");

    google::protobuf::RepeatedPtrField<std::string> back;
    // The leading semicolon makes an empty piece. Parsed alone, empty text would count as the
    // all-zero id, but in a list it is skipped like the garbage; the tail has no separator and is
    // dropped too.
    SQLiteUtil::FieldStringToUUIDList(";garbage;" + text + "tail", &back);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], SequenceUuid(0));
    EXPECT_EQ(back[1], SequenceUuid(16));
}

TEST(SQLiteUtil, SqlTextHelpers)
{
    EXPECT_EQ(SQLiteUtil::MakeStringLiteral("It's"), "'It''s'");
    EXPECT_EQ(SQLiteUtil::MakeStringLiteral(""), "''");
    EXPECT_EQ(SQLiteUtil::ValidateIdentifier("Sound \"Data\"\tbase\r\n"), "SoundDatabase");

    std::string sql = "SELECT";
    // Without columns no ORDER BY is added, since the bare keyword would be a syntax error.
    SQLiteUtil::AppendOrder(sql, {}, true);
    EXPECT_EQ(sql, "SELECT");
    SQLiteUtil::AppendOrder(sql, {"Name", "ID"}, std::vector<bool>{true, false});
    EXPECT_EQ(sql, "SELECT ORDER BY Name ASC,ID DESC");
    // A zero limit or offset adds nothing. The helpers append to the same string, so they have to
    // be called in the order SQL expects: order first, then limit, then offset.
    SQLiteUtil::AppendLimitAndOffset(sql, 50, 0);
    EXPECT_EQ(sql, "SELECT ORDER BY Name ASC,ID DESC LIMIT 50");
    SQLiteUtil::AppendLimitAndOffset(sql, 0, 100);
    EXPECT_EQ(sql, "SELECT ORDER BY Name ASC,ID DESC LIMIT 50 OFFSET 100");

    std::string list;
    // The third value is 2 to the power of 40 and would be cut short if the numbers passed through
    // 32 bits.
    SQLiteUtil::AppendLiteralList(std::vector<int64_t>{7, -9, 1LL << 40}, list);
    EXPECT_EQ(list, "7,-9,1099511627776");

    const std::string id = SQLiteUtil::GenerateRandomIdentifier("Temp_");
    ASSERT_EQ(id.size(), 5u + 32u);
    // The search starts behind the five characters of the prefix, because the prefix itself has
    // letters outside the hexadecimal digits.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 5), std::string::npos);
    EXPECT_NE(id, SQLiteUtil::GenerateRandomIdentifier("Temp_"));
}

TEST(ProgramCategoryNames, Lookups)
{
    using Quorvane::TalvorCategoryNames;
    struct Count
    {
        int category;
        int count;
    } counts[] = {{0, 4}, {1, 3}, {2, 2}, {15, 3}, {16, 0}, {17, 0}, {-1, 0}, {100, 0}};
    // Numbers outside the known categories, negative ones included, must report no subcategories
    // rather than index past the tables.
    for (const Count& c : counts)
        EXPECT_EQ(TalvorCategoryNames::GetNumProgramSubCategories(c.category), c.count) << c.category;

    EXPECT_EQ(TalvorCategoryNames::GetProgramCategoryName(0), "Keyboard");
    EXPECT_EQ(TalvorCategoryNames::GetProgramCategoryName(15), "Drums");
    EXPECT_EQ(TalvorCategoryNames::GetProgramCategoryName(16), "User 16");
    EXPECT_EQ(TalvorCategoryNames::GetProgramCategoryName(17), "User 17");
    EXPECT_EQ(TalvorCategoryNames::GetProgramCategoryName(-3), "User -3");
    EXPECT_EQ(TalvorCategoryNames::GetProgramSubCategoryName(0, 3), "Clav/Harpsi");
    EXPECT_EQ(TalvorCategoryNames::GetProgramSubCategoryName(3, 5), "User 3");
    // Category 0 has four subcategories, so 8 is out of range. The fallback name carries the
    // category number and not the subcategory.
    EXPECT_EQ(TalvorCategoryNames::GetProgramSubCategoryName(0, 8), "User 0");
    EXPECT_EQ(TalvorCategoryNames::GetProgramSubCategoryName(15, 2), "Perc");
}

TEST(SoundDatabaseVocabularies, ColorPresetNames)
{
    using Quorvane::SoundDatabase;
    EXPECT_EQ(SoundDatabase::GetColorPresetName(0), "Off");
    EXPECT_EQ(SoundDatabase::GetColorPresetName(0xFF0091FF), "Red");
    EXPECT_EQ(SoundDatabase::GetColorPresetName(0xFF6C9999), "Teal");
    // An unknown colour is named by its hexadecimal value in capitals, without a prefix or leading
    // zeros.
    EXPECT_EQ(SoundDatabase::GetColorPresetName(0x12), "12");
    EXPECT_EQ(SoundDatabase::GetColorPresetName(0xFF123456), "FF123456");

    // These arrays are reached by position, so inserting or reordering entries changes what an
    // index means; the checks pin a few of the places.
    EXPECT_STREQ(SoundDatabase::DataTypeNames[TavuProtocolMessage::SoundDatabase::DATA_TYPE_MULTISAMPLE_SET],
                 "Multisample Set");
    EXPECT_STREQ(SoundDatabase::GenrePresets[26], "70's Fusion");
    EXPECT_STREQ(SoundDatabase::TagPresets[11], "Synthesized");
    ASSERT_EQ(SoundDatabase::InstrumentPresets().size(), 26u);
    EXPECT_EQ(SoundDatabase::InstrumentPresets()[4], SoundDatabase::Instrument("Organ", "Tonewheel Orgran"));
    // Every preset is filed under one of the main categories.
    for (const auto& preset : SoundDatabase::InstrumentPresets())
    {
        bool found = false;
        for (const char* main : SoundDatabase::InstrumentMainCategories)
            found = found || preset.GetMainCategory() == main;
        EXPECT_TRUE(found) << preset.GetMainCategory();
    }
}
