/*
 * Declares descriptors that pair a MIDI quantity's integer range with its text form. Keys and key
 * signatures override the text conversions themselves, whereas channels and velocities hand a
 * converter to their base class. Each class offers ready-made shared instances, which differ in
 * whether they can be modulated or, for channels, in whether "None" is allowed.
 */
#pragma once

#include <string>

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{

// Pitch-class names, sharps only.
extern const char* const kPitchClassNames[12];

// A key number shown as note name and octave ("C4" is 60).
class MidiKeyParameterDescriptor : public BasicParameterDescriptor
{
  public:
    MidiKeyParameterDescriptor(const char* name, int min, int max, bool canModulate);

    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    // Enough for "C#-1", the longest name within keys 0 to 127.
    int GetMaxTextLength() const override { return 4; }

    static std::string KeyToText(int key);
    // Unclipped; 60 for text that is neither a note name nor a number.
    static int TextToKey(const std::string& text);

    static const SharedInstance<MidiKeyParameterDescriptor> StandardRangeInstance;
    static const SharedInstance<MidiKeyParameterDescriptor> NonModulatableStandardRangeInstance;
};

// A pitch class shown by its sharps-only name, without an octave.
class KeySignatureParameterDescriptor : public IntParameterDescriptor
{
  public:
    KeySignatureParameterDescriptor(const char* name, int min, int max);

    int GetMinValue() const override { return mMin; }
    int GetMaxValue() const override { return mMax; }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    int GetMaxTextLength() const override { return 4; }

    static const SharedInstance<KeySignatureParameterDescriptor> NonModulatableKeySignatureInstance;

  private:
    // The constructor clamps each bound to 0 to 11 on its own, so callers must pass min no larger
    // than max.
    int mMin;
    int mMax;
};

// MIDI channel 0..15 shown from 1; the nullable form adds -1 as "None".
class MidiChannelParameterDescriptor : public IntParameterDescriptor
{
  public:
    class TextConverter : public ParameterTextConverter
    {
      public:
        // Constant construction is what allows the shared converter to be declared constinit.
        constexpr TextConverter() = default;
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(const std::string& text) const override;
    };

    MidiChannelParameterDescriptor(const char* name, bool nullable);

    int GetMinValue() const override { return mNullable ? -1 : 0; }
    int GetMaxValue() const override { return 15; }

    static const SharedInstance<MidiChannelParameterDescriptor> Instance;
    static const SharedInstance<MidiChannelParameterDescriptor> NullableInstance;

  private:
    // Affects only the minimum. The text converter does not know about it, so "None" parses to -1
    // for both forms and the range tells them apart.
    bool mNullable;
};

// The range is 1 to 127. In MIDI a note-on with velocity 0 acts as a note-off, so 0 is not the
// velocity of a sounding note.
class VelocityParameterDescriptor : public BasicParameterDescriptor
{
  public:
    VelocityParameterDescriptor(const char* name, bool canModulate);

    static const SharedInstance<VelocityParameterDescriptor> ModulatableInstance;
    static const SharedInstance<VelocityParameterDescriptor> NonModulatableInstance;
};

} // namespace Quorvane
