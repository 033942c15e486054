/*
 * Checks the EQ words that a separate process finds in the shared memory image, for an aux track
 * and for an output channel. The engine is ticked until the EQ is active, then a Python script
 * maps the image file, picks the newest ring block and prints the EQ's fields as decimal text. The
 * tests parse that text and compare it with the words of a flat EQ, a closed trim and a bypassed
 * EQ. The offsets and the unpack format repeat the image layout by hand, so they must change with
 * it.
 */
#include "Bank/AuxTrack.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/Engine.h"
#include "Engine/tests/SstSliceDspFixture.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Quorvane
{
namespace TrackEQDspStandInTestImpl
{
// A sounding aux track's EQ where the DSP reads it: at 70144 + 156 c + 20 of
// the newest ring block for mixer channel c.
class TrackEQWithDsp : public Testing::SstSliceWithDsp
{
  protected:
    static std::string RingEQ(int c) { return RingBytesAsWords(70144 + 156 * c + 20); }
    // The EQ block at an image offset of the newest ring block, decoded by the outside.
    static std::string RingBytesAsWords(int offset)
    {
        // The process id in the name keeps test processes that run at the same time from
        // overwriting each other's output.
        const std::string out =
            ::testing::TempDir() + "/track_eq_ring_" + std::to_string(::getpid()) + ".txt";
        // The ring has four blocks of 85464 bytes from byte 400 on, and byte 392 holds the low
        // byte of a running count. The newest block is (count - 1) % 4: a count of 6 gives block
        // 1, at 85864. Python's modulo is never negative here, so a byte that wrapped to 0 gives
        // block 3, as a count of 256 should. The format yields 16 numbers from 64 bytes, each B3x
        // being a byte with three bytes of padding.
        const std::string script =
            "import mmap,struct,sys\n"
            "f=open(sys.argv[1],'rb'); a=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
            "b=400+((a[392]-1)%4)*85464+int(sys.argv[2])\n"
            "print(' '.join(str(x) for x in struct.unpack_from('<B3xiB3xiiiB3xiiiB3xiiiii',a,b)))\n";
        const std::string command = std::string(QUORVANE_PYTHON) + " -c \"" + script + "\" \"" +
                                    Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "\" " +
                                    std::to_string(offset) + " > " + out;
        // This text fails the number count of the caller's sscanf and shows up in the message of
        // that assertion.
        if (std::system(command.c_str()) != 0)
            return "python failed";
        std::ifstream in(out);
        std::string line;
        std::getline(in, line);
        std::remove(out.c_str());
        return line;
    }
    static void Set(Object& parameter, int value) { Testing::SetTestValue(parameter, value); }
};

TEST_F(TrackEQWithDsp, ASoundingTracksEQAtZeroDecibelsAndAtMinusInfinityTrim)
{
    SstManager* manager = SstManager::GetInstance();
    Testing::ConfigureEngineTestCost();
    Performance performance("EQ");
    // This performance comes from no pool, so nothing else marks it as loaded.
    performance.SetStatus(PoolObject::StatusLoaded);
    performance.GetTracks().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    DynamicTrack* slot = performance.GetTracks().GetChild(0);
    slot->SetType(TrackTypeAux);
    auto* aux = dynamic_cast<AuxTrack*>(slot->GetTrack());
    ASSERT_NE(aux, nullptr);
    ThreeBandEQ& eq = aux->GetEffectRack().GetEQ();
    Set(eq.GetEnable(), 1);

    manager->ChangeCurrentPerformance(&performance);
    Tick();
    SoundingTrackData* data = aux->GetSoundingTrackData();
    ASSERT_NE(data, nullptr);
    // The waits are bounded, so an EQ or a channel that never comes fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 4 && !data->HoldsMixerChannel(); ++i)
        Tick();
    ASSERT_TRUE(data->HoldsMixerChannel());
    const int c = data->GetMixerChannel();
    for (int i = 0; i < 4 && !eq.IsActive(); ++i)
        Tick();
    ASSERT_TRUE(eq.IsActive());
    Tick();
    // on, trim, low {shift, b0, b1, a1}, high {...}, mid {shift, b0, b1, b2, a1, a2}
    std::string words = RingEQ(c);
    int on, trim, ls, lb0, lb1, la1, hs, hb0, hb1, ha1, ms, mb0, mb1, mb2, ma1, ma2;
    ASSERT_EQ(std::sscanf(words.c_str(), "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &on, &trim, &ls,
                          &lb0, &lb1, &la1, &hs, &hb0, &hb1, &ha1, &ms, &mb0, &mb1, &mb2, &ma1, &ma2),
              16)
        << words;
    EXPECT_EQ(on, 1);
    EXPECT_EQ(trim, 0x7FFFFFFF);
    EXPECT_EQ(ls, 1);
    // A flat band has b0 at half of full scale, 2^30, and a shift of 1 doubles it to unity. With
    // b1 equal to -a1 the numerator and the denominator cancel, so the band leaves the signal as
    // it is.
    EXPECT_EQ(lb0, 0x40000000);
    EXPECT_EQ(lb1, -la1);
    EXPECT_EQ(hs, 1);
    EXPECT_EQ(hb0, 0x40000000);
    EXPECT_EQ(hb1, -ha1);
    EXPECT_EQ(ms, 1);
    EXPECT_EQ(mb0, 0x40000000);
    EXPECT_EQ(mb1, -ma1);
    EXPECT_EQ(mb2, -ma2);

    Set(eq.GetTrim(), -850);
    Tick();
    words = RingEQ(c);
    ASSERT_EQ(std::sscanf(words.c_str(), "%d %d", &on, &trim), 2) << words;
    EXPECT_EQ(on, 1);
    EXPECT_EQ(trim, 0) << "-Inf";

    Set(eq.GetEnable(), 0);
    Tick();
    words = RingEQ(c);
    ASSERT_EQ(std::sscanf(words.c_str(), "%d", &on), 1) << words;
    EXPECT_EQ(on, 0) << "bypassed on the next tick";
    // The manager was handed the address of a local performance, so it is shut down before that
    // object goes out of scope.
    manager->Shutdown();
}
TEST_F(TrackEQWithDsp, AnOutputChannelsEQAtItsSubBlock)
{
    SstManager* manager = SstManager::GetInstance();
    Testing::ConfigureEngineTestCost();
    Performance performance("Out");
    performance.SetStatus(PoolObject::StatusLoaded);
    if (performance.GetAudioOutputs().GetNumChildObjects() == 0)
        performance.GetAudioOutputs().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    ThreeBandEQ& eq = performance.GetAudioOutputs().GetChannel(0)->GetPreFaderEffects().GetEQ();
    Set(eq.GetEnable(), 1);
    manager->ChangeCurrentPerformance(&performance);
    for (int i = 0; i < 6 && !eq.IsActive(); ++i)
        Tick();
    ASSERT_TRUE(eq.IsActive());
    Tick();
    // Either of the two performance slots may have been used. The one in use that has sub-blocks
    // is taken, and -1 means that none was found.
    int slot = -1;
    for (int k = 0; k < 2; ++k)
        if (host->GetWorkingParams().performances[k].subBlocksInUse != 0 &&
            host->GetWorkingParams().performances[k].subBlockCount > 0)
            slot = k;
    ASSERT_GE(slot, 0);
    // The sub-blocks of the slots lie 208 bytes apart, and the EQ starts 40 bytes into one: slot 1
    // gives 84448 + 208 + 40 = 84696. The script prints all 16 numbers, of which the first six are
    // parsed.
    const std::string words = RingBytesAsWords(84448 + 208 * slot + 32 + 8);
    int on, trim, ls, lb0, lb1, la1;
    ASSERT_EQ(std::sscanf(words.c_str(), "%d %d %d %d %d %d", &on, &trim, &ls, &lb0, &lb1, &la1), 6) << words;
    EXPECT_EQ(on, 1);
    EXPECT_EQ(trim, 0x7FFFFFFF);
    EXPECT_EQ(ls, 1);
    EXPECT_EQ(lb0, 0x40000000);
    EXPECT_EQ(lb1, -la1);
    manager->Shutdown();
}
} // namespace TrackEQDspStandInTestImpl
} // namespace Quorvane
