/*
 * Gives each MIDI note its own output level from a table of signed percentages. The modulator
 * record holds the last output and the note it was computed for, and ProcessForNoteNumber does
 * work only when that note changes. Initialization and note-on forget the note first, which is
 * what brings edited entries into effect for a repeated note.
 */
#include "SubRate/Components/Modulator/KeyTrack/NoteTable.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"

#include <algorithm>
#include <string>

namespace Quorvane
{
namespace
{
NoteTableSubRateParams& StateOf(ModulatorBaseSubRateParams& record)
{
    return ModulatorStateOf<NoteTableSubRateParams>(record);
}

void Reset(ModulatorBaseSubRateParams& record)
{
    NoteTableSubRateParams& state = StateOf(record);
    state.outputValue = 0;
    state.outputDiscontinuity = 0;
    // This lies outside 0 to 127, so the next ProcessForNoteNumber can't match it and must
    // compute.
    state.lastNote = NoteTable::kNoNote;
}
} // namespace

const char* NoteTable::GetEntryName(int note)
{
    // Built once on the first call and kept, so the returned pointers stay valid. Note 60 gives 60
    // % 12 = 0 and 60 / 12 - 1 = 4, hence "C4".
    static const std::array<std::string, kNumEntries> names = []
    {
        std::array<std::string, kNumEntries> n;
        for (int i = 0; i < kNumEntries; ++i)
            n[static_cast<std::size_t>(i)] =
                std::string(kPitchClassNames[i % 12]) + std::to_string(i / 12 - 1);
        return n;
    }();
    return names[static_cast<std::size_t>(std::clamp(note, 0, kNumEntries - 1))].c_str();
}

NoteTable::NoteTable() : StorableServerObject("Note Table", 1)
{
    for (int n = 0; n < kNumEntries; ++n)
        RegisterParameter(GetEntry(n), GetEntryName(n),
                          &*PercentHundredthsParameterDescriptor::SignedInstance, ParameterValue(0), Enabled);
}

NoteTable::~NoteTable()
{
    // The entries are members, so they are detached before they are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void NoteTable::InitializeCommon(const ModulationSourceData* /*data*/,
                                 ModulatorBaseSubRateParams& record) const
{
    Reset(record);
}

void NoteTable::ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    Reset(record);
    ProcessSubRate(data, record);
}

void NoteTable::ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    ProcessForNoteNumber(record, data != nullptr ? data->GetNoteNumber() : 0);
}

void NoteTable::ProcessForNoteNumber(ModulatorBaseSubRateParams& record, int note) const
{
    NoteTableSubRateParams& state = StateOf(record);
    const int n = std::clamp(note, 0, kNumEntries - 1);
    // An edit to the entry of a held note is not seen here; the old output stays until the note
    // changes or the record is reset.
    if (n == state.lastNote)
        return;
    state.lastNote = static_cast<uint8_t>(n);
    state.outputDiscontinuity = 0;
    const float e = static_cast<float>(mEntries[static_cast<std::size_t>(n)].GetInt());
    // Entries are hundredths of a percent: 5000 is 0.5 of full scale, or 8192, and 3333 gives
    // 5460.8, cut to 5460.
    state.outputValue = static_cast<int16_t>(e / 100.0f / 100.0f * 16384.0f);
}

void NoteTable::Store(TavuProtocolMessage::NoteTable& message) const
{
    for (const IntParameter& entry : mEntries)
        entry.StoreParameter(message.add_table_value_signed_percent());
}

void NoteTable::Recall(const TavuProtocolMessage::NoteTable& message)
{
    // A message may hold fewer values than the table, so entries it doesn't reach become 0 instead
    // of keeping their old values. Values past 128 are ignored.
    for (IntParameter& entry : mEntries)
        entry.SetValue(ParameterValue(0), ChangeTypeInternal, false);
    const int count = std::min(message.table_value_signed_percent_size(), kNumEntries);
    for (int j = 0; j < count; ++j)
        GetEntry(j).RecallParameter(message.table_value_signed_percent(j));
}
} // namespace Quorvane
