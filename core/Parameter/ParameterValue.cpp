/*
 * Implements a tagged value whose bytes hold a number, a UUID, a short text or a pointer to an
 * owned heap block. The tag decides how the bytes are read and whether there is a block to free,
 * so each setter releases the old block before it writes new bytes and a new tag. The Get methods
 * read strictly by tag, the To methods convert between tags, and the message methods carry values
 * to and from protobuf.
 */
#include "Parameter/ParameterValue.h"
#include "Util/FixedPoint.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <Poco/NumberParser.h>

#include "Parameter/Value.pb.h"

namespace Quorvane
{

namespace
{

constexpr size_t kUuidSize = 16;

// Copying the bytes out avoids reading the character storage through a pointer of another type.
template <class Word> Word StoredWord(const unsigned char* storage)
{
    Word word;
    std::memcpy(&word, storage, sizeof word);
    return word;
}

// The length is tested first because copyFrom takes a bare pointer and reads 16 bytes from it.
Poco::UUID UuidFromBytes(const std::string& bytes)
{
    // Anything but exactly 16 bytes is not a UUID.
    if (bytes.size() != kUuidSize)
    {
        return Poco::UUID::null();
    }
    Poco::UUID uuid;
    uuid.copyFrom(bytes.data());
    return uuid;
}

} // namespace

// The message is first read under its own type into a temporary, then converted: a stored string
// "12" requested as TypeInt32 becomes the integer 12.
ParameterValue::ParameterValue(const TavuProtocolMessage::Value& message, Type requested)
{
    SetNull();
    ParameterValue read;
    read.FromMessageValue(message);
    switch (requested)
    {
    case TypeNull:
        break;
    case TypeInt32:
        SetInt32(read.ToInt32());
        break;
    case TypeInt64:
        SetInt64(read.ToInt64());
        break;
    case TypeFloat:
        SetFloat(read.ToFloat());
        break;
    case TypeShortString:
    case TypeLongString:
        // Both string requests end here, and the length of the text, not the request, picks the
        // short or long tag.
        Set(read.ToString());
        break;
    case TypeUuid:
        Set(read.ToUuid());
        break;
    }
}

ParameterValue::ParameterValue(const ParameterValue& other)
{
    SetNull();
    Set(other);
}

// Copies the whole storage whatever the tag, so a long text changes owner without allocation,
// which is what allows noexcept.
ParameterValue::ParameterValue(ParameterValue&& other) noexcept
{
    std::memcpy(mStorage, other.mStorage, kStorageSize);
    mType = other.mType;
    // The heap block moves with the bytes; the source must not free it.
    other.mType = TypeNull;
    std::memset(other.mStorage, 0, sizeof(void*));
}

ParameterValue& ParameterValue::operator=(const ParameterValue& other)
{
    Set(other);
    return *this;
}

ParameterValue& ParameterValue::operator=(ParameterValue&& other) noexcept
{
    // Without this test a self-move would free the value's own block and leave it null.
    if (this != &other)
    {
        DeleteDynamicByteArray();
        std::memcpy(mStorage, other.mStorage, kStorageSize);
        mType = other.mType;
        other.mType = TypeNull;
        std::memset(other.mStorage, 0, sizeof(void*));
    }
    return *this;
}

char* ParameterValue::LongStringPointer() const noexcept
{
    char* p;
    std::memcpy(&p, mStorage, sizeof(p));
    return p;
}

// The tag still says long text afterwards while the pointer is null, so the caller must write a
// new tag before the value is read again.
void ParameterValue::FreeLongString() noexcept
{
    delete[] LongStringPointer();
    char* none = nullptr;
    std::memcpy(mStorage, &none, sizeof(none));
}

void ParameterValue::InitString(const char* text)
{
    mType = TypeNull;
    std::memset(mStorage, 0, sizeof(void*));
    Set(text);
}

// Overwrites the storage without freeing, so it may run only on a value that owns no block: a new
// one, or one that Set has just released.
void ParameterValue::InitUuid(const Poco::UUID& uuid) noexcept
{
    uuid.copyTo(reinterpret_cast<char*>(mStorage));
    mType = TypeUuid;
}

void ParameterValue::Set(const ParameterValue& other)
{
    if (this == &other)
    {
        return;
    }
    switch (other.mType)
    {
    case TypeShortString:
    // Texts are copied by content, since copying the bytes of a long text would leave two values
    // owning one block.
    case TypeLongString:
        Set(other.GetCString());
        return;
    default:
        DeleteDynamicByteArray();
        std::memcpy(mStorage, other.mStorage, kStorageSize);
        mType = other.mType;
        return;
    }
}

// Stores a copy of the text and treats a null pointer as the empty text. The text ends at its
// first zero byte, so a std::string with an embedded zero is cut there.
void ParameterValue::Set(const char* text)
{
    if (text == nullptr)
    {
        text = "";
    }
    const size_t length = std::strlen(text);
    // 55 characters and the terminator fill the 56 bytes exactly; 56 characters go to the heap in
    // a block of 57.
    if (length <= kMaxShortStringLength)
    {
        // The text may live inside this very value (a long text's block is
        // freed below, an in-place text is copied with memmove).
        if (mType == TypeLongString && text == LongStringPointer())
        {
            char copy[kStorageSize];
            std::memcpy(copy, text, length + 1);
            DeleteDynamicByteArray();
            std::memcpy(mStorage, copy, length + 1);
        }
        else
        {
            DeleteDynamicByteArray();
            std::memmove(mStorage, text, length + 1);
        }
        mType = TypeShortString;
        return;
    }
    // The new block is filled before the old one is freed, so the text may come from the current
    // block, and a failed allocation leaves the value unchanged.
    char* block = new char[length + 1];
    std::memcpy(block, text, length + 1);
    DeleteDynamicByteArray();
    std::memcpy(mStorage, &block, sizeof(block));
    mType = TypeLongString;
}

void ParameterValue::Set(const Poco::UUID& uuid)
{
    DeleteDynamicByteArray();
    InitUuid(uuid);
}

// Writes just the first four bytes. What an earlier value left behind them stays, so readers must
// not look past the size that the tag implies.
void ParameterValue::SetInt32(int32_t v) noexcept
{
    DeleteDynamicByteArray();
    std::memcpy(mStorage, &v, sizeof(v));
    mType = TypeInt32;
}

void ParameterValue::SetInt64(int64_t v) noexcept
{
    DeleteDynamicByteArray();
    std::memcpy(mStorage, &v, sizeof(v));
    mType = TypeInt64;
}

void ParameterValue::SetFloat(float v) noexcept
{
    DeleteDynamicByteArray();
    std::memcpy(mStorage, &v, sizeof(v));
    mType = TypeFloat;
}

void ParameterValue::SetNull() noexcept
{
    DeleteDynamicByteArray();
    mType = TypeNull;
    std::memset(mStorage, 0, sizeof(int64_t));
}

// No conversion happens here: an Int64 or a text "7" gives 0, which a caller cannot tell from a
// stored 0. ToInt32 is the converting form.
int32_t ParameterValue::GetInt32() const noexcept
{
    if (mType != TypeInt32)
    {
        return 0;
    }
    int32_t v;
    std::memcpy(&v, mStorage, sizeof(v));
    return v;
}

int64_t ParameterValue::GetInt64() const noexcept
{
    if (mType != TypeInt64)
    {
        return 0;
    }
    int64_t v;
    std::memcpy(&v, mStorage, sizeof(v));
    return v;
}

float ParameterValue::GetFloat() const noexcept
{
    if (mType != TypeFloat)
    {
        return 0.0f;
    }
    float v;
    std::memcpy(&v, mStorage, sizeof(v));
    return v;
}

// The pointer leads into this value or its block, so it must not be used after the value is
// changed, moved from or destroyed.
const char* ParameterValue::GetCString() const noexcept
{
    switch (mType)
    {
    case TypeShortString:
        return reinterpret_cast<const char*>(mStorage);
    case TypeLongString:
        return LongStringPointer();
    default:
        return "";
    }
}

Poco::UUID ParameterValue::GetUuid() const
{
    if (mType != TypeUuid)
    {
        return Poco::UUID::null();
    }
    Poco::UUID uuid;
    uuid.copyFrom(reinterpret_cast<const char*>(mStorage));
    return uuid;
}

size_t ParameterValue::GetValueSize() const noexcept
{
    switch (mType)
    {
    case TypeInt32:
    case TypeFloat:
        return 4;
    case TypeInt64:
        return 8;
    case TypeShortString:
    case TypeLongString:
        // The terminator counts, so "abc" has size 4 and an empty text size 1.
        return std::strlen(GetCString()) + 1;
    case TypeUuid:
        return kUuidSize;
    default:
        return 0;
    }
}

int32_t ParameterValue::ToInt32() const
{
    switch (mType)
    {
    case TypeInt32:
        return GetInt32();
    case TypeInt64:
        // Keeps the low 32 bits instead of saturating: 4294967301 becomes 5. The float case below
        // saturates.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(GetInt64())));
    case TypeFloat:
        return SaturatingFloatToInt32(GetFloat());
    case TypeShortString:
    case TypeLongString:
    {
        int result = 0;
        // The comma is the thousands separator, so "1,234" reads as 1234.
        Poco::NumberParser::tryParse(GetCString(), result, ',');
        return result;
    }
    default:
        return 0;
    }
}

int64_t ParameterValue::ToInt64() const
{
    switch (mType)
    {
    case TypeInt32:
        return GetInt32();
    case TypeInt64:
        return GetInt64();
    case TypeFloat:
        return SaturatingFloatToInt64(GetFloat());
    case TypeShortString:
    case TypeLongString:
    {
        Poco::Int64 result = 0;
        Poco::NumberParser::tryParse64(GetCString(), result, ',');
        return result;
    }
    default:
        return 0;
    }
}

float ParameterValue::ToFloat() const
{
    switch (mType)
    {
    case TypeInt32:
        // Large integers lose precision, as a float has 24 significant bits: 16777217 becomes
        // 16777216.
        return static_cast<float>(GetInt32());
    case TypeInt64:
        return static_cast<float>(GetInt64());
    case TypeFloat:
        return GetFloat();
    case TypeShortString:
    case TypeLongString:
    {
        double result = 0.0;
        // The parser leaves NaN behind on failure; text that is no number reads as 0.
        if (!Poco::NumberParser::tryParseFloat(GetCString(), result, '.', ','))
        {
            return 0.0f;
        }
        // Narrowing a double beyond the float range is undefined; saturate to infinity.
        constexpr double kMax = std::numeric_limits<float>::max();
        if (result > kMax)
        {
            return std::numeric_limits<float>::infinity();
        }
        if (result < -kMax)
        {
            return -std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(result);
    }
    default:
        return 0.0f;
    }
}

Poco::UUID ParameterValue::ToUuid() const
{
    switch (mType)
    {
    case TypeUuid:
        return GetUuid();
    case TypeShortString:
    case TypeLongString:
    {
        Poco::UUID uuid;
        if (!uuid.tryParse(GetCString()))
        {
            return Poco::UUID::null();
        }
        return uuid;
    }
    default:
        return Poco::UUID::null();
    }
}

std::string ParameterValue::ToString() const
{
    // Large enough for every float in "%f" form (3.4e38 has 39 integer digits).
    char buffer[64];
    switch (mType)
    {
    case TypeInt32:
        std::snprintf(buffer, sizeof(buffer), "%d", GetInt32());
        return buffer;
    case TypeInt64:
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(GetInt64()));
        return buffer;
    case TypeFloat:
        // Six decimals are printed, so 1.5 gives "1.500000" and anything that rounds below
        // 0.000001 gives zeros.
        std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(GetFloat()));
        return buffer;
    case TypeShortString:
    case TypeLongString:
        return GetCString();
    case TypeUuid:
        return GetUuid().toString();
    default:
        return "<null>";
    }
}

