#pragma once

#include "Bank/PCM/WaveMotionModelFiles.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/Singleton.h"

#include <cstdint>

namespace Quorvane
{
// The electric piano's synthesis engine as the voice framework sees it, and
// its table of the six model types, which the patch, its preamp choice, its
// cabinet and the wave-motion data files all follow. Every voice is
// processed on every tick (one modulo list).
class VoiceModelRQ1 : public VoiceModelBase, public Singleton<VoiceModelRQ1, true>
{
  public:
    enum ModelClass : uint8_t
    {
        ModelClassTine = 0,
        ModelClassReed = 1,
    };

    struct EPModelInfo
    {
        const char* displayName;
        // In the data root's "WaveMotion" folder.
        const char* waveMotionDataFileName;
        ModelClass modelClass;
        // The amp/cabinet's voicing: 0 tine I, 1 tine II, 2 reed 200, 3 reed 200A.
        uint8_t cabinetType;
    };

    static constexpr int kNumModelTypes = WaveMotionModelFiles::kNumModelTypes;
    static constexpr EPModelInfo EPModelInfoTable[kNumModelTypes] = {
        {"Tine EP I", WaveMotionModelFiles::kFileNames[0], ModelClassTine, 0},
        {"Tine EP II", WaveMotionModelFiles::kFileNames[1], ModelClassTine, 1},
        {"Tine EP V", WaveMotionModelFiles::kFileNames[2], ModelClassTine, 1},
        {"Tine EP DMP", WaveMotionModelFiles::kFileNames[3], ModelClassTine, 0},
        {"Reed EP 200", WaveMotionModelFiles::kFileNames[4], ModelClassReed, 2},
        {"Reed EP 200A", WaveMotionModelFiles::kFileNames[5], ModelClassReed, 3},
    };

    // A type outside the table reads entry 0.
    static constexpr const EPModelInfo& GetModelInfo(int modelType)
    {
        return EPModelInfoTable[modelType >= 0 && modelType < kNumModelTypes ? modelType : 0];
    }

    using Singleton<VoiceModelRQ1, true>::GetInstance;

    ~VoiceModelRQ1() override;

    VoiceModelType GetVoiceModelType() const override { return 4; }
    const char* GetVoiceModelName() const override { return "RQ-1 LHT Electric Piano"; }
    const char* GetVoiceModelTag() const override { return "RQ-1"; }
    std::size_t GetProgramPatchSize() const override;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 100; }
    unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const override { return 728; }
    bool HasPatchAudioRateProcess() const override { return true; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return {7600, 8300}; }
    Cost GetPatchCost() const override { return {56000, 37000}; }

  private:
    friend class Singleton<VoiceModelRQ1, true>;
    VoiceModelRQ1() : VoiceModelBase(1) {}
};
} // namespace Quorvane
