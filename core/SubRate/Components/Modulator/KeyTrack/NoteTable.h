#pragma once

#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/KeyTrack/NoteTable.pb.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"

#include <array>

namespace Quorvane
{
struct NoteTableSubRateParams
{
    int16_t outputValue;
    int16_t outputDiscontinuity; // always 0
    uint8_t lastNote;            // 255: none yet
};

// Type 5 of a slot, and a part of other components: one signed percentage
// per MIDI note; the output is the entry of the context's note.
class NoteTable : public StorableServerObject<TavuProtocolMessage::NoteTable, ModulatorBase, false>
{
  public:
    static constexpr int kNumEntries = 128;
    static constexpr uint8_t kNoNote = 255;
    // "C-1" .. "G9".
    static const char* GetEntryName(int note);

    NoteTable();
    ~NoteTable() override;

    const char* GetModulatorTypeName() const override { return "Note Table"; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryKeyTrack;
    }
    int32_t GetSubRateCost() const override { return 2000; }
    void InitializeCommon(const ModulationSourceData* data,
                          ModulatorBaseSubRateParams& record) const override;
    void ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    // Recomputed only when the note changes.
    void ProcessForNoteNumber(ModulatorBaseSubRateParams& record, int note) const;
    void Store(TavuProtocolMessage::NoteTable& message) const override;
    void Recall(const TavuProtocolMessage::NoteTable& message) override;

    IntParameter& GetEntry(int note) { return mEntries[static_cast<std::size_t>(note)]; }

  private:
    std::array<IntParameter, kNumEntries> mEntries;
};
} // namespace Quorvane
