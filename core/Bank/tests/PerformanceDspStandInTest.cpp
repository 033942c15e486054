/*
 * Runs the transition manager against a DSP that answers in virtual time and checks shared memory
 * in both directions: the activation count coming back in the status, and the slot blocks going
 * out to the ring. One performance is made current and ticked until the DSP echoes it; a second
 * then takes slot 1 while the first fades out of slot 0. The booked fixed cost is followed along
 * the way and must end at its starting value.
 */
#include "Bank/Performance.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Engine/tests/SstSliceDspFixture.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;

constexpr int kStatusWord = 15328; // of slot s: + 44 s

// The transition manager's slice against the DSP stand-in in virtual time:
// status in, the manager's tick, the block out to the ring.
class PerformanceWithDsp : public Testing::SstSliceWithDsp
{
  protected:
    // The newest block of the ring, read from the DSP's side of the window.
    static bool RingBlockMatches(const std::string& unpack, const std::string& expected)
    {
        // The byte at 392 is the block count and four blocks of 85464 bytes start at 400: a count
        // of 6 gives (6-1)%4 = 1, so offset 85864. One byte of the count is enough, since its wrap
        // at 256 is a multiple of 4.
        const std::string script =
            "import mmap,struct,sys\n"
            "f=open(sys.argv[1],'rb'); a=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
            "b=400+((a[392]-1)%4)*85464\n"
            "v=" +
            unpack +
            "\n"
            "print(v)\n"
            "sys.exit(0 if v==" +
            expected + " else 1)\n";
        // The script stands inside double quotes for the shell, so the expressions passed in must
        // use single quotes only.
        const std::string command = std::string(QUORVANE_PYTHON) + " -c \"" + script + "\" \"" +
                                    Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "\"";
        return std::system(command.c_str()) == 0;
    }

    // Returns 0 while the host has no status, which cannot be mistaken for the echo of a first
    // activation, 1.
    uint32_t StatusWord(int slot) const
    {
        const auto* status = reinterpret_cast<const uint8_t*>(host->GetCurrentStatus());
        uint32_t word = 0;
        if (status != nullptr)
            std::memcpy(&word, status + kStatusWord + 44 * slot, sizeof word);
        return word;
    }
};

TEST_F(PerformanceWithDsp, ChangingPerformancesFillsTheSlotsAndFadesTheReplacedOne)
{
    SystemCost& cost = Engine::GetInstance()->GetSystemCost();
    // Costs are compared with this starting value, because the engine's account need not be empty
    // here.
    const Cost before = cost.GetAllocatedFixedCost();
    SstManager* manager = SstManager::GetInstance();
    Performance first("First");
    first.SetStatus(PoolObject::StatusLoaded);
    manager->ChangeCurrentPerformance(&first);
    ASSERT_EQ(manager->GetSlotPerformance(0), &first);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), before + Performance::kOverheadCost);

    // The status counts only once the DSP echoes the activation.
    bool echoedBeforeSent = false;
    // Stays -1 if the echo never comes, so the check for at least 1 fails in that case too.
    int echoedAt = -1;
    for (int i = 0; i < 6; ++i)
    {
        Tick();
        const bool echoed = StatusWord(0) == 1;
        if (i == 0 && first.GetPerformanceAudioRateStatus() != nullptr)
            echoedBeforeSent = true;
        if (echoed && echoedAt < 0)
            echoedAt = i;
    }
    EXPECT_FALSE(echoedBeforeSent);
    EXPECT_GE(echoedAt, 1);
    EXPECT_NE(first.GetPerformanceAudioRateStatus(), nullptr);
    // Twelve bytes from the start of slot 0's block, then the two bytes at its offset 28.
    EXPECT_TRUE(
        RingBlockMatches("struct.unpack_from('<IBBxxi',a,b+84448)+struct.unpack_from('<BB',a,b+84476)",
                         "(1,1,0,0x7FFFFFFF,0,1)"));

    // The second goes into slot 1; the first, with no notes played, fades.
    Performance second("Second");
    second.SetStatus(PoolObject::StatusLoaded);
    manager->ChangeCurrentPerformance(&second);
    ASSERT_EQ(manager->GetSlotPerformance(1), &second);
    EXPECT_EQ(manager->GetCurrentSlot(), 1);
    // Both overheads stay booked during the fade, as the old performance still occupies slot 0.
    EXPECT_EQ(first.GetSstState(), SstStateMachine::SstStateDyingFade);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), before + Performance::kOverheadCost + Performance::kOverheadCost);
    // The bound of 40 ticks ends the loop even if the fade never finishes; the next check then
    // reports it.
    for (int i = 0; i < 40 && manager->GetSlotPerformance(0) != nullptr; ++i)
        Tick();
    EXPECT_EQ(manager->GetSlotPerformance(0), nullptr) << "dead, and its slot cleared";
    EXPECT_EQ(first.GetSstState(), SstStateMachine::SstStateIdle);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), before + Performance::kOverheadCost) << "its overhead freed";
    Tick();
    // Slot 0 keeps its activation count of 1 but its next byte has gone to 0; slot 1's block
    // starts 208 bytes further on, at 84656.
    EXPECT_TRUE(
        RingBlockMatches("(struct.unpack_from('<IB',a,b+84448),struct.unpack_from('<IBBxxi',a,b+84656))",
                         "((1,0),(1,1,0,0x7FFFFFFF))"));
    // The second performance is still current and lives on this stack, so the slots must let go of
    // it before the test returns.
    manager->Shutdown();
    EXPECT_EQ(cost.GetAllocatedFixedCost(), before);
}
} // namespace
} // namespace Quorvane
