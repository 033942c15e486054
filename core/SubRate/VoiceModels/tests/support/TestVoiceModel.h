/*
 * Provides a voice model whose answers come from an options struct, and patches that count the
 * hooks they receive and drive whatever components a test installs. A patch keeps a pointer to its
 * model and looks most answers up there on each call, while its hooks view the voice and patch
 * blocks through the packed structs defined first. Sub-rate processing takes a voice's component
 * record and audio-rate block together and hands matching slices to the filter and driver. A set
 * of ready-made models with differing options is registered once in the shared registry, to be
 * found by index.
 */
#pragma once

// A voice model for tests of the voice framework and of the components the
// models share: configurable modulo lists, patch process, capabilities,
// costs and packed block layouts that hold component slices.

#include "Bank/SoundingInstrumentTrackData.h"
#include "Engine/PoolObject.h"
#include "SubRate/Components/Driver/Driver.h"
#include "SubRate/Components/ExternalInput/ExternalInput.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/FixedPoint.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Quorvane::Testing
{
// The model's area of a voice block (from byte 32 of the 312) and of a
// patch block (from byte 24 of the 752): fixed-width fields only.
struct TestVoiceAudioRateParams
{
    // The slices are laid end to end with explicit padding: the pan output and its padding fill
    // bytes 0 to 11, the counter 12 to 15, the driver and its padding 16 to 23, and the filter
    // matrix 24 to 183.
    PanOutputAudioRateParams panOutput;
    uint8_t padding10[2];
    int32_t counter;
    DriverAudioRateParams driver;
    uint8_t padding22[2];
    FilterMatrixAudioRateParams filterMatrix;
};
// The offsets are pinned so that a component slice that changes size stops the build instead of
// silently moving its neighbours. Starting at byte 32, the 184 bytes end at 216, within the 312 of
// a voice block.
static_assert(offsetof(TestVoiceAudioRateParams, counter) == 12);
static_assert(offsetof(TestVoiceAudioRateParams, driver) == 16);
static_assert(offsetof(TestVoiceAudioRateParams, filterMatrix) == 24);
static_assert(sizeof(TestVoiceAudioRateParams) == 184);

struct TestPatchAudioRateParams
{
    // Here the level takes the two bytes after the pan output that are padding in the voice
    // layout, so the count still starts on a multiple of four.
    PanOutputAudioRateParams panOutput;
    // The output level with modulations, Q14 of its normalised value, for
    // modulators followed into the ring.
    int16_t levelQ14;
    int32_t processCount;
    ExternalInputAudioRateParams externalInput;
};
// The external input's slice runs from byte 16 to 24. Starting at byte 24 of the patch block, the
// area ends at 48 of the 752.
static_assert(offsetof(TestPatchAudioRateParams, externalInput) == 16);
static_assert(sizeof(TestPatchAudioRateParams) == 24);
static_assert(offsetof(TestPatchAudioRateParams, levelQ14) == 10);

// The components' per-voice state, in the voice's sub-rate component area.
struct TestVoiceComponentSubRateParams
{
    FilterMatrixSubRateParams filterMatrix;
    DriverSubRateParams driver;
};
// ComponentRecord() lays this struct over the voice's component area by a cast, which checks
// nothing, so the size has to be proved here.
static_assert(sizeof(TestVoiceComponentSubRateParams) <= Voice::kComponentAreaSize);

// Where the DSP reports the external input's status in the patch's record.
constexpr std::size_t kTestExternalInputStatusOffset = 0;

// Most options are read from the model at each call, so changing them on a model also changes what
// its existing patches answer. Two are used up earlier: moduloLists when the model is built and
// randomPan when a patch is built.
struct TestVoiceModelOptions
{
    VoiceModelType type = 0x7E57;
    const char* name = "Test Model";
    const char* tag = "TST";
    int moduloLists = 1;
    bool patchProcess = false;
    bool halfDamper = true;
    bool triggerOnKeyOff = true;
    bool unaCorda = false;
    bool randomPan = true;
    int midiChannels = 1;
    // How many initial states a note asks the pool for; 0 makes a note append none.
    int statesPerNote = 1;
    bool unison = true;
    bool chord = true;
    bool monoLegato = true;
    int restrikeLimit = 3;
    int triggerType = 2;
    // The exclusive group of notes 40 to 47; 0 for none.
    int exclusiveGroup = 0;
    Cost voiceCost{1000, 2000};
    Cost patchCost{300, 400};
};

class TestVoiceModel;

// PCM data a test patch "loads": each activation has the listener follow
// the objects in sObjects, whose status the test then sets.
class TestPcmObject : public PoolObject
{
  public:
    Status DoBackgroundLoad(bool* /*cancel*/) override { return StatusLoaded; }

    // These statics are one set for the whole program, shared by all test patches. Nothing here
    // resets them, so counts and objects carry over from one test to the next unless the test
    // clears them.
    static inline std::vector<PoolObject*> sObjects;
    static inline int sActivations = 0;
    static inline int sDeactivations = 0;
};

class TestProgramPatch : public ProgramPatchBase
{
  public:
    TestProgramPatch(Program* program, const TestVoiceModel* model);

    VoiceModelBase* GetVoiceModel() const override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice*) const override { return 32767; }
    // A released voice has faded by the next processing; a sounding one not.
    bool IsVoiceReleaseComplete(Voice* voice) const override
    {
        return voice->GetState() == Voice::Released || voice->GetState() == Voice::QuickReleased;
    }
    // This and the following capability answers are defined below the model class, since they read
    // its options and need the complete type.
    bool CanDoHalfDamper() const override;
    bool CanDoTriggerOnKeyOff() const override;
    bool CanDoUnaCorda(const ChannelValuesBase*) const override;
    bool CanDoUnison() const override;
    bool CanDoChord() const override;
    bool CanDoMonoLegato() const override;
    int GetRestrikeLimitForNote(int note) const override;
    int GetTriggerType(int note) const override;
    int GetExclusiveGroup(int note) const override;
    void DoApplyRestrikeLevelScaling(Voice*, int velocity) override
    {
        ++restrikeScalings;
        lastRestrikeVelocity = velocity;
    }
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool /*wait*/) override
    {
        // The activation counts even without a listener; the listener only decides whether the
        // objects are followed.
        ++TestPcmObject::sActivations;
        if (listener != nullptr)
            for (PoolObject* object : TestPcmObject::sObjects)
                listener->ListenToLoadingPoolObject(object);
    }
    // Only counts: objects handed to a listener on activation are not withdrawn from it here.
    void DeactivatePcm() override { ++TestPcmObject::sDeactivations; }
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;
    void DoTriggerVoice(Voice* voice) override
    {
        // Counted whether or not a filter is installed, so tests without components can rely on it
        // too.
        ++triggered;
        if (filterMatrix != nullptr)
            filterMatrix->TriggerVoice(voice, &ComponentRecord(voice)->filterMatrix,
                                       &VoiceBlock(voice)->filterMatrix);
    }
    void DoProcessVoiceListSubRate(Voice* first, int count) override
    {
        // Adds the count that was announced, not the voices the loop reaches. With a count of 3
        // and a list of two voices this grows by 3, while the components run twice.
        processedVoices += count;
        Voice* voice = first;
        // Both limits are needed: the count ends the walk inside a longer list, and the null check
        // ends it where the list is shorter.
        for (int i = 0; i < count && voice != nullptr; ++i, voice = voice->GetNextVoiceInModuloList())
        {
            if (filterMatrix != nullptr)
                filterMatrix->ProcessSubRate(voice, &ComponentRecord(voice)->filterMatrix,
                                             &VoiceBlock(voice)->filterMatrix);
            // The filter runs before the driver for each voice, and both finish with one voice
            // before the next is taken.
            if (driver != nullptr)
                driver->ProcessSubRate(voice, &ComponentRecord(voice)->driver, &VoiceBlock(voice)->driver);
        }
    }
    void DoReleaseVoice(Voice*) override { ++released; }
    void DoQuickReleaseVoice(Voice*) override {}
    void DoStealVoice(Voice*) override {}
    void DoProcessPatchSubRate() override
    {
        TestPatchAudioRateParams* block = GetTestPatchBlock();
        // The block and the member get the same number, so a test can compare what reached the
        // block with what the patch counted. The first call writes 1.
        block->processCount = ++patchProcessed;
        // Full level is 1 << 30 in Q30 and becomes 1 << 14, or 16384, in Q14, which fits the
        // 16-bit field; half level becomes 8192.
        block->levelQ14 = Q30ToQ14(
            GetPanOutput().GetLevel().GetValueWithModulationsNormalizedQ30(GetSoundingInstrumentTrackData()));
        if (externalInput != nullptr)
        {
            // Without a status record the component is given null rather than a zeroed status, so
            // it can tell "nothing reported" from "reported zero". The bytes are copied out
            // because the body is raw storage, not an object of the status type.
            const PatchAudioRateStatus* status = GetPatchAudioRateStatus();
            ExternalInputAudioRateStatus input{};
            if (status != nullptr)
                std::memcpy(&input, status->body + kTestExternalInputStatusOffset, sizeof(input));
            externalInput->ProcessSubRate(&block->externalInput, status != nullptr ? &input : nullptr);
        }
    }
    // The model's message: what the slot hands over is kept.
    bool WriteToBuffer(std::string* bytes) const override
    {
        *bytes = storedBytes;
        return true;
    }
    bool ReadFromBuffer(const std::string& bytes) override
    {
        // Recalled bytes are kept apart from storedBytes, so a recall does not alter what
        // WriteToBuffer() gives out next, and a test can compare the two.
        ++recalls;
        recalledBytes = bytes;
        return true;
    }

    TestPatchAudioRateParams* GetTestPatchBlock() const
    {
        // A plain view of the patch area, valid only for a model with patchProcess on, since
        // otherwise the model requests no bytes for it.
        return reinterpret_cast<TestPatchAudioRateParams*>(GetPatchAudioRateParams()->patchArea);
    }
    static TestVoiceAudioRateParams* VoiceBlock(Voice* voice)
    {
        return reinterpret_cast<TestVoiceAudioRateParams*>(voice->GetAudioRateParams()->modelArea);
    }
    // Lives in the voice's sub-rate block, unlike VoiceBlock(), which views the audio-rate
    // parameters; the hooks pass the matching members of both to a component.
    static TestVoiceComponentSubRateParams* ComponentRecord(Voice* voice)
    {
        return reinterpret_cast<TestVoiceComponentSubRateParams*>(voice->GetSubRateBlock().components);
    }

    // Components a test installs: the model drives them through its blocks.
    FilterMatrix* filterMatrix = nullptr;
    // A null pointer leaves that component's step out. The patch never deletes these, so the test
    // owns them and must keep them alive for as long as the hooks may run.
    Driver* driver = nullptr;
    ExternalInput* externalInput = nullptr;

    // The counters start at 0 with each new patch and only go up, so a test that wants the effect
    // of one step compares before and after.
    int triggered = 0;
    int released = 0;
    int processedVoices = 0;
    int patchProcessed = 0;
    int recalls = 0;
    int restrikeScalings = 0;
    int lastRestrikeVelocity = 0;
    std::string storedBytes;
    std::string recalledBytes;
    // The note last passed to DoAppendRequiredVoiceInfo(), kept even when no state was appended
    // for it.
    MidiMessage lastMessage;

  private:
    const TestVoiceModel* mModel;
};

