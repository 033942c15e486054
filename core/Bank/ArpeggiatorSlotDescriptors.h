#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"

namespace Quorvane::ArpeggiatorSlotDescriptors
{
// A list of the arpeggiator's: list index i is stored as the message's
// enumeration number i, and any other stored number reads as 0.
template <int N> class ArpStringListParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    static constexpr int kCount = N;
    using StorageConverter = IdentityTableStorageConverter<int, int, N>;

    ArpStringListParameterDescriptor(const char* name, const char* const* names)
        : FixedStringListParameterDescriptor(name, names, N, &sStorageConverter)
    {
    }

    static const StorageConverter sStorageConverter;
};

template <int N>
constinit const typename ArpStringListParameterDescriptor<N>::StorageConverter
    ArpStringListParameterDescriptor<N>::sStorageConverter{};

#define QUORVANE_ARP_LIST_DESCRIPTOR(Class, N)                                                               \
    class Class : public ArpStringListParameterDescriptor<N>                                                 \
    {                                                                                                        \
      public:                                                                                                \
        Class();                                                                                             \
    }
QUORVANE_ARP_LIST_DESCRIPTOR(ArpOctaveParameterDescriptor, 4);
QUORVANE_ARP_LIST_DESCRIPTOR(ArpResolutionParameterDescriptor, 8);
QUORVANE_ARP_LIST_DESCRIPTOR(ArpTypeParameterDescriptor, 4);
QUORVANE_ARP_LIST_DESCRIPTOR(ArpOctaveMotionParameterDescriptor, 4);
QUORVANE_ARP_LIST_DESCRIPTOR(ArpStepsPerBeatParameterDescriptor, 3);
QUORVANE_ARP_LIST_DESCRIPTOR(ArpToneModeParameterDescriptor, 2);
QUORVANE_ARP_LIST_DESCRIPTOR(ArpFixedMotionParameterDescriptor, 2);
QUORVANE_ARP_LIST_DESCRIPTOR(ArpModeParameterDescriptor, 6);
#undef QUORVANE_ARP_LIST_DESCRIPTOR

extern const char* const ArpOctaveTable[4];
extern const char* const ArpResolutionTable[8];
extern const char* const ArpTypeTable[4];
extern const char* const ArpOctaveMotionTable[4];
extern const char* const ArpStepsPerBeatTable[3];
extern const char* const ArpToneModeTable[2];
extern const char* const ArpFixedMotionTable[2];
extern const char* const ArpModeTable[6];

extern const SharedInstance<ArpOctaveParameterDescriptor> ParamDescArpOctave;
extern const SharedInstance<ArpResolutionParameterDescriptor> ParamDescArpResolution;
extern const SharedInstance<ArpTypeParameterDescriptor> ParamDescArpType;
extern const SharedInstance<ArpOctaveMotionParameterDescriptor> ParamDescArpOctaveMotion;
extern const SharedInstance<ArpStepsPerBeatParameterDescriptor> ParamDescArpStepsPerBeat;
extern const SharedInstance<ArpToneModeParameterDescriptor> ParamDescArpToneMode;
extern const SharedInstance<ArpFixedMotionParameterDescriptor> ParamDescArpFixedMotion;
extern const SharedInstance<ArpModeParameterDescriptor> ParamDescArpMode;

extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescLength;
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescVelocity;
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescVelocityNonMod;
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescFlam;
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescStepMod;
// Hundredths of a semitone.
extern const SharedInstance<PitchTuneParameterDescriptorTemplate<1>> ParamDescModulatableArpPitch;
extern const SharedInstance<PitchTuneParameterDescriptorTemplate<1>> ParamDescNonModulatableArpPitch;
} // namespace Quorvane::ArpeggiatorSlotDescriptors
