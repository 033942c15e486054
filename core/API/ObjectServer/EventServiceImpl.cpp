#include "API/ObjectServer/EventServiceImpl.h"

#include "API/Message/EventMessages.pb.h"
#include "API/ObjectServer/ServiceUtil.h"
#include "Engine/Engine.h"
#include "MIDI/EventManager.h"

namespace Quorvane
{
using namespace TavuProtocolMessage;

namespace
{
// The velocity a client sends reaches the wire as its low 8 bits, limited
// to 127 by the event manager: 300 plays 44, -1 plays 127.
int WireVelocity(int velocity)
{
    return velocity & 0xFF;
}
} // namespace

EventManagerBase* EventServiceImpl::GetEvents() const
{
    if (mEvents != nullptr)
        return mEvents;
    Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating();
    return engine != nullptr ? engine->GetEventManager() : nullptr;
}

void EventServiceImpl::NoteOn(const NoteOnRequest& request, rpcz::reply<NoteOnResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &EventServiceImpl::DoNoteOn, request, reply);
}

void EventServiceImpl::NoteOff(const NoteOffRequest& request, rpcz::reply<NoteOffResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &EventServiceImpl::DoNoteOff, request, reply);
}

void EventServiceImpl::RawMidiMessage(const RawMidiMessageRequest& request,
                                      rpcz::reply<RawMidiMessageResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &EventServiceImpl::DoRawMidiMessage, request, reply);
}

void EventServiceImpl::DoNoteOn(const NoteOnRequest& request, NoteOnResponse& response)
{
    if (EventManagerBase* events = GetEvents())
        events->NoteOn(request.channel(), request.note(), WireVelocity(request.velocity()));
    response.set_result(RESULT_OK);
}

void EventServiceImpl::DoNoteOff(const NoteOffRequest& request, NoteOffResponse& response)
{
    if (EventManagerBase* events = GetEvents())
        events->NoteOff(request.channel(), request.note(), WireVelocity(request.velocity()));
    response.set_result(RESULT_OK);
}

void EventServiceImpl::DoRawMidiMessage(const RawMidiMessageRequest& request,
                                        RawMidiMessageResponse& response)
{
    const std::string& bytes = request.midi_message();
    EventManagerBase* events = GetEvents();
    // The event manager refuses what no MIDI port would pass on (empty,
    // malformed, or longer than its system-exclusive limit); saying OK to
    // that would hide it.
    const bool taken = events != nullptr &&
                       bytes.size() <= static_cast<std::size_t>(EventManager::kMaxRawMessageBytes) &&
                       events->RawMidiMessage(bytes.data(), static_cast<int>(bytes.size()));
    response.set_result(taken ? RESULT_OK : RESULT_WRONG_PARAMETER);
}
} // namespace Quorvane
