/*
 * Defines the parameter types of the tree: a shared base with the descriptor and the modulation
 * routes, a template that stores the value, and thin classes that convert an incoming
 * ParameterValue to the stored type. A write arrives at SetParameterValueInternal, is converted
 * there and ends in StoreNativeValue or, for modulatable integers, in a helper that serves their
 * normalised form too. Reads go through GetNativeValue, which GetValue wraps back into a
 * ParameterValue. One static mutex is shared by all parameters, and integer, boolean and 64-bit
 * reads do without it.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>
#include <Poco/UUID.h>

#include "Object/ObjectGroup.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.pb.h"

namespace Quorvane
{

// A leaf of the tree holding one value under one descriptor. Its children
// are its modulation routes.
class ParameterBase : public DynamicSizeObjectGroupBase
{
public:
    // Builds one modulation route for a parameter; the modulation routing
    // installs it. Without one, parameters create no routes.
    using RouteFactory = Object* (*)(ParameterBase& target, const char* name);

    explicit ParameterBase(const char* name = "");

    void InitializeValue(const char* name, const ParameterDescriptor* descriptor, const ParameterValue& value,
                         Enablement enablement);
    void SetParameterDescriptor(const ParameterDescriptor* descriptor);
    const ParameterDescriptor* GetParameterDescriptor() const override
    {
        return mDescriptor.load(std::memory_order_acquire);
    }

    const char* GetChildStorageTypeName() const override;
    int GetNumCreatableChildObjects(int requested) const override;
    Object* ConstructChildObject(int index) override;

    void RecallParameter(const TavuProtocolMessage::StringParameter& message);
    void RecallParameter(const TavuProtocolMessage::UuidParameter& message);
    void StoreParameter(TavuProtocolMessage::StringParameter* message) const;
    void StoreParameter(TavuProtocolMessage::UuidParameter* message) const;

    // Routes as a stored list, written and read through their bare messages.
    void StoreModulations(TavuProtocolMessage::ModulationList* list) const;
    void RecallModulations(const TavuProtocolMessage::ModulationList& list);

    static void SetRouteFactory(RouteFactory factory);

    // Guards every write of a parameter value, on any thread.
    static boost::recursive_mutex sValueMutex;

private:
    // Atomic so that readers can fetch the descriptor without sValueMutex. It is a bare pointer,
    // so the descriptor has to outlive its use here.
    std::atomic<const ParameterDescriptor*> mDescriptor;
};

namespace ParameterDetail
{
// Integers, booleans and 64-bit values are read without a lock, so they are
// kept as atomics; a reader sees either the old or the new value.
template <class V>
constexpr bool kLockFree = std::is_same_v<V, int> || std::is_same_v<V, bool> || std::is_same_v<V, long long>;

// GetValue picks among these overloads by the stored type at compile time, so a new value type for
// ParameterBaseWithValue needs an overload of its own. The last one serves a parameter that stores
// a ParameterValue itself.
ParameterValue ToParameterValue(int value);
ParameterValue ToParameterValue(bool value);
ParameterValue ToParameterValue(long long value);
ParameterValue ToParameterValue(const std::string& value);
ParameterValue ToParameterValue(const Poco::UUID& value);
ParameterValue ToParameterValue(const ParameterValue& value);
} // namespace ParameterDetail

template <class V>
class ParameterBaseWithValue : public ParameterBase
{
public:
    // V() starts the value at 0, false or an empty string, so a read before the first store is
    // well defined.
    explicit ParameterBaseWithValue(const char* name = "") : ParameterBase(name), mValue(V()) {}

    ParameterValue GetValue() const override { return ParameterDetail::ToParameterValue(GetNativeValue()); }

    V GetNativeValue() const
    {
        if constexpr (ParameterDetail::kLockFree<V>)
        {
            // Relaxed order promises an untorn value and nothing about other memory: seeing a new
            // value here does not mean that other data written before it is visible.
            return mValue.load(std::memory_order_relaxed);
        }
        else
        {
            // The result is copied out before the lock is released, so the caller never holds a
            // reference into a string that another thread may be replacing. The mutex is
            // recursive, so a thread already holding it for a write can read here without blocking
            // itself.
            boost::recursive_mutex::scoped_lock lock(sValueMutex);
            return mValue;
        }
    }

protected:
    void StoreNativeValue(const V& value)
    {
        // Taken for atomics as well: their readers do not need it, but it keeps this store in turn
        // with other writes made under the same mutex.
        boost::recursive_mutex::scoped_lock lock(sValueMutex);
        if constexpr (ParameterDetail::kLockFree<V>)
            mValue.store(value, std::memory_order_relaxed);
        else
            mValue = value;
    }

private:
    std::conditional_t<ParameterDetail::kLockFree<V>, std::atomic<V>, V> mValue;
};

// An integer parameter that keeps the normalised Q30 form of its value for
// the modulation math.
class ModulatableIntParameterBase : public ParameterBaseWithValue<int>
{
public:
    using ParameterBaseWithValue<int>::ParameterBaseWithValue;

    int GetInt() const { return GetNativeValue(); }
    // Held in a separate atomic from the integer value, so a reader that calls both this and
    // GetInt during a change may get one old and one new number.
    int GetValueNormalizedQ30() const { return mNormalized.load(std::memory_order_relaxed); }
    int GetRelativeAdjustedValueNormalizedQ30(int relative) const;
    // Q30 puts 1.0 at 1073741824 and Q14 puts one parameter unit at 16384, so 3 units come back as
    // 49152.
    int ConvertValueNormalizedQ30ToParameterUnitsQ14(int normalized) const;

    void RecallParameter(const TavuProtocolMessage::IntParameter& message);
    void RecallParameter(const TavuProtocolMessage::BoolParameter& message);
    void RecallParameter(const TavuProtocolMessage::FloatParameter& message);
    // Declaring RecallParameter in this class hides every overload of the base, so the string form
    // is passed on by hand. The UUID form stays hidden for callers that hold this type.
    void RecallParameter(const TavuProtocolMessage::StringParameter& message)
    {
        ParameterBase::RecallParameter(message);
    }
    void StoreParameter(TavuProtocolMessage::IntParameter* message) const;
    void StoreParameter(TavuProtocolMessage::BoolParameter* message) const;
    void StoreParameter(TavuProtocolMessage::FloatParameter* message) const;

    void HandleChildAdded(int index, int count) override;

    // The normalisation N with the multiplier and shift of an intensity descriptor.
    static int Normalize(int value, int multiplier, int shift);

protected:
    void SetParameterValueInternalHelper(int value);

private:
    // A 32-bit integer in Q30 spans -2.0 to just under 2.0, so sums of normalised values have
    // little headroom before they overflow.
    std::atomic<int> mNormalized{0};
};

class IntParameter : public ModulatableIntParameterBase
{
public:
    using ModulatableIntParameterBase::ModulatableIntParameterBase;
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        SetParameterValueInternalHelper(value.GetInt32());
    }
};

class BoolParameter : public ModulatableIntParameterBase
{
public:
    using ModulatableIntParameterBase::ModulatableIntParameterBase;
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        // Any nonzero number becomes 1, so 5 and -3 are both stored as 1 and the normalised form
        // is derived from 0 or 1 alone.
        SetParameterValueInternalHelper(value.GetInt32() != 0 ? 1 : 0);
    }
    bool GetBool() const { return GetInt() != 0; }
};

// Being read-only lies solely in the answer of IsValueEditable; SetParameterValueInternal still
// stores whatever it is given. No normalised form is kept.
class ReadOnlyIntParameter : public ParameterBaseWithValue<int>
{
public:
    using ParameterBaseWithValue<int>::ParameterBaseWithValue;
    void SetParameterValueInternal(const ParameterValue& value) override { StoreNativeValue(value.GetInt32()); }
    bool IsValueEditable() const override { return false; }
    int GetInt() const { return GetNativeValue(); }
};

class ReadOnlyBoolParameter : public ParameterBaseWithValue<bool>
{
public:
    using ParameterBaseWithValue<bool>::ParameterBaseWithValue;
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        StoreNativeValue(value.GetInt32() != 0);
    }
    bool IsValueEditable() const override { return false; }
    bool GetBool() const { return GetNativeValue(); }
};

// Each read copies the string under the mutex that all parameters share, which matters to a thread
// that must not wait.
class StringParameter : public ParameterBaseWithValue<std::string>
{
public:
    using ParameterBaseWithValue<std::string>::ParameterBaseWithValue;
    void SetParameterValueInternal(const ParameterValue& value) override { StoreNativeValue(value.GetString()); }
};

class ReadOnlyStringParameter : public StringParameter
{
public:
    using StringParameter::StringParameter;
    bool IsValueEditable() const override { return false; }
};

class ObjectIdParameter : public ParameterBaseWithValue<long long>
{
public:
    using ParameterBaseWithValue<long long>::ParameterBaseWithValue;
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        // The stored type must be long long, the 64-bit type that kLockFree lists; where int64_t
        // is plain long, using it for V would silently choose the locked path. An untouched
        // parameter holds 0, the value of ObjectID::Null.
        StoreNativeValue(static_cast<long long>(value.GetInt64()));
    }
};

// Stores just as ObjectIdParameter does but is unrelated to it by type, so a row identifier cannot
// be passed where an object identifier parameter is expected.
class DatabaseIdParameter : public ParameterBaseWithValue<long long>
{
public:
    using ParameterBaseWithValue<long long>::ParameterBaseWithValue;
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        StoreNativeValue(static_cast<long long>(value.GetInt64()));
    }
};

// Remembers parameter values by path and puts them back later, skipping
// paths that no longer resolve.
class ReferringParameterValueList
{
public:
    struct ReferringParameterValueRecord
    {
        // An owned copy of the path, so the record remains usable after the object it came from is
        // gone.
        std::string path;
        ParameterValue value;
        bool RestoreParameter() const;
    };

    void AddParameter(const Object* object);
    void RestoreParameters() const;
    const std::vector<ReferringParameterValueRecord>& GetRecords() const { return mRecords; }

private:
    std::vector<ReferringParameterValueRecord> mRecords;
};

} // namespace Quorvane
