/*
 * Defines the shared descriptor objects that the arpeggiator's parameters are registered with. The
 * list descriptors need no arguments, as their classes already carry table and name, while the
 * numeric ones are given a name, a range and a closing flag here. Parameters point to these
 * objects, so a range changed here changes for each parameter that uses it.
 */
#include "Bank/ArpeggiatorSlotDescriptors.h"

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
// The range starts at 1, so zero is not a length within it.
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescLength,
                         "Arp Length", 1.0f, 64.0f, nullptr, true);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescVelocity,
                         "Arp Velocity", 0.0f, 127.0f, nullptr, true);
// Has the same 0 to 127 range as ParamDescVelocity; apart from the name only the last argument
// differs. The slot reads its velocity parameters with modulation and registers them with the
// other one.
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors,
                         ParamDescVelocityNonMod, "Arp Velocity Non Mod", 0.0f, 127.0f, nullptr, false);
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescFlam,
                         "Arp Flam", -99.0f, 99.0f, nullptr, false);
// The upper end of 64 matches the shift by 6 in ArpeggiatorSlot::ResolutionCode, where 64 takes
// away the whole index. Values of 0 and below leave the resolution unchanged there.
QUORVANE_SHARED_INSTANCE(ScaledValueParameterDescriptor<1>, ArpeggiatorSlotDescriptors, ParamDescStepMod,
                         "Arp Step Mod", -64.0f, 64.0f, nullptr, true);
// 4800 hundredths of a semitone are 48 semitones, so the range is four octaves either way.
QUORVANE_SHARED_INSTANCE(PitchTuneParameterDescriptorTemplate<1>, ArpeggiatorSlotDescriptors,
                         ParamDescModulatableArpPitch, "Arp Step Pitch", -4800.0f, 4800.0f, -4800.0f, 4800.0f,
                         true);
// Same displayed name and range as the descriptor above; only the closing flag differs.
QUORVANE_SHARED_INSTANCE(PitchTuneParameterDescriptorTemplate<1>, ArpeggiatorSlotDescriptors,
                         ParamDescNonModulatableArpPitch, "Arp Step Pitch", -4800.0f, 4800.0f, -4800.0f,
                         4800.0f, false);
} // namespace Quorvane
