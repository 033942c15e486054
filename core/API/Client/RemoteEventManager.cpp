/*
 * Turns note and raw MIDI calls into blocking requests to the server's event service. Each call
 * asks the client for the stub afresh, does nothing when there is none, and waits no longer than
 * the client's deadline.
 */
#include "API/Client/RemoteEventManager.h"

#include "API/Client/Client.h"
#include "API/Message/EventMessages.pb.h"
#include "API/Message/EventMessages.rpcz.h"
#include "API/Rpc.h"

namespace Quorvane
{
using namespace TavuProtocolMessage;

void RemoteEventManager::NoteOn(int channel, int note, int velocity)
{
    EventService_Stub* stub = mClient->GetEventService();
    if (stub == nullptr)
        return;
    NoteOnRequest request;
    request.set_channel(channel);
    request.set_note(note);
    request.set_velocity(velocity);
    try
    {
        NoteOnResponse response;
        // The response is filled but not read, so a refused note looks the same to the caller as a
        // played one.
        stub->NoteOn(request, &response, mClient->GetDeadline());
    }
    catch (const rpcz::rpc_error&)
    {
    }
}

void RemoteEventManager::NoteOff(int channel, int note, int velocity)
{
    EventService_Stub* stub = mClient->GetEventService();
    if (stub == nullptr)
        return;
    NoteOffRequest request;
    request.set_channel(channel);
    request.set_note(note);
    request.set_velocity(velocity);
    try
    {
        NoteOffResponse response;
        stub->NoteOff(request, &response, mClient->GetDeadline());
    }
    catch (const rpcz::rpc_error&)
    {
    }
}

bool RemoteEventManager::RawMidiMessage(const char* data, int length)
{
    EventService_Stub* stub = mClient->GetEventService();
    if (stub == nullptr || data == nullptr || length < 0)
        return false;
    RawMidiMessageRequest request;
    // The length is passed along because MIDI data may contain zero bytes, where a plain C string
    // would end. A negative length was refused above, since the cast would turn it into a huge
    // size.
    request.set_midi_message(data, static_cast<std::size_t>(length));
    try
    {
        RawMidiMessageResponse response;
        stub->RawMidiMessage(request, &response, mClient->GetDeadline());
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}
} // namespace Quorvane
