/*
 * Follows program patches through activation: taking a slot and a share of the fixed cost, filling
 * the slot's block in the shared audio-rate image, running on ticks and giving everything back.
 * Activation can finish at once, wait for a free slot or be refused over its cost, and each
 * outcome has its own test. The slot manager is reached through a single instance, so every test
 * has to leave it without allocated slots or the next SetUp fails. A short MIDI velocity test
 * closes the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Bank/Program.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/VoiceModels/VoiceModelOff.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "support/OwnTestPatchesFixture.h"
#include "support/TestVoiceModel.h"

namespace Quorvane
{
namespace
{
using Testing::TestProgramPatch;
using Testing::TestVoiceModel;
using Testing::TestVoiceModelOptions;

// Copies the bytes rather than casting the pointer, so the offset needs no particular alignment.
// The caller has to keep offset + 4 inside the image.
uint32_t Word(const void* base, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, 4);
    return value;
}

class PatchActivation : public Testing::OwnTestPatchesFixture
{
  protected:
    void SetUp() override
    {
        // A fatal assertion inside the helper would only leave the helper, so the macro is needed
        // to stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(StartImageAndCost(100, false));
        ASSERT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0);
    }
    // Plays one sub-rate tick. The new tick reaches the working parameters before the patches run,
    // and the modulo index moves on only after all of them have seen the current one.
    void Tick()
    {
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
        for (auto& patch : patches)
            patch->ProcessPatchSubRate();
        registry.IncrementSubRateModuloIndex();
    }
};

TEST_F(PatchActivation, APatchProcessGetsItsSlotsBlockAndStamps)
{
    TestVoiceModelOptions options;
    options.patchProcess = true;
    options.moduloLists = 4;
    TestProgramPatch& first = MakePatch(options);
    // The second model differs from the first only in its type, so both patches have the same
    // costs and modulo lists.
    options.type = 0x7E58;
    TestProgramPatch& second = MakePatch(options);
    ASSERT_TRUE(first.Activate(false, nullptr, 1, 3));
    // The last two arguments turn up in the block below as performance slot 0 and mixer channel 5.
    ASSERT_TRUE(second.Activate(false, nullptr, 0, 5));
    EXPECT_EQ(first.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(first.GetPatchSlot(), 0);
    EXPECT_EQ(second.GetPatchSlot(), 1);
    // The sum for both patches, {300, 400} each.
    EXPECT_EQ(cost.GetAllocatedFixedCost(), (Cost{600, 800}));

    // Slot 0 has its block at byte 40048 and each block takes 752 bytes, so slot 1 starts at
    // 40800. The offsets are written out to pin the layout that the DSP side reads.
    const std::size_t block = 40048 + 752 * 1;
    EXPECT_EQ(Word(Image(), block + 4), 1u) << "activation count";
    EXPECT_EQ(Image()[block + 8], 2) << "registry index";
    EXPECT_EQ(Image()[block + 10], 0) << "performance slot";
    EXPECT_EQ(Image()[block + 11], 5) << "mixer channel";
    EXPECT_EQ(Image()[block + 12], sizeof(Testing::TestPatchAudioRateParams));
    // The patch writes straight into the shared image, not into a copy.
    EXPECT_EQ(static_cast<const void*>(second.GetPatchAudioRateParams()), Image() + block);

    // Four modulo lists: the patch runs on its first tick, then every fourth.
    for (int i = 0; i < 9; ++i)
        Tick();
    // Nine ticks with one run in four: the patch runs on ticks 1, 5 and 9, which makes 3.
    EXPECT_EQ(second.patchProcessed, 3);
    EXPECT_EQ(Word(Image(), block + 24 + 12), 3u) << "the model area from byte 24";
    // Ticks start from 100 and the ninth is one on which the patch runs, so the block carries 109.
    EXPECT_EQ(Word(Image(), block + 16), 109u - 0u) << "the update tick of the last full tick";

    // The DSP's status counts only while it answers this activation.
    EXPECT_EQ(second.GetPatchAudioRateStatus(), nullptr);
    // A second mapping of the status area lets the test write as the DSP would. Keeping the
    // content matters because the host has the same memory mapped.
    Platform::PhysicalMemoryWindow dspSide;
    ASSERT_TRUE(dspSide.Map(DspSharedMemHostInterface::kStatusAreaBase, sizeof(DspStatusMem),
                            Platform::PhysicalMemoryWindow::Access::ReadWrite,
                            Platform::PhysicalMemoryWindow::Content::Keep));
    auto* status = static_cast<DspStatusMem*>(dspSide.GetAddress());
    status->blocks[1].dspTick = 1000;
    // The patch was activated once, so a count of 0 does not answer this activation and the status
    // stays hidden.
    status->blocks[1].patches[1].activationCount = 0;
    status->statusWriteCounter = 2;
    host->ReceiveAudioRateStatusFromDsp();
    EXPECT_EQ(second.GetPatchAudioRateStatus(), nullptr);
    // No second receive is needed: the host looks at the shared block itself, so the matching
    // count makes the status visible at once.
    status->blocks[1].patches[1].activationCount = 1;
    // The host's own mapping of the status block the DSP wrote.
    const auto* statusBytes = reinterpret_cast<const unsigned char*>(&host->GetStatusMem()->blocks[1]);
    // Inside a status block the patch entries start at byte 8192 and take 120 bytes each, so slot
    // 1 is at 8312.
    EXPECT_EQ(static_cast<const void*>(second.GetPatchAudioRateStatus()), statusBytes + 8192 + 120 * 1);

    second.Deactivate();
    EXPECT_EQ(second.GetPatchSlot(), -1);
    EXPECT_EQ(second.GetPatchAudioRateStatus(), nullptr);
    // Without a slot the parameters point to the spare block, so the pointer stays usable and
    // later writes miss the slot's block.
    EXPECT_EQ(second.GetPatchAudioRateParams(), ProgramPatchBase::GetSparePatchAudioRateParams());
    EXPECT_FALSE(host->GetWorkingParams().ActivePatches().IsMember(1));
    // Deactivating the second patch must not unlink the first from the active list.
    EXPECT_TRUE(host->GetWorkingParams().ActivePatches().IsMember(0));
    first.Deactivate();
    EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
}

// A slot and a place in the active list are separate things: both patches here take a slot, but
// neither has an audio-rate process for the DSP to run.
TEST_F(PatchActivation, WithoutAPatchProcessTheSlotIsTakenButNeverListed)
{
    TestVoiceModelOptions options;
    options.patchProcess = false;
    TestProgramPatch& patch = MakePatch(options);
    // The off patch is held by the test and not by the fixture's list, so Tick does not process it
    // and the test deactivates it itself.
    std::unique_ptr<ProgramPatchBase> off(VoiceModelOff::GetInstance()->CreateProgramPatch(&program));
    ASSERT_TRUE(patch.Activate(false, nullptr, 0, 0));
    ASSERT_TRUE(off->Activate(false, nullptr, 0, 0));
    EXPECT_EQ(patch.GetPatchSlot(), 0);
    EXPECT_EQ(off->GetPatchSlot(), 1);
    EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 2);
    EXPECT_FALSE(host->GetWorkingParams().ActivePatches().IsMember(0));
    EXPECT_FALSE(host->GetWorkingParams().ActivePatches().IsMember(1));
    // The activation count in slot 0's block is still 0, so activation left the shared block
    // alone.
    EXPECT_EQ(Word(Image(), 40048 + 4), 0u);
    EXPECT_EQ(patch.GetPatchAudioRateParams(), ProgramPatchBase::GetSparePatchAudioRateParams());
    EXPECT_EQ(patch.GetPatchAudioRateStatus(), nullptr);
    EXPECT_EQ(off->GetTotalFixedCost(false), Cost::Zero);
    Tick();
    // The sub-rate part runs all the same, DSP process or not.
    EXPECT_EQ(patch.patchProcessed, 1);
    patch.Deactivate();
    off->Deactivate();
    EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0);
}

// With all slots taken, activation has to wait. Using -1 as a slot in the meantime would index in
// front of the blocks and the active list.
TEST_F(PatchActivation, NoFreeSlotMeansWaitingNeverSlotMinusOne)
{
    PatchSlotManager* slots = PatchSlotManager::GetInstance();
    for (int i = 0; i < kNumPatchSlots; ++i)
        ASSERT_EQ(slots->AllocateSlot(false), i);
    TestVoiceModelOptions options;
    options.patchProcess = true;
    TestProgramPatch& patch = MakePatch(options);
    // A copy of the list head, compared byte by byte later to show that waiting did not touch the
    // list.
    const IndexLinkedList::Head before = host->GetWorkingParams().activePatches;
    // Activate returns true for a request that waits as well as for one that is done; the state
    // tells them apart.
    ASSERT_TRUE(patch.Activate(false, nullptr, 0, 0));
    EXPECT_EQ(patch.GetActivationState(), DelayedActivationBase::Activating);
    EXPECT_TRUE(patch.IsSlotRequestPending());
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(patch.GetActivationState(), DelayedActivationBase::Activating) << "still no slot";
    EXPECT_EQ(patch.GetPatchSlot(), -1);
    EXPECT_EQ(patch.patchProcessed, 0);
    EXPECT_EQ(std::memcmp(&before, &host->GetWorkingParams().activePatches, sizeof before), 0);
    // The waiting patch holds one reservation, which is cleared once it gets a real slot.
    EXPECT_EQ(slots->GetReserved(), 1);

    // Freeing a slot does not finish the activation by itself. The patch picks the slot up on its
    // next tick.
    slots->FreeSlot(17);
    Tick();
    EXPECT_EQ(patch.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(patch.GetPatchSlot(), 17);
    EXPECT_EQ(slots->GetReserved(), 0);
    EXPECT_TRUE(host->GetWorkingParams().ActivePatches().IsMember(17));
    patch.Deactivate();
    for (int i = 0; i < kNumPatchSlots; ++i)
        slots->FreeSlot(i);
}

// A refused activation returns false and leaves no reservation behind, neither cost nor slot,
// unlike one that waits.
TEST_F(PatchActivation, ACostThatDoesNotFitHoldsNothing)
{
    TestVoiceModelOptions options;
    options.patchCost = {1 << 30, 1 << 30};
    TestProgramPatch& patch = MakePatch(options);
    EXPECT_FALSE(patch.Activate(false, nullptr, 0, 0));
    EXPECT_STREQ(ProgramPatchBase::kInsufficientFixedCostReason, "Insufficient Fixed Cost For Patch");
    EXPECT_EQ(patch.GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);
    EXPECT_EQ(PatchSlotManager::GetInstance()->GetReserved(), 0);
    EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0);
}
// Deleting an active patch has to do the work of Deactivate.
TEST_F(PatchActivation, ADeletedPatchGivesItsSlotAndCostBack)
{
    TestVoiceModelOptions options;
    options.patchProcess = true;
    TestProgramPatch& patch = MakePatch(options);
    ASSERT_TRUE(patch.Activate(false, nullptr, 0, 0));
    EXPECT_TRUE(host->GetWorkingParams().ActivePatches().IsMember(0));
    // The reference to the patch is dead from here on, so the checks below ask only the slot
    // manager, the host and the cost.
    patches.clear();
    EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0);
    EXPECT_FALSE(host->GetWorkingParams().ActivePatches().IsMember(0));
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
}

// Out-of-range velocities are clamped and not wrapped: 300 gives 127, where keeping the low seven
// bits would give 44. The zero is read from the third raw byte, the velocity byte of a MIDI note.
TEST(MidiVelocityTest, IntegerVelocitiesAreClamped)
{
    MidiMessage note = MidiMessage::NoteOn(1, 60, 100);
    note.SetIntegerVelocity(300);
    EXPECT_EQ(note.GetVelocity(false), 127);
    note.SetIntegerVelocity(-5);
    EXPECT_EQ(note.GetRawData()[2], 0);
    note.SetIntegerVelocity(1);
    EXPECT_EQ(note.GetVelocity(false), 1);
}
} // namespace
} // namespace Quorvane
