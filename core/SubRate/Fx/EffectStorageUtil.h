#pragma once

#include "Parameter/ParameterStorageConverter.h"

namespace google::protobuf
{
class Descriptor;
class FieldDescriptor;
} // namespace google::protobuf

namespace TavuProtocolMessage
{
class Effect;
class EffectCommon;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class EffectBase;

// "Effect Type" in storage: the registry index becomes the Effect message's
// oneof case, so stored sounds do not depend on the registration order.
class EffectTypeStorageConverter : public ParameterStorageConverter
{
  public:
    static const EffectTypeStorageConverter& GetInstance();

    // An index beyond the registry stores as the bypass.
    ParameterValue ConvertValueToStorage(const ParameterDescriptor& descriptor,
                                         const ParameterValue& value) const override;
    // A case no registered type stores recalls as the bypass (index 0).
    ParameterValue ConvertValueFromStorage(const ParameterDescriptor& descriptor,
                                           const ParameterValue& stored) const override;
};

// Stores and recalls an effect as its case of the Effect message.
class EffectStorageUtil
{
  public:
    EffectStorageUtil() = delete;

    static void StoreEffect(const EffectBase& effect, TavuProtocolMessage::Effect& message);
    static void RecallEffect(EffectBase& effect, const TavuProtocolMessage::Effect& message);
    static const TavuProtocolMessage::EffectCommon*
    FindEffectCommon(const TavuProtocolMessage::Effect& message);
    // The field of an effect's own message that holds its common settings
    // (the one single EffectCommon field), or null.
    static const google::protobuf::FieldDescriptor*
    FindEffectCommonField(const google::protobuf::Descriptor* effectMessage);
    static const char* GetEffectName(int effectCase);
};

} // namespace Quorvane
