/*
 * Runs a main output made of a valve drive and a nine-band EQ against a booted DSP and checks the
 * bytes that arrive there. Parameter edits are made on the host side, each Tick carries the block
 * across, and Ring reads it back at the offsets below. The test follows one enable and one
 * disable, comparing the tick at which the DSP sees each change with the cost held at that moment.
 */
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/MainOutputBase.h"
#include "SubRate/Components/EQ/NineBandGraphicEQ.h"
#include "SubRate/Components/ValveDrive/ValveDrive.h"
#include "SubRate/Fx/EffectAlgorithm.h"

#include "SubRate/Fx/tests/MainOutputOnDsp.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Quorvane
{
namespace MainOutputDspStandInTestImpl
{
constexpr int kMainOutput = 84864;
// The offsets build on each other: the record is at 84872, its parameter block 32 bytes on at
// 84904, and the EQ at 85200.
constexpr int kValveDriveRecord = kMainOutput + 8;
constexpr int kValveDriveBlock = kValveDriveRecord + 32;
constexpr int kMasterEQ = kMainOutput + 336;

// Stands for the product's main output: the valve drive's record at byte 8
// and the master EQ's block at byte 336, activated and ticked in that order.
class EqTestMainOutput : public MainOutputBase
{
  public:
    explicit EqTestMainOutput(SystemCost* cost) : valveDrive("Valve Drive", cost), masterEQ("Master EQ", cost)
    {
        AddChildObject(&valveDrive);
        AddChildObject(&masterEQ);
    }
    // The children are members and are destroyed after this body, so they are detached while both
    // still exist.
    ~EqTestMainOutput() override { RemoveChildObject(0, GetNumChildObjects(), false); }

    static EffectSlotAudioRateParams* Record(MainOutputAudioRateParams* block)
    {
        return reinterpret_cast<EffectSlotAudioRateParams*>(block->components);
    }
    static NineBandGraphicEQAudioRateParams* EQ(MainOutputAudioRateParams* block)
    {
        // The EQ's byte 336 less the 8 bytes ahead of components gives 328.
        return reinterpret_cast<NineBandGraphicEQAudioRateParams*>(block->components + 328);
    }

    void DoActivate(MainOutputAudioRateParams* block) override
    {
        // The clearing has to come first, as it would wipe the EQ's initial values.
        std::memset(block->components, 0, sizeof block->components);
        NineBandGraphicEQ::InitializeAudioRateParams(EQ(block));
        valveDrive.Activate();
        masterEQ.Activate();
    }
    void DoProcessSubRate(MainOutputAudioRateParams* block, const MainOutputAudioRateStatus* status) override
    {
        // A null status stays null; adding 7 to it would give the drive a pointer that looks like
        // an answer.
        const auto* record = status != nullptr
                                 ? reinterpret_cast<const EffectSlotAudioRateStatus*>(status->body + 7)
                                 : nullptr;
        valveDrive.ProcessSubRate(nullptr, Record(block), record);
        masterEQ.ProcessSubRate(EQ(block));
    }

    ValveDrive valveDrive;
    NineBandGraphicEQ masterEQ;
};
// The two blocks fill components completely, so a change to one size alone stops the build.
static_assert(sizeof(EffectSlotAudioRateParams) + sizeof(NineBandGraphicEQAudioRateParams) ==
              sizeof(MainOutputAudioRateParams::components) + 0);
static_assert(sizeof(EffectSlotAudioRateStatus) == sizeof(MainOutputAudioRateStatus::body) - 7);

class MainOutputWithDsp : public Testing::MainOutputOnDsp<EqTestMainOutput>
{
  protected:
    void SetUp() override
    {
        BootDsp(false);
        // A fatal assertion in a called function only leaves that function, so SetUp has to ask
        // before it goes on.
        if (!HasFatalFailure())
            output = std::make_unique<EqTestMainOutput>(&cost);
    }

    static void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
};

TEST_F(MainOutputWithDsp, TheMasterEQAndTheValveDriveAsTheDspReadsThem)
{
    Tick();
    Tick();
    // Off: the owner's reset block, as the DSP receives it.
    std::string eq = Ring(kMasterEQ, 224);
    // Ring gives two hex characters for each byte, hence 448 for 224 bytes.
    ASSERT_EQ(eq.size(), 448u) << eq;
    EXPECT_EQ(Byte(eq, 0), 0);
    EXPECT_EQ(Word(eq, 4), 0x7FFFFFFF);
    for (int band = 0; band < 9; ++band)
    {
        // Nine sections of 24 bytes follow an 8 byte head: 8 + 9 * 24 = 224.
        const int s = 8 + 24 * band;
        EXPECT_EQ(Byte(eq, s), 1) << band;
        EXPECT_EQ(Word(eq, s + 4), 0x40000000) << band;
        for (int w = 8; w < 24; w += 4)
            EXPECT_EQ(Word(eq, s + w), 0) << band;
    }

    // "Enable" on: the reservation waits, byte 0 stays 0 until the DSP has
    // reached the tick of issue + 2.
    Set(output->masterEQ.GetEnable(), 1);
    Set(output->valveDrive.GetEnableParameter(), 1);
    const int32_t issued = AudioTick::sCurrent;
    int onAtDspTick = -1;
    // The loop gives up after six ticks; onAtDspTick is then still -1 and the check below fails.
    for (int i = 0; i < 6 && onAtDspTick < 0; ++i)
    {
        Tick();
        if (Byte(Ring(kMasterEQ, 1), 0) == 1)
            onAtDspTick = DspTick();
    }
    EXPECT_EQ(onAtDspTick, issued + 2);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(23000 + 25000, 5000 + 8000));
    eq = Ring(kMasterEQ, 224);
    EXPECT_EQ(Word(eq, 4), 0x7FFFFFFF);
    for (int band = 0; band < 9; ++band)
    {
        const int s = 8 + 24 * band;
        EXPECT_EQ(Word(eq, s + 8), -Word(eq, s + 16)) << "b1 = -a1, band " << band;
        EXPECT_EQ(Word(eq, s + 12), -Word(eq, s + 20)) << "b2 = -a2, band " << band;
    }

    // The valve drive's record: on, wet only, its fixed words.
    const std::string record = Ring(kValveDriveRecord, 32 + 188);
    EXPECT_EQ(Byte(record, 14), 1) << "enabled";
    // The word at 12 also contains the enabled byte at 14, so the mask keeps only the size in its
    // lower half.
    EXPECT_EQ(Word(record, 12) & 0xFFFF, 188) << "block size";
    EXPECT_EQ(Word(record, 32), 0x7FFFFFFF);
    EXPECT_EQ(Word(record, 36), 0);
    EXPECT_EQ(Word(record, 32 + 184), 292);
    // Byte 104 + 8 is levels[2]. The tube is 36 dB below its maximum at depth 0, and 1 -
    // 10^(-36/20) = 0.98415.
    EXPECT_NEAR(Word(record, 32 + 104 + 8), 0.98415 * 536870912.0, 536870912.0 * 2e-4) << "dry path at 0 %";

    // Off: the disable completes, and the cost comes back, only once the
    // DSP has answered a record in which the valve drive was off.
    Set(output->valveDrive.GetEnableParameter(), 0);
    Tick();
    EXPECT_EQ(output->valveDrive.GetEnablement().GetActivationState(), DelayedActivationBase::Deactivating);
    EXPECT_EQ(Byte(Ring(kValveDriveRecord, 15), 14), 0);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(23000 + 25000, 5000 + 8000))
        << "the answer was the on record's";
    Tick();
    EXPECT_EQ(output->valveDrive.GetEnablement().GetActivationState(), DelayedActivationBase::Inactive);
    // What remains is the EQ's share, since only the drive was switched off.
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(23000, 5000));
}
} // namespace MainOutputDspStandInTestImpl
} // namespace Quorvane
