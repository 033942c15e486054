#pragma once

// An electric-piano track of a performance made current, against the DSP
// stand-in in virtual time, with wave-motion data files for all six model
// types in a data root of the test's own.

#include "Bank/PCM/WaveMotionData.h"
#include "Bank/PCM/tests/TestPcmHeap.h"
#include "Bank/Program.h"
#include "SubRate/Components/WaveMotionOsc/tests/support/WmssTestFile.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/RQ1/ProgramPatchRQ1.h"
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"
#include "SubRate/VoiceModels/tests/support/VoicesWithDspFixture.h"
#include "Util/tests/support/TemporaryFolder.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Quorvane::Testing
{
inline void SetInternalValue(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class RQ1PatchFixture : public VoicesWithDspFixture
{
  protected:
    RQ1PatchFixture() : VoicesWithDspFixture("RQ-1 Test") {}

    void SetUp() override
    {
        // Before the shared test models, one of which would take type 4.
        if (VoiceModelManager* registry = VoiceModelManager::GetInstance())
            registry->RegisterNewVoiceModel(VoiceModelRQ1::GetInstance());
        VoicesWithDspFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        BankPcmTests::PcmHeap();
        EffectAlgorithmRegistration::RegisterAll();
        modelIndex = VoiceModelManager::GetInstance()->GetVoiceModelIndex(VoiceModelType{4});
        ASSERT_GT(modelIndex, 0);
        ASSERT_EQ(VoiceModelManager::GetInstance()->GetVoiceModel(modelIndex), VoiceModelRQ1::GetInstance());
        // The stand-in tells the electric piano's patches by the type table.
        host->SetVoiceModelType(modelIndex, 4);
        const std::filesystem::path folder =
            std::filesystem::path(dataRoot.Path()) / WaveMotionDataPool::kFolderName;
        std::filesystem::create_directories(folder);
        for (const VoiceModelRQ1::EPModelInfo& info : VoiceModelRQ1::EPModelInfoTable)
            WmssTestFile::WriteWmss((folder / info.waveMotionDataFileName).string());
        WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance();
        pool->Initialize(dataRoot.Path());
        // What an earlier test loaded stays in the pool: each test starts unloaded.
        for (int type = 0; type < VoiceModelRQ1::kNumModelTypes; ++type)
            if (auto* loaded = static_cast<WaveMotionData*>(pool->FindObject(type)))
            {
                loaded->Unload();
                loaded->SetStatus(PoolObject::StatusNotLoaded);
            }
        runTasks = runMidiSync = true;
        track = AddSoundingInstrumentTrack(modelIndex);
        ASSERT_NE(track, nullptr);
        slot = track->GetProgram()->GetPatches().GetPatch(0);
        patch = dynamic_cast<ProgramPatchRQ1*>(slot->GetPatch());
        ASSERT_NE(patch, nullptr);
        data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    }

    // What the background loader would do for the data the patch holds.
    void LoadData()
    {
        WaveMotionData* motion = patch->GetWaveMotionData();
        ASSERT_NE(motion, nullptr);
        if (motion->GetStatus() != PoolObject::StatusLoaded)
            motion->SetStatus(motion->DoBackgroundLoad(nullptr));
        ASSERT_EQ(motion->GetStatus(), PoolObject::StatusLoaded);
    }

    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }

    std::size_t PatchOffset() const { return 40048 + 752 * static_cast<std::size_t>(patch->GetPatchSlot()); }
    static std::size_t VoiceOffset(const Voice* voice)
    {
        return 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber());
    }

    TemporaryFolder dataRoot{"quorvane-rq1"};
    int modelIndex = 0;
    InstrumentTrack* track = nullptr;
    DynamicProgramPatch* slot = nullptr;
    ProgramPatchRQ1* patch = nullptr;
    SoundingInstrumentTrackData* data = nullptr;
};
} // namespace Quorvane::Testing
