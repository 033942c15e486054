#pragma once

// The DSP stand-in in virtual time for the tests that tick inserts by hand,
// as the engine ticks them: status in, load groups, the insert's step, the
// image out.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "platform/DspLink/DspLinkControl.h"

namespace Quorvane::EffectDspStandInTest
{
// The first performance with one sub-block whose insert lists are empty.
inline void EmptyInsertLists(DspSharedMemHostInterface& dsp)
{
    PerformanceAudioRateParams& performance = dsp.GetWorkingParams().performances[0];
    performance.subBlocksInUse = 1;
    performance.subBlockCount = 1;
    for (int8_t& e : performance.subBlocks[0].effectSlots)
        e = -1;
    for (int8_t& e : performance.subBlocks[0].moreEffectSlots)
        e = -1;
}

// Every effect registered, the fixed cost charged to `cost` without
// stealing, and the insert lists empty.
inline void PrepareInserts(DspSharedMemHostInterface& dsp, SystemCost& cost)
{
    EffectAlgorithmRegistration::RegisterAll();
    cost.SetFixedCostStealingEnabled(false);
    SystemCost::SetCurrent(&cost);
    EmptyInsertLists(dsp);
}

// The rack's first insert position made to hold an effect of `type`.
inline void MakeFirstInsertOf(DynamicInsertEffect& insert, EffectAlgorithmType type)
{
    insert.SetEffectRackElementIndex(0);
    insert.GetTypeParameter().SetValue(
        ParameterValue(EffectAlgorithmManager::GetInstance().GetRegistryIndex(type)),
        Object::ChangeTypeInternal, false);
}

class InsertsOnDspStandIn
{
  public:
    InsertsOnDspStandIn() = default;
    InsertsOnDspStandIn(const InsertsOnDspStandIn&) = delete;
    InsertsOnDspStandIn& operator=(const InsertsOnDspStandIn&) = delete;
    ~InsertsOnDspStandIn() { Stop(); }

    // Wakes the stand-in with every effect registered and the first
    // performance's insert lists empty; false when the image is not mapped
    // or the DSP does not wake.
    bool Start()
    {
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        dsp = std::make_unique<DspSharedMemHostInterface>();
        if (!dsp->IsMapped())
            return false;
        PrepareInserts(*dsp, cost);
        Platform::DspLinkControl::QueueTicks(1);
        mFirstImage = true;
        // The stand-in's start-up lines stay out of the test's output.
        ::testing::internal::CaptureStdout();
        const bool woken = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        return woken;
    }

    // Shuts the stand-in down; false when it was running and did not stop.
    bool Stop()
    {
        if (!dsp)
            return true;
        ::testing::internal::CaptureStdout();
        const bool stopped = DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        SystemCost::SetCurrent(nullptr);
        dsp.reset();
        Platform::DspLinkControl::Reset();
        return stopped;
    }

    PerformanceAudioRateParams& Performance() { return dsp->GetWorkingParams().performances[0]; }

    // One tick of `insert` as the first entry of the performance's list. The
    // DSP consumes each image before the next is sent; the first image
    // after waking goes to the tick queued at start.
    ::testing::AssertionResult Tick(DynamicInsertEffect& insert)
    {
        if (!mFirstImage && !Platform::DspLinkControl::RunTicks(1))
            return ::testing::AssertionFailure() << "the DSP stand-in ran no tick";
        mFirstImage = false;
        dsp->ReceiveAudioRateStatusFromDsp();
        EffectSlotManager::GetInstance()->RebalanceLoadIfChanged();
        int8_t entry = -1;
        insert.ProcessSubRate(nullptr, &entry);
        Performance().subBlocks[0].effectSlots[0] = entry;
        if (!dsp->SendAudioRateParamsToDsp())
            return ::testing::AssertionFailure() << "the image was not sent";
        ++AudioTick::sCurrent;
        dsp->GetWorkingParams().SynchronizeToAudioTick();
        EffectSlotManager::GetInstance()->AdvanceLoadGroup();
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Ticks(DynamicInsertEffect& insert, int count)
    {
        for (int tick = 0; tick < count; ++tick)
        {
            ::testing::AssertionResult ticked = Tick(insert);
            if (!ticked)
                return ticked << " (tick " << tick << ")";
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<DspSharedMemHostInterface> dsp;
    SystemCost cost;

  private:
    bool mFirstImage = true;
};
} // namespace Quorvane::EffectDspStandInTest
