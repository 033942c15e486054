/*
 * Registers the three tempo-sync parameters, reads two of them with modulation applied and moves
 * all three to and from the protocol message. The getters clamp after modulation, because a route
 * can push a value past its range; Recall leaves conversion and clipping of stored values to the
 * parameters.
 */
#include "SubRate/Components/MidiSync/MidiSync.h"

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"

#include <algorithm>

namespace Quorvane
{
QUORVANE_SHARED_INSTANCE(BasicParameterDescriptor, MidiSync, m_paramDescNoteLengthMultiplier,
                         "MidiSync Note Length Multiplier", 1, 32, nullptr,
                         ParameterDescriptor::TypeNumericInt, nullptr, true);

MidiSync::MidiSync(const char* name) : StorableServerObject(name)
{
    // The order of registration is the child order: 0 Tempo Sync, 1 Note Length, 2 Note Length
    // Multiplier.
    RegisterParameter(mTempoSync, "Tempo Sync", &BoolParameterDescriptor::ModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mNoteLength, "Note Length", &NoteLengthParameterDescriptor::Instance,
                      ParameterValue(kDefaultNoteLength), Enabled);
    RegisterParameter(mMultiplier, "Note Length Multiplier", &m_paramDescNoteLengthMultiplier,
                      ParameterValue(1), Enabled);
}

MidiSync::~MidiSync()
{
    // The parameters are members, so they leave the child list before their own destructors run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int MidiSync::GetNoteLength(const ModulationSourceData* data) const
{
    // The table lookups of the owners must stay inside it.
    return std::clamp(mNoteLength.GetValueWithModulations(data), 0,
                      static_cast<int>(NoteLengthParameterDescriptor::NumNoteLengths) - 1);
}

int MidiSync::GetLengthMultiplier(const ModulationSourceData* data) const
{
    return std::clamp(mMultiplier.GetValueWithModulations(data), 1, 32);
}

void MidiSync::Store(TavuProtocolMessage::MidiSync& message) const
{
    mTempoSync.StoreParameter(message.mutable_midi_sync_on());
    mNoteLength.StoreParameter(message.mutable_duration());
    mMultiplier.StoreParameter(message.mutable_times());
}

void MidiSync::Recall(const TavuProtocolMessage::MidiSync& message)
{
    // An absent field reads as 0 here, which means off, "Whole" and, after clipping, a multiplier
    // of 1.
    mTempoSync.RecallParameter(message.midi_sync_on());
    mNoteLength.RecallParameter(message.duration());
    mMultiplier.RecallParameter(message.times());
}
} // namespace Quorvane
