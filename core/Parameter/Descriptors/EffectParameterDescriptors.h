#pragma once

#include <cstdint>
#include <string>

#include "Parameter/Descriptors/DualEffectParameterDescriptors.pb.h"
#include "Parameter/Descriptors/EffectOSCParameter/EffectOSCParameterDescriptors.pb.h"
#include "Parameter/Descriptors/EffectOwnLfoParameter/EffectOwnLfoParameterDescriptors.pb.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TwoAlgorithmEQParameter/TwoAlgorithmEQParameterDescriptors.pb.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

namespace Quorvane
{

// Engine index i stored as the enumeration's number i.
template <typename StoredEnum, typename EngineEnum, int Count>
class IdentityTableStorageConverter : public TableMappingStorageConverter<StoredEnum, EngineEnum, Count, 0>
{
  public:
    constexpr IdentityTableStorageConverter()
    {
        for (int i = 0; i < Count; ++i)
        {
            this->SetEntry(i, static_cast<StoredEnum>(i));
        }
    }
};

class EffectOwnLfoParameterDescriptors
{
  public:
    EffectOwnLfoParameterDescriptors() = delete;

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
            IdentityTableStorageConverter<TavuProtocolMessage::EffectOwnLfo_Waveform, Waveform, NumWaveforms>;
        WaveformParameterDescriptor(char const* name, int count);
        static char const* const kNames[NumWaveforms];
        static StorageConverter const sStorageConverter;
    };

    class SweepModeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter = IdentityTableStorageConverter<TavuProtocolMessage::EffectOwnLfo_SweepMode,
                                                               SweepMode, NumSweepModes>;
        explicit SweepModeParameterDescriptor(char const* name);
        static char const* const kNames[NumSweepModes];
        static StorageConverter const sStorageConverter;
    };

    class TypeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            IdentityTableStorageConverter<TavuProtocolMessage::EffectOwnLfo_LfoType, Type, NumTypes>;
        explicit TypeParameterDescriptor(char const* name);
        static char const* const kNames[NumTypes];
        static StorageConverter const sStorageConverter;
    };

    static SharedInstance<WaveformParameterDescriptor> const twoValueWaveformInstance;
    static SharedInstance<WaveformParameterDescriptor> const stepValueWaveformInstance;
    static SharedInstance<SweepModeParameterDescriptor> const SweepModeInstance;
    static SharedInstance<TypeParameterDescriptor> const TypeInstance;
    static SharedInstance<LinearFrequencyParameterDescriptor<1000>> const LfoFrequencyInstance;
    static SharedInstance<LinearFrequencyParameterDescriptor<1000>> const LfoStepFrequencyInstance;
};

class DualEffectParameterDescriptors
{
  public:
    DualEffectParameterDescriptors() = delete;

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
        using StorageConverter =
            IdentityTableStorageConverter<TavuProtocolMessage::DualEffectParameter_ProcessMode, ProcessMode,
                                          NumProcessModes>;
        explicit ProcessModeParameterDescriptor(char const* name);
        static char const* const kNames[NumProcessModes];
        static StorageConverter const sStorageConverter;
    };

    class OutputModeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter =
            IdentityTableStorageConverter<TavuProtocolMessage::DualEffectParameter_OutputMode, OutputMode,
                                          NumOutputModes>;
        explicit OutputModeParameterDescriptor(char const* name);
        static char const* const kNames[NumOutputModes];
        static StorageConverter const sStorageConverter;
    };

    static SharedInstance<ProcessModeParameterDescriptor> const ProcessModeInstance;
    static SharedInstance<OutputModeParameterDescriptor> const OutputModeInstance;
};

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
        using StorageConverter = IdentityTableStorageConverter<TavuProtocolMessage::TwoAlgorithmEQ_LEQType,
                                                               LEQFcType, NumLEQFcTypes>;
        explicit LEQTypeParameterDescriptor(char const* name);
        static char const* const kNames[NumLEQFcTypes];
        static StorageConverter const sStorageConverter;
    };

    class HEQTypeParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        using StorageConverter = IdentityTableStorageConverter<TavuProtocolMessage::TwoAlgorithmEQ_HEQType,
                                                               HEQFcType, NumHEQFcTypes>;
        explicit HEQTypeParameterDescriptor(char const* name);
        static char const* const kNames[NumHEQFcTypes];
        static StorageConverter const sStorageConverter;
    };

    static SharedInstance<LEQTypeParameterDescriptor> const LEQFcInstance;
    static SharedInstance<HEQTypeParameterDescriptor> const HEQFcInstance;
    static SharedInstance<GainDecibelParameterDescriptor> const GainInstance;
};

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
        using StorageConverter =
            IdentityTableStorageConverter<TavuProtocolMessage::EffectOSC_Mode, OSCMode, NumOSCModes>;
        explicit OSCModeParameterDescriptor(char const* name);
        static char const* const kNames[NumOSCModes];
        static StorageConverter const sStorageConverter;
    };

    static SharedInstance<OSCModeParameterDescriptor> const ModeInstance;
};

