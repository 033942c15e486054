/*
 * Declares the descriptors of effect parameters, grouped in classes that can't be instantiated and
 * only hold enums, descriptor types and shared instances. List descriptors tie an enum to its
 * names and to a protobuf enum through a static table. Descriptors with a special end value plug
 * plain functions into two small converter classes, which forward each text or storage call to
 * them. The ratio and cut descriptors also own the taper they hand out and offer static functions
 * that turn a Q14 value into Q31 coefficients.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Parameter/Descriptors/DualEffectParameterDescriptors.pb.h"
#include "Parameter/Descriptors/EffectOSCParameter/EffectOSCParameterDescriptors.pb.h"
#include "Parameter/Descriptors/EffectOwnLfoParameter/EffectOwnLfoParameterDescriptors.pb.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TwoAlgorithmEQParameter/TwoAlgorithmEQParameterDescriptors.pb.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"

namespace Quorvane
{

// The own-LFO group. Each nested descriptor gets its names and its storage mapping from one table,
// so the two can't drift apart.
class EffectOwnLfoParameterDescriptors
{
  public:
    EffectOwnLfoParameterDescriptors() = delete;

    // The order matters twice: a value is the position of its name in the table, and an instance
    // offers a leading part of the list. Putting a waveform before Random would push another out
    // of stepValueWaveformInstance, which offers the first five.
    enum Waveform
    {
        Triangle,
        Sine,
        StepTriangle,
        StepSine,
        Random,
        Square,
        Vintage,
        Up,
        Down,
        // Counts the enumerators above it and is no waveform itself; it sizes the table and caps
        // the count given to the constructor.
        NumWaveforms
    };
    enum SweepMode
    {
        SweepLfo,
        SweepEg,
        SweepMod,
        NumSweepModes
    };
    enum Type
    {
        Off,
        Common1,
        Common2,
        NumTypes
    };

    // Offers the first `count` waveforms; storage still maps all of them.
    class WaveformParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            StringListTable<TavuProtocolMessage::EffectOwnLfo_Waveform, Waveform, NumWaveforms>;
        WaveformParameterDescriptor(const char* name, int count);
        // Static, so its address is valid when the constructor passes it to the base class, and
        // one table serves every instance.
        static const StorageConverter sStorageConverter;
    };

    class SweepModeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            StringListTable<TavuProtocolMessage::EffectOwnLfo_SweepMode, SweepMode, NumSweepModes>;
        explicit SweepModeParameterDescriptor(const char* name);
        static const StorageConverter sStorageConverter;
    };

    class TypeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter = StringListTable<TavuProtocolMessage::EffectOwnLfo_LfoType, Type, NumTypes>;
        explicit TypeParameterDescriptor(const char* name);
        static const StorageConverter sStorageConverter;
    };

    // The two instances share type and table and differ in name and count: 2 waveforms here, 5 in
    // the next.
    static const SharedInstance<WaveformParameterDescriptor> twoValueWaveformInstance;
    static const SharedInstance<WaveformParameterDescriptor> stepValueWaveformInstance;
    static const SharedInstance<SweepModeParameterDescriptor> SweepModeInstance;
    static const SharedInstance<TypeParameterDescriptor> TypeInstance;
    static const SharedInstance<LinearFrequencyParameterDescriptor<1000>> LfoFrequencyInstance;
    static const SharedInstance<LinearFrequencyParameterDescriptor<1000>> LfoStepFrequencyInstance;
};

// Two lists for dual effects, how the pair is connected and how it is output. They are separate
// parameters, so every combination of the two can be set.
class DualEffectParameterDescriptors
{
  public:
    DualEffectParameterDescriptors() = delete;

    // Parallel is 0 and Serial 1, the positions of their names in the table; a new mode goes
    // before NumProcessModes and needs a name at the same place.
    enum ProcessMode
    {
        Parallel,
        Serial,
        NumProcessModes
    };
    enum OutputMode
    {
        Mono,
        Stereo,
        NumOutputModes
    };

    class ProcessModeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter = StringListTable<TavuProtocolMessage::DualEffectParameter_ProcessMode,
                                                 ProcessMode, NumProcessModes>;
        explicit ProcessModeParameterDescriptor(const char* name);
        static const StorageConverter sStorageConverter;
    };

    class OutputModeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            StringListTable<TavuProtocolMessage::DualEffectParameter_OutputMode, OutputMode, NumOutputModes>;
        explicit OutputModeParameterDescriptor(const char* name);
        static const StorageConverter sStorageConverter;
    };

    static const SharedInstance<ProcessModeParameterDescriptor> ProcessModeInstance;
    static const SharedInstance<OutputModeParameterDescriptor> OutputModeInstance;
};

// Filter type lists for a low and a high band, with a single gain descriptor of -15 to 15 dB. The
// low and high types are separate enums, so one can't be passed for the other by mistake.
class TwoAlgorithmEQParameterDescriptors
{
  public:
    TwoAlgorithmEQParameterDescriptors() = delete;

    enum LEQFcType
    {
        Low,
        MidLow,
        NumLEQFcTypes
    };
    enum HEQFcType
    {
        High,
        MidHigh,
        NumHEQFcTypes
    };

    class LEQTypeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            StringListTable<TavuProtocolMessage::TwoAlgorithmEQ_LEQType, LEQFcType, NumLEQFcTypes>;
        explicit LEQTypeParameterDescriptor(const char* name);
        static const StorageConverter sStorageConverter;
    };

    class HEQTypeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            StringListTable<TavuProtocolMessage::TwoAlgorithmEQ_HEQType, HEQFcType, NumHEQFcTypes>;
        explicit HEQTypeParameterDescriptor(const char* name);
        static const StorageConverter sStorageConverter;
    };

    static const SharedInstance<LEQTypeParameterDescriptor> LEQFcInstance;
    static const SharedInstance<HEQTypeParameterDescriptor> HEQFcInstance;
    static const SharedInstance<GainDecibelParameterDescriptor> GainInstance;
};

// One list that selects between following the played note (0) and a fixed pitch (1).
class EffectOSCParameterDescriptors
{
  public:
    EffectOSCParameterDescriptors() = delete;

    enum OSCMode
    {
        Note,
        Fixed,
        NumOSCModes
    };

    class OSCModeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter = StringListTable<TavuProtocolMessage::EffectOSC_Mode, OSCMode, NumOSCModes>;
        explicit OSCModeParameterDescriptor(const char* name);
        static const StorageConverter sStorageConverter;
    };

    static const SharedInstance<OSCModeParameterDescriptor> ModeInstance;
};

// Q, trim and gain each come in two instances with the same range, which differ only in the last
// constructor argument.
class EQMajorParameterDescriptors
{
  public:
    EQMajorParameterDescriptors() = delete;

    // Adds nothing to the base but inherits its constructors, which gives Q a type of its own
    // while it still works in tenths.
    class QParameterDescriptor : public ScaledValueParameterDescriptor<10>
    {
      public:
        using ScaledValueParameterDescriptor<10>::ScaledValueParameterDescriptor;
    };

    static const SharedInstance<QParameterDescriptor> QInstance;
    static const SharedInstance<QParameterDescriptor> NonModulatableQInstance;
    static const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> TrimInstance;
    static const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> NonModulatableTrimInstance;
    static const SharedInstance<GainDecibelParameterDescriptor> GainInstance;
    static const SharedInstance<GainDecibelParameterDescriptor> NonModulatableGainInstance;
};

// The converters of a descriptor whose values at an end have a meaning of
// their own (an infinite ratio, no cut): decimal text in steps of 1 / scale
// and a float stored, each way by a function of the descriptor's. The text
// functions get the plain decimal conversion to build on.
class SpecialValueTextConverter : public DecimalNumberParameterTextConverter
{
  public:
    using ToText = std::string (*)(const DecimalNumberParameterTextConverter& decimal, int value);
    using FromText = int (*)(const DecimalNumberParameterTextConverter& decimal, const std::string& text);

    // constexpr is what allows the static converters to be declared constinit. Both functions are
    // called without a null check, so neither may be null.
    constexpr SpecialValueTextConverter(int scale, ToText toText, FromText fromText)
        : DecimalNumberParameterTextConverter(scale, false), mToText(toText), mFromText(fromText)
    {
    }
    // Passes itself as the decimal converter. The function has to call the base conversion by its
    // qualified name, otherwise it would arrive here again.
    std::string ConvertValueToText(int value) const override { return mToText(*this, value); }
    int ConvertTextToValue(const std::string& text) const override { return mFromText(*this, text); }

  private:
    // Plain function pointers keep the object constant-initialisable, which std::function would
    // not. They can't carry state, so everything the function needs comes in through its
    // arguments.
    ToText mToText;
    FromText mFromText;
};

// Forwards both directions to functions that see only the value. The descriptor argument is
// dropped, so a function can't look up the range and has to limit the value with its own
// constants.
class SpecialValueStorageConverter : public ParameterStorageConverter
{
  public:
    using Convert = ParameterValue (*)(const ParameterValue& value);

    constexpr SpecialValueStorageConverter(Convert toStorage, Convert fromStorage)
        : mToStorage(toStorage), mFromStorage(fromStorage)
    {
    }
    ParameterValue ConvertValueToStorage(const ParameterDescriptor&,
                                         const ParameterValue& value) const override
    {
        return mToStorage(value);
    }
    ParameterValue ConvertValueFromStorage(const ParameterDescriptor&,
                                           const ParameterValue& stored) const override
    {
        return mFromStorage(stored);
    }

  private:
    // Both have the same type, so the compiler won't notice if the two are swapped; the order is
    // to storage, then from storage.
    Convert mToStorage;
    Convert mFromStorage;
};

// 1.0 : 1 to 60.0 : 1 in tenths; 600 is an infinite ratio.
class CompressionRatioParameterDescriptor : public ScaledValueParameterDescriptor<10>
{
  public:
    // Equal to the top of the range, 60.0 in tenths, so the highest finite ratio is 599, or 59.9 :
    // 1.
    static constexpr int kInfinite = 600;

    explicit CompressionRatioParameterDescriptor(const char* name);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }
    // No unit, since the text already ends in ": 1".
    std::string GetUnitText() const override { return std::string(); }

    // x: the ratio in tenths, Q14. 1 / ratio in Q31; 0 for an infinite ratio.
    static int32_t CalculateInverseRatioQ31(int x);

    static const SpecialValueTextConverter sTextConverter;
    static const SpecialValueStorageConverter sStorageConverter;
    static const SharedInstance<CompressionRatioParameterDescriptor> Instance;

  private:
    // Filled by the constructor and handed out by address, so the pointer from GetControlTaper is
    // valid only as long as this descriptor.
    PiecewiseLinearParameterControlTaper mTaper;
};

// 53..20001 Hz; 20001 means no cut ("Thru").
class PreAmpHighCutParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    // Also the top of the range. 20000 is therefore the highest real cut, and text, storage and
    // coefficient functions all test against this constant.
    static constexpr int kThru = 20001;

    explicit PreAmpHighCutParameterDescriptor(const char* name);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return "Hz"; }

    // x: the cut in Hz, Q14. A one-pole coefficient in Q31.
    static int32_t CalculateThruHighCutQ31(int x);

    static const SpecialValueTextConverter sTextConverter;
    static const SpecialValueStorageConverter sStorageConverter;
    static const SharedInstance<PreAmpHighCutParameterDescriptor> Instance;

  private:
    ExpPiecewiseControlTaper mTaper;
};

// 10..8000 Hz; 10 means no cut (shown "0").
class PreAmpLowCutParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    // Also the bottom of the range, so 11 Hz is the lowest whole-number cut that filters. The
    // coefficient function tests the Q14 value, where anything above 10 already does.
    static constexpr int kThru = 10;

    // One set of Q31 filter coefficients, returned together because they come from the same pole.
    // Comparison covers all three, so a caller can detect a change with one test.
    struct Coefficients
    {
        int32_t a;
        int32_t b;
        int32_t c;
        bool operator==(const Coefficients&) const = default;
    };

    explicit PreAmpLowCutParameterDescriptor(const char* name);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return "Hz"; }

    // x: the cut in Hz, Q14. One-pole high-pass coefficients in Q31.
    static Coefficients CalculateThruLowCutQ31(int x);

    static const SpecialValueTextConverter sTextConverter;
    static const SpecialValueStorageConverter sStorageConverter;
    static const SharedInstance<PreAmpLowCutParameterDescriptor> Instance;

  private:
    // Declared in the derived class and given *this, so it is built after the base range is in
    // place.
    ExpPiecewiseControlTaper mTaper;
};

} // namespace Quorvane
