#pragma once

#include <Poco/UUID.h>

#include <google/protobuf/repeated_field.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quorvane
{

// Text forms of cells and the small SQL text helpers. Values never reach a
// statement through these: callers bind them; the literal helpers serve
// diagnostics and identifiers only.
class SQLiteUtil
{
  public:
    static const char* const ListSeparatorString;
    static const char* const InvalidCharactersForIdentifier;

    // Standard Base64 of the 16 bytes, 24 characters ending in "==".
    static std::string UUIDToFieldString(const Poco::UUID& uuid);
    static std::string UUIDToFieldString(const void* bytes, std::size_t length);
    // Base64 of the first 3 * (n / 3) bytes, without padding.
    static std::string PartialUUIDToFieldString(const Poco::UUID& uuid, int n);
    static std::string PartialUUIDToFieldString(const void* bytes, std::size_t length, int n);

    // The empty string is the all-zero UUID and counts as valid; anything else
    // that is not a 24-character field string is invalid and yields zeros.
    static bool FieldStringToUUID(std::string_view text, unsigned char bytes[16]);
    static Poco::UUID FieldStringToUUID(std::string_view text);
    static bool FieldStringToUUID(std::string_view text, std::string* bytes);

    // Every element followed by ";". A ";" inside an element would split it
    // when read back, so it is dropped from the element.
    template <typename Container> static std::string DataContainerToFieldString(const Container& elements)
    {
        std::string text;
        for (const auto& element : elements)
            AppendListElement(element, text);
        return text;
    }
    static void AppendListElement(const std::string& element, std::string& text);
    // The elements are appended; elements the field kept from a Clear() are
    // reused with their storage.
    static void FieldStringToRepeatedData(std::string_view text,
                                          google::protobuf::RepeatedPtrField<std::string>* out);
    static void FieldStringToDataArray(std::string_view text, std::vector<std::string>& out);

    static std::string UUIDListToFieldString(const google::protobuf::RepeatedPtrField<std::string>& uuids);
    static void FieldStringToUUIDList(std::string_view text,
                                      google::protobuf::RepeatedPtrField<std::string>* out);

    static std::string MakeStringLiteral(const std::string& text);
    // column + " LIKE ?", with "%" + text + "%" appended to the bindings.
    static std::string MakeLikeExpressionContains(const std::string& column, const std::string& text,
                                                  std::vector<std::string>& bindings);
    static void AppendLiteral(const std::string& value, std::string& sql);
    static void AppendLiteralList(const int64_t* first, const int64_t* last, std::string& sql);
    static void AppendLiteralList(const std::vector<int64_t>& values, std::string& sql);
    static void AppendOrder(std::string& sql, const std::vector<std::string>& columns, bool ascending);
    static void AppendOrder(std::string& sql, const std::vector<std::string>& columns,
                            const std::vector<bool>& ascending);
    static void AppendLimitAndOffset(std::string& sql, int64_t limit, int64_t offset);
    static std::string ValidateIdentifier(const std::string& name);
    static std::string GenerateRandomIdentifier(const std::string& prefix);
};

} // namespace Quorvane
