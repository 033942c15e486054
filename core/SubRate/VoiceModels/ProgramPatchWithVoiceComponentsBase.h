#pragma once

#include "CostProfile/Cost.h"
#include "Object/ServerObject.h"
#include "SubRate/Components/Modulator/DynamicModulatorList.h"
#include "SubRate/Components/Modulator/DynamicModulatorOwner.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"

namespace Quorvane
{
class Program;
class Voice;

// A patch's per-voice modulator slots as the modulation context "Voice"
// (source ids 371..402, then the model's own voice sources from 403), which
// falls back to the patch's context.
class VoiceModulators : public DynamicModulatorOwner<VoiceModulatorList>, public Object::Listener
{
  public:
    VoiceModulators(Object* owner, ProgramPatchBase* patch);
    ~VoiceModulators() override;

    Object* GetContextOwnerObject() const override { return mOwner; }
    int GetMaxModulationSourceId() const override;
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override;

    // New slots quick-release the patch's voices before their value changes.
    void ChildAdded(Object* list, int index, int count) override;

    // The slots' sub-rate costs plus 400 per slot.
    Cost GetVoiceCostEstimate() const;

    void PreTriggerInitializeSubRateParamsForVoiceModulators(Voice* voice) const;
    void TriggerVoiceForVoiceModulators(Voice* voice) const;
    void ReleaseVoiceForVoiceModulators(Voice* voice) const;
    void ProcessVoiceListSubRateForVoiceModulators(Voice* first, int count) const;

    ProgramPatchBase* GetPatch() const { return mPatch; }

  private:
    Object* const mOwner;
    ProgramPatchBase* const mPatch;
};

// The base of the patches whose voices carry their own modulators: the child
// "Voice" holds them and runs them on every voice around the model's hooks,
// so the model reads this tick's modulator outputs.
class ProgramPatchWithVoiceComponentsBase : public ProgramPatchBase
{
  public:
    class VoiceComponents : public ServerObject, public VoiceModulators
    {
      public:
        explicit VoiceComponents(ProgramPatchBase* patch);
        ~VoiceComponents() override;
        ModulationContext* GetModulationContext() const override
        {
            return const_cast<VoiceComponents*>(this);
        }
    };

    ProgramPatchWithVoiceComponentsBase(Program* program, bool randomPanAvailable);
    ~ProgramPatchWithVoiceComponentsBase() override;

    void PreTriggerInitializeSubRateParams(Voice* voice) override;
    void TriggerVoice(Voice* voice) override;
    void ReleaseVoice(Voice* voice) override;
    void ProcessVoiceListSubRate(Voice* first, int count) override;
    Cost GetVoiceCostEstimate() const override;
    void StoreModulators(TavuProtocolMessage::VoiceModelPatchCommon& message) const override;
    void RecallModulators(const TavuProtocolMessage::VoiceModelPatchCommon& message) override;

    VoiceComponents& GetVoiceComponents() { return mVoiceComponents; }
    const VoiceComponents& GetVoiceComponents() const { return mVoiceComponents; }
    VoiceModulatorList& GetVoiceModulators() { return mVoiceComponents.GetMutableModulators(); }

  protected:
    void ConstructorCommon() override;

  private:
    VoiceComponents mVoiceComponents;
};
} // namespace Quorvane
