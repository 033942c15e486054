#pragma once

#include <cstdint>
#include <string>

#include "Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.pb.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/NoteLength.pb.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{

// Note lengths for tempo-synchronised delays and LFOs, shortest first.
class NoteLengthParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    enum NoteLength
    {
        ThirtySecond = 0,
        SixteenthTriplet,
        Sixteenth,
        EighthTriplet,
        Eighth,
        QuarterTriplet,
        Quarter,
        HalfTriplet,
        Half,
        Whole,
        NumNoteLengths
    };

    // Stored numbering runs the other way: index i is stored as 9 - i.
    using StorageConverter = StringListTable<TavuProtocolMessage::NoteLength, NoteLength, NumNoteLengths>;

    NoteLengthParameterDescriptor();

    static const StorageConverter sStorageConverter;
    static const SharedInstance<NoteLengthParameterDescriptor> Instance;
};

class BPMParameterDescriptors
{
  public:
    BPMParameterDescriptors() = delete;

    enum SyncSwitch
    {
        Off = 0,
        SystemTempo = 1,
        BPM = 2,
        NumSyncSwitches
    };

    class BPMParameterDescriptor : public ScaledValueParameterDescriptor<100>
    {
      public:
        BPMParameterDescriptor(const char* name, float min, float max, bool canModulate)
            : ScaledValueParameterDescriptor<100>(name, min, max, nullptr, canModulate)
        {
        }
        std::string GetUnitText() const override { return "bpm"; }
    };

    class SyncSwitchParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            StringListTable<TavuProtocolMessage::BPMParameter_SyncSwitch, SyncSwitch, NumSyncSwitches>;

        explicit SyncSwitchParameterDescriptor(const char* name);

        static const StorageConverter sStorageConverter;
    };

    // A multiplier 1..32 shown as "x4".
    class TimesParameterDescriptor : public ScaledValueParameterDescriptor<1>
    {
      public:
        explicit TimesParameterDescriptor(const char* name);
        std::string ConvertValueToText(const ParameterValue& value) const override;
        ParameterValue ConvertTextToValue(const std::string& text) const override;
    };

    static const SharedInstance<BPMParameterDescriptor> BPMInstance;
    static const SharedInstance<SyncSwitchParameterDescriptor> BPMMidiSwitchInstance;
    static const SharedInstance<NoteLengthParameterDescriptor> BaseNoteInstance;
    static const SharedInstance<TimesParameterDescriptor> TimesInstance;
};

// Times in steps of 1/N second, shown as "1.5 sec" or "500 msec".
template <int N> class LinearTimeParameterDescriptor : public ScaledValueParameterDescriptor<N>
{
  public:
    LinearTimeParameterDescriptor(const char* name, float min, float max,
                                  const ParameterTextConverter* textConverter = nullptr,
                                  bool canModulate = false)
        : ScaledValueParameterDescriptor<N>(name, min, max, textConverter, canModulate)
    {
    }

    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    int GetMaxTextLength() const override { return 0; }
    std::string GetUnitText() const override { return std::string(); }
};

// Unclipped text readers of the time descriptor, shared by its instances.
std::string HalfSecondStyleTimeToText(float seconds);
float TextToSeconds(const std::string& text);
// The text as a whole number of 1/stepsPerSecond second steps, truncated
// toward zero and saturated; 0 when it does not parse. Worked in double, so
// "251 msec" is 251 steps of a millisecond and not 250.
int32_t TextToTimeSteps(const std::string& text, int stepsPerSecond);

template <int N>
std::string LinearTimeParameterDescriptor<N>::ConvertValueToText(const ParameterValue& value) const
{
    const float seconds = value.GetType() == ParameterValue::TypeInt32
                              ? static_cast<float>(this->ClipInt(value.GetInt32())) / static_cast<float>(N)
                              : 0.0f;
    return HalfSecondStyleTimeToText(seconds);
}

template <int N>
ParameterValue LinearTimeParameterDescriptor<N>::ConvertTextToValue(const std::string& text) const
{
    return ParameterValue(this->ClipInt(TextToTimeSteps(text, N)));
}

template <int N> class EnvelopeFollowerParameterDescriptor : public ScaledValueParameterDescriptor<N>
{
  public:
    EnvelopeFollowerParameterDescriptor(const char* name, float min, float max, bool canModulate)
        : ScaledValueParameterDescriptor<N>(name, min, max, nullptr, canModulate)
    {
    }
    std::string GetUnitText() const override { return "msec"; }
};

class EnvelopeReleaseParameterDescriptor : public EnvelopeFollowerParameterDescriptor<10>
{
  public:
    class ControlTaper : public PiecewiseLinearParameterControlTaper
    {
      public:
        explicit ControlTaper(const ParameterDescriptor& descriptor);
    };

    EnvelopeReleaseParameterDescriptor(const char* name, float min, float max);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }

    static const SharedInstance<EnvelopeReleaseParameterDescriptor> Instance;

  private:
    ControlTaper mTaper;
};

// An envelope follower's attack in hundredths of a millisecond; the knob
// runs exponentially in (time + 1 ms).
class EnvelopeAttackParameterDescriptor : public EnvelopeFollowerParameterDescriptor<100>
{
  public:
    EnvelopeAttackParameterDescriptor(const char* name, float minimumMs, float maximumMs);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }

    static const SharedInstance<EnvelopeAttackParameterDescriptor> Instance;

  private:
    ScaledValueParameterDescriptor<100>::ExpPiecewiseControlTaper mTaper;
};

class EnvelopeFollowerLargeRangeParameterDescriptor : public ScaledValueParameterDescriptor<1000>
{
  public:
    EnvelopeFollowerLargeRangeParameterDescriptor(const char* name, float min, float max);

    std::string GetUnitText() const override { return "sec"; }

    // The Q14 of the milliseconds that a lag of `samples` lasts.
    static int CalculateFilterLag(int samples);
    // A Q31 one-pole coefficient that falls by 20 dB in the time given as
    // Q14 of milliseconds, less the offset (in the same Q14 units).
    static int CalculateSimpleCoefficient(int timeQ14, int offset);

    static const SharedInstance<EnvelopeFollowerLargeRangeParameterDescriptor> UnsignedDefaultInstance;
};

template <int N> class CentsParameterDescriptorTemplate : public ScaledValueParameterDescriptor<N>
{
  public:
    CentsParameterDescriptorTemplate(const char* name, float min, float max, bool canModulate)
        : ScaledValueParameterDescriptor<N>(name, min, max, nullptr, canModulate)
    {
    }
    std::string GetUnitText() const override { return "cents"; }
};

} // namespace Quorvane
