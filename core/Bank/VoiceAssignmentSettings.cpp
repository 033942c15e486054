/*
 * Defines the descriptors of a program's voice assignment and the settings object that uses them.
 * Each descriptor fixes a range, a list of names or a text form, and the constructor binds the
 * parameters to these shared instances with their defaults. Store and Recall then move the same
 * set of values to and from the message, so a new setting needs a line in the constructor and in
 * both of them. A change of the mode passes through HandleChildValueChanged, which switches the
 * parameters that depend on it on or off.
 */
#include "Bank/VoiceAssignmentSettings.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"

namespace Quorvane
{

// --- descriptors ------------------------------------------------------------------

constinit const VoiceAssignModeDescriptor::StorageConverter VoiceAssignModeDescriptor::sStorageConverter{{
    {ModePoly, "Poly", TavuProtocolMessage::VoiceAssignmentSettings::MODE_POLY},
    {ModeMono, "Mono", TavuProtocolMessage::VoiceAssignmentSettings::MODE_MONO},
}};

// Names and stored values come from one table, so the two cannot drift apart. The table is
// constinit and therefore ready before any dynamic initialisation that builds this descriptor.
VoiceAssignModeDescriptor::VoiceAssignModeDescriptor()
    : FixedStringListParameterDescriptor("Voice Assign Mode", sStorageConverter.GetNames(), NumModes,
                                         &sStorageConverter, false)
{
}

QUORVANE_SHARED_INSTANCE(VoiceAssignModeDescriptor, VoiceAssignModeDescriptor, sInstance);

// Each row ties an enum value to its shown name and its message value; the rows stand in enum
// order, 0 to 2.
constinit const MonoPriorityDescriptor::StorageConverter MonoPriorityDescriptor::sStorageConverter{{
    {PriorityLow, "Low", TavuProtocolMessage::VoiceAssignmentSettings::MONO_PRIORITY_LOW},
    {PriorityHigh, "High", TavuProtocolMessage::VoiceAssignmentSettings::MONO_PRIORITY_HIGH},
    {PriorityLast, "Last", TavuProtocolMessage::VoiceAssignmentSettings::MONO_PRIORITY_LAST},
}};

MonoPriorityDescriptor::MonoPriorityDescriptor()
    : FixedStringListParameterDescriptor("Mono Priority", sStorageConverter.GetNames(), NumPriorities,
                                         &sStorageConverter, false)
{
}

QUORVANE_SHARED_INSTANCE(MonoPriorityDescriptor, MonoPriorityDescriptor, sInstance);

MaxNumNotesDescriptor::MaxNumNotesDescriptor()
    : BasicParameterDescriptor("Voice Assign Max Num Notes", 0, 64, nullptr, TypeNumericInt, nullptr, true)
{
}

// Shows 0 as "Dynamic" and leaves other values to the base class, so 8 gets the base's number
// text.
std::string MaxNumNotesDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // The type is tested first, so that GetInt32 is only called on a value that holds an int32.
    if (value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() == 0)
        return "Dynamic";
    return BasicParameterDescriptor::ConvertValueToText(value);
}

// The inverse of ConvertValueToText: "Dynamic" gives 0 again. The match is exact, so "dynamic"
// goes to the base conversion like a number.
ParameterValue MaxNumNotesDescriptor::ConvertTextToValue(const std::string& text) const
{
    if (text == "Dynamic")
        return ParameterValue(0);
    return BasicParameterDescriptor::ConvertTextToValue(text);
}

QUORVANE_SHARED_INSTANCE(MaxNumNotesDescriptor, MaxNumNotesDescriptor, sInstance);

NumUnisonVoicesDescriptor::NumUnisonVoicesDescriptor()
    : BasicParameterDescriptor("Num Unison Voices", 1, 16, nullptr, TypeNumericInt, nullptr, true)
{
}

QUORVANE_SHARED_INSTANCE(NumUnisonVoicesDescriptor, NumUnisonVoicesDescriptor, sInstance);

