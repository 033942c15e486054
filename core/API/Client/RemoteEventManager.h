#pragma once

#include "MIDI/EventManager.h"

namespace Quorvane
{
class Client;

// Notes and raw MIDI played on the server's event manager. Each call waits
// for its answer; failures are not reported.
class RemoteEventManager : public EventManagerBase
{
  public:
    explicit RemoteEventManager(Client* client) : mClient(client) {}

    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
    // The server's verdict: false for what it refused and after an error.
    bool RawMidiMessage(const char* data, int length) override;

  private:
    Client* mClient;
};
} // namespace Quorvane
