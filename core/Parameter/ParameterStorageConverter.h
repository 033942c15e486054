#pragma once

#include <cstddef>

#include "Parameter/ParameterValue.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{

class ParameterDescriptor;

// Engine value <-> the form written to files and sent to clients.
class ParameterStorageConverter
{
  public:
    virtual ~ParameterStorageConverter() = default;
    virtual ParameterValue ConvertValueToStorage(const ParameterDescriptor& descriptor,
                                                 const ParameterValue& value) const = 0;
    virtual ParameterValue ConvertValueFromStorage(const ParameterDescriptor& descriptor,
                                                   const ParameterValue& stored) const = 0;
};

class GenericParameterStorageConverter : public ParameterStorageConverter
{
  public:
    ParameterValue ConvertValueToStorage(const ParameterDescriptor&,
                                         const ParameterValue& value) const override
    {
        return value;
    }
    ParameterValue ConvertValueFromStorage(const ParameterDescriptor&,
                                           const ParameterValue& stored) const override
    {
        return stored;
    }

    static const GenericParameterStorageConverter m_instance;
};

// Engine integers are the quantity times N; files hold the quantity as a float.
template <int N> class ScaledFloatParameterStorageConverter : public ParameterStorageConverter
{
  public:
    constexpr ScaledFloatParameterStorageConverter() = default;

    ParameterValue ConvertValueToStorage(const ParameterDescriptor&,
                                         const ParameterValue& value) const override
    {
        if (value.GetType() != ParameterValue::TypeInt32)
        {
            return ParameterValue(0.0f);
        }
        return ParameterValue(static_cast<float>(value.GetInt32()) / static_cast<float>(N));
    }

    ParameterValue ConvertValueFromStorage(const ParameterDescriptor&,
                                           const ParameterValue& stored) const override
    {
        if (stored.GetType() != ParameterValue::TypeFloat)
        {
            return ParameterValue(0);
        }
        return ParameterValue(RoundToEvenInt32(stored.GetFloat() * static_cast<float>(N)));
    }
};

// Engine enumeration index <-> the stored enumeration's numbers.
template <typename StoredEnum, typename EngineEnum, int Count, int Default>
class TableMappingStorageConverter : public ParameterStorageConverter
{
  public:
    static constexpr int kCount = Count;

    ParameterValue ConvertValueToStorage(const ParameterDescriptor&,
                                         const ParameterValue& value) const override
    {
        return ParameterValue(static_cast<int32_t>(mTable[IndexOf(value.GetInt32())]));
    }

    ParameterValue ConvertValueFromStorage(const ParameterDescriptor&,
                                           const ParameterValue& stored) const override
    {
        return ParameterValue(static_cast<int32_t>(FromStored(stored.GetInt32())));
    }

    int32_t ToStored(int32_t engine) const { return static_cast<int32_t>(mTable[IndexOf(engine)]); }

    int32_t FromStored(int32_t stored) const
    {
        for (int i = 0; i < Count; ++i)
        {
            if (static_cast<int32_t>(mTable[i]) == stored)
            {
                return i;
            }
        }
        return Default;
    }

  protected:
    constexpr void Set(EngineEnum engine, StoredEnum stored) { mTable[static_cast<int>(engine)] = stored; }
    constexpr void SetEntry(int engine, StoredEnum stored) { mTable[engine] = stored; }

    StoredEnum mTable[Count]{};

  private:
    // Descriptors clip before storing; an index that slips through is read as 0.
    static int IndexOf(int32_t engine) { return (engine >= 0 && engine < Count) ? engine : 0; }
};

// A table whose entries belong to keys that the value maps to: value ->
// key -> stored entry, and stored entry -> key -> value. The mapping of
// values to keys is the derived class's, so a value may be an index into a
// list that changes at run time while the stored form stays.
template <typename StoredEnum, int Count, int Default>
class IndirectTableMappingStorageConverter
    : public TableMappingStorageConverter<StoredEnum, int, Count, Default>
{
    using Base = TableMappingStorageConverter<StoredEnum, int, Count, Default>;

  public:
    ParameterValue ConvertValueToStorage(const ParameterDescriptor&,
                                         const ParameterValue& value) const override
    {
        return ParameterValue(ToStoredIndirect(value.GetInt32()));
    }

    ParameterValue ConvertValueFromStorage(const ParameterDescriptor&,
                                           const ParameterValue& stored) const override
    {
        return ParameterValue(FromStoredIndirect(stored.GetInt32()));
    }

    int32_t ToStoredIndirect(int32_t value) const { return Base::ToStored(ValueToKey(value)); }
    int32_t FromStoredIndirect(int32_t stored) const { return KeyToValue(Base::FromStored(stored)); }

  protected:
    virtual int32_t ValueToKey(int32_t value) const = 0;
    virtual int32_t KeyToValue(int32_t key) const = 0;
};

} // namespace Quorvane