UnisonDetuneDescriptor::UnisonDetuneDescriptor()
    : CentsParameterDescriptorTemplate<1>("Unison Detune", 0.0f, 200.0f, true)
{
}

QUORVANE_SHARED_INSTANCE(UnisonDetuneDescriptor, UnisonDetuneDescriptor, sInstance);

namespace
{

// Built at start-up, before any settings exist.
[[maybe_unused]] const bool kVoiceAssignmentDescriptorsBuilt =
    (VoiceAssignModeDescriptor::sInstance.Get(), MonoPriorityDescriptor::sInstance.Get(),
     MaxNumNotesDescriptor::sInstance.Get(), NumUnisonVoicesDescriptor::sInstance.Get(),
     UnisonDetuneDescriptor::sInstance.Get(), true);

// The descriptor shared by the on/off settings that can be modulated.
const ParameterDescriptor* Switch()
{
    return &BoolParameterDescriptor::ModulatableInstance;
}

} // namespace

// --- settings ----------------------------------------------------------------------

VoiceAssignmentSettings::VoiceAssignmentSettings()
    : ServerObject("Voice Assign Mode"), mChord("Chord"), mHoldRange("Hold Range")
{
    // The one switch here that takes the non-modulatable descriptor instead of Switch().
    RegisterParameter(mStealingPriority, "Stealing Priority",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0), Enabled);
    RegisterParameter(mVoiceAssignMode, "Voice Assign Mode", &VoiceAssignModeDescriptor::sInstance,
                      ParameterValue(static_cast<int32_t>(VoiceAssignModeDescriptor::ModePoly)), Enabled);
    RegisterParameter(mSingleTrigger, "Single Trigger", Switch(), ParameterValue(0), Enabled);
    // The default 0 is "Dynamic", so new settings start without a fixed note limit.
    RegisterParameter(mMaxNumNotes, "Max # of Notes", &MaxNumNotesDescriptor::sInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mMonoLegato, "Mono Legato", Switch(), ParameterValue(0), Enabled);
    RegisterParameter(mMonoPriority, "Mono Priority", &MonoPriorityDescriptor::sInstance,
                      ParameterValue(static_cast<int32_t>(MonoPriorityDescriptor::PriorityLast)), Enabled);
    // Starts at 1, the bottom of the descriptor's range, because 0 voices is not a valid value.
    RegisterParameter(mNumUnisonVoices, "# of Unison Voices", &NumUnisonVoicesDescriptor::sInstance,
                      ParameterValue(1), Enabled);
    RegisterParameter(mUnisonDetune, "Unison Detune", &UnisonDetuneDescriptor::sInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mUnisonThickness, "Unison Thickness", &PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mUnisonStereoSpread, "Unison Stereo Spread",
                      &PercentParameterDescriptor::UnsignedInstance, ParameterValue(0), Enabled);
    AddChildObject(&mChord);
    RegisterParameter(mChordMode, "Chord Mode", Switch(), ParameterValue(0), Enabled);
    RegisterParameter(mHold, "Hold", Switch(), ParameterValue(0), Enabled);
    // The range gets its key names and descriptor before it joins the object tree.
    mHoldRange.Initialize("Bottom Key", "Top Key", &MidiKeyParameterDescriptor::StandardRangeInstance);
    AddChildObject(&mHoldRange);
    // Comes last because every registration above passes Enabled: with the default "Poly" this
    // turns "Mono Legato" and "Mono Priority" off again.
    UpdateEnablements();
}