class TestVoiceModel : public VoiceModelBase
{
  public:
    // In the initialiser list the name options means the parameter, so the base gets its list
    // count from the argument before the member of the same name exists.
    explicit TestVoiceModel(TestVoiceModelOptions options = {})
        : VoiceModelBase(options.moduloLists), options(options)
    {
    }

    VoiceModelType GetVoiceModelType() const override { return options.type; }
    const char* GetVoiceModelName() const override { return options.name; }
    const char* GetVoiceModelTag() const override { return options.tag; }
    // Has to name the same type that CreateProgramPatch() builds; change the two together.
    std::size_t GetProgramPatchSize() const override { return sizeof(TestProgramPatch); }
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override
    {
        return sizeof(TestVoiceAudioRateParams);
    }
    unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const override
    {
        // Follows the same switch as HasPatchAudioRateProcess(), so the model claims 24 bytes
        // exactly when it says it has a patch process, and otherwise none.
        return options.patchProcess ? sizeof(TestPatchAudioRateParams) : 0;
    }
    bool HasPatchAudioRateProcess() const override { return options.patchProcess; }
    int GetNumMidiChannels() const override { return options.midiChannels; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override
    {
        // The patch keeps the address of this model and reads its options later, so the model must
        // outlive it.
        return new TestProgramPatch(program, this);
    }
    Cost GetVoiceCost() const override { return options.voiceCost; }
    Cost GetPatchCost() const override { return options.patchCost; }

    TestVoiceModelOptions options;
};

// The base is built before mModel is set, so the pan option is read through the parameter, which
// must not be null.
inline TestProgramPatch::TestProgramPatch(Program* program, const TestVoiceModel* model)
    : ProgramPatchBase(program, model->options.randomPan), mModel(model)
{
    ConstructorCommon();
}

inline VoiceModelBase* TestProgramPatch::GetVoiceModel() const
{
    // Patches are created from a const method and so hold a const model, while the interface
    // returns a mutable one.
    return const_cast<TestVoiceModel*>(mModel);
}
inline bool TestProgramPatch::CanDoHalfDamper() const
{
    return mModel->options.halfDamper;
}
inline bool TestProgramPatch::CanDoTriggerOnKeyOff() const
{
    return mModel->options.triggerOnKeyOff;
}
inline bool TestProgramPatch::CanDoUnaCorda(const ChannelValuesBase*) const
{
    return mModel->options.unaCorda;
}
inline bool TestProgramPatch::CanDoUnison() const
{
    return mModel->options.unison;
}
inline bool TestProgramPatch::CanDoChord() const
{
    return mModel->options.chord;
}
inline bool TestProgramPatch::CanDoMonoLegato() const
{
    return mModel->options.monoLegato;
}
inline int TestProgramPatch::GetRestrikeLimitForNote(int /*note*/) const
{
    return mModel->options.restrikeLimit;
}
inline int TestProgramPatch::GetTriggerType(int /*note*/) const
{
    return mModel->options.triggerType;
}
inline int TestProgramPatch::GetExclusiveGroup(int note) const
{
    // Both ends are included: with group 1, notes 40 and 47 give 1, while 39 and 48 give 0.
    return note >= 40 && note <= 47 ? mModel->options.exclusiveGroup : 0;
}
inline void TestProgramPatch::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                        std::vector<VoiceInitialState*>& states)
{
    lastMessage = noteMessage;
    // A null from the pool is skipped, so fewer states than asked for may be appended: with
    // statesPerNote at 3 and two states to be had, the list grows by 2. Entries already in the
    // list stay.
    for (int i = 0; i < mModel->options.statesPerNote; ++i)
        if (VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(this, noteMessage))
            states.push_back(state);
}

