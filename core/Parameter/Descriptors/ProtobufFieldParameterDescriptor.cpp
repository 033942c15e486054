/*
 * Lets single protobuf fields be handled as parameters, moving values between a message and
 * ParameterValue through reflection and converting them to and from text. Create picks a
 * descriptor class from the field's C++ type. The integer and bool classes share one template,
 * which takes its reflection calls and conversions from a kind struct, while enums and strings
 * have their own classes. Reads and writes first pass through Fits: a message that does not match
 * reads as a zero, first or empty value, and a write to it does nothing. Unsigned fields travel in
 * signed values of the same width, so their bits survive but their sign may not.
 */
#include "Parameter/Descriptors/ProtobufFieldParameterDescriptor.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace Quorvane
{

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace
{

// Extraction stops at the first character that does not belong to the number, so "12abc" reads as
// 12.
template <typename T> T ReadStream(const std::string& text)
{
    std::istringstream in(text);
    T value{};
    // On overflow the stream stores the nearest limit in value and sets the fail state. Returning
    // T{} here turns such text into zero instead of that limit: "99999999999" read as a 32-bit int
    // gives 0.
    if (!(in >> value))
    {
        return T{};
    }
    return value;
}

template <typename T> std::string WriteStream(T value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// A null result tells ProtobufFieldParameter to fall back to its dummy descriptor, so a kind added
// here starts working there with no further change.
std::unique_ptr<ProtobufFieldParameterDescriptor>
ProtobufFieldParameterDescriptor::Create(const FieldDescriptor* field)
{
    // Repeated fields, maps among them, must stop here, because the singular reflection calls used
    // by the descriptors abort on them.
    if (field == nullptr || field->is_repeated())
    {
        return nullptr;
    }
    switch (field->cpp_type())
    {
    case FieldDescriptor::CPPTYPE_INT32:
        return std::make_unique<Int32FieldParameterDescriptor>(field);
    case FieldDescriptor::CPPTYPE_UINT32:
        return std::make_unique<UInt32FieldParameterDescriptor>(field);
    case FieldDescriptor::CPPTYPE_INT64:
        return std::make_unique<Int64FieldParameterDescriptor>(field);
    case FieldDescriptor::CPPTYPE_UINT64:
        return std::make_unique<UInt64FieldParameterDescriptor>(field);
    case FieldDescriptor::CPPTYPE_BOOL:
        return std::make_unique<BoolFieldParameterDescriptor>(field);
    case FieldDescriptor::CPPTYPE_ENUM:
        // The enum descriptor clamps indices to 0..value_count() - 1, which needs at least one
        // declared value; with none the upper bound would be -1.
        if (field->enum_type() == nullptr || field->enum_type()->value_count() == 0)
        {
            return nullptr;
        }
        return std::make_unique<EnumFieldParameterDescriptor>(field);
    // Bytes fields share this C++ type with string fields, so both get the string descriptor.
    case FieldDescriptor::CPPTYPE_STRING:
        return std::make_unique<StringFieldParameterDescriptor>(field);
    default:
        return nullptr;
    }
}

// The field is dereferenced here without a test, so it must not be null; Create has already ruled
// that out. The pointer is borrowed, and the descriptor pool that owns the field has to outlive
// this object.
ProtobufFieldParameterDescriptor::ProtobufFieldParameterDescriptor(const FieldDescriptor* field)
    : ParameterDescriptor(field->name().c_str(), false), mField(field)
{
}

// Compares descriptor pointers, not type names. A message of the same name built from a different
// descriptor pool therefore does not fit.
bool ProtobufFieldParameterDescriptor::Fits(const Message* message) const
{
    return message != nullptr && message->GetDescriptor() == mField->containing_type();
}

// ---------------------------------------------------------------------------

// Each kind: the field's reflection calls, the parameter value of what it
// holds, and the type its text is read as.
struct Int32FieldKind
{
    using Text = int;
    static ParameterValue Zero() { return ParameterValue(0); }
    static ParameterValue Get(const Message& message, const FieldDescriptor* field)
    {
        return ParameterValue(message.GetReflection()->GetInt32(message, field));
    }
    static void Set(Message* message, const FieldDescriptor* field, const ParameterValue& value)
    {
        message->GetReflection()->SetInt32(message, field, value.GetInt32());
    }
    static std::string ToText(const ParameterValue& value) { return WriteStream(value.GetInt32()); }
    static ParameterValue FromText(Text text) { return ParameterValue(text); }
};

// The value is held as int32_t with the same 32 bits: a field of 3000000000 becomes -1294967296 in
// the parameter, and the cast in Set turns it back into 3000000000.
struct UInt32FieldKind
{
    using Text = unsigned int;
    static ParameterValue Zero() { return ParameterValue(0); }
    static ParameterValue Get(const Message& message, const FieldDescriptor* field)
    {
        return ParameterValue(static_cast<int32_t>(message.GetReflection()->GetUInt32(message, field)));
    }
    static void Set(Message* message, const FieldDescriptor* field, const ParameterValue& value)
    {
        message->GetReflection()->SetUInt32(message, field, static_cast<uint32_t>(value.GetInt32()));
    }
    static std::string ToText(const ParameterValue& value) { return WriteStream(value.GetInt32()); }
    static ParameterValue FromText(Text text) { return ParameterValue(static_cast<int32_t>(text)); }
};

struct Int64FieldKind
{
    using Text = long long;
    static ParameterValue Zero() { return ParameterValue(0LL); }
    static ParameterValue Get(const Message& message, const FieldDescriptor* field)
    {
        // int64_t is long on some platforms and long long on others; the cast settles on long long
        // for both.
        return ParameterValue(static_cast<long long>(message.GetReflection()->GetInt64(message, field)));
    }
    static void Set(Message* message, const FieldDescriptor* field, const ParameterValue& value)
    {
        message->GetReflection()->SetInt64(message, field, value.GetInt64());
    }
    static std::string ToText(const ParameterValue& value)
    {
        return WriteStream(static_cast<long long>(value.GetInt64()));
    }
    static ParameterValue FromText(Text text) { return ParameterValue(text); }
};

// Uses the same scheme as the 32-bit unsigned kind, with the 64 bits carried in a long long. Get
// and Set must cast in opposite directions for large numbers to come back intact.
struct UInt64FieldKind
{
    using Text = unsigned long long;
    static ParameterValue Zero() { return ParameterValue(0LL); }
    static ParameterValue Get(const Message& message, const FieldDescriptor* field)
    {
        return ParameterValue(static_cast<long long>(message.GetReflection()->GetUInt64(message, field)));
    }
    static void Set(Message* message, const FieldDescriptor* field, const ParameterValue& value)
    {
        message->GetReflection()->SetUInt64(message, field, static_cast<uint64_t>(value.GetInt64()));
    }
    static std::string ToText(const ParameterValue& value)
    {
        // Casting back to unsigned before printing shows a stored -1 as 18446744073709551615,
        // which FromText turns into -1 again.
        return WriteStream(static_cast<unsigned long long>(value.GetInt64()));
    }
    static ParameterValue FromText(Text text) { return ParameterValue(static_cast<long long>(text)); }
};

// The parameter side holds 0 or 1 as an integer. Set takes any nonzero value as true.
struct BoolFieldKind
{
    using Text = bool;
    static ParameterValue Zero() { return ParameterValue(0); }
    static ParameterValue Get(const Message& message, const FieldDescriptor* field)
    {
        return ParameterValue(message.GetReflection()->GetBool(message, field) ? 1 : 0);
    }
    static void Set(Message* message, const FieldDescriptor* field, const ParameterValue& value)
    {
        message->GetReflection()->SetBool(message, field, value.GetInt32() != 0);
    }
    // Streams print a bool as "1" or "0" by default, and ReadStream accepts the same two forms.
    // The word "true" does not parse and so reads as false.
    static std::string ToText(const ParameterValue& value) { return WriteStream(value.GetInt32() != 0); }
    static ParameterValue FromText(Text text) { return ParameterValue(text ? 1 : 0); }
};

// A field that is not set gives its protobuf default, since the reflection getters return that. A
// zero result can thus mean a real zero, a default or a message that does not fit.
template <class Kind>
ParameterValue ScalarFieldParameterDescriptor<Kind>::ReadFromMessage(const Message* message) const
{
    if (!Fits(message))
    {
        return Kind::Zero();
    }
    return Kind::Get(*message, mField);
}

// Values are not clipped on this path; the kind's Set only converts them to the field's type.
template <class Kind>
void ScalarFieldParameterDescriptor<Kind>::WriteToMessage(Message* message, const ParameterValue& value) const
{
    if (Fits(message))
    {
        Kind::Set(message, mField, value);
    }
}

template <class Kind>
std::string ScalarFieldParameterDescriptor<Kind>::ConvertValueToText(const ParameterValue& value) const
{
    return Kind::ToText(value);
}

template <class Kind>
ParameterValue ScalarFieldParameterDescriptor<Kind>::ConvertTextToValue(const std::string& text) const
{
    return Kind::FromText(ReadStream<typename Kind::Text>(text));
}

// The template's member bodies exist only in this file, so each kind has to be instantiated here
// for other files to link against it. A new kind needs its own line, placed after its struct is
// defined.
template class ScalarFieldParameterDescriptor<Int32FieldKind>;
template class ScalarFieldParameterDescriptor<UInt32FieldKind>;
template class ScalarFieldParameterDescriptor<Int64FieldKind>;
template class ScalarFieldParameterDescriptor<UInt64FieldKind>;
template class ScalarFieldParameterDescriptor<BoolFieldKind>;

int Int32FieldParameterDescriptor::GetMinValue() const
{
    return std::numeric_limits<int32_t>::min();
}

int Int32FieldParameterDescriptor::GetMaxValue() const
{
    return std::numeric_limits<int32_t>::max();
}

// A 64-bit limit does not fit the int that GetMinValue returns, so the real range is given by this
// pair of ParameterValue overrides.
ParameterValue Int64FieldParameterDescriptor::GetMinValueAsParameterValue() const
{
    return ParameterValue(static_cast<long long>(std::numeric_limits<int64_t>::min()));
}

ParameterValue Int64FieldParameterDescriptor::GetMaxValueAsParameterValue() const
{
    return ParameterValue(static_cast<long long>(std::numeric_limits<int64_t>::max()));
}

ParameterValue UInt64FieldParameterDescriptor::GetMinValueAsParameterValue() const
{
    return ParameterValue(0LL);
}

// The largest unsigned 64-bit number has all bits set, which is -1 in the signed value that
// carries it.
ParameterValue UInt64FieldParameterDescriptor::GetMaxValueAsParameterValue() const
{
    return ParameterValue(-1LL);
}

// ---------------------------------------------------------------------------

EnumFieldParameterDescriptor::EnumFieldParameterDescriptor(const FieldDescriptor* field)
    : ProtobufFieldParameterDescriptor(field), mEnum(field->enum_type())
{
}

// Indices start at 0, so an enum with three values has a maximum of 2.
int EnumFieldParameterDescriptor::GetMaxValue() const
{
    return mEnum->value_count() - 1;
}

// std::clamp requires its lower bound not to exceed the upper one, which holds because Create
// refuses empty enums. With three values, 7 becomes 2 and -1 becomes 0.
int EnumFieldParameterDescriptor::ClipIndex(int index) const
{
    return std::clamp(index, 0, mEnum->value_count() - 1);
}

void EnumFieldParameterDescriptor::ClipValue(ParameterValue& value) const
{
    value.SetInt32(ClipIndex(value.GetInt32()));
}

bool EnumFieldParameterDescriptor::IsValidValue(const ParameterValue& value) const
{
    const int index = value.GetInt32();
    return index >= 0 && index < mEnum->value_count();
}

// Translates the stored number into a declaration index. For an enum declared as A = 0, B = 5, C =
// 2, a field holding 5 reads as 1.
ParameterValue EnumFieldParameterDescriptor::ReadFromMessage(const Message* message) const
{
    if (!Fits(message))
    {
        return ParameterValue(0);
    }
    // A number the enum does not declare (kept by proto3) reads as the first value.
    const auto* value = mEnum->FindValueByNumber(message->GetReflection()->GetEnumValue(*message, mField));
    // When several names share a number, the lookup returns the first one declared, so an alias
    // that was written by index reads back as that first name's index.
    return ParameterValue(value != nullptr ? value->index() : 0);
}

// Goes from index to enum value, the reverse of the read. Clipping comes before the lookup because
// value() must not be given an index out of range.
void EnumFieldParameterDescriptor::WriteToMessage(Message* message, const ParameterValue& value) const
{
    if (Fits(message))
    {
        message->GetReflection()->SetEnum(message, mField, mEnum->value(ClipIndex(value.GetInt32())));
    }
}

// An index outside the enum gives empty text here, whereas a write clips it to the nearest value.
std::string EnumFieldParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    const int index = value.GetInt32();
    if (index < 0 || index >= mEnum->value_count())
    {
        return std::string();
    }
    return mEnum->value(index)->name();
}

// The name must match exactly, including case and spaces. An unknown name gives index 0, the same
// result as the name of the first value.
ParameterValue EnumFieldParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    const auto* value = mEnum->FindValueByName(text);
    return ParameterValue(value != nullptr ? value->index() : 0);
}

// ---------------------------------------------------------------------------

ParameterValue StringFieldParameterDescriptor::ReadFromMessage(const Message* message) const
{
    if (!Fits(message))
    {
        return ParameterValue("");
    }
    return ParameterValue(message->GetReflection()->GetString(*message, mField));
}

// The string is stored unchanged, with no clipping, for string and bytes fields alike.
void StringFieldParameterDescriptor::WriteToMessage(Message* message, const ParameterValue& value) const
{
    if (Fits(message))
    {
        message->GetReflection()->SetString(message, mField, value.GetString());
    }
}

} // namespace Quorvane
