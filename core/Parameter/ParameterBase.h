#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <Poco/UUID.h>

#include "Object/ObjectGroup.h"
#include "Parameter/ModulationValue.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.pb.h"
#include "Util/FixedPoint.h"
#include "Util/LightMutex.h"
#include "Util/Mutex.h"

namespace Quorvane
{

class ModulatableIntParameterBase;
class ModulationIntensityParameterDescriptor;
class ModulationSourceData;

// A modulation route as its target parameter sums it. The modulation
// routing derives its routes from it; the parameter only needs these.
class ModulationRouteBase : public ServerObject
{
  public:
    using ServerObject::ServerObject;

    // The route's contribution, Q30 of the target's full scale.
    virtual int CalculateQ30(const ModulatableIntParameterBase& target,
                             const ModulationSourceData* data) const = 0;
    virtual bool IsValid(const ModulationSourceData* data) const = 0;
    // Called once the route is a child of its target.
    virtual void RegisterWithTarget(ModulatableIntParameterBase& /*target*/) {}
    // Fills the route's stored message; false when the route has none.
    virtual bool StoreRoute(TavuProtocolMessage::Modulation& /*message*/) const { return false; }
};

// A leaf of the tree holding one value under one descriptor. Its children
// are its modulation routes.
class ParameterBase : public DynamicSizeObjectGroupBase
{
  public:
    // Builds one modulation route for a parameter; the modulation routing
    // installs it. Without one, parameters create no routes.
    using RouteFactory = ModulationRouteBase* (*)(ParameterBase& target, const char* name);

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
    static LightRecursiveMutex sValueMutex;

  private:
    std::atomic<const ParameterDescriptor*> mDescriptor;
};

// For a stored form that leaves the field out: the value, and none of the
// modulation routes the parameter had before.
inline void SetWithoutModulations(ParameterBase& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, Object::ChangeTypeInternal, false);
    if (const int routes = parameter.GetNumChildObjects(); routes > 0)
        parameter.DeleteChildObjects(0, routes, Object::ChangeTypeInternal);
}

namespace ParameterDetail
{
// Integers, booleans and 64-bit values are read without a lock, so they are
// kept as atomics; a reader sees either the old or the new value.
template <class V>
constexpr bool kLockFree = std::is_same_v<V, int> || std::is_same_v<V, bool> || std::is_same_v<V, long long>;

ParameterValue ToParameterValue(int value);
ParameterValue ToParameterValue(bool value);
ParameterValue ToParameterValue(long long value);
ParameterValue ToParameterValue(const std::string& value);
ParameterValue ToParameterValue(const Poco::UUID& value);
ParameterValue ToParameterValue(const ParameterValue& value);

// A text is kept as a value of its own kind, which holds a short text in
// place: setting, reading and comparing a name touches no heap.
template <class V> constexpr bool kHeldAsValue = std::is_same_v<V, std::string>;

template <class V>
using StoredValue =
    std::conditional_t<kLockFree<V>, std::atomic<V>, std::conditional_t<kHeldAsValue<V>, ParameterValue, V>>;
} // namespace ParameterDetail

template <class V> class ParameterBaseWithValue : public ParameterBase
{
  public:
    explicit ParameterBaseWithValue(const char* name = "") : ParameterBase(name), mValue(V()) {}

    ParameterValue GetValue() const override
    {
        if constexpr (ParameterDetail::kHeldAsValue<V>)
        {
            MutexLock<LightRecursiveMutex> lock(sValueMutex);
            return mValue;
        }
        else
        {
            return ParameterDetail::ToParameterValue(GetNativeValue());
        }
    }

    V GetNativeValue() const
    {
        if constexpr (ParameterDetail::kLockFree<V>)
        {
            return mValue.load(std::memory_order_relaxed);
        }
        else if constexpr (ParameterDetail::kHeldAsValue<V>)
        {
            MutexLock<LightRecursiveMutex> lock(sValueMutex);
            return mValue.GetString();
        }
        else
        {
            MutexLock<LightRecursiveMutex> lock(sValueMutex);
            return mValue;
        }
    }

  protected:
    void StoreNativeValue(const V& value)
    {
        MutexLock<LightRecursiveMutex> lock(sValueMutex);
        StoreNativeValueLocked(value);
    }
    // The caller holds sValueMutex.
    void StoreNativeValueLocked(const V& value)
    {
        if constexpr (ParameterDetail::kLockFree<V>)
            mValue.store(value, std::memory_order_relaxed);
        else if constexpr (ParameterDetail::kHeldAsValue<V>)
            mValue.Set(value.c_str());
        else
            mValue = value;
    }
    void StoreNativeText(const char* text) requires ParameterDetail::kHeldAsValue<V>
    {
        MutexLock<LightRecursiveMutex> lock(sValueMutex);
        mValue.Set(text);
    }

  private:
    ParameterDetail::StoredValue<V> mValue;
};

