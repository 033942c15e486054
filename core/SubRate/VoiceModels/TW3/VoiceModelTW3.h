/*
 * Presents the tonewheel organ to the engine as a singleton: its type number, names, slice sizes
 * and costs, and the factory for a program's patch. The engine asks through the VoiceModelBase
 * virtuals, and the answers are constants apart from the patch size and the factory.
 */
#pragma once

#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/Singleton.h"

namespace Quorvane
{
// The tonewheel organ's synthesis engine. Its voices carry only their key's
// record; the patch does the organ's work every 12th tick (12 modulo lists).
class VoiceModelTW3 : public VoiceModelBase, public Singleton<VoiceModelTW3, true>
{
  public:
    static constexpr VoiceModelType kType = 3;

    using Singleton<VoiceModelTW3, true>::GetInstance;

    ~VoiceModelTW3() override;

    VoiceModelType GetVoiceModelType() const override { return kType; }
    const char* GetVoiceModelName() const override { return "TW-3 Tonewheel Organ"; }
    const char* GetVoiceModelTag() const override { return "TW-3"; }
    std::size_t GetProgramPatchSize() const override;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 48; }
    // Has to equal the sizeof that ProgramPatchTW3.h asserts for TW3PatchAudioRateParams, so a
    // component block that grows changes both numbers.
    unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const override { return 244; }
    bool HasPatchAudioRateProcess() const override { return true; }
    int GetNumMidiChannels() const override { return 3; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return {3000, 1000}; }
    Cost GetPatchCost() const override { return {225000, 20000}; }

  private:
    // The constructor is private, so the singleton base needs this to build the one instance.
    friend class Singleton<VoiceModelTW3, true>;
    VoiceModelTW3() : VoiceModelBase(12) {}
};
} // namespace Quorvane
