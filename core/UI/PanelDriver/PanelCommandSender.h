#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"

#include <memory>
#include <vector>

namespace google::protobuf
{
class Message;
}

namespace TavuProtocolMessage
{
class PanelCommand;
}

namespace Quorvane
{
class ProtobufFieldParameter;

// "Panel Command": one panel command as editable fields; switching "Send"
// on hands it to the panel event manager, which passes it to every driver.
// While the panel injection gate is closed "Send" falls back without
// sending.
class PanelCommandSender : public ServerObject
{
  public:
    explicit PanelCommandSender(const char* name = "Panel Command");
    ~PanelCommandSender() override;

    void RefreshCommandVariables();
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    BoolParameter& GetSend() { return mSend; }
    IntParameter& GetType() { return mType; }
    const TavuProtocolMessage::PanelCommand& GetCommand() const { return *mCommand; }
    int GetNumFieldParameters() const { return static_cast<int>(mFields.size()); }

    // The descriptor of "Type": the names of the command alternatives.
    static const ParameterDescriptor* GetCommandTypeDescriptor();

  private:
    void DeleteFieldParameters();

    BoolParameter mSend;
    IntParameter mType;
    std::vector<std::unique_ptr<ProtobufFieldParameter>> mFields;
    std::unique_ptr<TavuProtocolMessage::PanelCommand> mCommand;
    google::protobuf::Message* mRequest = nullptr;
};
} // namespace Quorvane
