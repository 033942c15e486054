#pragma once

#include <cstdint>

namespace Quorvane
{
class MidiInputDevice;

// A MIDI message as the slice dispatches it: bytes owned by the queue record
// (or a rewritten note-off), valid for the duration of one call.
struct SubRateMidiMessage
{
    uint8_t* bytes;
    uint32_t size;

    uint8_t Status() const { return size > 0 ? bytes[0] : 0; }
};

// Built by the MIDI dispatch for each message.
struct MidiMessageContext
{
    enum Origin : int
    {
        Internal = 0,      // the instrument's own side
        ExternalOther = 1, // an external device on another channel
        ExternalGlobal = 2 // an external device on the global channel
    };
    const MidiInputDevice* device = nullptr;
    int origin = Internal;
    bool localOff = false;
    int receivedVelocity = 0; // before the velocity curve; 0 for other messages
    int convertPosition = 0;
    // 1: channel-routed, a track takes a message only on its own MIDI input
    // channel; 0: the tracks that take the keyboard.
    int routingMode = 0;
    // Only the MIDI router sees the message.
    bool skipTracks = false;
    // 1: the performance transpose applies even when channel-routed.
    int transposeRequest = 0;
};
} // namespace Quorvane
