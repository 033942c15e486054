#pragma once

namespace Quorvane
{
class Object;

namespace M27350
{
// The server side's sender of controller moves to the external MIDI outputs.
// Until the playing mode's senders exist it is bound to nothing and sends
// nothing.
class ExternalMidiMessageSenderForServer
{
  public:
    virtual ~ExternalMidiMessageSenderForServer() = default;

    // Binds the sender to the global channel and to the scene selection
    // below the product root object.
    void InitializeExternalMidiMessageSender(Object* /*root*/) {}
    void SendControlChange(int /*controller*/, int /*value*/) {}
    void SendBendLever(int /*value*/) {}
};
} // namespace M27350
} // namespace Quorvane