// Two test models in the shared registry under the types of the first two
// stored models (PCM synth, analog modelling), registered once per program.
struct SharedTestModels
{
    static constexpr VoiceModelType kFirstType = 1;
    static constexpr VoiceModelType kSecondType = 2;
    static constexpr VoiceModelType kExpensiveType = 4;
    static constexpr VoiceModelType kPianoType = 5;
    static constexpr VoiceModelType kOrganType = 8;
    static constexpr VoiceModelType kKitType = 0x7E59; // clear of the real models' types
    static constexpr VoiceModelType kRestruckType = 0x7E5A;

    static const SharedTestModels& Get()
    {
        // Built on the first call and then fixed for the program. The shared registry must exist
        // by then: without it the constructor returns early and the indices stay 0 in later calls
        // too.
        static const SharedTestModels models;
        return models;
    }

    // These are registry indices, not types; 0 means the model is not registered.
    int first = 0;
    int second = 0;
    // A patch cost no budget has room for.
    int expensive = 0;
    // Neither unison nor chords nor mono legato, restrike limit 0.
    int piano = 0;
    // Restrike limit 2.
    int organ = 0;
    // Trigger type 0, notes 40 to 47 in exclusive group 1.
    int kit = 0;
    // Trigger type 1, as the organs: a restrike quick-releases the note's voices.
    int restruck = 0;

