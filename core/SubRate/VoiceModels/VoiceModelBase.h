#pragma once

#include "CostProfile/Cost.h"
#include "Engine/AudioRateParams.h"
#include "SubRate/VoiceModels/LinkedList.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
class Program;
class ProgramPatchBase;
class Voice;

// One synthesis engine: a singleton that reports its type, names, block
// sizes, MIDI channels and costs, creates its program patches and spreads
// the work on its voices over n sub-rate ticks (n modulo lists).
class VoiceModelBase : public VoiceModelBlockInfo
{
  public:
    // Vendor code "Tavu" and the voice-model kind, with the registry index.
    static constexpr int kIdentityVendorCode = 0;
    static constexpr int kIdentityKind = 7;

    explicit VoiceModelBase(int numModuloLists);
    ~VoiceModelBase() override;
    VoiceModelBase(const VoiceModelBase&) = delete;
    VoiceModelBase& operator=(const VoiceModelBase&) = delete;

    VoiceModelType GetVoiceModelType() const override = 0;
    virtual const char* GetVoiceModelName() const = 0;
    virtual const char* GetVoiceModelTag() const = 0;
    virtual std::size_t GetProgramPatchSize() const = 0;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override = 0;
    virtual unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const { return 0; }
    virtual bool HasPatchAudioRateProcess() const { return false; }
    virtual int GetNumMidiChannels() const { return 1; }
    // A new patch on the system heap; the caller owns it.
    virtual ProgramPatchBase* CreateProgramPatch(Program* program) const = 0;
    virtual Cost GetVoiceCost() const = 0;
    virtual Cost GetPatchCost() const = 0;

    // Once per tick: the voices of the current modulo list, in runs of one
    // patch; a voice whose release completed is freed.
    virtual void ProcessVoiceListSubRate();

    // The voice hooks, reached from the voice; each goes to the patch.
    // Triggering links the voice into the current modulo list beside the
    // voices of its patch and into the DSP's work list.
    void TriggerVoice(Voice* voice);
    void TriggerLegatoVoice(Voice* voice);
    void ReleaseVoice(Voice* voice);
    void QuickReleaseVoice(Voice* voice);
    void ApplyRestrikeLevelScaling(Voice* voice, int velocity);
    // The DSP keeps a stolen voice until it is freed.
    void StealVoice(Voice* voice);
    void FreeVoice(Voice* voice);
    void RemoveFromVoiceList(Voice* voice);
    LinkedList<Voice>& GetVoiceList(int index) { return mVoiceLists[index]; }

    int GetNumModuloLists() const { return mNumModuloLists; }
    int GetCurrentModuloIndex() const
    {
        const int index = mSharedModulo->index + mModuloIndex;
        return index >= mNumModuloLists ? index - mNumModuloLists : index;
    }
    void IncrementSubRateModuloIndex()
    {
        if (mNumModuloLists > 0)
            mModuloIndex = mModuloIndex + 1 >= mNumModuloLists ? 0 : mModuloIndex + 1;
    }
    // Whether this tick's modulo list holds a voice: a tick without one has
    // nothing to process.
    bool HasVoicesThisTick() const
    {
        return mNumModuloLists > 0 && !mVoiceLists[GetCurrentModuloIndex()].IsEmpty();
    }

    int GetRegistryIndex() const { return mRegistryIndex; }
    // The 16-byte identity: "Tavu", vendor code, kind 7, the registry index.
    const std::array<unsigned char, 16>& GetIdentity() const { return mIdentity; }

  private:
    friend class VoiceModelManager;
    void SetRegistryIndex(int index);

    // A registered model's index is its registry's counter for its number of
    // lists, which one step a tick moves for all such models, plus the
    // model's own steps (then kept in mModuloIndex).
    struct SharedModuloIndex
    {
        int lists;
        int index;
    };
    void FollowSharedModuloIndex(const SharedModuloIndex* shared);
    // Outside every registry the counter stays at 0.
    static constexpr SharedModuloIndex kOwnModuloIndex{0, 0};

    const int mNumModuloLists;
    std::unique_ptr<LinkedList<Voice>[]> mVoiceLists;
    int mModuloIndex = 0;
    const SharedModuloIndex* mSharedModulo = &kOwnModuloIndex;
    int mRegistryIndex = 0;
    std::array<unsigned char, 16> mIdentity{};
};

// The registry of voice models. Index 0 is always "Off", so index 0 and every
// unknown type or name mean no sound; a patch slot's voice type is an index.
// Registration happens at start-up, everything else on the sub-rate thread.
class VoiceModelManager
{
  public:
    // Created on first use; null once it was deleted.
    static VoiceModelManager* GetInstance();
    static void DeleteInstance();

    VoiceModelManager();
    ~VoiceModelManager();
    VoiceModelManager(const VoiceModelManager&) = delete;
    VoiceModelManager& operator=(const VoiceModelManager&) = delete;

    // False, changing nothing, for a null model, a type registered already or
    // a full model table; otherwise the registry owns the model.
    bool RegisterNewVoiceModel(VoiceModelBase* model);

    // Indices outside the registry throw std::out_of_range.
    VoiceModelBase* GetVoiceModel(int index) const;
    // The first index of 1 or more with that type or name; 0 when none.
    int GetVoiceModelIndex(VoiceModelType type) const;
    int GetVoiceModelIndex(const char* name) const;
    // The model at a registered index (range-checked like GetVoiceModel).
    VoiceModelType GetVoiceModelType(int index) const;
    ProgramPatchBase* CreateProgramPatch(Program* program, int index) const;
    int GetNumVoiceModels() const { return static_cast<int>(mModels.size()); }
    // The tags of the models after "Off", in registration order.
    const std::vector<std::string>& GetVoiceModelTags() const { return mTags; }

    // False when no model had a voice to process in this tick.
    bool ProcessSubRate();
    // Every registered model's modulo index, one step.
    void IncrementSubRateModuloIndex()
    {
        // A few counters: a vector loop's set-up would cost more than them.
#pragma clang loop vectorize(disable)
        for (int i = 0; i < mNumSharedModulo; ++i)
        {
            VoiceModelBase::SharedModuloIndex& shared = mSharedModulo[i];
            shared.index = shared.index + 1 >= shared.lists ? 0 : shared.index + 1;
        }
    }

  private:
    // One per number of modulo lists among the models: few.
    std::array<VoiceModelBase::SharedModuloIndex, kMaxVoiceModels> mSharedModulo{};
    int mNumSharedModulo = 0;
    std::vector<VoiceModelBase*> mModels;
    std::vector<std::string> mTags;
};
} // namespace Quorvane
