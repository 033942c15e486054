/*
 * Drives the voices of each synthesis model and keeps the registry of those models. A triggered
 * voice passes through its patch, joins the modulo list that is current at that moment, and is
 * then announced to the DSP. On each tick the registry visits the models whose current list has
 * voices, and the model walks that list patch by patch, freeing finished voices and handing the
 * rest to the patch. Stepping the modulo counters is a separate call; without it the same lists
 * would be processed again.
 */
#include "SubRate/VoiceModels/VoiceModelBase.h"

#include "Engine/DspSharedMemHostInterface.h"
#include "Object/TavuUuid.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "SubRate/VoiceModels/VoiceModelOff.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "Util/CpuCycleCount.h"

#include <cstring>
#include <stdexcept>

namespace Quorvane
{
namespace
{
VoiceModelManager* gManager = nullptr;
// Keeps a late GetInstance call from building a second registry after DeleteInstance.
bool gManagerDeleted = false;

std::array<unsigned char, 16> IdentityBytes(int index)
{
    const TavuUuid uuid(VoiceModelBase::kIdentityVendorCode, VoiceModelBase::kIdentityKind, 0, index);
    std::array<unsigned char, 16> bytes{};
    std::memcpy(bytes.data(), uuid.GetBytes(), bytes.size());
    return bytes;
}
} // namespace

// A negative count becomes 0, and a model with 0 lists links no voices and processes none. The
// identity carries index 0 until registration replaces it.
VoiceModelBase::VoiceModelBase(int numModuloLists)
    : mNumModuloLists(numModuloLists < 0 ? 0 : numModuloLists),
      mVoiceLists(std::make_unique<LinkedList<Voice>[]>(static_cast<std::size_t>(mNumModuloLists))),
      mIdentity(IdentityBytes(0))
{
}

VoiceModelBase::~VoiceModelBase() = default;

void VoiceModelBase::TriggerVoice(Voice* voice)
{
    ProgramPatchBase* patch = voice->GetProgramPatch();
    patch->TriggerVoice(voice);
    if (mNumModuloLists > 0)
    {
        // The voices of one patch stay together, so a run is one call.
        LinkedList<Voice>& list = mVoiceLists[GetCurrentModuloIndex()];
        // With A1 A2 B1 in the list, a new voice B2 goes in front of B1, giving A1 A2 B2 B1. The
        // voice stays in this list, so with 4 lists it comes up on every fourth step of the
        // counter.
        ListLink<Voice>* before = list.First();
        while (before != nullptr && before->owner->GetProgramPatch() != patch)
            before = before->next;
        list.InsertBefore(&voice->GetSubRateModuloListLink(), before);
    }
    DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance();
    if (dsp == nullptr)
        return;
    const SoundingInstrumentTrackData* data = voice->GetSoundingInstrumentTrackData();
    VoiceBlockRequest request{};
    request.voiceIndex = voice->GetVoiceNumber();
    request.voiceModelIndex = mRegistryIndex;
    request.voiceBlockSize = static_cast<uint16_t>(GetVoiceModelSpecificVoiceAudioRateParamsSize());
    const VoiceModelHost& host = VoiceModelHost::Get();
    request.performanceSlot = static_cast<uint8_t>(data != nullptr ? host.GetPerformanceSlot(*data) : 0);
    request.mixerChannel = static_cast<uint8_t>(data != nullptr ? host.GetMixerChannel(*data) : 0xFF);
    request.patchSlot = patch->GetPatchSlot();
    dsp->GetWorkingParams().AddVoice(request);
}

void VoiceModelBase::TriggerLegatoVoice(Voice* voice)
{
    voice->GetProgramPatch()->DoTriggerLegatoVoice(voice);
}

void VoiceModelBase::ReleaseVoice(Voice* voice)
{
    voice->GetProgramPatch()->ReleaseVoice(voice);
}

void VoiceModelBase::QuickReleaseVoice(Voice* voice)
{
    voice->GetProgramPatch()->DoQuickReleaseVoice(voice);
}

void VoiceModelBase::ApplyRestrikeLevelScaling(Voice* voice, int velocity)
{
    voice->GetProgramPatch()->DoApplyRestrikeLevelScaling(voice, velocity);
}

void VoiceModelBase::StealVoice(Voice* voice)
{
    voice->GetProgramPatch()->DoStealVoice(voice);
    RemoveFromVoiceList(voice);
}

// The DSP side is given the same registry index as in TriggerVoice, so a model's index must not
// change while it has voices.
void VoiceModelBase::FreeVoice(Voice* voice)
{
    voice->GetProgramPatch()->DoFreeVoice(voice);
    if (DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance())
        dsp->GetWorkingParams().RemoveVoice(voice->GetVoiceNumber(), mRegistryIndex);
    RemoveFromVoiceList(voice);
}

// Runs twice for a voice that is stolen and later freed, so Unlink has to accept a link that is in
// no list.
void VoiceModelBase::RemoveFromVoiceList(Voice* voice)
{
    voice->GetSubRateModuloListLink().Unlink();
}

// Each pass of the outer loop handles one run of neighbouring voices with the same patch.
// TriggerVoice keeps such voices adjacent; if they were scattered, the patch would be called once
// for each piece.
void VoiceModelBase::ProcessVoiceListSubRate()
{
    if (mNumModuloLists <= 0)
        return;
    LinkedList<Voice>& list = mVoiceLists[GetCurrentModuloIndex()];
    ListLink<Voice>* link = list.First();
    while (link != nullptr)
    {
        ProgramPatchBase* patch = link->owner->GetProgramPatch();
        Voice* first = nullptr;
        int count = 0;
        // The run ends at the first voice of another patch.
        while (link != nullptr && link->owner->GetProgramPatch() == patch)
        {
            Voice* voice = link->owner;
            // Step on before the voice may be freed, since freeing takes it out of the list this
            // walk follows.
            link = link->next;
            if (patch->IsVoiceReleaseComplete(voice))
            {
                VoicePool::mInstance.Free(voice);
                continue;
            }
            voice->TouchAudioRateParamsTimeStamp();
            if (const VoiceAudioRateStatus* status = voice->GetAudioRateStatus())
                patch->UpdateMeasuredDspCostPerVoice(status->cost);
            // The patch gets only the first survivor and a count, so it must reach the others
            // through the list links. If A2 of A1 A2 A3 is freed, it gets A1 and 2, with A3 now
            // next to A1.
            if (first == nullptr)
                first = voice;
            ++count;
        }
        // The whole run was freed, so there is nothing to process or to time.
        if (count == 0)
            continue;
        // Timing starts after the scan, so the measured cycles leave out the frees and the status
        // reads.
        const uint64_t start = CpuCycleCount::GetCycleCount();
        patch->ProcessVoiceListSubRate(first, count);
        patch->UpdateMeasuredArmCyclesPerVoice(
            CpuCycleCount::ElapsedCyclesBetween(start, CpuCycleCount::GetCycleCount()), count);
    }
}

void VoiceModelBase::FollowSharedModuloIndex(const SharedModuloIndex* shared)
{
    // The index stays where it is: the model's part is what the counter lacks.
    const int index = GetCurrentModuloIndex();
    mSharedModulo = shared != nullptr ? shared : &kOwnModuloIndex;
    // With 4 lists, index 1 and a counter at 3, the model's part becomes (1 - 3 + 4) % 4 = 2, and
    // 3 + 2 wraps back to 1. Adding the list count keeps the dividend from going negative. This
    // needs at least one list, and a registry counter that wraps at the same count.
    mModuloIndex = (index - mSharedModulo->index + mNumModuloLists) % mNumModuloLists;
}

void VoiceModelBase::SetRegistryIndex(int index)
{
    mRegistryIndex = index;
    mIdentity = IdentityBytes(index);
}

// Apart from GetInstance, which the slice calls every tick: its callers
// then save no registers for the one call that makes the registry.
[[gnu::noinline]] static void CreateManager()
{
    gManager = new VoiceModelManager();
}

VoiceModelManager* VoiceModelManager::GetInstance()
{
    if (gManager == nullptr && !gManagerDeleted)
        CreateManager();
    return gManager;
}

// The flag is never cleared, so GetInstance returns null from here on and its callers must be
// finished or check for that.
void VoiceModelManager::DeleteInstance()
{
    delete gManager;
    gManager = nullptr;
    gManagerDeleted = true;
}

VoiceModelManager::VoiceModelManager()
{
    // "Off" keeps index 0 and its table entry the initial 0; it owns no tag.
    VoiceModelOff* off = VoiceModelOff::GetInstance();
    off->SetRegistryIndex(0);
    mModels.push_back(off);
}

VoiceModelManager::~VoiceModelManager()
{
    // "Off" is shared by every registry and outlives them.
    for (std::size_t i = mModels.size(); i-- > 1;)
        delete mModels[i];
}

bool VoiceModelManager::RegisterNewVoiceModel(VoiceModelBase* model)
{
    // A lookup result of 0 means the type is not registered yet. A refused model stays with the
    // caller, who still has to delete it.
    if (model == nullptr || GetVoiceModelIndex(model->GetVoiceModelType()) != 0)
        return false;
    const int index = GetNumVoiceModels();
    // The DSP's table names kMaxVoiceModels models.
    if (index >= kMaxVoiceModels)
        return false;
    model->SetRegistryIndex(index);
    if (const int lists = model->GetNumModuloLists(); lists > 0)
    {
        // Models with equal list counts share one counter: models with 4, 2 and 4 lists need two.
        // A registration adds at most one, so the array of kMaxVoiceModels entries cannot
        // overflow. Models keep pointers into it, so it must not become a container that relocates
        // its elements.
        int shared = 0;
        while (shared < mNumSharedModulo && mSharedModulo[static_cast<std::size_t>(shared)].lists != lists)
            ++shared;
        if (shared == mNumSharedModulo)
            mSharedModulo[static_cast<std::size_t>(mNumSharedModulo++)] = {lists, 0};
        model->FollowSharedModuloIndex(&mSharedModulo[static_cast<std::size_t>(shared)]);
    }
    mModels.push_back(model);
    // "Off" has no tag, so tag i belongs to model i + 1.
    mTags.emplace_back(model->GetVoiceModelTag());
    if (DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance())
        dsp->SetVoiceModelType(index, model->GetVoiceModelType());
    return true;
}

VoiceModelBase* VoiceModelManager::GetVoiceModel(int index) const
{
    if (index < 0 || index >= GetNumVoiceModels())
        throw std::out_of_range("voice model index");
    return mModels[static_cast<std::size_t>(index)];
}

int VoiceModelManager::GetVoiceModelIndex(VoiceModelType type) const
{
    for (std::size_t i = 1; i < mModels.size(); ++i)
        if (mModels[i]->GetVoiceModelType() == type)
            return static_cast<int>(i);
    return 0;
}

int VoiceModelManager::GetVoiceModelIndex(const char* name) const
{
    if (name == nullptr)
        return 0;
    for (std::size_t i = 1; i < mModels.size(); ++i)
        if (std::strcmp(mModels[i]->GetVoiceModelName(), name) == 0)
            return static_cast<int>(i);
    return 0;
}

VoiceModelType VoiceModelManager::GetVoiceModelType(int index) const
{
    return GetVoiceModel(index)->GetVoiceModelType();
}

ProgramPatchBase* VoiceModelManager::CreateProgramPatch(Program* program, int index) const
{
    return GetVoiceModel(index)->CreateProgramPatch(program);
}

// The result says whether a list held voices when its turn came, not whether a patch did work: it
// is true even if all those voices were just freed.
bool VoiceModelManager::ProcessSubRate()
{
    bool any = false;
    for (std::size_t i = 1; i < mModels.size(); ++i)
        if (mModels[i]->HasVoicesThisTick())
        {
            mModels[i]->ProcessVoiceListSubRate();
            any = true;
        }
    return any;
}
} // namespace Quorvane
