#pragma once

// A product's main output against the real DSP stand-in in virtual time:
// each Tick receives the DSP's status, runs the output's sub-rate step and
// sends the block the DSP reads; the ring shows what it read.
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Fx/EffectAlgorithm.h"

#include "Engine/tests/DspStandInSteps.h"
#include "Engine/tests/RingBlockBytes.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quorvane::Testing
{
template <class Output> class MainOutputOnDsp : public ::testing::Test
{
  protected:
    // With `loadEffectTable` the new host gets the effect table: the effects
    // register once a process, into the host of that time, and the DSP reads
    // the table of the host it runs with.
    void BootDsp(bool loadEffectTable)
    {
        namespace Control = Platform::DspLinkControl;
        Control::Reset();
        Control::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        host->GetWorkingParams().Initialize();
        ASSERT_TRUE(EffectAlgorithmRegistration::RegisterAll() ||
                    EffectAlgorithmManager::GetInstance().GetRegistryIndex(79) > 0);
        if (loadEffectTable)
        {
            EffectAlgorithmManager& effects = EffectAlgorithmManager::GetInstance();
            for (int index = 0; index < effects.GetNumEffectAlgorithms(); ++index)
                host->SetEffectAlgorithmType(index, effects.GetEffectAlgorithmType(index));
        }
        Control::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        cost.SetFixedCostStealingEnabled(false); // every reservation waits two ticks
    }
    void TearDown() override
    {
        output.reset();
        ShutDownDsp(host);
    }

    void Tick()
    {
        StepWithDsp(
            *host, ticks,
            [this]
            { output->ProcessSubRate(&host->GetWorkingParams().mainOutput, host->GetCurrentStatus()); });
    }
    int32_t DspTick() const { return host->GetCurrentStatus()->dspTick; }

    static std::string Ring(int offset, int length) { return NewestRingBytes(offset, length); }
    static int Byte(const std::string& hex, int offset) { return HexByte(hex, offset); }
    static int32_t Word(const std::string& hex, int offset) { return HexWord(hex, offset); }

    TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    SystemCost cost;
    std::unique_ptr<Output> output;
    int ticks = 0;
};
} // namespace Quorvane::Testing
