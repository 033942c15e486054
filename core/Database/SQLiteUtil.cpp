/*
 * Converts values to the text kept in columns or placed in SQL, and back again. A UUID is stored
 * as the padded Base64 of its 16 bytes, which makes 24 characters, and a list is stored with a ';'
 * after each element. The readers undo exactly these two forms: DecodeUuid handles the UUID text
 * and SplitList cuts the lists. The SQL helpers mostly append to a statement the caller is
 * building, so they must be called in clause order.
 */
#include "Database/SQLiteUtil.h"

#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace Quorvane
{

const char* const SQLiteUtil::ListSeparatorString = ";";
const char* const SQLiteUtil::InvalidCharactersForIdentifier = "\"\t\n\r ";

namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Larger than any digit value, 0 to 63, so it stands out when digits are combined with OR.
constexpr unsigned char kNotInAlphabet = 0xFF;

constexpr std::array<unsigned char, 256> MakeDecodeTable()
{
    std::array<unsigned char, 256> table{};
    // Zero is the valid digit of 'A', so unused entries need a marker of their own.
    for (unsigned char& value : table)
        value = kNotInAlphabet;
    // Inverts the alphabet: 'A' maps to 0, 'B' to 1 and '/' to 63.
    for (unsigned char i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<unsigned char, 256> kDecode = MakeDecodeTable();

// The 16 bytes of a 24-character field string; the last two characters are
// padding and not looked at. Nothing is written when a character is not in
// the alphabet. Every page of records decodes one per row, hence the table
// and a single test for all characters.
bool DecodeUuid(const char* text, unsigned char bytes[16])
{
    // The cast keeps characters above 127 from becoming negative indexes.
    const auto digit = [text](int i) { return unsigned{kDecode[static_cast<unsigned char>(text[i])]}; };
    unsigned char out[16];
    unsigned seen = 0;
    // Five groups of four characters give 15 bytes; the sixteenth comes from the two characters
    // after them.
    for (int group = 0; group < 5; ++group)
    {
        const unsigned a = digit(group * 4);
        const unsigned b = digit(group * 4 + 1);
        const unsigned c = digit(group * 4 + 2);
        const unsigned d = digit(group * 4 + 3);
        seen |= a | b | c | d;
        // Joins four 6-bit digits into 24 bits. "AQID" has the digits 0, 16, 8 and 3, which make
        // 0x010203 and so the bytes 1, 2 and 3.
        const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
        out[group * 3] = static_cast<unsigned char>(v >> 16);
        out[group * 3 + 1] = static_cast<unsigned char>(v >> 8);
        out[group * 3 + 2] = static_cast<unsigned char>(v);
    }
    const unsigned a = digit(20);
    const unsigned b = digit(21);
    seen |= a | b;
    // Six bits from the first digit and the top two of the second: "/w" is 63 and 48, giving 252 |
    // 3 = 255. The second digit's low four bits are ignored.
    out[15] = static_cast<unsigned char>((a << 2) | (b >> 4));
    // Valid digits use only the low six bits, so their OR exceeds 63 only if a marker was among
    // them.
    if (seen > 63)
        return false;
    std::memcpy(bytes, out, 16);
    return true;
}

// With pad false, one or two bytes left after the last full group of three are dropped instead of
// being encoded.
std::string Base64(const unsigned char* bytes, std::size_t length, bool pad)
{
    std::string out;
    // Rounds up to whole groups: 16 bytes reserve 18 / 3 * 4 = 24 characters.
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two give three characters and "=". A
    // 16-byte UUID leaves one.
    if (pad && i < length)
    {
        const std::size_t rest = length - i;
        const unsigned v = (bytes[i] << 16) | (rest > 1 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void UuidBytes(const Poco::UUID& uuid, unsigned char bytes[16])
{
    uuid.copyTo(reinterpret_cast<char*>(bytes));
}
} // namespace

std::string SQLiteUtil::UUIDToFieldString(const Poco::UUID& uuid)
{
    unsigned char bytes[16];
    UuidBytes(uuid, bytes);
    return Base64(bytes, 16, true);
}

std::string SQLiteUtil::UUIDToFieldString(const void* bytes, std::size_t length)
{
    return Base64(static_cast<const unsigned char*>(bytes), length, true);
}

std::string SQLiteUtil::PartialUUIDToFieldString(const Poco::UUID& uuid, int n)
{
    unsigned char bytes[16];
    UuidBytes(uuid, bytes);
    return PartialUUIDToFieldString(bytes, 16, n);
}

std::string SQLiteUtil::PartialUUIDToFieldString(const void* bytes, std::size_t length, int n)
{
    // The full padded form is returned only when all 16 bytes are asked for and present.
    if (n >= 16 && length >= 16)
        return Base64(static_cast<const unsigned char*>(bytes), 16, true);
    // Also keeps a negative n from turning into a huge count in the cast below.
    if (n <= 0)
        return std::string();
    // Rounded down to whole groups of three bytes, so the text is a true prefix of the full field
    // string. For n = 8 that is 6 bytes and 8 characters.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n) / 3 * 3, length / 3 * 3);
    return Base64(static_cast<const unsigned char*>(bytes), count, false);
}

bool SQLiteUtil::FieldStringToUUID(std::string_view text, unsigned char bytes[16])
{
    // The length is tested first because DecodeUuid reads 22 characters without checking bounds.
    if (text.size() == 24 && DecodeUuid(text.data(), bytes))
        return true;
    // Empty text counts as valid and means 16 zero bytes. Malformed text gives the same bytes but
    // returns false.
    std::memset(bytes, 0, 16);
    return text.empty();
}

Poco::UUID SQLiteUtil::FieldStringToUUID(std::string_view text)
{
    unsigned char bytes[16];
    // Malformed and empty text both end as the null UUID, so callers of this overload cannot tell
    // them apart.
    if (!FieldStringToUUID(text, bytes))
        return Poco::UUID::null();
    Poco::UUID uuid;
    uuid.copyFrom(reinterpret_cast<const char*>(bytes));
    return uuid;
}

bool SQLiteUtil::FieldStringToUUID(std::string_view text, std::string* bytes)
{
    unsigned char raw[16];
    const bool valid = FieldStringToUUID(text, raw);
    // Appending to the cleared field keeps its storage at less cost than assign.
    bytes->clear();
    // Empty text therefore fills the field with 16 zero bytes, while malformed text leaves it
    // empty.
    if (valid)
        bytes->append(reinterpret_cast<const char*>(raw), 16);
    return valid;
}

void SQLiteUtil::AppendListElement(const std::string& element, std::string& text)
{
    // The format has no escape for the separator, so it is removed from the element: "a;b" is
    // stored as "ab;".
    for (char c : element)
        if (c != ';')
            text += c;
    text += ListSeparatorString;
}

namespace
{
// Passes on only pieces that a ';' ends: "a;b;" gives a and b, while "a;b" gives just a. An empty
// piece is passed on too. The pieces are views into text, so append must copy what it keeps.
template <typename Append> void SplitList(std::string_view text, Append append)
{
    std::size_t start = 0;
    for (std::size_t end = text.find(';'); end != std::string_view::npos; end = text.find(';', start))
    {
        append(text.substr(start, end - start));
        start = end + 1;
    }
}
} // namespace

void SQLiteUtil::FieldStringToRepeatedData(std::string_view text,
                                           google::protobuf::RepeatedPtrField<std::string>* out)
{
    SplitList(text,
              [out](std::string_view piece)
              {
                  // Appending to the kept, cleared element costs less than assign.
                  std::string* element = out->Add();
                  element->clear();
                  element->append(piece.data(), piece.size());
              });
}

void SQLiteUtil::FieldStringToDataArray(std::string_view text, std::vector<std::string>& out)
{
    SplitList(text, [&out](std::string_view piece) { out.emplace_back(piece); });
}

std::string SQLiteUtil::UUIDListToFieldString(const google::protobuf::RepeatedPtrField<std::string>& uuids)
{
    std::string text;
    for (const std::string& uuid : uuids)
    {
        // The Base64 alphabet has no ';', so these elements need no stripping. Each 16-byte UUID
        // takes 25 characters with its separator.
        text += UUIDToFieldString(uuid.data(), uuid.size());
        text += ListSeparatorString;
    }
    return text;
}

void SQLiteUtil::FieldStringToUUIDList(std::string_view text,
                                       google::protobuf::RepeatedPtrField<std::string>* out)
{
    SplitList(text,
              [out](std::string_view piece)
              {
                  unsigned char bytes[16];
                  // An empty piece would decode as a valid zero UUID, hence the separate test.
                  // Malformed pieces are skipped, so the result can be shorter than the stored
                  // list.
                  if (!piece.empty() && FieldStringToUUID(piece, bytes))
                      out->Add()->assign(reinterpret_cast<const char*>(bytes), 16);
              });
}

std::string SQLiteUtil::MakeStringLiteral(const std::string& text)
{
    std::string out = "'";
    // A quote inside an SQL literal is written twice: it's becomes 'it''s'.
    for (char c : text)
    {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

std::string SQLiteUtil::MakeLikeExpressionContains(const std::string& column, const std::string& text,
                                                   std::vector<std::string>& bindings)
{
    // The text travels as a binding for the '?' returned below, so expressions must enter the SQL
    // in the order in which their bindings were pushed.
    bindings.push_back("%" + text + "%");
    return column + " LIKE ?";
}

void SQLiteUtil::AppendLiteral(const std::string& value, std::string& sql)
{
    sql += MakeStringLiteral(value);
}

// last is exclusive, and an empty range appends nothing.
void SQLiteUtil::AppendLiteralList(const int64_t* first, const int64_t* last, std::string& sql)
{
    for (const int64_t* p = first; p != last; ++p)
    {
        if (p != first)
            sql += ',';
        sql += std::to_string(*p);
    }
}

void SQLiteUtil::AppendLiteralList(const std::vector<int64_t>& values, std::string& sql)
{
    AppendLiteralList(values.data(), values.data() + values.size(), sql);
}

void SQLiteUtil::AppendOrder(std::string& sql, const std::vector<std::string>& columns, bool ascending)
{
    AppendOrder(sql, columns, std::vector<bool>(columns.size(), ascending));
}

void SQLiteUtil::AppendOrder(std::string& sql, const std::vector<std::string>& columns,
                             const std::vector<bool>& ascending)
{
    if (columns.empty())
        return;
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < columns.size(); ++i)
    {
        if (i > 0)
            sql += ',';
        sql += columns[i];
        // Columns beyond the end of the flags sort ascending: a and b with the single flag false
        // give "a DESC,b ASC".
        sql += (i < ascending.size() && !ascending[i]) ? " DESC" : " ASC";
    }
}

void SQLiteUtil::AppendLimitAndOffset(std::string& sql, int64_t limit, int64_t offset)
{
    if (limit > 0)
        sql += " LIMIT " + std::to_string(limit);
    if (offset > 0)
        sql += " OFFSET " + std::to_string(offset);
}

std::string SQLiteUtil::ValidateIdentifier(const std::string& name)
{
    // Listed characters are removed, not rejected: "My Table" becomes MyTable, and a name made up
    // only of them becomes empty.
    std::string out;
    for (char c : name)
        if (c != '\0' && std::strchr(InvalidCharactersForIdentifier, c) == nullptr)
            out += c;
    return out;
}

std::string SQLiteUtil::GenerateRandomIdentifier(const std::string& prefix)
{
    std::string text = Poco::UUIDGenerator::defaultGenerator().createOne().toString();
    // A hyphen cannot stand in an unquoted identifier. The 32 hex digits left may start with a
    // number, which is not allowed there either, so prefix should begin with a letter.
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return prefix + text;
}

} // namespace Quorvane
