#pragma once

#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{

// Describes one scalar field of a message and reads and writes it through
// protobuf reflection. Messages of another type than the field's are left
// alone (reflection would abort on them).
class ProtobufFieldParameterDescriptor : public ParameterDescriptor
{
  public:
    // One descriptor for the field's kind; null for double, float, message
    // and repeated fields.
    static std::unique_ptr<ProtobufFieldParameterDescriptor>
    Create(const google::protobuf::FieldDescriptor* field);

    virtual ParameterValue ReadFromMessage(const google::protobuf::Message* message) const = 0;
    virtual void WriteToMessage(google::protobuf::Message* message, const ParameterValue& value) const = 0;

    int GetMaxTextLength() const override { return 0; }
    std::string GetUnitText() const override { return std::string(); }

    const google::protobuf::FieldDescriptor* GetField() const { return mField; }

    explicit ProtobufFieldParameterDescriptor(const google::protobuf::FieldDescriptor* field);

  protected:
    bool Fits(const google::protobuf::Message* message) const;

    const google::protobuf::FieldDescriptor* mField;
};

// A field of one scalar kind. The kinds (Int32FieldKind and the others, in
// the .cpp) hold the reflection calls and the value and text conversions.
template <class Kind> class ScalarFieldParameterDescriptor : public ProtobufFieldParameterDescriptor
{
  public:
    using ProtobufFieldParameterDescriptor::ProtobufFieldParameterDescriptor;
    ParameterValue ReadFromMessage(const google::protobuf::Message* message) const override;
    void WriteToMessage(google::protobuf::Message* message, const ParameterValue& value) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
};

struct Int32FieldKind;
struct UInt32FieldKind;
struct Int64FieldKind;
struct UInt64FieldKind;
struct BoolFieldKind;

class Int32FieldParameterDescriptor : public ScalarFieldParameterDescriptor<Int32FieldKind>
{
  public:
    using ScalarFieldParameterDescriptor::ScalarFieldParameterDescriptor;
    ParameterType GetParameterType() const override { return TypeNumericInt; }
    int GetMinValue() const override;
    int GetMaxValue() const override;
};

class UInt32FieldParameterDescriptor : public ScalarFieldParameterDescriptor<UInt32FieldKind>
{
  public:
    using ScalarFieldParameterDescriptor::ScalarFieldParameterDescriptor;
    ParameterType GetParameterType() const override { return TypeNumericInt; }
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return -1; }
};

class Int64FieldParameterDescriptor : public ScalarFieldParameterDescriptor<Int64FieldKind>
{
  public:
    using ScalarFieldParameterDescriptor::ScalarFieldParameterDescriptor;
    ParameterType GetParameterType() const override { return TypeNumericInt; }
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return -1; }
    ParameterValue GetMinValueAsParameterValue() const override;
    ParameterValue GetMaxValueAsParameterValue() const override;
};

class UInt64FieldParameterDescriptor : public ScalarFieldParameterDescriptor<UInt64FieldKind>
{
  public:
    using ScalarFieldParameterDescriptor::ScalarFieldParameterDescriptor;
    ParameterType GetParameterType() const override { return TypeNumericInt; }
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return -1; }
    ParameterValue GetMinValueAsParameterValue() const override;
    ParameterValue GetMaxValueAsParameterValue() const override;
};

class BoolFieldParameterDescriptor : public ScalarFieldParameterDescriptor<BoolFieldKind>
{
  public:
    using ScalarFieldParameterDescriptor::ScalarFieldParameterDescriptor;
    ParameterType GetParameterType() const override { return TypeToggle; }
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return 1; }
};

// The value is the index of the enum value in declaration order, not its number.
class EnumFieldParameterDescriptor : public ProtobufFieldParameterDescriptor
{
  public:
    explicit EnumFieldParameterDescriptor(const google::protobuf::FieldDescriptor* field);
    ParameterType GetParameterType() const override { return TypeStringList; }
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override;
    // Indices outside the enum are clipped, so a null enum value never
    // reaches reflection and the parameter and the field stay in step.
    void ClipValue(ParameterValue& value) const override;
    bool IsValidValue(const ParameterValue& value) const override;
    ParameterValue ReadFromMessage(const google::protobuf::Message* message) const override;
    void WriteToMessage(google::protobuf::Message* message, const ParameterValue& value) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;

    const google::protobuf::EnumDescriptor* GetEnumDescriptor() const { return mEnum; }

  private:
    int ClipIndex(int index) const;

    const google::protobuf::EnumDescriptor* mEnum;
};

class StringFieldParameterDescriptor : public ProtobufFieldParameterDescriptor
{
  public:
    using ProtobufFieldParameterDescriptor::ProtobufFieldParameterDescriptor;
    ParameterType GetParameterType() const override { return TypeString; }
    ParameterValue ReadFromMessage(const google::protobuf::Message* message) const override;
    void WriteToMessage(google::protobuf::Message* message, const ParameterValue& value) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override { return value.GetString(); }
    ParameterValue ConvertTextToValue(const std::string& text) const override { return ParameterValue(text); }
};

} // namespace Quorvane
