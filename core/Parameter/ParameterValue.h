#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <Poco/UUID.h>

namespace TavuProtocolMessage
{
class Value;
}

namespace Quorvane
{

// The tagged value every object, descriptor, undo record and RPC call
// passes around. Fixed footprint: texts up to 55 characters live in place,
// so only longer texts ever touch the heap.
class ParameterValue
{
  public:
    enum Type : int8_t
    {
        TypeNull = 0,
        TypeInt32 = 1,
        TypeInt64 = 2,
        TypeFloat = 3,
        TypeShortString = 4,
        TypeLongString = 5,
        TypeUuid = 6,
    };

    static constexpr size_t kStorageSize = 56;
    static constexpr size_t kMaxShortStringLength = kStorageSize - 1;

    // A new value holds no block to free: numbers are written in place.
    ParameterValue() noexcept { std::memset(mStorage, 0, sizeof(int64_t)); }
    ParameterValue(int32_t v) noexcept : mType(TypeInt32) { std::memcpy(mStorage, &v, sizeof v); }
    ParameterValue(long v) noexcept : ParameterValue(static_cast<int64_t>(v), TypeInt64) {}
    ParameterValue(long long v) noexcept : ParameterValue(static_cast<int64_t>(v), TypeInt64) {}
    ParameterValue(float v) noexcept : mType(TypeFloat) { std::memcpy(mStorage, &v, sizeof v); }
    ParameterValue(const char* text) { InitString(text); }
    ParameterValue(const std::string& text) { InitString(text.c_str()); }
    ParameterValue(const Poco::UUID& uuid) noexcept { InitUuid(uuid); }
    // Reads a stored value and forces it into the requested tag.
    ParameterValue(const TavuProtocolMessage::Value& message, Type requested);

    ParameterValue(const ParameterValue& other);
    ParameterValue(ParameterValue&& other) noexcept;
    ParameterValue& operator=(const ParameterValue& other);
    ParameterValue& operator=(ParameterValue&& other) noexcept;
    ~ParameterValue() { DeleteDynamicByteArray(); }

    void Set(const ParameterValue& other);
    void Set(const char* text);
    void Set(const std::string& text) { Set(text.c_str()); }
    void Set(const Poco::UUID& uuid);
    void SetInt32(int32_t v) noexcept;
    void SetInt64(int64_t v) noexcept;
    void SetFloat(float v) noexcept;
    void SetNull() noexcept;
    // Frees a long text's block without touching the tag; callers write the
    // new tag themselves.
    void DeleteDynamicByteArray() noexcept
    {
        if (mType == TypeLongString)
            FreeLongString();
    }

    Type GetType() const noexcept { return mType; }
    bool IsNull() const noexcept { return mType == TypeNull; }
    bool IsString() const noexcept { return mType == TypeShortString || mType == TypeLongString; }

    int32_t GetInt32() const noexcept;
    int64_t GetInt64() const noexcept;
    float GetFloat() const noexcept;
    // The text for tags 4 and 5, else "".
    const char* GetCString() const noexcept;
    std::string GetString() const { return GetCString(); }
    Poco::UUID GetUuid() const;
    size_t GetValueSize() const noexcept;

    int32_t ToInt32() const;
    int64_t ToInt64() const;
    float ToFloat() const;
    Poco::UUID ToUuid() const;
    std::string ToString() const;

    void FromMessageValue(const TavuProtocolMessage::Value& message);
    void ToMessageValue(TavuProtocolMessage::Value* message) const;

    bool operator==(const ParameterValue& other) const noexcept;
    bool operator!=(const ParameterValue& other) const noexcept { return !(*this == other); }

  private:
    ParameterValue(int64_t v, Type type) noexcept : mType(type) { std::memcpy(mStorage, &v, sizeof v); }
    void FreeLongString() noexcept;
    void InitString(const char* text);
    void InitUuid(const Poco::UUID& uuid) noexcept;
    char* LongStringPointer() const noexcept;

    alignas(8) unsigned char mStorage[kStorageSize];
    Type mType = TypeNull;
};

} // namespace Quorvane
