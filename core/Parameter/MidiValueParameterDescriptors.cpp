/*
 * Converts MIDI keys, key signatures and channels to and from text, and defines the shared
 * descriptor instances for them and for velocities. Note names go out through one name table and
 * come in through TrimUpper and MatchPitchClass, which the key and key signature descriptors
 * share. The key parser itself does not clip; the descriptor's own conversions apply its range
 * around it. Channels work differently, through a separate converter object that the descriptor's
 * constructor passes to its base.
 */
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <Poco/NumberParser.h>
#include <Poco/String.h>

namespace Quorvane
{

// Indexed by semitones above C. MatchPitchClass spells out the same names by hand, so a change
// here needs the same change there.
const char* const kPitchClassNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

namespace
{

std::string TrimUpper(const std::string& text)
{
    // Upper-casing lets "c#4" match the capital letters that MatchPitchClass compares with.
    return Poco::toUpper(Poco::trim(text));
}

// Pitch class of the note name at the start of an upper-cased text, or -1;
// E# and B# name nothing.
int MatchPitchClass(const std::string& text)
{
    if (text.empty())
    {
        return -1;
    }
    // Only the name itself is examined; whatever follows it is left to the caller.
    const bool sharp = text.size() > 1 && text[1] == '#';
    switch (text[0])
    {
    case 'C':
        return sharp ? 1 : 0;
    case 'D':
        return sharp ? 3 : 2;
    case 'E':
        return sharp ? -1 : 4;
    case 'F':
        return sharp ? 6 : 5;
    case 'G':
        return sharp ? 8 : 7;
    case 'A':
        return sharp ? 10 : 9;
    case 'B':
        return sharp ? -1 : 11;
    default:
        return -1;
    }
}

} // namespace

// The text converter argument is null because this class overrides both text conversions.
MidiKeyParameterDescriptor::MidiKeyParameterDescriptor(const char* name, int min, int max, bool canModulate)
    : BasicParameterDescriptor(name, min, max, nullptr, TypeNumericInt, nullptr, canModulate)
{
}

std::string MidiKeyParameterDescriptor::KeyToText(int key)
{
    // Octaves are numbered so that key 0 is "C-1": key 60 becomes 48, which is octave 4 and pitch
    // class 0, "C4". The wider type keeps the subtraction from overflowing near the smallest int.
    const long long shifted = static_cast<long long>(key) - 12;
    long long octave = shifted / 12;
    long long pitchClass = shifted % 12;
    // Integer division truncates towards zero, so a negative remainder must be moved into 0 to 11
    // before it indexes the table. Key -1 gives -13, that is octave -1 and remainder -1, corrected
    // to octave -2 and 11, "B-2".
    if (pitchClass < 0)
    {
        pitchClass += 12;
        octave -= 1;
    }
    return std::string(kPitchClassNames[pitchClass]) + std::to_string(octave);
}

// Tries a note name first and a plain key number second. "F#3" gives pitch class 6 and octave 3,
// so 6 + 36 + 12 = 54, while "64" gives 64.
int MidiKeyParameterDescriptor::TextToKey(const std::string& raw)
{
    std::string const text = TrimUpper(raw);
    const int pitchClass = MatchPitchClass(text);
    if (pitchClass >= 0)
    {
        // These five pitch classes are the sharps, whose names take two characters; the octave
        // starts right after the name.
        const size_t nameLength =
            (pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10)
                ? 2
                : 1;
        int octave = 0;
        // A name without an octave, such as "C", leaves an empty string that does not parse, so it
        // yields 60 too.
        if (!Poco::NumberParser::tryParse(text.substr(nameLength), octave, ','))
        {
            return 60;
        }
        // The 12LL makes the sum 64-bit, so a huge octave saturates instead of overflowing.
        return SaturateToInt32(pitchClass + 12LL * octave + 12);
    }
    int key = 0;
    if (!Poco::NumberParser::tryParse(text, key, ','))
    {
        return 60;
    }
    return key;
}

std::string MidiKeyParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    return KeyToText(ClipInt(value.GetInt32()));
}

