#pragma once

#include "MIDI/MidiDevice.h"

namespace Quorvane
{
// Plays notes and raw MIDI into the instrument from outside MIDI (the RPC
// event service); the client side forwards the same calls over RPC.
// Channels count from 1.
class EventManagerBase
{
  public:
    virtual ~EventManagerBase() = default;
    virtual void NoteOn(int channel, int note, int velocity) = 0;
    virtual void NoteOff(int channel, int note, int velocity) = 0;
    // False when the bytes are no well-formed MIDI message.
    virtual bool RawMidiMessage(const char* data, int length) = 0;
};

// The engine's side: a MIDI input of its own, "Event Manager", in the
// "Internal MIDI" group. Messages are published on the calling thread.
class EventManager : public EventManagerBase
{
  public:
    // Longer raw messages are refused, as the port parser drops them.
    static constexpr int kMaxRawMessageBytes = 64 * 1024;

    EventManager();
    ~EventManager() override;

    // Channel clamped to 1..16, note masked to 7 bits, velocity clamped to
    // 0..127 (so a negative one never wraps into a loud note).
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
    bool RawMidiMessage(const char* data, int length) override;

    MidiInputDevice& GetInputDevice() { return mInput; }

    // One whole message: a status byte, data bytes below 0x80, and the
    // length its status asks for (system exclusive: F0 .. F7).
    static bool IsWellFormed(const uint8_t* data, int length);

  private:
    MidiInputDevice mInput;
};
} // namespace Quorvane
