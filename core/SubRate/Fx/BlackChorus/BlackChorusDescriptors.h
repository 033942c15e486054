#pragma once

// The list descriptors of the compact choruses: the Black Chorus's effect
// mode, and the mono/stereo output mode it shares with the Vintage Chorus.

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "SubRate/Fx/BlackChorus/EffectBlackChorus.h"

namespace Quorvane
{
class EffectModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter
        : public TableMappingStorageConverter<TavuProtocolMessage::BlackChorusEffect::EffectMode,
                                              EffectBlackChorus::EffectMode,
                                              EffectBlackChorus::NumEffectModes, 0>
    {
      public:
        constexpr StorageConverter()
        {
            Set(EffectBlackChorus::Chorus, TavuProtocolMessage::BlackChorusEffect::EFFECT_MODE_CHORUS);
            Set(EffectBlackChorus::PitchModulation,
                TavuProtocolMessage::BlackChorusEffect::EFFECT_MODE_PITCH_MODULATION);
            Set(EffectBlackChorus::Flanger, TavuProtocolMessage::BlackChorusEffect::EFFECT_MODE_FLANGER);
        }
    };

    explicit EffectModeParameterDescriptor(const char* name)
        : FixedStringListParameterDescriptor(name, kNames, EffectBlackChorus::NumEffectModes,
                                             &sStorageConverter, true)
    {
    }

    static constexpr const char* kNames[EffectBlackChorus::NumEffectModes] = {"Chorus", "Pitch Modulation",
                                                                              "Flanger"};
    static const StorageConverter sStorageConverter;
};

class OutputModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter
        : public TableMappingStorageConverter<TavuProtocolMessage::BlackChorusEffect::OutputMode,
                                              EffectBlackChorus::OutputMode,
                                              EffectBlackChorus::NumOutputModes, 0>
    {
      public:
        constexpr StorageConverter()
        {
            Set(EffectBlackChorus::Mono, TavuProtocolMessage::BlackChorusEffect::OUTPUT_MODE_MONO);
            Set(EffectBlackChorus::Stereo, TavuProtocolMessage::BlackChorusEffect::OUTPUT_MODE_STEREO);
        }
    };

    explicit OutputModeParameterDescriptor(const char* name)
        : FixedStringListParameterDescriptor(name, kNames, EffectBlackChorus::NumOutputModes,
                                             &sStorageConverter, true)
    {
    }

    static constexpr const char* kNames[EffectBlackChorus::NumOutputModes] = {"Mono", "Stereo"};
    static const StorageConverter sStorageConverter;
};
} // namespace Quorvane
