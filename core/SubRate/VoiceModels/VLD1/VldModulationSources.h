/*
 * Offers the amp envelope and the three note tables of a piano voice to the modulation system. The
 * base class does the work: it keeps a pointer to member that names one record of the voice's
 * sub-rate state, and the derived classes only hand it a name, a category and that pointer. No
 * voice is stored; a read finds it through the data passed in.
 */
#pragma once

#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/VLD1/VLD1VoiceParams.h"

#include <cstddef>

namespace Quorvane
{
// A piano voice's own outputs as modulation sources: they read the voice's
// piano state, so one instance serves every piano patch.
class ModulationSourceVLD1VoiceOutput : public ModulationSource
{
  public:
    ModulationSourceVLD1VoiceOutput(const char* name, ModulationSourceCategory category,
                                    ModulatorBaseSubRateParams VLD1VoiceSubRateParams::*record)
        : ModulationSource(name), mCategory(category), mRecord(record)
    {
    }

    int GetValueQ14(const ModulationSourceData* data) const override;
    // Valid even without a voice, where the value read is a plain 0.
    bool HasValidValue(const ModulationSourceData* /*data*/) const override { return true; }
    bool IsVoiceSource() const override { return true; }
    ModulationSourceCategory GetModulationSourceCategory() const override { return mCategory; }

  private:
    const ModulationSourceCategory mCategory;
    // Names a place within the state struct, not an address, so it can be applied to whichever
    // voice a read brings. Const, as a source keeps its record for life.
    ModulatorBaseSubRateParams VLD1VoiceSubRateParams::*const mRecord;
};

class ModulationSourceVLD1AmpEG : public ModulationSourceVLD1VoiceOutput
{
  public:
    ModulationSourceVLD1AmpEG()
        : ModulationSourceVLD1VoiceOutput("Amp EG", ModulationSourceCategoryEnvelope,
                                          &VLD1VoiceSubRateParams::ampEG)
    {
    }
};

class ModulationSourceVLD1FilterFrequencyNoteTable : public ModulationSourceVLD1VoiceOutput
{
  public:
    ModulationSourceVLD1FilterFrequencyNoteTable()
        : ModulationSourceVLD1VoiceOutput("Filter Frequency Note Table", ModulationSourceCategoryKeyTrack,
                                          &VLD1VoiceSubRateParams::filterFrequencyTable)
    {
    }
};

class ModulationSourceVLD1PitchNoteTable : public ModulationSourceVLD1VoiceOutput
{
  public:
    ModulationSourceVLD1PitchNoteTable()
        : ModulationSourceVLD1VoiceOutput("Pitch Note Table", ModulationSourceCategoryKeyTrack,
                                          &VLD1VoiceSubRateParams::pitchTable)
    {
    }
};

class ModulationSourceVLD1AmpLevelNoteTable : public ModulationSourceVLD1VoiceOutput
{
  public:
    ModulationSourceVLD1AmpLevelNoteTable()
        : ModulationSourceVLD1VoiceOutput("Amp Level Note Table", ModulationSourceCategoryKeyTrack,
                                          &VLD1VoiceSubRateParams::ampLevelTable)
    {
    }
};
} // namespace Quorvane
