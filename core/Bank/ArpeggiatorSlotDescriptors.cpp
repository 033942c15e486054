#include "Bank/ArpeggiatorSlotDescriptors.h"

namespace Quorvane::ArpeggiatorSlotDescriptors
{
const char* const ArpOctaveTable[4] = {"1 oct", "2 oct", "3 oct", "4 oct"};
const char* const ArpResolutionTable[8] = {"1/48", "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4"};
const char* const ArpTypeTable[4] = {"As Played", "As Played(fill)", "Running up", "Up & Down"};
const char* const ArpOctaveMotionTable[4] = {"Up", "Down", "Both", "Parallel"};
const char* const ArpStepsPerBeatTable[3] = {"x1", "x2", "x4"};
const char* const ArpToneModeTable[2] = {"Normal", "Fixed"};
const char* const ArpFixedMotionTable[2] = {"Trigger As Played", "Trigger All Tones"};
const char* const ArpModeTable[6] = {"Up", "Down", "Alt1", "Alt2", "Random", "Pattern"};

ArpOctaveParameterDescriptor::ArpOctaveParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Octave", ArpOctaveTable)
{
}
ArpResolutionParameterDescriptor::ArpResolutionParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Resolution", ArpResolutionTable)
{
}
ArpTypeParameterDescriptor::ArpTypeParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Type", ArpTypeTable)
{
}
ArpOctaveMotionParameterDescriptor::ArpOctaveMotionParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Octave Motion", ArpOctaveMotionTable)
{
}
ArpStepsPerBeatParameterDescriptor::ArpStepsPerBeatParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Steps Per Beat", ArpStepsPerBeatTable)
{
}
ArpToneModeParameterDescriptor::ArpToneModeParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Tone Mode", ArpToneModeTable)
{
}
ArpFixedMotionParameterDescriptor::ArpFixedMotionParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Fixed Motion", ArpFixedMotionTable)
{
}
ArpModeParameterDescriptor::ArpModeParameterDescriptor()
    : ArpStringListParameterDescriptor("Arp Mode", ArpModeTable)
{
}

} // namespace Quorvane::ArpeggiatorSlotDescriptors

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpOctaveParameterDescriptor, ArpeggiatorSlotDescriptors,
                         ParamDescArpOctave);
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpResolutionParameterDescriptor,
                         ArpeggiatorSlotDescriptors, ParamDescArpResolution);
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpTypeParameterDescriptor, ArpeggiatorSlotDescriptors,
                         ParamDescArpType);
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpOctaveMotionParameterDescriptor,
                         ArpeggiatorSlotDescriptors, ParamDescArpOctaveMotion);
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpStepsPerBeatParameterDescriptor,
                         ArpeggiatorSlotDescriptors, ParamDescArpStepsPerBeat);
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpToneModeParameterDescriptor,
                         ArpeggiatorSlotDescriptors, ParamDescArpToneMode);
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpFixedMotionParameterDescriptor,
                         ArpeggiatorSlotDescriptors, ParamDescArpFixedMotion);
QUORVANE_SHARED_INSTANCE(ArpeggiatorSlotDescriptors::ArpModeParameterDescriptor, ArpeggiatorSlotDescriptors,
                         ParamDescArpMode);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescLength,
                         "Arp Length", 1.0f, 64.0f, nullptr, true);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescVelocity,
                         "Arp Velocity", 0.0f, 127.0f, nullptr, true);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors,
                         ParamDescVelocityNonMod, "Arp Velocity Non Mod", 0.0f, 127.0f, nullptr, false);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescFlam,
                         "Arp Flam", -99.0f, 99.0f, nullptr, false);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescStepMod,
                         "Arp Step Mod", -64.0f, 64.0f, nullptr, true);
QUORVANE_SHARED_INSTANCE(PitchTuneParameterDescriptorTemplate<1>, ArpeggiatorSlotDescriptors,
                         ParamDescModulatableArpPitch, "Arp Step Pitch", -4800.0f, 4800.0f, -4800.0f, 4800.0f,
                         true);
QUORVANE_SHARED_INSTANCE(PitchTuneParameterDescriptorTemplate<1>, ArpeggiatorSlotDescriptors,
                         ParamDescNonModulatableArpPitch, "Arp Step Pitch", -4800.0f, 4800.0f, -4800.0f,
                         4800.0f, false);
} // namespace Quorvane
