/*
 * Ties each list value of the effect to its display text and its protobuf enum value, in one
 * constexpr table per list. A descriptor class for each table takes it as a template argument, so
 * text and stored form come from the same rows.
 */
#pragma once

// The list descriptors of the compact choruses: the Black Chorus's effect
// mode, and the mono/stereo output mode it shares with the Vintage Chorus.

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/BlackChorus/EffectBlackChorus.h"

namespace Quorvane
{
// Rows run in enum order, so value 1 shows as "Pitch Modulation", and the enum's closing count
// gives the table its size. A new mode needs a row here as well as an enumerator.
inline constexpr StringListTable<TavuProtocolMessage::BlackChorusEffect::EffectMode,
                                 EffectBlackChorus::EffectMode, EffectBlackChorus::NumEffectModes>
    kBlackChorusEffectModeList{{
        {EffectBlackChorus::Chorus, "Chorus", TavuProtocolMessage::BlackChorusEffect::EFFECT_MODE_CHORUS},
        {EffectBlackChorus::PitchModulation, "Pitch Modulation",
         TavuProtocolMessage::BlackChorusEffect::EFFECT_MODE_PITCH_MODULATION},
        {EffectBlackChorus::Flanger, "Flanger", TavuProtocolMessage::BlackChorusEffect::EFFECT_MODE_FLANGER},
    }};

class EffectModeParameterDescriptor : public StringListParameterDescriptor<kBlackChorusEffectModeList>
{
  public:
    explicit EffectModeParameterDescriptor(const char* name) : StringListParameterDescriptor(name, true) {}
};

// The stored enum is a type of its own: the row, not the numeric value, links Mono to
// OUTPUT_MODE_MONO.
inline constexpr StringListTable<TavuProtocolMessage::BlackChorusEffect::OutputMode,
                                 EffectBlackChorus::OutputMode, EffectBlackChorus::NumOutputModes>
    kBlackChorusOutputModeList{{
        {EffectBlackChorus::Mono, "Mono", TavuProtocolMessage::BlackChorusEffect::OUTPUT_MODE_MONO},
        {EffectBlackChorus::Stereo, "Stereo", TavuProtocolMessage::BlackChorusEffect::OUTPUT_MODE_STEREO},
    }};

class OutputModeParameterDescriptor : public StringListParameterDescriptor<kBlackChorusOutputModeList>
{
  public:
    explicit OutputModeParameterDescriptor(const char* name) : StringListParameterDescriptor(name, true) {}
};
} // namespace Quorvane
