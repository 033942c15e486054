/*
 * Holds the choices for the sequence delay's grid and tempo source. Each list ties an enum value
 * to its display text and its stored number, and a descriptor type built from that list is shared
 * through one static instance.
 */
#pragma once

#include "Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.pb.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/SequenceDelay/SequenceDelayEffect.pb.h"

namespace Quorvane
{
// The mode sets how many steps divide one beat, four or three; at 120 BPM that makes a step 6000
// or 8000 samples at 48 kHz.
enum SequenceDelayRhythmMode
{
    SequenceDelayRhythmQuad = 0, // "4 x 1/16"
    SequenceDelayRhythmTri = 1,  // "3 x 1/8 triplet"
};

// These values differ from the stored numbers, so they must be converted through the list below
// and not cast.
enum SequenceDelayTempoSwitch
{
    SequenceDelayTempoSystem = 0,
    SequenceDelayTempoBPM = 1,
};

inline constexpr StringListTable<TavuProtocolMessage::SequenceDelayEffect::RhythmMode,
                                 SequenceDelayRhythmMode, 2>
    kSequenceDelayRhythmModeList{{
        {SequenceDelayRhythmQuad, "4 x 1/16", TavuProtocolMessage::SequenceDelayEffect::RHYTHM_QUAD},
        {SequenceDelayRhythmTri, "3 x 1/8 triplet", TavuProtocolMessage::SequenceDelayEffect::RHYTHM_TRI},
    }};
using SequenceDelayRhythmModeParameterDescriptor =
    StringListParameterDescriptor<kSequenceDelayRhythmModeList>;

// Stored as the sync switch's MIDI (1) and BPM (2); any other stored number,
// "Off" included, reads "System Tempo".
inline constexpr StringListTable<TavuProtocolMessage::BPMParameter_SyncSwitch, SequenceDelayTempoSwitch, 2>
    kSequenceDelayTempoSwitchList{{
        {SequenceDelayTempoSystem, "System Tempo", TavuProtocolMessage::BPMParameter::SYNC_SWITCH_MIDI},
        {SequenceDelayTempoBPM, "BPM", TavuProtocolMessage::BPMParameter::SYNC_SWITCH_BPM},
    }};
using TempoSwitchParameterDescriptor = StringListParameterDescriptor<kSequenceDelayTempoSwitchList>;

// The sequence delay's shared descriptors: "Rhythmic Grid" and "Tempo Sync".
class SequenceDelayParameterDescriptors
{
  public:
    // The class only groups static instances, so creating an object of it is ruled out.
    SequenceDelayParameterDescriptors() = delete;

    static const SharedInstance<SequenceDelayRhythmModeParameterDescriptor> RhythmModeInstance;
    static const SharedInstance<TempoSwitchParameterDescriptor> TempoSwitchInstance;
};
} // namespace Quorvane
