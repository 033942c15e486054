#include "UI/PanelDriver/PanelCommandSender.h"

#include "API/Message/PanelMessages.pb.h"
#include "Parameter/Descriptors/ProtobufFieldParameter.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "Util/PanelInjectionGate.h"

namespace Quorvane
{
namespace
{
const google::protobuf::OneofDescriptor* CommandTypeOneof()
{
    return TavuProtocolMessage::PanelCommand::descriptor()->FindOneofByName("panel_command_type");
}

// The alternatives of the panel command by index, shown by field name.
class CommandTypeParameterDescriptor : public BasicParameterDescriptor
{
  public:
    CommandTypeParameterDescriptor()
        : BasicParameterDescriptor("Panel Command Type", 0, CommandTypeOneof()->field_count() - 1, nullptr,
                                   TypeStringList)
    {
    }

    std::string ConvertValueToText(const ParameterValue& value) const override
    {
        const google::protobuf::OneofDescriptor* oneof = CommandTypeOneof();
        const int index = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : -1;
        if (index < 0 || index >= oneof->field_count())
            return std::string();
        return std::string(oneof->field(index)->name());
    }

    ParameterValue ConvertTextToValue(const std::string& text) const override
    {
        const google::protobuf::OneofDescriptor* oneof = CommandTypeOneof();
        for (int i = 0; i < oneof->field_count(); ++i)
            if (oneof->field(i)->name() == text)
                return ParameterValue(i);
        return ParameterValue(0);
    }

    int GetMaxTextLength() const override { return 0; }
    std::string GetUnitText() const override { return std::string(); }
};
} // namespace

const ParameterDescriptor* PanelCommandSender::GetCommandTypeDescriptor()
{
    static const CommandTypeParameterDescriptor descriptor;
    return &descriptor;
}

PanelCommandSender::PanelCommandSender(const char* name)
    : ServerObject(name), mCommand(std::make_unique<TavuProtocolMessage::PanelCommand>())
{
    RegisterParameter(mSend, "Send", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mType, "Type", GetCommandTypeDescriptor(), ParameterValue(0), Enabled);
    RefreshCommandVariables();
}

PanelCommandSender::~PanelCommandSender()
{
    DeleteFieldParameters();
}

void PanelCommandSender::DeleteFieldParameters()
{
    for (auto& field : mFields)
    {
        const int index = GetIndexOfChildObject(field.get());
        if (index >= 0)
            RemoveChildObject(index, 1, false);
        field.reset();
    }
    mFields.clear();
    mRequest = nullptr;
}

void PanelCommandSender::RefreshCommandVariables()
{
    DeleteFieldParameters();
    const google::protobuf::OneofDescriptor* oneof = CommandTypeOneof();
    const int type = mType.GetInt();
    if (type < 0 || type >= oneof->field_count())
        return;
    const google::protobuf::FieldDescriptor* alternative = oneof->field(type);
    mRequest = mCommand->GetReflection()->MutableMessage(mCommand.get(), alternative);
    const google::protobuf::Descriptor* request = mRequest->GetDescriptor();
    for (int i = 0; i < request->field_count(); ++i)
    {
        auto parameter = std::make_unique<ProtobufFieldParameter>(mRequest, request->field(i));
        AddChildObject(parameter.get());
        mFields.push_back(std::move(parameter));
    }
}

void PanelCommandSender::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mType)
    {
        RefreshCommandVariables();
    }
    else if (child == &mSend && mSend.GetInt() != 0)
    {
        mSend.SetEnabled(false);
        PanelEventManager* manager = PanelEventManager::GetInstance();
        if (manager != nullptr && PanelInjectionGate::IsOpen())
            manager->DispatchPanelCommand(*mCommand);
        mSend.SetValue(ParameterValue(0), ChangeTypeInternal, false);
        mSend.SetEnabled(true);
    }
    ServerObject::HandleChildValueChanged(child, changeType);
}
} // namespace Quorvane
