#pragma once

#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/Singleton.h"

#include <memory>

namespace Quorvane
{
template <class T> class ComboOrganSample;
class ComboOrganKeyContactData;
class ComboOrganWaveDataBase;

// The transistor combo organ's synthesis engine. Its voices carry only their
// key's record; the patch does the organ's work every 12th tick. It is
// registered only once its recorded data has loaded.
class VoiceModelJexBelvontaine : public VoiceModelBase, public Singleton<VoiceModelJexBelvontaine, true>
{
  public:
    static constexpr VoiceModelType kType = 8;

    using Singleton<VoiceModelJexBelvontaine, true>::GetInstance;

    ~VoiceModelJexBelvontaine() override;

    VoiceModelType GetVoiceModelType() const override { return kType; }
    const char* GetVoiceModelName() const override { return "Jex Belvontaine Organ"; }
    const char* GetVoiceModelTag() const override { return "Jex"; }
    std::size_t GetProgramPatchSize() const override;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 100; }
    unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const override { return 328; }
    bool HasPatchAudioRateProcess() const override { return true; }
    int GetNumMidiChannels() const override { return 3; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return {4400, 1300}; }
    Cost GetPatchCost() const override { return {220000, 34000}; }

    // Start-up thread, before the sub-rate thread runs: the cards, the
    // vibrato wave and the key contacts from the data root. True when the
    // cards loaded; the rest may be missing.
    bool LoadVoiceModelData();

    const ComboOrganWaveDataBase* GetWaveData() const;
    const ComboOrganSample<short>* GetVibratoWave() const { return mVibratoWave.get(); }
    const ComboOrganKeyContactData* GetKeyContactData() const { return mKeyContactData.get(); }

  private:
    friend class Singleton<VoiceModelJexBelvontaine, true>;
    VoiceModelJexBelvontaine();

    void PublishModelData() const;

    struct WaveDataHolder;
    std::unique_ptr<WaveDataHolder> mWaveData;
    std::unique_ptr<ComboOrganSample<short>> mVibratoWave;
    std::unique_ptr<ComboOrganKeyContactData> mKeyContactData;
};
} // namespace Quorvane
