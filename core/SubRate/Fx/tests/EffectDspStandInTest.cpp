#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Fx/DelayedDynamicEffectEnablement.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/tests/InsertsOnDspStandIn.h"

#include "../../../Engine/tests/TempPlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;

// An insert's part of a tick against the DSP stand-in: the enablement, then
// the record write of slot 0.
struct SlotHost
{
    // The enablement gets a pointer to a host whose effect is still null; the body creates the
    // effect, by registry index 4, before any step asks for it.
    explicit SlotHost(SystemCost* cost) : enablement(this, cost)
    {
        effect.reset(EffectAlgorithmManager::GetInstance().CreateEffect(4, EffectSlotConfiguration{}));
    }
    EffectBase* GetEffect() { return effect.get(); }
    // The enablement reports completion through these calls; the counters let the loop see in
    // which tick it came.
    void CompleteEnabling() { ++enabled; }
    void CompleteDisabling() { ++disabled; }
    void HandleCostIncreaseFailure() {}

    std::unique_ptr<EffectBase> effect;
    DelayedDynamicEffectEnablement<SlotHost> enablement;
    int enabled = 0;
    int disabled = 0;
};

TEST(EffectDspStandIn, TheTypeTableAndEnablementSeenFromTheDsp)
{
    Testing::TempPlatformRoot root;
    Control::Reset();
    Control::SetVirtualTime(true);
    AudioTick::sCurrent = 1;
    auto host = std::make_unique<DspSharedMemHostInterface>();
    ASSERT_TRUE(host->IsMapped());
    // Registration writes the type table into the image, once per process.
    if (EffectAlgorithmManager::GetInstance().GetNumEffectAlgorithms() > 4)
        GTEST_SKIP() << "an earlier test of this process registered the effects: run this test alone";
    ASSERT_TRUE(EffectAlgorithmRegistration::RegisterAll());
    MutableAudioRateParams& working = host->GetWorkingParams();
    EffectSlotAudioRateParams& record = working.effectSlots[0];
    record.activationCounter = 1;
    record.rackPosition = 0;
    // The slot is reached through a performance's insert list.
    EffectDspStandInTest::EmptyInsertLists(*host);
    working.performances[0].subBlocks[0].effectSlots[0] = 0;

    // Serves the first pass of the loop, which therefore does not run a tick of its own.
    Control::QueueTicks(1);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0));
    ::testing::internal::GetCapturedStdout();

    SystemCost cost;
    cost.SetFixedCostStealingEnabled(false);
    SlotHost slot(&cost);
    // The two are on different scales: this one is the DSP's own tick, the next the loop counter.
    // Loop pass n runs at audio tick n + 1, so pass 5 is host tick 6.
    int enabledAtDspTick = -1;
    int disabledAtTick = -1;
    for (int tick = 0; tick < 40; ++tick)
    {
        if (tick > 0)
        {
            ASSERT_TRUE(Control::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        const EffectSlotAudioRateStatus* status = &host->GetCurrentStatus()->effectSlots[0];
        // A status with another activation counter belongs to an earlier use of the slot, so the
        // steps below get null instead.
        if (status->activationCounter != record.activationCounter)
            status = nullptr;
        if (tick == 5)
        {
            slot.enablement.StartEnablingIfEffectWantsToBeEnabled();
            EXPECT_EQ(slot.enablement.GetActivationState(), DelayedActivationBase::Activating);
        }
        if (tick == 20)
        {
            slot.effect->GetEnableParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
            // Setting the parameter is not enough here: the host does not listen to its effect, so
            // the enablement is told by hand.
            slot.enablement.HandleEnableParameterChange();
        }
        const int before = slot.enabled;
        // Stepped before the record is written, so that the record carries the on or off state of
        // this same tick.
        slot.enablement.ProcessEnablementState(&record, status);
        if (slot.enabled != before)
            enabledAtDspTick = host->GetCurrentStatus()->dspTick;
        if (slot.disabled == 1 && disabledAtTick < 0)
        {
            disabledAtTick = tick;
            EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
        }
        // The cost of 18000 and 6000 stays reserved until the DSP has echoed the off record; only
        // then does it drop to zero.
        if (slot.enablement.GetActivationState() == DelayedActivationBase::Deactivating)
        {
            EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(18000, 6000));
        }
        slot.effect->ProcessSubRate(nullptr, &record, status, slot.enablement.IsEnabled());
        EXPECT_TRUE(host->SendAudioRateParamsToDsp());
        ++AudioTick::sCurrent;
        working.SynchronizeToAudioTick();
    }
    // Reserved at host tick 6: the DSP had to reach tick 8.
    EXPECT_EQ(enabledAtDspTick, 8);
    // Switched off at 20; the off record goes out then and is echoed in the
    // status of the next tick.
    EXPECT_EQ(disabledAtTick, 21);
    EXPECT_EQ(host->GetCurrentStatus()->effectSlots[0].algorithmIndex, 4);
    EXPECT_EQ(host->GetCurrentStatus()->effectSlots[0].valid, 1);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    ::testing::internal::GetCapturedStdout();

    // The function w(n) reads the little-endian 32-bit word at byte 4 * n, so w(14) is at byte 56.
    // The script exits with 0 only if all six words match, and the quoting relies on its using no
    // double quotes.
    const std::string script =
        "import mmap,struct,sys\n"
        "f=open(sys.argv[1],'rb'); a=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
        "w=lambda n: struct.unpack_from('<I',a,4*n)[0]\n"
        "sys.exit(0 if (w(14),w(95),w(10),w(96),w(97),w(11))==(6,79,0,0,0,3) else 1)\n";
    const std::string command = std::string(QUORVANE_PYTHON) + " -c \"" + script + "\" \"" +
                                Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Control::Reset();
}
} // namespace
} // namespace Quorvane