// The caller's state of the overwrite mode, all Q30; zeros to start.
struct OverwriteModulationSubRateParams
{
    int lastValue = 0;
    bool lastValid = false;
    int lastModulation = 0;
    int output = 0;
};

// An integer parameter that keeps the normalised Q30 form of its value for
// the modulation math.
class ModulatableIntParameterBase : public ParameterBaseWithValue<int>
{
  public:
    using ParameterBaseWithValue<int>::ParameterBaseWithValue;

    // --- modulated values (sub-rate hot path: integer only, no allocation) --
    // The route at a child index; callers stay below the child count.
    ModulationRouteBase* GetModulation(int index) const;
    // Inline for a parameter without routes: it costs a load and a test.
    long long GetModulationsSumNormalizedQ30(const ModulationSourceData* data) const
    {
        return GetNumChildObjectsUnlocked() == 0 ? 0 : SumRoutesNormalizedQ30(data);
    }
    bool HasValidModulations(const ModulationSourceData* data) const;
    int GetValueWithModulationsNormalizedQ30(const ModulationSourceData* data) const
    {
        return GetNumChildObjectsUnlocked() == 0 ? GetValueNormalizedQ30()
                                                 : AddModulationsClamped(SumRoutesNormalizedQ30(data));
    }
    int GetRelativeAdjustedValueWithModulationsNormalizedQ30(const ModulationSourceData* data,
                                                             int relative) const;
    int GetValueWithModulationsQ14(const ModulationSourceData* data) const
    {
        return GetNumChildObjectsUnlocked() == 0 ? IntToQ14(GetInt()) : RoutedValueQ14(data);
    }
    short GetValueWithModulationsNormalizedQ14(const ModulationSourceData* data) const;
    int GetValueWithModulations(const ModulationSourceData* data) const
    {
        return GetNumChildObjectsUnlocked() == 0 ? GetInt() : Q14ToInt(GetValueWithModulationsQ14(data));
    }
    int GetValueWithModulationsScaled(const ModulationSourceData* data, int scale) const;
    // A level in tenths of a decibel as a linear gain, with its modulations.
    float GetLinearGainWithModulations(const ModulationSourceData* data) const;
    ModulationValue<int>
    ConvertModulationValueNormalizedQ30ToParameterUnitsQ14(ModulationValue<int> value) const;
    ModulationValue<int> ClipValueWithModulationsNormalizedQ30(ModulationValue<long long> value) const;
    int GetOverwriteValueOrModulationsNormalizedQ30(const ModulationSourceData* data,
                                                    OverwriteModulationSubRateParams& state) const;
    // The normalized limits of the intensity descriptor (0 without one).
    int GetNormalizedMinQ30() const;
    int GetNormalizedMaxQ30() const;
    const ModulationIntensityParameterDescriptor* GetIntensityDescriptor() const;

    int GetInt() const { return GetNativeValue(); }
    int GetValueNormalizedQ30() const { return mNormalized.load(std::memory_order_relaxed); }
    int GetRelativeAdjustedValueNormalizedQ30(int relative) const;
    int ConvertValueNormalizedQ30ToParameterUnitsQ14(int normalized) const;

    void RecallParameter(const TavuProtocolMessage::IntParameter& message);
    void RecallParameter(const TavuProtocolMessage::BoolParameter& message);
    void RecallParameter(const TavuProtocolMessage::FloatParameter& message);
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

    // The route sum clamped onto V: the add form of the modulated value.
    int AddModulationsClamped(long long sum) const;

  protected:
    void SetParameterValueInternalHelper(int value);

  private:
    // The routes' sum under the child list's lock.
    long long SumRoutesNormalizedQ30(const ModulationSourceData* data) const;
    // The modulated value in parameter units, Q14, of a routed parameter.
    int RoutedValueQ14(const ModulationSourceData* data) const;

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
        SetParameterValueInternalHelper(value.GetInt32() != 0 ? 1 : 0);
    }
    bool GetBool() const { return GetInt() != 0; }
};

class ReadOnlyIntParameter : public ParameterBaseWithValue<int>
{
  public:
    using ParameterBaseWithValue<int>::ParameterBaseWithValue;
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        StoreNativeValue(value.GetInt32());
    }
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

class StringParameter : public ParameterBaseWithValue<std::string>
{
  public:
    using ParameterBaseWithValue<std::string>::ParameterBaseWithValue;
    void SetParameterValueInternal(const ParameterValue& value) override
    {
        StoreNativeText(value.GetCString());
    }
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
        StoreNativeValue(static_cast<long long>(value.GetInt64()));
    }
};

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