// Replaces the current content with what the message holds, and the message's own case sets the
// tag. A message with no value set gives null.
void ParameterValue::FromMessageValue(const TavuProtocolMessage::Value& message)
{
    switch (message.value_type_case())
    {
    case TavuProtocolMessage::Value::kIntValue:
        SetInt32(message.int_value());
        break;
    case TavuProtocolMessage::Value::kInt64Value:
        SetInt64(message.int_64_value());
        break;
    case TavuProtocolMessage::Value::kFloatValue:
        SetFloat(message.float_value());
        break;
    case TavuProtocolMessage::Value::kStringValue:
        Set(message.string_value().c_str());
        break;
    case TavuProtocolMessage::Value::kUuidValue:
        // Bytes of the wrong length still give the tag TypeUuid, holding the null UUID, and not
        // TypeNull.
        Set(UuidFromBytes(message.uuid_value()));
        break;
    default:
        SetNull();
        break;
    }
}

void ParameterValue::ToMessageValue(TavuProtocolMessage::Value* message) const
{
    switch (mType)
    {
    case TypeInt32:
        message->set_int_value(GetInt32());
        break;
    case TypeInt64:
        message->set_int_64_value(GetInt64());
        break;
    case TypeFloat:
        message->set_float_value(GetFloat());
        break;
    case TypeShortString:
    // Short and long texts share one message field; reading back picks the tag again from the
    // length.
    case TypeLongString:
        message->set_string_value(GetCString());
        break;
    case TypeUuid:
        // Sends the 16 raw bytes, the length UuidFromBytes insists on.
        message->set_uuid_value(reinterpret_cast<const char*>(mStorage), kUuidSize);
        break;
    default:
        message->set_null_value(0);
        break;
    }
}

bool ParameterValue::operator==(const ParameterValue& other) const noexcept
{
    // Values of different tags are unequal even when the numbers agree, such as Int32 1 and Int64
    // 1. For texts this loses nothing, since the tag follows from the length and a short text
    // cannot equal a long one.
    if (mType != other.mType)
    {
        return false;
    }
    // Fixed sizes compare as words, bit for bit, without a call.
    switch (mType)
    {
    case TypeNull:
        return true;
    case TypeInt32:
    case TypeFloat:
        // Comparing floats by bits makes a NaN equal to an identical NaN, while 0.0 and -0.0
        // differ.
        return StoredWord<uint32_t>(mStorage) == StoredWord<uint32_t>(other.mStorage);
    case TypeInt64:
        return StoredWord<uint64_t>(mStorage) == StoredWord<uint64_t>(other.mStorage);
    case TypeShortString:
    case TypeLongString:
        return std::strcmp(GetCString(), other.GetCString()) == 0;
    default:
        return std::memcmp(mStorage, other.mStorage, GetValueSize()) == 0;
    }
}

} // namespace Quorvane
