#pragma once

#include <string>

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{

// Pitch-class names, sharps only.
extern char const* const kPitchClassNames[12];

// A key number shown as note name and octave ("C4" is 60).
class MidiKeyParameterDescriptor : public BasicParameterDescriptor
{
  public:
    MidiKeyParameterDescriptor(char const* name, int min, int max, bool canModulate);

    std::string ConvertValueToText(ParameterValue const& value) const override;
    ParameterValue ConvertTextToValue(std::string const& text) const override;
    int GetMaxTextLength() const override { return 4; }

    static std::string KeyToText(int key);
    // Unclipped; 60 for text that is neither a note name nor a number.
    static int TextToKey(std::string const& text);

    static SharedInstance<MidiKeyParameterDescriptor> const StandardRangeInstance;
    static SharedInstance<MidiKeyParameterDescriptor> const NonModulatableStandardRangeInstance;
};

class KeySignatureParameterDescriptor : public IntParameterDescriptor
{
  public:
    KeySignatureParameterDescriptor(char const* name, int min, int max);

    int GetMinValue() const override { return mMin; }
    int GetMaxValue() const override { return mMax; }
    std::string ConvertValueToText(ParameterValue const& value) const override;
    ParameterValue ConvertTextToValue(std::string const& text) const override;
    int GetMaxTextLength() const override { return 4; }

    static SharedInstance<KeySignatureParameterDescriptor> const NonModulatableKeySignatureInstance;

  private:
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
        constexpr TextConverter() = default;
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(std::string const& text) const override;
    };

    MidiChannelParameterDescriptor(char const* name, bool nullable);

    int GetMinValue() const override { return mNullable ? -1 : 0; }
    int GetMaxValue() const override { return 15; }

    static SharedInstance<MidiChannelParameterDescriptor> const Instance;
    static SharedInstance<MidiChannelParameterDescriptor> const NullableInstance;

  private:
    bool mNullable;
};

class VelocityParameterDescriptor : public BasicParameterDescriptor
{
  public:
    VelocityParameterDescriptor(char const* name, bool canModulate);

    static SharedInstance<VelocityParameterDescriptor> const ModulatableInstance;
    static SharedInstance<VelocityParameterDescriptor> const NonModulatableInstance;
};

} // namespace Quorvane
