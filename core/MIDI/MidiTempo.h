#pragma once

#include <cstdint>

namespace Quorvane
{
// MIDI clocks (24 a quarter note) of the note lengths, shortest first: the
// index is a "Note Length" value, "1/32" to "Whole".
struct MidiTempo
{
    static constexpr int kNumBaseNotes = 10;
    static const uint16_t sBaseNoteClockTable[kNumBaseNotes];
    // For the parts that multiply instead of divide.
    static const double sOneOverBaseNoteClockTable[kNumBaseNotes];
};
} // namespace Quorvane
