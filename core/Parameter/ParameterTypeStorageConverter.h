/*
 * Maps descriptor types between the internal numbering and the wire enumeration. The constructor
 * fills the inherited table, and the base class reads it by index when storing and searches it
 * when loading.
 */
#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/ParameterStorageConverter.h"

namespace Quorvane
{

// Internal descriptor type numbering <-> the wire `Type`; the last three
// differ. Unknown wire values read as numeric integer.
class ParameterTypeStorageConverter
    : public TableMappingStorageConverter<TavuProtocolMessage::ParameterDescriptor_Type,
                                          ParameterDescriptor::ParameterType,
                                          ParameterDescriptor::kNumParameterTypes, 0>
{
  public:
    // The position is the internal number and the content the wire number. An entry left out would
    // keep the zero it was initialised with, so a new internal type needs its own line here. Two
    // entries must not share a wire number, since the search returns the lowest match.
    constexpr ParameterTypeStorageConverter()
    {
        using T = TavuProtocolMessage::ParameterDescriptor;
        mTable[ParameterDescriptor::TypeNumericInt] = T::NUMERIC_INT;
        mTable[ParameterDescriptor::TypeNumericFloat] = T::NUMERIC_FLOAT;
        mTable[ParameterDescriptor::TypeString] = T::STRING;
        mTable[ParameterDescriptor::TypeStringList] = T::STRING_LIST;
        mTable[ParameterDescriptor::TypeToggle] = T::TOGGLE;
        mTable[ParameterDescriptor::TypeDatabaseSelector] = T::DATABASE_SELECTOR;
        mTable[ParameterDescriptor::TypeMultiSampleSelector] = T::MULTISAMPLE_SELECTOR;
        mTable[ParameterDescriptor::TypeObjectAlias] = T::OBJECT_ALIAS;
        mTable[ParameterDescriptor::TypeObjectSelector] = T::OBJECT_SELECTOR;
    }
};

extern const ParameterTypeStorageConverter sParameterTypeStorageConverter;

} // namespace Quorvane
