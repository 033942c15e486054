#pragma once

// Patches of test models in a registry of their own (not the shared one),
// all of one program, against a mapped parameter image and the cost profile
// of a 600 MHz CPU made current.

#include "Bank/Program.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Quorvane::Testing
{
class OwnTestPatchesFixture : public ::testing::Test
{
  protected:
    // The image (initialised first when asked) and the audio tick at tick;
    // call through ASSERT_NO_FATAL_FAILURE.
    void StartImageAndCost(int32_t tick, bool initializeImage)
    {
        AudioTick::sCurrent = tick;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        if (initializeImage)
            host->GetWorkingParams().Initialize();
        host->GetWorkingParams().tick = tick;
        CpuInfo::GetInstance()->Initialize(600.0, 430.0);
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        SystemCost::SetCurrent(&cost);
    }
    void TearDown() override
    {
        patches.clear();
        SystemCost::SetCurrent(nullptr);
        host.reset();
    }

    // A patch of a new model of the options, registered here.
    TestProgramPatch& MakePatch(TestVoiceModelOptions options)
    {
        auto* model = new TestVoiceModel(options);
        EXPECT_TRUE(registry.RegisterNewVoiceModel(model));
        return AddPatchOf(*model);
    }
    // A further patch of the model.
    TestProgramPatch& AddPatchOf(TestVoiceModel& model)
    {
        patches.push_back(std::unique_ptr<TestProgramPatch>(
            static_cast<TestProgramPatch*>(model.CreateProgramPatch(&program))));
        return *patches.back();
    }
    const unsigned char* Image() const
    {
        return reinterpret_cast<const unsigned char*>(&host->GetWorkingParams());
    }

    TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    SystemCost cost;
    VoiceModelManager registry;
    Program program;
    std::vector<std::unique_ptr<TestProgramPatch>> patches;
};
} // namespace Quorvane::Testing
