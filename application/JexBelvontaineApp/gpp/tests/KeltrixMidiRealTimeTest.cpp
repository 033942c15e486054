#include "KeltrixProcess.h"

#include "Engine/AudioRateParams.h"
#include "Engine/MainOutputBase.h"
#include "Util/PlatformRoot.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "platform/RawMidi/FifoRawMidiBackend.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorvane::Testing
{
namespace
{
// The newest ring block as the DSP reads it, from the shared window's file.
bool ReadNewestBlock(const RunFolder& folder, AudioRateParams& block)
{
    SetPlatformRoot(folder.PlatformRoot());
    const std::string bytes = KeltrixProcess::ReadAll(Platform::PhysicalMemoryWindow::FilePath(0x8E300000));
    SetPlatformRoot("");
    if (bytes.size() < sizeof(DspSharedMem))
        return false;
    const uint8_t written = static_cast<uint8_t>(bytes[offsetof(DspSharedMem, writeCounter)]);
    const size_t at = offsetof(DspSharedMem, ring) + ((written + 3) % 4) * sizeof(AudioRateParams);
    std::memcpy(&block, bytes.data() + at, sizeof block);
    return true;
}

template <class Condition> bool Eventually(Condition condition, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The "USB MIDI" pipes a user writes to and reads from.
class UserMidiPort
{
  public:
    explicit UserMidiPort(const RunFolder& folder)
    {
        const std::string root = folder.PlatformRoot();
        mIn = ::open((root + FifoRawMidiBackend::kInputPath).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        mOut = ::open((root + FifoRawMidiBackend::kOutputPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~UserMidiPort()
    {
        if (mIn >= 0)
            ::close(mIn);
        if (mOut >= 0)
            ::close(mOut);
    }
    bool IsOpen() const { return mIn >= 0 && mOut >= 0; }
    bool Send(std::initializer_list<uint8_t> bytes)
    {
        const std::vector<uint8_t> data(bytes);
        return ::write(mIn, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    }
    // Without the MIDI clock and active sensing, which run between and
    // inside messages.
    std::vector<uint8_t> Received()
    {
        uint8_t buffer[256];
        ssize_t n;
        while ((n = ::read(mOut, buffer, sizeof buffer)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] != 0xF8 && buffer[i] != 0xFE)
                    mReceived.push_back(buffer[i]);
        return mReceived;
    }

  private:
    int mIn = -1;
    int mOut = -1;
    std::vector<uint8_t> mReceived;
};

// The wiring of the running program, seen from outside: the user's MIDI port
// in, the DSP's ring block and the MIDI port out.
TEST(KeltrixMidi, MasterVolumeReachesTheRingAndTheInquiryIsAnswered)
{
    RunFolder folder;
    // The port chosen by its id is the instrument's own ("Internal MIDI"),
    // whose messages are always dispatched; its output is external.
    KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM, "hw:0,0"}, {"QUORVANE_ENABLE_SERVER=0"});
    ASSERT_TRUE(keltrix.Started());
    ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();
    EXPECT_EQ(keltrix.Out().find("No MIDI input port with the id"), std::string::npos) << keltrix.Out();

    AudioRateParams block{};
    ASSERT_TRUE(Eventually([&] { return ReadNewestBlock(folder, block) && block.mainOutput.active == 1; }))
        << "the main output never ran in a slice";

    UserMidiPort port(folder);
    ASSERT_TRUE(port.IsOpen());
    // Half the volume first: the output starts at full volume.
    ASSERT_TRUE(port.Send({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}));
    const int32_t half = MainOutputBase::MasterVolumeToQ31(0x40 * 128);
    EXPECT_TRUE(
        Eventually([&] { return ReadNewestBlock(folder, block) && block.mainOutput.masterGain == half; }))
        << std::hex << block.mainOutput.masterGain;
    ASSERT_TRUE(port.Send({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}));
    EXPECT_TRUE(Eventually(
        [&] { return ReadNewestBlock(folder, block) && block.mainOutput.masterGain == 0x7FFFFFFF; }))
        << std::hex << block.mainOutput.masterGain;

    ASSERT_TRUE(port.Send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    const std::vector<uint8_t> reply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x7D, 67, 1, 0, 0, 1, 0, 1, 0, 0xF7};
    EXPECT_TRUE(Eventually([&] { return port.Received() == reply; })) << port.Received().size() << " bytes";

    // A note-on runs through the same entry without disturbing the run.
    ASSERT_TRUE(port.Send({0x90, 60, 100, 0x80, 60, 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keltrix.Interrupt();
    EXPECT_EQ(keltrix.Wait(), 0);
    EXPECT_NE(keltrix.Out().find("Global settings have been written."), std::string::npos);
}

TEST(KeltrixMidi, UnmappableDspWindowEndsStartUpWithCode1)
{
    RunFolder folder;
    SetPlatformRoot(folder.PlatformRoot());
    const std::string window = Platform::PhysicalMemoryWindow::FilePath(0x8E300000);
    SetPlatformRoot("");
    // A folder where the window's file belongs: the window cannot be mapped.
    std::filesystem::create_directories(window);
    const Result result = RunKeltrix(folder, {KELTRIX_DSP_PROGRAM});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("mapping m_DspSharedMem failed"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("WakeupDsp() complete"), std::string::npos) << result.out;
}
} // namespace
} // namespace Quorvane::Testing
