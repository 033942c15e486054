/*
 * Maps registry indices to field numbers of the Effect message's oneof and back, with the effect
 * type as the step between, and moves an effect's settings through protobuf reflection. Storing
 * and recalling settings both pick the sub-message from the algorithm the effect has at that
 * moment, not from the case set in the message. The effect type must therefore be recalled before
 * the settings, or they are read from another type's sub-message.
 */
#include "SubRate/Fx/EffectStorageUtil.h"

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectBase.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/EffectTypeTable.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace Quorvane
{
namespace
{
constexpr EffectAlgorithmType kValveDriveType = 79;

// A value of another type counts as 0: registry index 0 when storing, and when recalling a field
// number that no table row carries, which ends as type 0.
int IntOrZero(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// The oneof field that stores an effect's type, or null when the type is
// never stored (the bypass, the valve drive, anything outside the table).
const google::protobuf::FieldDescriptor* FieldOfType(EffectAlgorithmType type)
{
    if (type == 0 || type == kValveDriveType ||
        type >= static_cast<EffectAlgorithmType>(EffectTypeTable::kNumEffectTypes))
        return nullptr;
    const int number = EffectTypeTable::GetFieldNumber(static_cast<int>(type));
    if (number == EffectTypeTable::kBypassFieldNumber)
        return nullptr;
    return TavuProtocolMessage::Effect::descriptor()->FindFieldByNumber(number);
}
} // namespace

const EffectTypeStorageConverter& EffectTypeStorageConverter::GetInstance()
{
    static const EffectTypeStorageConverter instance;
    return instance;
}

// Goes from index to type to field number: an index registered for type 13 stores as 22. Type 79
// shares number 10 with type 0, so it comes back as type 0.
ParameterValue EffectTypeStorageConverter::ConvertValueToStorage(const ParameterDescriptor&,
                                                                 const ParameterValue& value) const
{
    const EffectAlgorithmManager& manager = EffectAlgorithmManager::GetInstance();
    const int index = IntOrZero(value);
    const int type = index >= 0 && index < manager.GetNumEffectAlgorithms()
                         ? static_cast<int>(manager.GetEffectAlgorithmType(index))
                         : 0;
    return ParameterValue(static_cast<int32_t>(EffectTypeTable::GetFieldNumber(type)));
}

ParameterValue EffectTypeStorageConverter::ConvertValueFromStorage(const ParameterDescriptor&,
                                                                   const ParameterValue& stored) const
{
    const int type = EffectTypeTable::GetEffectTypeOfField(IntOrZero(stored));
    // The lookup can give a negative index, which must not reach the parameter as a value.
    const int index =
        EffectAlgorithmManager::GetInstance().GetRegistryIndex(static_cast<EffectAlgorithmType>(type));
    return ParameterValue(static_cast<int32_t>(index < 0 ? 0 : index));
}

void EffectStorageUtil::StoreEffect(const EffectBase& effect, TavuProtocolMessage::Effect& message)
{
    const google::protobuf::FieldDescriptor* field =
        FieldOfType(effect.GetEffectAlgorithm()->GetEffectAlgorithmType());
    if (field == nullptr)
        return;
    // MutableMessage creates the sub-message and makes it the active oneof case, clearing another
    // case that was set. An effect at its defaults thus still records its type.
    google::protobuf::Message* sub = message.GetReflection()->MutableMessage(&message, field);
    effect.StoreEffectMessage(*sub);
}

void EffectStorageUtil::RecallEffect(EffectBase& effect, const TavuProtocolMessage::Effect& message)
{
    const google::protobuf::FieldDescriptor* field =
        FieldOfType(effect.GetEffectAlgorithm()->GetEffectAlgorithmType());
    if (field == nullptr)
        return;
    // An unset or other case gives the sub-message's default instance.
    effect.RecallEffectMessage(message.GetReflection()->GetMessage(message, field));
}

// The result points into the message, so it lasts only while the message lives and keeps this
// case. Null means no case, the bypass, or common settings that are absent or not set.
const TavuProtocolMessage::EffectCommon*
EffectStorageUtil::FindEffectCommon(const TavuProtocolMessage::Effect& message)
{
    const int number = static_cast<int>(message.effect_type_case());
    if (number == 0 || number == EffectTypeTable::kBypassFieldNumber)
        return nullptr;
    const google::protobuf::Reflection* reflection = message.GetReflection();
    const google::protobuf::FieldDescriptor* field =
        TavuProtocolMessage::Effect::descriptor()->FindFieldByNumber(number);
    if (field == nullptr || field->type() != google::protobuf::FieldDescriptor::TYPE_MESSAGE ||
        !reflection->HasField(message, field))
        return nullptr;
    const google::protobuf::Message& sub = reflection->GetMessage(message, field);
    const google::protobuf::FieldDescriptor* common = FindEffectCommonField(sub.GetDescriptor());
    if (common == nullptr || !sub.GetReflection()->HasField(sub, common))
        return nullptr;
    return dynamic_cast<const TavuProtocolMessage::EffectCommon*>(
        &sub.GetReflection()->GetMessage(sub, common));
}

const google::protobuf::FieldDescriptor*
EffectStorageUtil::FindEffectCommonField(const google::protobuf::Descriptor* effectMessage)
{
    for (int i = 0; i < effectMessage->field_count(); ++i)
    {
        const google::protobuf::FieldDescriptor* field = effectMessage->field(i);
        // Matches by message type and not by field name or number, so each effect message may
        // place its common settings where it likes; the first match wins.
        if (field->type() == google::protobuf::FieldDescriptor::TYPE_MESSAGE && !field->is_repeated() &&
            field->message_type() == TavuProtocolMessage::EffectCommon::descriptor())
            return field;
    }
    return nullptr;
}

const char* EffectStorageUtil::GetEffectName(int effectCase)
{
    // Takes a field number, not an effect type. These cases come before the table because it has
    // no name for 24 and 25 and spells 27 and 86 differently. Otherwise 22 leads to type 13 and
    // "Chorus", while 85, which no row has, gives "Unknown".
    switch (effectCase)
    {
    case 0:
    case EffectTypeTable::kBypassFieldNumber:
        return "Off";
    case 24:
        return "Reversible Looper";
    case 25:
        return "Vinyl Break";
    case 27:
        return "EP Amp Cabinet";
    case 86:
        return "Wave Shaper";
    default:
        break;
    }
    const int type = EffectTypeTable::GetEffectTypeOfField(effectCase);
    const char* name = type != 0 ? EffectTypeTable::GetAlgorithmName(type) : nullptr;
    return name != nullptr ? name : "Unknown";
}

} // namespace Quorvane
