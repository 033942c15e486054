/*
 * Holds a chord as a list of child notes, each with a note offset and a velocity scale, and moves
 * both to and from protocol messages. A note's values pass through its two parameters, while the
 * list itself is stored and recalled by the DynamicSizeObjectGroup base. All notes share the same
 * two descriptors, which set the ranges of the parameters.
 */
#include "MIDI/Chord.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"

namespace Quorvane
{

namespace
{

// A function-local static is built on the first call, so the descriptor exists for any caller,
// even one running during the static initialization of another source file.
const BasicParameterDescriptor& NoteOffsetDescriptor()
{
    static const BasicParameterDescriptor instance("RelativeNoteOffset", -36, 36, nullptr,
                                                   ParameterDescriptor::TypeNumericInt, nullptr, true);
    return instance;
}

const PercentParameterDescriptor& VelocityScaleDescriptor()
{
    static const PercentParameterDescriptor instance("RelativeNoteVelocityScale", 1.0f, 200.0f, true);
    return instance;
}

// Built before any note exists, like the other file-scope descriptors.
[[maybe_unused]] const bool kDescriptorsBuilt = (NoteOffsetDescriptor(), VelocityScaleDescriptor(), true);

} // namespace

const BasicParameterDescriptor* RelativeNote::GetNoteOffsetDescriptor()
{
    return &NoteOffsetDescriptor();
}

const PercentParameterDescriptor* RelativeNote::GetVelocityScaleDescriptor()
{
    return &VelocityScaleDescriptor();
}

RelativeNote::RelativeNote(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mNoteOffset, "Note Offset", GetNoteOffsetDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mVelocityScale, "Velocity Scale", GetVelocityScaleDescriptor(), ParameterValue(100),
                      Enabled);
}

RelativeNote::~RelativeNote()
{
    // The body runs before the members are destroyed, so the child list is emptied while both
    // parameters still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void RelativeNote::Store(TavuProtocolMessage::RelativeNote& message) const
{
    mNoteOffset.StoreParameter(message.mutable_note_offset());
    mVelocityScale.StoreParameter(message.mutable_velocity_scale());
}

void RelativeNote::Recall(const TavuProtocolMessage::RelativeNote& message)
{
    mNoteOffset.RecallParameter(message.note_offset());
    mVelocityScale.RecallParameter(message.velocity_scale());
}

Chord::Chord(const char* name) : StorableServerObject(name) {}

Chord::~Chord()
{
    DeleteAllChildObjects();
}

void Chord::Store(TavuProtocolMessage::Chord& message) const
{
    DynamicSizeObjectGroup<RelativeNote, kMaxChordNotes>::Store(message.mutable_note());
}

void Chord::Recall(const TavuProtocolMessage::Chord& message)
{
    // Notes past the maximum are cut.
    DynamicSizeObjectGroup<RelativeNote, kMaxChordNotes>::Recall(message.note());
}

bool Chord::HasBaseNote() const
{
    // The count and the walk share one lock, so n stays valid until the loop ends. Offsets 4, 0, 7
    // return true at the second note; an empty chord gives false.
    MutexLock<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        if (const RelativeNote* note = GetChild(i); note != nullptr && note->GetNoteOffset().GetInt() == 0)
            return true;
    }
    return false;
}

} // namespace Quorvane
