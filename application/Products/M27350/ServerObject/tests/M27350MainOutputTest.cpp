/*
 * Checks the product's main output, a valve drive and a nine-band master equaliser, in two
 * settings. With the DSP booted, the tests change switches on the host side, tick, and read the
 * bytes that arrive in the ring. Without it, they pass the state through Store and Recall: the
 * equaliser travels in the message, while the valve drive's sound comes from a file of its own
 * below the output's folder. Whatever was stored, a recall leaves the valve drive switched off.
 */
#include "application/Products/M27350/ServerObject/M27350MainOutput.h"

#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "ServerObject/M27350MainOutput.pb.h"
#include "SubRate/Fx/EffectAlgorithm.h"

#include "SubRate/Fx/tests/MainOutputOnDsp.h"
#include "Util/tests/support/TemporaryFolder.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace Quorvane::M27350
{
namespace MainOutputTestImpl
{
// Byte address in the ring where the main output's part begins; its valve drive record starts 8
// bytes in and its equaliser bands end at byte 560.
constexpr int kPart = 84864;

void SetTo(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class M27350MainOutputWithDsp : public Testing::MainOutputOnDsp<MainOutput>
{
  protected:
    void SetUp() override
    {
        BootDsp(true);
        // A fatal failure in BootDsp returns only from that call, so it is tested here before an
        // output is built on a DSP that did not start.
        if (!HasFatalFailure())
            output = std::make_unique<MainOutput>(folder.Path(), &cost);
    }

    // Ticks until the valve drive's record in the ring says `enabled`.
    bool TickUntilValveDriveIs(int enabled)
    {
        for (int i = 0; i < 10; ++i)
        {
            Tick();
            // Fifteen bytes from the start of the record are just enough to reach its byte 14, the
            // on switch.
            if (Byte(Ring(kPart + 8, 15), 14) == enabled)
                return true;
        }
        return false;
    }

    Testing::TemporaryFolder folder{"m27350-main-output"};
};

TEST_F(M27350MainOutputWithDsp, TheFirstImageAsTheDspReadsIt)
{
    Tick();
    Tick();
    // Ring gives two characters for each byte, so 560 bytes make 1120 characters.
    const std::string part = Ring(kPart, 560);
    ASSERT_EQ(part.size(), 1120u) << part;
    EXPECT_EQ(Word(part, 8), 1) << "the valve drive record is complete";
    EXPECT_EQ(Byte(part, 8 + 9), 0) << "rack position";
    EXPECT_EQ(Byte(part, 8 + 14), 0) << "the valve drive starts off";
    EXPECT_EQ(Byte(part, 336), 0) << "the equaliser starts off";
    EXPECT_EQ(Word(part, 340), 0x7FFFFFFF);
    for (int band = 0; band < 9; ++band)
    {
        SCOPED_TRACE(band);
        // Nine records of 24 bytes follow from 344: band 8 starts at 536 and ends at 560, the end
        // of the part read.
        const int s = 344 + 24 * band;
        EXPECT_EQ(Word(part, s), 1);
        EXPECT_EQ(Word(part, s + 4), 0x40000000);
        for (int w = 8; w < 24; w += 4)
            EXPECT_EQ(Word(part, s + w), 0);
    }
}

TEST_F(M27350MainOutputWithDsp, ARecallSwitchesTheValveDriveOff)
{
    Tick();
    output->SetValveEnable(true);
    output->SetEQEnable(true);
    ASSERT_TRUE(TickUntilValveDriveIs(1));
    EXPECT_EQ(output->GetMasterEQ().GetEnable().GetInt(), 1);

    TavuProtocolMessage::M27350::MainOutput stored;
    output->Store(stored);
    output->Recall(stored);
    EXPECT_EQ(output->GetValveDrive().GetEnableParameter().GetInt(), 0);
    EXPECT_EQ(output->GetMasterEQ().GetEnable().GetInt(), 1) << "the equaliser is kept as stored";
    EXPECT_TRUE(TickUntilValveDriveIs(0));
    // 84886 is kPart + 8 + 14, the same switch byte read directly.
    EXPECT_EQ(Byte(Ring(84886, 1), 0), 0);
}

class M27350MainOutputStorage : public ::testing::Test
{
  protected:
    std::string ValveDriveFile() const
    {
        std::filesystem::create_directories(folder.Path() + "/MainOutput");
        return folder.Path() + "/MainOutput/ValveDrive.valvedriveeffect";
    }

    Testing::TemporaryFolder folder{"m27350-main-output-files"};
    SystemCost cost;
};

TEST_F(M27350MainOutputStorage, TheEqualiserRoundTripsAndAMissingFieldGivesItsDefaults)
{
    MainOutput output(folder.Path(), &cost);
    EXPECT_EQ(output.GetValveDriveFilePath(), folder.Path() + "/MainOutput/ValveDrive.valvedriveeffect");
    ASSERT_EQ(output.GetNumChildObjects(), 2);
    EXPECT_STREQ(output.GetMutableChildObject(0)->GetName(), "Valve Drive");
    EXPECT_STREQ(output.GetMutableChildObject(1)->GetName(), "Master EQ");

    const int defaultBand = output.GetMasterEQ().GetBand(4).GetInt();
    output.SetEQEnable(true);
    // Moved off the default so that the copy can show it was recalled and not merely built that
    // way.
    SetTo(output.GetMasterEQ().GetBand(4), defaultBand + 30);
    TavuProtocolMessage::M27350::MainOutput message;
    output.Store(message);
    ASSERT_TRUE(message.has_master_eq());

    MainOutput copy(folder.Path(), &cost);
    copy.Recall(message);
    EXPECT_EQ(copy.GetMasterEQ().GetEnable().GetInt(), 1);
    EXPECT_EQ(copy.GetMasterEQ().GetBand(4).GetInt(), defaultBand + 30);

    copy.Recall(TavuProtocolMessage::M27350::MainOutput());
    EXPECT_EQ(copy.GetMasterEQ().GetEnable().GetInt(), 0);
    EXPECT_EQ(copy.GetMasterEQ().GetBand(4).GetInt(), defaultBand);
}

TEST_F(M27350MainOutputStorage, TheValveDriveFileGivesItsSoundAndStillStartsOff)
{
    MainOutput source(folder.Path(), &cost);
    const int builtDepth = source.GetValveDrive().GetDepth().GetInt();
    SetTo(source.GetValveDrive().GetDepth(), builtDepth + 1234);
    // Stored as on, so the off state after the recall cannot come from the file.
    SetTo(source.GetValveDrive().GetEnableParameter(), 1);
    ASSERT_TRUE(source.GetValveDrive().WriteToFile(ValveDriveFile(), nullptr));

    MainOutput output(folder.Path(), &cost);
    output.SetValveEnable(true);
    output.Recall(TavuProtocolMessage::M27350::MainOutput());
    EXPECT_EQ(output.GetValveDrive().GetDepth().GetInt(), builtDepth + 1234);
    EXPECT_EQ(output.GetValveDrive().GetEnableParameter().GetInt(), 0);
}

TEST_F(M27350MainOutputStorage, AMissingOrForeignFileKeepsTheBuiltSound)
{
    struct Case
    {
        const char* what;
        bool foreign; // a file of another type, else none
    };
    for (const Case& c : {Case{"no file", false}, Case{"an equaliser file", true}})
    {
        SCOPED_TRACE(c.what);
        // Each case starts with no file; removing one that is absent is not an error.
        std::filesystem::remove(ValveDriveFile());
        if (c.foreign)
        {
            // A well-formed file of another object type under the valve drive's name.
            NineBandGraphicEQ eq("Master EQ", &cost);
            ASSERT_TRUE(eq.WriteToFile(ValveDriveFile(), nullptr));
        }
        MainOutput output(folder.Path(), &cost);
        const int builtDepth = output.GetValveDrive().GetDepth().GetInt();
        // Switched on first, so that the off seen below shows the recall still acts when the file
        // gives nothing.
        output.SetValveEnable(true);
        output.Recall(TavuProtocolMessage::M27350::MainOutput());
        EXPECT_EQ(output.GetValveDrive().GetDepth().GetInt(), builtDepth);
        EXPECT_EQ(output.GetValveDrive().GetEnableParameter().GetInt(), 0);
    }
}
} // namespace MainOutputTestImpl
} // namespace Quorvane::M27350