class EQMajorParameterDescriptors
{
  public:
    EQMajorParameterDescriptors() = delete;

    class QParameterDescriptor : public ScaledValueParameterDescriptor<10>
    {
      public:
        using ScaledValueParameterDescriptor<10>::ScaledValueParameterDescriptor;
    };

    static SharedInstance<QParameterDescriptor> const QInstance;
    static SharedInstance<QParameterDescriptor> const NonModulatableQInstance;
    static SharedInstance<MinusInfinityGainDecibelParameterDescriptor> const TrimInstance;
    static SharedInstance<MinusInfinityGainDecibelParameterDescriptor> const NonModulatableTrimInstance;
    static SharedInstance<GainDecibelParameterDescriptor> const GainInstance;
    static SharedInstance<GainDecibelParameterDescriptor> const NonModulatableGainInstance;
};

// 1.0 : 1 to 60.0 : 1 in tenths; 600 is an infinite ratio.
class CompressionRatioParameterDescriptor : public ScaledValueParameterDescriptor<10>
{
  public:
    static constexpr int kInfinite = 600;

    class TextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        constexpr TextConverter() : DecimalNumberParameterTextConverter(10, false) {}
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(std::string const& text) const override;
    };

    class StorageConverter : public ParameterStorageConverter
    {
      public:
        constexpr StorageConverter() = default;
        ParameterValue ConvertValueToStorage(ParameterDescriptor const&,
                                             ParameterValue const& value) const override;
        ParameterValue ConvertValueFromStorage(ParameterDescriptor const&,
                                               ParameterValue const& stored) const override;
    };

    explicit CompressionRatioParameterDescriptor(char const* name);

    ParameterControlTaper const* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return std::string(); }

    // x: the ratio in tenths, Q14. 1 / ratio in Q31; 0 for an infinite ratio.
    static int32_t CalculateInverseRatioQ31(int x);

    static TextConverter const sTextConverter;
    static StorageConverter const sStorageConverter;
    static SharedInstance<CompressionRatioParameterDescriptor> const Instance;

  private:
    PiecewiseLinearParameterControlTaper mTaper;
};

// 53..20001 Hz; 20001 means no cut ("Thru").
class PreAmpHighCutParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    static constexpr int kThru = 20001;

    class TextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        constexpr TextConverter() : DecimalNumberParameterTextConverter(1, false) {}
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(std::string const& text) const override;
    };

    class StorageConverter : public ParameterStorageConverter
    {
      public:
        constexpr StorageConverter() = default;
        ParameterValue ConvertValueToStorage(ParameterDescriptor const&,
                                             ParameterValue const& value) const override;
        ParameterValue ConvertValueFromStorage(ParameterDescriptor const&,
                                               ParameterValue const& stored) const override;
    };

    explicit PreAmpHighCutParameterDescriptor(char const* name);

    ParameterControlTaper const* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return "Hz"; }

    // x: the cut in Hz, Q14. A one-pole coefficient in Q31.
    static int32_t CalculateThruHighCutQ31(int x);

    static TextConverter const sTextConverter;
    static StorageConverter const sStorageConverter;
    static SharedInstance<PreAmpHighCutParameterDescriptor> const Instance;

  private:
    ExpPiecewiseControlTaper mTaper;
};

// 10..8000 Hz; 10 means no cut (shown "0").
class PreAmpLowCutParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    static constexpr int kThru = 10;

    class TextConverter : public DecimalNumberParameterTextConverter
    {
      public:
        constexpr TextConverter() : DecimalNumberParameterTextConverter(1, false) {}
        std::string ConvertValueToText(int value) const override;
        int ConvertTextToValue(std::string const& text) const override;
    };

    class StorageConverter : public ParameterStorageConverter
    {
      public:
        constexpr StorageConverter() = default;
        ParameterValue ConvertValueToStorage(ParameterDescriptor const&,
                                             ParameterValue const& value) const override;
        ParameterValue ConvertValueFromStorage(ParameterDescriptor const&,
                                               ParameterValue const& stored) const override;
    };

    struct Coefficients
    {
        int32_t a;
        int32_t b;
        int32_t c;
        bool operator==(Coefficients const&) const = default;
    };

    explicit PreAmpLowCutParameterDescriptor(char const* name);

    ParameterControlTaper const* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return "Hz"; }

    // x: the cut in Hz, Q14. One-pole high-pass coefficients in Q31.
    static Coefficients CalculateThruLowCutQ31(int x);

    static TextConverter const sTextConverter;
    static StorageConverter const sStorageConverter;
    static SharedInstance<PreAmpLowCutParameterDescriptor> const Instance;

  private:
    ExpPiecewiseControlTaper mTaper;
};

} // namespace Quorvane
