/*
 * Declares the arpeggiator's choice lists and value ranges as descriptors shared by its
 * parameters. Each string table becomes the template argument of a small descriptor class, and one
 * shared object per class is declared at the end and defined in the source file. The position of
 * an entry is its value, both in stored messages and in ArpeggiatorSlot's arithmetic, so
 * reordering a list or inserting into it changes what existing values mean.
 */
#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/StringListParameterDescriptor.h"

namespace Quorvane::ArpeggiatorSlotDescriptors
{
// The arpeggiator's lists: list index i is stored as the message's
// enumeration number i, and any other stored number reads as 0.
inline constexpr StringListTable<int, int, 4> ArpOctaveTable{{"1 oct", "2 oct", "3 oct", "4 oct"}};
// Even indices are triplets and odd ones straight values, from short to long.
// ArpeggiatorSlot::ResolutionCode relies on that low bit and has a code table of the same eight
// entries, so both must change together.
inline constexpr StringListTable<int, int, 8> ArpResolutionTable{
    {"1/48", "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4"}};
inline constexpr StringListTable<int, int, 4> ArpTypeTable{
    {"As Played", "As Played(fill)", "Running up", "Up & Down"}};
inline constexpr StringListTable<int, int, 4> ArpOctaveMotionTable{{"Up", "Down", "Both", "Parallel"}};
// The factor is 2 to the power of the index: index 2 is "x4".
inline constexpr StringListTable<int, int, 3> ArpStepsPerBeatTable{{"x1", "x2", "x4"}};
inline constexpr StringListTable<int, int, 2> ArpToneModeTable{{"Normal", "Fixed"}};
inline constexpr StringListTable<int, int, 2> ArpFixedMotionTable{{"Trigger As Played", "Trigger All Tones"}};
// "Pattern" has to stay at index 5 to agree with ArpeggiatorSlot::kModePattern. The index is also
// handed to the engine as its pattern number.
inline constexpr StringListTable<int, int, 6> ArpModeTable{
    {"Up", "Down", "Alt1", "Alt2", "Random", "Pattern"}};

// Makes a class whose default constructor supplies the name, so a shared instance can be defined
// without arguments. The table is a template argument, which ties each class to one list at
// compile time. The closing semicolon is left to the place of use.
#define QUORVANE_ARP_LIST_DESCRIPTOR(Class, Table, Name)                                                     \
    class Class : public StringListParameterDescriptor<Table>                                                \
    {                                                                                                        \
      public:                                                                                                \
        Class() : StringListParameterDescriptor(Name) {}                                                     \
    }
QUORVANE_ARP_LIST_DESCRIPTOR(ArpOctaveParameterDescriptor, ArpOctaveTable, "Arp Octave");
QUORVANE_ARP_LIST_DESCRIPTOR(ArpResolutionParameterDescriptor, ArpResolutionTable, "Arp Resolution");
QUORVANE_ARP_LIST_DESCRIPTOR(ArpTypeParameterDescriptor, ArpTypeTable, "Arp Type");
QUORVANE_ARP_LIST_DESCRIPTOR(ArpOctaveMotionParameterDescriptor, ArpOctaveMotionTable, "Arp Octave Motion");
QUORVANE_ARP_LIST_DESCRIPTOR(ArpStepsPerBeatParameterDescriptor, ArpStepsPerBeatTable, "Arp Steps Per Beat");
QUORVANE_ARP_LIST_DESCRIPTOR(ArpToneModeParameterDescriptor, ArpToneModeTable, "Arp Tone Mode");
QUORVANE_ARP_LIST_DESCRIPTOR(ArpFixedMotionParameterDescriptor, ArpFixedMotionTable, "Arp Fixed Motion");
QUORVANE_ARP_LIST_DESCRIPTOR(ArpModeParameterDescriptor, ArpModeTable, "Arp Mode");
#undef QUORVANE_ARP_LIST_DESCRIPTOR

// A const object at namespace scope is private to its source file by default; extern makes these
// names refer to the single definitions in the source file.
extern const SharedInstance<ArpOctaveParameterDescriptor> ParamDescArpOctave;
extern const SharedInstance<ArpResolutionParameterDescriptor> ParamDescArpResolution;
extern const SharedInstance<ArpTypeParameterDescriptor> ParamDescArpType;
extern const SharedInstance<ArpOctaveMotionParameterDescriptor> ParamDescArpOctaveMotion;
extern const SharedInstance<ArpStepsPerBeatParameterDescriptor> ParamDescArpStepsPerBeat;
extern const SharedInstance<ArpToneModeParameterDescriptor> ParamDescArpToneMode;
extern const SharedInstance<ArpFixedMotionParameterDescriptor> ParamDescArpFixedMotion;
extern const SharedInstance<ArpModeParameterDescriptor> ParamDescArpMode;

extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescLength;
// Used for the slot's velocity and also for both velocity limits of the scan zone, so a change of
// range affects all three.
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescVelocity;
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescVelocityNonMod;
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescFlam;
// Signed, though only positive amounts change the slot's resolution code.
extern const SharedInstance<ScaledValueParameterDescriptor<1>> ParamDescStepMod;
// Hundredths of a semitone.
extern const SharedInstance<PitchTuneParameterDescriptorTemplate<1>> ParamDescModulatableArpPitch;
extern const SharedInstance<PitchTuneParameterDescriptorTemplate<1>> ParamDescNonModulatableArpPitch;
} // namespace Quorvane::ArpeggiatorSlotDescriptors
