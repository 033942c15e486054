/*
 * Holds the MIDI clock counts of ten note lengths and their reciprocals, two tables that must stay
 * in step.
 */
#include "MIDI/MidiTempo.h"

namespace Quorvane
{
constinit const uint16_t MidiTempo::sBaseNoteClockTable[kNumBaseNotes] = {3, 4, 6, 8, 12, 16, 24, 32, 48, 96};

constinit const double MidiTempo::sOneOverBaseNoteClockTable[kNumBaseNotes] = {
    1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 12, 1.0 / 16, 1.0 / 24, 1.0 / 32, 1.0 / 48, 1.0 / 96};
} // namespace Quorvane
