#include "Database/SQLiteUtil.h"

#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <cstring>

namespace Quorvane
{

const char* const SQLiteUtil::ListSeparatorString = ";";
const char* const SQLiteUtil::InvalidCharactersForIdentifier = "\"\t\n\r ";

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c)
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
    return -1;
}

std::string Base64(const unsigned char* bytes, std::size_t length, bool pad)
{
    std::string out;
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
    if (n >= 16 && length >= 16)
        return Base64(static_cast<const unsigned char*>(bytes), 16, true);
    if (n <= 0)
        return std::string();
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n) / 3 * 3, length / 3 * 3);
    return Base64(static_cast<const unsigned char*>(bytes), count, false);
}

bool SQLiteUtil::FieldStringToUUID(std::string_view text, unsigned char bytes[16])
{
    std::memset(bytes, 0, 16);
    if (text.empty())
        return true;
    if (text.size() != 24)
        return false;
    unsigned char out[16];
    for (int group = 0; group < 5; ++group)
    {
        unsigned v = 0;
        for (int k = 0; k < 4; ++k)
        {
            const int d = DecodeChar(text[group * 4 + k]);
            if (d < 0)
                return false;
            v = (v << 6) | static_cast<unsigned>(d);
        }
        out[group * 3] = static_cast<unsigned char>(v >> 16);
        out[group * 3 + 1] = static_cast<unsigned char>(v >> 8);
        out[group * 3 + 2] = static_cast<unsigned char>(v);
    }
    const int a = DecodeChar(text[20]);
    const int b = DecodeChar(text[21]);
    if (a < 0 || b < 0)
        return false;
    out[15] = static_cast<unsigned char>((a << 2) | (b >> 4));
    std::memcpy(bytes, out, 16);
    return true;
}

Poco::UUID SQLiteUtil::FieldStringToUUID(std::string_view text)
{
    unsigned char bytes[16];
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
    if (valid)
        bytes->assign(reinterpret_cast<const char*>(raw), 16);
    else
        bytes->clear();
    return valid;
}

void SQLiteUtil::AppendListElement(const std::string& element, std::string& text)
{
    for (char c : element)
        if (c != ';')
            text += c;
    text += ListSeparatorString;
}

namespace
{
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
    SplitList(text, [out](std::string_view piece) { out->Add()->assign(piece.data(), piece.size()); });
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
                  if (!piece.empty() && FieldStringToUUID(piece, bytes))
                      out->Add()->assign(reinterpret_cast<const char*>(bytes), 16);
              });
}

std::string SQLiteUtil::MakeStringLiteral(const std::string& text)
{
    std::string out = "'";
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
    bindings.push_back("%" + text + "%");
    return column + " LIKE ?";
}

void SQLiteUtil::AppendLiteral(const std::string& value, std::string& sql)
{
    sql += MakeStringLiteral(value);
}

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
    std::string out;
    for (char c : name)
        if (c != '\0' && std::strchr(InvalidCharactersForIdentifier, c) == nullptr)
            out += c;
    return out;
}

std::string SQLiteUtil::GenerateRandomIdentifier(const std::string& prefix)
{
    std::string text = Poco::UUIDGenerator::defaultGenerator().createOne().toString();
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return prefix + text;
}

} // namespace Quorvane