  private:
    SharedTestModels()
    {
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        if (registry == nullptr)
            return;
        // One options object serves all the registrations below. Each model takes a copy, so later
        // changes do not reach it, but a value set for one model carries on to the next until it
        // is set again; keep that in mind when adding or reordering models.
        TestVoiceModelOptions options;
        options.type = kFirstType;
        options.name = "Test First";
        options.tag = "TF";
        // A type already in the registry is left alone, and the index looked up at the end is then
        // that of the model already there.
        if (registry->GetVoiceModelIndex(kFirstType) == 0)
            registry->RegisterNewVoiceModel(new TestVoiceModel(options));
        options.type = kSecondType;
        options.name = "Test Second";
        options.tag = "TS";
        options.patchProcess = true;
        if (registry->GetVoiceModelIndex(kSecondType) == 0)
            registry->RegisterNewVoiceModel(new TestVoiceModel(options));
        options.type = kExpensiveType;
        options.name = "Test Expensive";
        options.tag = "TX";
        // Switched off again, so the second model is the only one of the set with a patch process.
        options.patchProcess = false;
        options.patchCost = Cost{1 << 30, 1 << 30};
        if (registry->GetVoiceModelIndex(kExpensiveType) == 0)
            registry->RegisterNewVoiceModel(new TestVoiceModel(options));
        // Back to the default cost, or the models that follow would also be beyond any budget.
        options.patchCost = Cost{300, 400};
        options.type = kPianoType;
        options.name = "Test Piano";
        options.tag = "TP";
        options.unison = false;
        options.chord = false;
        options.monoLegato = false;
        options.restrikeLimit = 0;
        if (registry->GetVoiceModelIndex(kPianoType) == 0)
            registry->RegisterNewVoiceModel(new TestVoiceModel(options));
        options.type = kOrganType;
        options.name = "Test Organ";
        options.tag = "TO";
        // Undoes the piano's restrictions; the trigger type is still the default 2.
        options.unison = true;
        options.chord = true;
        options.monoLegato = true;
        options.restrikeLimit = 2;
        if (registry->GetVoiceModelIndex(kOrganType) == 0)
            registry->RegisterNewVoiceModel(new TestVoiceModel(options));
        options.type = kKitType;
        options.name = "Test Kit";
        options.tag = "TK";
        // Returns to the default limit, so the kit differs from a default model in its trigger
        // type and exclusive group.
        options.restrikeLimit = 3;
        options.triggerType = 0;
        options.exclusiveGroup = 1;
        if (registry->GetVoiceModelIndex(kKitType) == 0)
            registry->RegisterNewVoiceModel(new TestVoiceModel(options));
        options.type = kRestruckType;
        options.name = "Test Restruck";
        options.tag = "TR";
        options.restrikeLimit = 0;
        options.triggerType = 1;
        // Clears the kit's group, so notes 40 to 47 are ordinary notes here.
        options.exclusiveGroup = 0;
        if (registry->GetVoiceModelIndex(kRestruckType) == 0)
            registry->RegisterNewVoiceModel(new TestVoiceModel(options));
        // Looked up by type after the registrations, which gives the right index both for models
        // added just now and for those found in place.
        restruck = registry->GetVoiceModelIndex(kRestruckType);
        kit = registry->GetVoiceModelIndex(kKitType);
        piano = registry->GetVoiceModelIndex(kPianoType);
        organ = registry->GetVoiceModelIndex(kOrganType);
        first = registry->GetVoiceModelIndex(kFirstType);
        second = registry->GetVoiceModelIndex(kSecondType);
        expensive = registry->GetVoiceModelIndex(kExpensiveType);
    }
};
} // namespace Quorvane::Testing
