/*
 * Lets a test see what the first modulator record held at the moment a hook ran. The model creates
 * patches that offer one modulator of their own, the tempo source, and a patch appends to its
 * events on pre-trigger, trigger, sub-rate processing and release, in the order the calls arrive.
 * A test then reads the events to learn both the order of the hooks and the output value present
 * at each.
 */
#pragma once

// A voice model whose patches carry voice modulators, for tests of the
// per-voice components: the patch records what its hooks saw.

#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"

#include <vector>

namespace Quorvane::Testing
{
class TestVoiceComponentsModel;

class TestVoiceComponentsPatch : public ProgramPatchWithVoiceComponentsBase
{
  public:
    TestVoiceComponentsPatch(Program* program, const TestVoiceComponentsModel* model);

    VoiceModelBase* GetVoiceModel() const override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice*) const override { return 32767; }
    // A released voice stays unfinished as far as this patch can tell, so its release does not end
    // on this answer.
    bool IsVoiceReleaseComplete(Voice*) const override { return false; }
    int GetNumVoiceModelSpecificVoiceModulators() const override { return 1; }
    // Index 0 is the one slot promised by GetNumVoiceModelSpecificVoiceModulators(); raising that
    // count needs a further source here, or the added index yields null.
    ModulationSource* GetVoiceModelSpecificVoiceModulator(int index) const override
    {
        return index == 0 ? ModulationSourceTempo::GetInstance() : nullptr;
    }
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override
    {
        states.push_back(VoiceInitialStatePool::mInstance.Acquire(this, noteMessage));
    }
    // What the first voice slot's record held when the model's hook ran.
    void DoPreTriggerInitializeSubRateParams(Voice* voice) override
    {
        events.push_back({'p', FirstRecord(voice)});
    }
    void DoTriggerVoice(Voice* voice) override { events.push_back({'t', FirstRecord(voice)}); }
    void DoProcessVoiceListSubRate(Voice* first, int) override
    {
        // Only the head of the list is recorded: a call for five voices adds one event, not five.
        events.push_back({'s', FirstRecord(first)});
    }
    void DoReleaseVoice(Voice* voice) override { events.push_back({'r', FirstRecord(voice)}); }
    void DoQuickReleaseVoice(Voice*) override {}
    void DoStealVoice(Voice*) override {}

    static int FirstRecord(Voice* voice)
    {
        return voice->GetVoiceModulatorSubRateParams()->records[0].outputValue;
    }

    // The letters are p for pre-trigger, t for trigger, s for sub-rate processing and r for
    // release; quick release and steal leave no event.
    struct Event
    {
        char hook;
        int firstRecord;
    };
    std::vector<Event> events;

  private:
    const TestVoiceComponentsModel* mModel;
};

class TestVoiceComponentsModel : public VoiceModelBase
{
  public:
    explicit TestVoiceComponentsModel(int moduloLists = 1) : VoiceModelBase(moduloLists) {}

    VoiceModelType GetVoiceModelType() const override { return 0x7E58; }
    const char* GetVoiceModelName() const override { return "Test Components"; }
    const char* GetVoiceModelTag() const override { return "TVC"; }
    std::size_t GetProgramPatchSize() const override { return sizeof(TestVoiceComponentsPatch); }
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 0; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override
    {
        return new TestVoiceComponentsPatch(program, this);
    }
    Cost GetVoiceCost() const override { return {1000, 2000}; }
    Cost GetPatchCost() const override { return {300, 400}; }
};

inline TestVoiceComponentsPatch::TestVoiceComponentsPatch(Program* program,
                                                          const TestVoiceComponentsModel* model)
    : ProgramPatchWithVoiceComponentsBase(program, true), mModel(model)
{
    // mModel is set by now, so GetVoiceModel() has its answer should the common setup ask for it.
    ConstructorCommon();
}

inline VoiceModelBase* TestVoiceComponentsPatch::GetVoiceModel() const
{
    // Converting to the base needs the complete model class, hence the definition down here; the
    // cast drops the const under which CreateProgramPatch() passes the model.
    return const_cast<TestVoiceComponentsModel*>(mModel);
}
} // namespace Quorvane::Testing
