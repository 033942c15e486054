#pragma once

#include "API/Message/EventMessages.rpcz.h"

namespace Quorvane
{
class EventManagerBase;

// Notes and raw MIDI from a client, played into the instrument through the
// engine's "Event Manager" input as if from a MIDI port.
class EventServiceImpl : public TavuProtocolMessage::EventService
{
  public:
    // Without an event manager, the engine's.
    explicit EventServiceImpl(EventManagerBase* events = nullptr) : mEvents(events) {}

    void NoteOn(const TavuProtocolMessage::NoteOnRequest& request,
                rpcz::reply<TavuProtocolMessage::NoteOnResponse> reply) override;
    void NoteOff(const TavuProtocolMessage::NoteOffRequest& request,
                 rpcz::reply<TavuProtocolMessage::NoteOffResponse> reply) override;
    void RawMidiMessage(const TavuProtocolMessage::RawMidiMessageRequest& request,
                        rpcz::reply<TavuProtocolMessage::RawMidiMessageResponse> reply) override;

  private:
    void DoNoteOn(const TavuProtocolMessage::NoteOnRequest& request,
                  TavuProtocolMessage::NoteOnResponse& response);
    void DoNoteOff(const TavuProtocolMessage::NoteOffRequest& request,
                   TavuProtocolMessage::NoteOffResponse& response);
    void DoRawMidiMessage(const TavuProtocolMessage::RawMidiMessageRequest& request,
                          TavuProtocolMessage::RawMidiMessageResponse& response);
    EventManagerBase* GetEvents() const;

    EventManagerBase* mEvents;
};
} // namespace Quorvane