ParameterValue MidiKeyParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    // Clipping comes after parsing: "G#9" parses to 128, which a 0 to 127 range turns into 127.
    return ParameterValue(ClipInt(TextToKey(text)));
}

QUORVANE_SHARED_INSTANCE(MidiKeyParameterDescriptor, MidiKeyParameterDescriptor, StandardRangeInstance,
                         "Standard Midi Key", 0, 127, true);
QUORVANE_SHARED_INSTANCE(MidiKeyParameterDescriptor, MidiKeyParameterDescriptor,
                         NonModulatableStandardRangeInstance, "Non-Modulatable Standard Midi Key", 0, 127,
                         false);

// ---------------------------------------------------------------------------

KeySignatureParameterDescriptor::KeySignatureParameterDescriptor(const char* name, int min, int max)
    : IntParameterDescriptor(name), mMin(std::clamp(min, 0, 11)), mMax(std::clamp(max, 0, 11))
{
}

std::string KeySignatureParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // Clipping keeps the index inside the name table.
    return kPitchClassNames[std::clamp(ClipInt(value.GetInt32()), 0, 11)];
}

ParameterValue KeySignatureParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    const int pitchClass = MatchPitchClass(TrimUpper(text));
    // Unrecognised text falls back to pitch class 0 before clipping. Text behind the name is
    // ignored, so "F# minor" gives 6.
    return ParameterValue(ClipInt(pitchClass < 0 ? 0 : pitchClass));
}

QUORVANE_SHARED_INSTANCE(KeySignatureParameterDescriptor, KeySignatureParameterDescriptor,
                         NonModulatableKeySignatureInstance, "Non-Modulatable Key Signature", 0, 11);

// ---------------------------------------------------------------------------

namespace
{
// Being constinit, the converter is ready before any dynamic initialisation runs, so descriptors
// built during static start-up can take its address.
constinit MidiChannelParameterDescriptor::TextConverter const sMidiChannelTextConverter;
}

std::string MidiChannelParameterDescriptor::TextConverter::ConvertValueToText(int value) const
{
    if (value == -1)
    {
        return "None";
    }
    // Widened before adding 1, so the largest int does not overflow.
    return std::to_string(static_cast<long long>(value) + 1);
}

int MidiChannelParameterDescriptor::TextConverter::ConvertTextToValue(const std::string& text) const
{
    if (text == "None")
    {
        return -1;
    }
    // "10" gives 9. Text without a leading number makes strtol return 0 and so ends as -1, the
    // same value as "None". The range is not applied here.
    return SaturateToInt32(static_cast<long long>(std::strtol(text.c_str(), nullptr, 10)) - 1);
}

MidiChannelParameterDescriptor::MidiChannelParameterDescriptor(const char* name, bool nullable)
    : IntParameterDescriptor(name, &sMidiChannelTextConverter), mNullable(nullable)
{
}

QUORVANE_SHARED_INSTANCE(MidiChannelParameterDescriptor, MidiChannelParameterDescriptor, Instance,
                         "MIDI Channel", false);
QUORVANE_SHARED_INSTANCE(MidiChannelParameterDescriptor, MidiChannelParameterDescriptor, NullableInstance,
                         "Nullable MIDI Channel", true);

// ---------------------------------------------------------------------------

VelocityParameterDescriptor::VelocityParameterDescriptor(const char* name, bool canModulate)
    : BasicParameterDescriptor(name, 1, 127, &IntegerNumberParameterTextConverter<false>::Instance,
                               TypeNumericInt, nullptr, canModulate)
{
}

QUORVANE_SHARED_INSTANCE(VelocityParameterDescriptor, VelocityParameterDescriptor, ModulatableInstance,
                         "Modulatable Velocity", true);
QUORVANE_SHARED_INSTANCE(VelocityParameterDescriptor, VelocityParameterDescriptor, NonModulatableInstance,
                         "Non-Modulatable Velocity", false);

} // namespace Quorvane
