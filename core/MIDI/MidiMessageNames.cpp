/*
 * Turns MIDI numbers into readable names for notes, General MIDI programs and their families,
 * percussion keys and controllers. Each lookup checks its argument against its table's range,
 * indexes a constant array and returns a new std::string, empty when the number is out of range.
 * The lookups share no changing state and need no call order. The tables work by position alone,
 * so inserting or removing an entry renames everything after it.
 */
#include "MIDI/MidiMessage.h"

namespace Quorvane
{
namespace
{
// Both tables start at C because note 0 is a C, which makes note % 12 the index. They differ only
// at the five black keys: index 1 is C# here and Db in the flat table.
const char* const kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const kFlatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// General MIDI Level 1 sound set.
const char* const kInstrumentNames[128] = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Choir", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// One family covers eight consecutive programs, so the index is program / 8: program 40, Violin,
// gives 5, Strings.
const char* const kFamilyNames[16] = {
    "Piano", "Chromatic Percussion", "Organ", "Guitar", "Bass", "Strings", "Ensemble", "Brass",
    "Reed", "Pipe", "Synth Lead", "Synth Pad", "Synth Effects", "Ethnic", "Percussive", "Sound Effects",
};

// General MIDI percussion key map, notes 35 to 81.
const char* const kRhythmNames[47] = {
    "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare", "Hand Clap",
    "Electric Snare", "Low Floor Tom", "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",
    "Low Tom", "Open Hi-Hat", "Low-Mid Tom", "Hi-Mid Tom", "Crash Cymbal 1",
    "High Tom", "Ride Cymbal 1", "Chinese Cymbal", "Ride Bell", "Tambourine",
    "Splash Cymbal", "Cowbell", "Crash Cymbal 2", "Vibraslap", "Ride Cymbal 2",
    "Hi Bongo", "Low Bongo", "Mute Hi Conga", "Open Hi Conga", "Low Conga",
    "High Timbale", "Low Timbale", "High Agogo", "Low Agogo", "Cabasa",
    "Maracas", "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro",
    "Claves", "Hi Wood Block", "Low Wood Block", "Mute Cuica", "Open Cuica",
    "Mute Triangle", "Open Triangle",
};

// The index is the controller number, so the blank entries must stay to keep later names in place.
// With an entry too few, the last pointer would be null, and a std::string must not be built from
// that. Where a controller has two halves, the fine one sits 32 above the coarse one, as with
// volume at 7 and 39.
const char* const kControllerNames[128] = {
    "Bank Select", "Modulation Wheel (coarse)", "Breath controller (coarse)", "",
    "Foot Pedal (coarse)", "Portamento Time (coarse)", "Data Entry (coarse)", "Volume (coarse)",
    "Balance (coarse)", "", "Pan position (coarse)", "Expression (coarse)",
    "Effect Control 1 (coarse)", "Effect Control 2 (coarse)", "", "",
    "General Purpose Slider 1", "General Purpose Slider 2", "General Purpose Slider 3", "General Purpose Slider 4",
    "", "", "", "", "", "", "", "", "", "", "", "",
    "Bank Select (fine)", "Modulation Wheel (fine)", "Breath controller (fine)", "",
    "Foot Pedal (fine)", "Portamento Time (fine)", "Data Entry (fine)", "Volume (fine)",
    "Balance (fine)", "", "Pan position (fine)", "Expression (fine)",
    "Effect Control 1 (fine)", "Effect Control 2 (fine)", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "Hold Pedal (on/off)", "Portamento (on/off)", "Sustenuto Pedal (on/off)", "Soft Pedal (on/off)",
    "Legato Pedal (on/off)", "Hold 2 Pedal (on/off)", "Sound Variation", "Sound Timbre",
    "Sound Release Time", "Sound Attack Time", "Sound Brightness", "Sound Control 6",
    "Sound Control 7", "Sound Control 8", "Sound Control 9", "Sound Control 10",
    "General Purpose Button 1 (on/off)", "General Purpose Button 2 (on/off)", "General Purpose Button 3 (on/off)",
    "General Purpose Button 4 (on/off)",
    "", "", "", "", "", "", "",
    "Reverb Level", "Tremolo Level", "Chorus Level", "Celeste Level", "Phaser Level",
    "Data Button increment", "Data Button decrement", "Non-registered Parameter (fine)",
    "Non-registered Parameter (coarse)", "Registered Parameter (fine)", "Registered Parameter (coarse)",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "All Sound Off", "All Controllers Off", "Local Keyboard (on/off)", "All Notes Off",
    "Omni Mode Off", "Omni Mode On", "Mono Operation", "Poly Operation",
};
} // namespace

// Conventions differ on the octave number of middle C, so the caller passes the one that note 60
// is to carry.
std::string MidiMessage::GetMidiNoteName(int note, bool useSharps, bool includeOctave, int octaveForMiddleC)
{
    // This also guards the modulo below, since a negative note would give a negative index.
    if (note < 0 || note > 127)
        return {};
    std::string name = (useSharps ? kSharpNames : kFlatNames)[note % 12];
    // Note 60 gives 60 / 12 = 5, so subtracting 5 leaves octaveForMiddleC itself. With 3 for
    // middle C, note 60 becomes C3, note 0 becomes C-2 and note 127 becomes G8.
    if (includeOctave)
        name += std::to_string(note / 12 + octaveForMiddleC - 5);
    return name;
}

// program counts from 0, as in the program change byte; a number shown to users as 1 to 128 must
// be lowered by one first.
std::string MidiMessage::GetGMInstrumentName(int program)
{
    return (program >= 0 && program < 128) ? kInstrumentNames[program] : "";
}

// bank is a family index, neither a program number nor a Bank Select value.
std::string MidiMessage::GetGMInstrumentBankName(int bank)
{
    return (bank >= 0 && bank < 16) ? kFamilyNames[bank] : "";
}

std::string MidiMessage::GetRhythmInstrumentName(int note)
{
    // The table starts at note 35, hence the offset: note 38 reads index 3, Acoustic Snare, and
    // note 81 the last index, 46.
    return (note >= 35 && note <= 81) ? kRhythmNames[note - 35] : "";
}

// Numbers 120 to 127 are channel mode messages, which share the control change status byte and so
// are named here too.
std::string MidiMessage::GetControllerName(int controller)
{
    return (controller >= 0 && controller < 128) ? kControllerNames[controller] : "";
}
} // namespace Quorvane