VoiceAssignmentSettings::~VoiceAssignmentSettings()
{
    // The children are members of this object, so they are detached here, before their own
    // destructors run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VoiceAssignmentSettings::UpdateEnablements()
{
    // Anything but ModeMono counts as poly. For mode 1 the note limit is disabled and the two mono
    // settings are enabled; for mode 0 it is the reverse.
    const bool mono = mVoiceAssignMode.GetInt() == VoiceAssignModeDescriptor::ModeMono;
    mMaxNumNotes.SetEnabled(!mono);
    mMonoLegato.SetEnabled(mono);
    mMonoPriority.SetEnabled(mono);
}

void VoiceAssignmentSettings::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // Children are told apart by address; only the mode decides which parameters are enabled.
    if (child == &mVoiceAssignMode)
        UpdateEnablements();
    // The base class gets every change, the mode's included, and gets it after the enablements
    // have been brought up to date.
    ServerObject::HandleChildValueChanged(child, changeType);
}

// The mutable accessors create the fields they return, so a stored message has its mono priority
// present, which Recall tests for. Disabled parameters are written too.
void VoiceAssignmentSettings::Store(TavuProtocolMessage::VoiceAssignmentSettings& message) const
{
    mStealingPriority.StoreParameter(message.mutable_stealing_priority());
    mVoiceAssignMode.StoreParameter(message.mutable_mode());
    mSingleTrigger.StoreParameter(message.mutable_single_trigger());
    mMaxNumNotes.StoreParameter(message.mutable_max_num_notes());
    mMonoLegato.StoreParameter(message.mutable_mono_legato());
    mMonoPriority.StoreParameter(message.mutable_mono_priority());
    mNumUnisonVoices.StoreParameter(message.mutable_num_unison_voices());
    mUnisonDetune.StoreParameter(message.mutable_unison_detune_cents());
    mUnisonThickness.StoreParameter(message.mutable_unison_thickness_percent());
    mUnisonStereoSpread.StoreParameter(message.mutable_unison_stereo_spread_unsigned_percent());
    mChord.Store(*message.mutable_chord());
    mChordMode.StoreParameter(message.mutable_chord_mode_on());
    mHold.StoreParameter(message.mutable_hold());
    mHoldRange.Store(*message.mutable_hold_range());
}

// A getter of an unset message field returns that field's default instance, so the other settings
// are recalled from defaults when absent; only the mono priority needs a case of its own.
void VoiceAssignmentSettings::Recall(const TavuProtocolMessage::VoiceAssignmentSettings& message)
{
    mStealingPriority.RecallParameter(message.stealing_priority());
    mVoiceAssignMode.RecallParameter(message.mode());
    mSingleTrigger.RecallParameter(message.single_trigger());
    mMaxNumNotes.RecallParameter(message.max_num_notes());
    mMonoLegato.RecallParameter(message.mono_legato());
    // Protobuf hands out this one shared object for an unset message field, so comparing addresses
    // recognises settings that are absent altogether.
    const bool isDefault = &message == &TavuProtocolMessage::VoiceAssignmentSettings::default_instance();
    if (isDefault || !message.has_mono_priority())
    {
        // The message default would be "Low"; a program without the field
        // meant the constructor's "Last".
        mMonoPriority.SetValue(ParameterValue(static_cast<int32_t>(MonoPriorityDescriptor::PriorityLast)),
                               ChangeTypeInternal, false);
        // This branch bypasses RecallParameter, so routes left from an earlier program are deleted
        // here. A priority of "High" with two routes ends as "Last" with none.
        mMonoPriority.DeleteChildObjects(0, mMonoPriority.GetNumChildObjects(), ChangeTypeInternal);
    }
    else
    {
        mMonoPriority.RecallParameter(message.mono_priority());
    }
    mNumUnisonVoices.RecallParameter(message.num_unison_voices());
    mUnisonDetune.RecallParameter(message.unison_detune_cents());
    mUnisonThickness.RecallParameter(message.unison_thickness_percent());
    mUnisonStereoSpread.RecallParameter(message.unison_stereo_spread_unsigned_percent());
    mChord.Recall(message.chord());
    mChordMode.RecallParameter(message.chord_mode_on());
    mHold.RecallParameter(message.hold());
    mHoldRange.Recall(message.hold_range());
}

} // namespace Quorvane
