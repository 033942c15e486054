#pragma once

#include "Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.pb.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "SubRate/Fx/SequenceDelay/SequenceDelayEffect.pb.h"

namespace Quorvane
{
enum SequenceDelayRhythmMode
{
    SequenceDelayRhythmQuad = 0, // "4 x 1/16"
    SequenceDelayRhythmTri = 1,  // "3 x 1/8 triplet"
};

enum SequenceDelayTempoSwitch
{
    SequenceDelayTempoSystem = 0,
    SequenceDelayTempoBPM = 1,
};

class SequenceDelayRhythmModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter
        : public TableMappingStorageConverter<TavuProtocolMessage::SequenceDelayEffect::RhythmMode,
                                              SequenceDelayRhythmMode, 2, 0>
    {
      public:
        constexpr StorageConverter()
        {
            Set(SequenceDelayRhythmQuad, TavuProtocolMessage::SequenceDelayEffect::RHYTHM_QUAD);
            Set(SequenceDelayRhythmTri, TavuProtocolMessage::SequenceDelayEffect::RHYTHM_TRI);
        }
    };

    explicit SequenceDelayRhythmModeParameterDescriptor(const char* name);

    static const char* const kNames[2];
    static const StorageConverter sStorageConverter;
};

// "System Tempo" and "BPM", stored as the sync switch's MIDI (1) and BPM (2);
// any other stored number, "Off" included, reads "System Tempo".
class TempoSwitchParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter : public TableMappingStorageConverter<TavuProtocolMessage::BPMParameter_SyncSwitch,
                                                                 SequenceDelayTempoSwitch, 2, 0>
    {
      public:
        constexpr StorageConverter()
        {
            Set(SequenceDelayTempoSystem, TavuProtocolMessage::BPMParameter::SYNC_SWITCH_MIDI);
            Set(SequenceDelayTempoBPM, TavuProtocolMessage::BPMParameter::SYNC_SWITCH_BPM);
        }
    };

    explicit TempoSwitchParameterDescriptor(const char* name);

    static const char* const kNames[2];
    static const StorageConverter sStorageConverter;
};

// The sequence delay's shared descriptors: "Rhythmic Grid" and "Tempo Sync".
class SequenceDelayParameterDescriptors
{
  public:
    SequenceDelayParameterDescriptors() = delete;

    static const SharedInstance<SequenceDelayRhythmModeParameterDescriptor> RhythmModeInstance;
    static const SharedInstance<TempoSwitchParameterDescriptor> TempoSwitchInstance;
};
} // namespace Quorvane
