#pragma once

#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/Singleton.h"

#include <memory>

namespace Quorvane
{
template <class T> class ComboOrganSample;
template <class Traits> class ComboOrganWaveData;
template <int BaseNote, int Octaves, int FullCards> struct ComboOrganToneGeneratorTraits;
class ComboOrganKeyContactData;

// The ZR-1 combo organ's synthesis engine and its recorded data. Its voices
// carry only their key's record; the patch does the organ's work every 12th
// tick (12 modulo lists).
class VoiceModelComboCompact : public VoiceModelBase, public Singleton<VoiceModelComboCompact, true>
{
  public:
    static constexpr VoiceModelType kType = 9;
    using WaveData = ComboOrganWaveData<ComboOrganToneGeneratorTraits<36, 7, 1>>;

    using Singleton<VoiceModelComboCompact, true>::GetInstance;

    ~VoiceModelComboCompact() override;

    VoiceModelType GetVoiceModelType() const override { return kType; }
    const char* GetVoiceModelName() const override { return "ZR-1 Combo Organ"; }
    const char* GetVoiceModelTag() const override { return "ZR-1"; }
    std::size_t GetProgramPatchSize() const override;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 60; }
    unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const override { return 300; }
    bool HasPatchAudioRateProcess() const override { return true; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return {3400, 1400}; }
    Cost GetPatchCost() const override { return {295000, 18000}; }

    // Loads the cards, the vibrato wave and the key contacts from the data
    // root's "ComboOrgan/ComboCompact" and hands them to the components.
    // True when the cards loaded: only then may the model be registered.
    // Start-up thread, before the sub-rate thread runs.
    bool LoadVoiceModelData();

    const WaveData* GetWaveData() const { return mWaveData.get(); }
    const ComboOrganSample<short>* GetVibratoWave() const { return mVibratoWave.get(); }
    const ComboOrganKeyContactData* GetKeyContactData() const { return mKeyContactData.get(); }

  private:
    friend class Singleton<VoiceModelComboCompact, true>;
    VoiceModelComboCompact();

    void PublishModelData() const;

    std::unique_ptr<WaveData> mWaveData;
    std::unique_ptr<ComboOrganSample<short>> mVibratoWave;
    std::unique_ptr<ComboOrganKeyContactData> mKeyContactData;
};
} // namespace Quorvane
