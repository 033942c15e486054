// The application's MIDI forward on the PC run's pipe ports: bytes written
// to the first virtual port leave the first USB MIDI port unchanged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Engine/Engine.h"
#include "HeapCallCounter.h"
#include "MIDI/AlsaRawMidiDevice.h"
#include "MIDI/MidiDeviceManager.h"
#include "MIDI/MidiMessage.h"
#include "Util/PlatformRoot.h"
#include "application/Products/M27350/Proto1Test/Proto1TestPanel.h"
#include "platform/RawMidi/FifoRawMidiBackend.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Proto1Test;
using ForwardBytes = std::vector<uint8_t>;

namespace
{
// One pipe as a user's program holds it: open both ways, so that opening
// never waits for the other side.
class ForwardPipe
{
  public:
    // O_NONBLOCK also matters for reading: an empty pipe makes read return -1 instead of blocking,
    // which is what ends the loop in Drain.
    explicit ForwardPipe(const std::string& path) : mFd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~ForwardPipe()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool IsOpen() const { return mFd >= 0; }
    bool Write(const ForwardBytes& bytes)
    {
        // A partial write counts as a failure, so a test cannot go on with half a message sent.
        return ::write(mFd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Everything read so far, once at least count bytes came or 30 s passed.
    ForwardBytes ReadAtLeast(std::size_t count)
    {
        // The deadline limits a failing run. On timeout the bytes gathered so far are returned,
        // and the caller's comparison reports the difference.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mRead.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return mRead;
    }
    // Returns everything read since the pipe was opened, not just the new bytes, so callers
    // compare totals.
    ForwardBytes Drain()
    {
        uint8_t buffer[256];
        ssize_t n;
        while ((n = ::read(mFd, buffer, sizeof buffer)) > 0)
            mRead.insert(mRead.end(), buffer, buffer + n);
        return mRead;
    }

  private:
    int mFd;
    ForwardBytes mRead;
};

// A platform root of its own whose pipe ports become the default MIDI type.
class Proto1Forward : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(Engine::GetInstance(), nullptr) << "it runs the ports' polling pool";
        const char* tmp = std::getenv("TMPDIR");
        // The process id and the test name keep parallel runs apart. Removing the directory first
        // clears what an earlier process with the same id may have left.
        mRoot = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                ("proto1-forward-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        // Must come before UsePorts, whose "/dev/..." pipes are looked for below this root by
        // Path.
        SetPlatformRoot(mRoot.string());
    }
    void TearDown() override
    {
        SetPlatformRoot("");
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(mRoot, ignored);
    }

    // The manager keeps the type; each test makes its own.
    MidiDeviceType* UsePorts(std::vector<FifoRawMidiBackend::Pair> pairs)
    {
        auto backend = std::make_shared<FifoRawMidiBackend>(std::move(pairs));
        EXPECT_TRUE(backend->IsAvailable());
        auto* type = new AlsaRawMidiDeviceType(backend);
        // Registered as the default type, which is the one Proto1TestPanel asks for in its
        // constructor, so this has to run before a panel is made.
        MidiDeviceManager::GetInstance()->RegisterDeviceType(type, true);
        return type;
    }
    // "dev/" has no leading slash because appending an absolute path would replace mRoot instead
    // of extending it.
    std::string Path(const std::string& pipe) const { return (mRoot / ("dev/" + pipe)).string(); }

    static FifoRawMidiBackend::Pair PipePair(const std::string& name, const std::string& stem)
    {
        // The port reads its "-in" pipe and writes its "-out" pipe; a test therefore writes to the
        // first and reads from the second.
        return {name, "/dev/" + stem + "-in", "/dev/" + stem + "-out"};
    }

  private:
    std::filesystem::path mRoot;
};

const ForwardBytes kNoteOn = {0x90, 0x3C, 0x64};
const ForwardBytes kClock = {0xF8};
const ForwardBytes kSysEx = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

ForwardBytes Joined(std::initializer_list<ForwardBytes> parts)
{
    ForwardBytes all;
    for (const ForwardBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
} // namespace

// The list holds three decoys beside the right pair: a second virtual port, a name that contains
// "USB MIDI" without beginning with it, and a second USB port.
TEST_F(Proto1Forward, TheFirstVirtualPortReachesTheFirstUsbMidiPortUnchanged)
{
    MidiDeviceType* type =
        UsePorts({PipePair("Virtual Raw MIDI", "virmidi0"), PipePair("Virtual Raw MIDI", "virmidi1"),
                  PipePair("X USB MIDI", "x-usb-midi"), PipePair("USB MIDI", "usb-midi"),
                  PipePair("USB MIDI", "usb-midi-2")});
    // The number after "hw:" is the port's place in the list, which lets the checks below tell
    // equally named ports apart.
    ASSERT_EQ(type->GetInputNames(),
              (std::vector<std::string>{"Virtual Raw MIDI (hw:0,0)", "Virtual Raw MIDI (hw:1,0)",
                                        "X USB MIDI (hw:2,0)", "USB MIDI (hw:3,0)", "USB MIDI (hw:4,0)"}));
    ForwardPipe firstVirtual(Path("virmidi0-in"));
    ForwardPipe secondVirtual(Path("virmidi1-in"));
    ForwardPipe usbOut(Path("usb-midi-out"));
    ForwardPipe otherUsbOut(Path("usb-midi-2-out"));
    ForwardPipe xUsbOut(Path("x-usb-midi-out"));
    ASSERT_TRUE(firstVirtual.IsOpen() && secondVirtual.IsOpen() && usbOut.IsOpen() && xUsbOut.IsOpen());

    Proto1TestPanel panel;
    ASSERT_TRUE(panel.GetInputPort());
    ASSERT_TRUE(panel.GetOutputPort());
    EXPECT_EQ(panel.GetInputPort()->GetName(), "Virtual Raw MIDI (hw:0,0)");
    EXPECT_EQ(panel.GetOutputPort()->GetName(), "USB MIDI (hw:3,0)");
    EXPECT_EQ(panel.GetInputPort(), type->CreateInputDevice("Virtual Raw MIDI (hw:0,0)"))
        << "one device per port";

    // Written first, so that a wrongly forwarded note would have the most time to appear. It would
    // add 3 bytes to the 13 expected.
    ASSERT_TRUE(secondVirtual.Write(kNoteOn));
    ASSERT_TRUE(firstVirtual.Write(kNoteOn));
    ASSERT_TRUE(firstVirtual.Write(kClock));
    // A message split over two writes goes out whole.
    ASSERT_TRUE(firstVirtual.Write({0xF0, 0x43, 0x10}));
    ASSERT_TRUE(firstVirtual.Write({0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
    const ForwardBytes expected = Joined({kNoteOn, kClock, kSysEx});
    EXPECT_EQ(usbOut.ReadAtLeast(expected.size()), expected);
    // Gives stray bytes time to arrive. Drain returns the running total, so equality with expected
    // means nothing was added.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(usbOut.Drain(), expected) << "nothing more, nothing of the second virtual port";
    EXPECT_TRUE(xUsbOut.Drain().empty());
    EXPECT_TRUE(otherUsbOut.Drain().empty());
}

// "Serial MIDI" matches neither prefix, so the first panel gets an input alone; the second type
// offers no virtual port, so its panel gets an output alone and registers no listener.
TEST_F(Proto1Forward, WithoutAnOutputTheMessagesAreDroppedAndWithoutAnInputNothingIsOpened)
{
    UsePorts({PipePair("Virtual Raw MIDI", "virmidi0"), PipePair("Serial MIDI", "serial")});
    {
        Proto1TestPanel panel;
        ASSERT_TRUE(panel.GetInputPort());
        EXPECT_FALSE(panel.GetOutputPort());
        // Delivered to the application, which has nowhere to send it.
        panel.GetInputPort()->PublishMessage(panel.GetInputPort().get(), MidiMessage(kNoteOn.data(), 3));
    }

    UsePorts({PipePair("USB MIDI", "usb-midi")});
    Proto1TestPanel panel;
    EXPECT_FALSE(panel.GetInputPort());
    EXPECT_TRUE(panel.GetOutputPort());
}

TEST_F(Proto1Forward, OnceTheApplicationIsGoneNoMessageReachesIt)
{
    MidiDeviceType* type =
        UsePorts({PipePair("Virtual Raw MIDI", "virmidi0"), PipePair("USB MIDI", "usb-midi")});
    ForwardPipe usbOut(Path("usb-midi-out"));
    // Held beyond the application, as the engine holds the ports it opened.
    std::shared_ptr<MidiInputDevice> input = type->CreateInputDevice("Virtual Raw MIDI (hw:0,0)");
    // Keeps the output device alive between rounds, so each new panel does not have to be the one
    // holding it.
    std::shared_ptr<MidiOutputDevice> output = type->CreateOutputDevice("USB MIDI (hw:1,0)");
    ASSERT_TRUE(input);

    // Another thread publishes all the while, as the polling thread would.
    std::atomic<bool> publishing{true};
    // Publishing overlaps both construction and destruction of the panels, which exercises
    // attaching the listener last and waiting on removal.
    std::thread publisher(
        [&]
        {
            const MidiMessage clock(kClock.data(), 1);
            while (publishing)
                input->PublishMessage(input.get(), clock);
        });
    for (int round = 0; round < 20; ++round)
    {
        auto panel = std::make_unique<Proto1TestPanel>();
        ASSERT_EQ(panel->GetInputPort(), input);
        EXPECT_TRUE(input->HasListener(panel.get()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The address is kept for the lookup alone; the object behind it no longer exists and must
        // not be dereferenced.
        Proto1TestPanel* gone = panel.get();
        panel.reset();
        EXPECT_FALSE(input->HasListener(gone));
    }
    publishing = false;
    // Joined before the locals that the thread captured by reference go out of scope.
    publisher.join();

    usbOut.Drain();
    // The panels have forwarded an unknown number of clock bytes by now, so the check compares
    // against this total instead of zero.
    const std::size_t before = usbOut.Drain().size();
    ForwardPipe virtualIn(Path("virmidi0-in"));
    // This note takes the real path through the pipe and the polling thread, with no panel left to
    // forward it.
    ASSERT_TRUE(virtualIn.Write(kNoteOn));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(usbOut.Drain().size(), before);
}

TEST_F(Proto1Forward, AThousandForwardedMessagesTakeNoHeap)
{
    UsePorts({PipePair("Virtual Raw MIDI", "virmidi0"), PipePair("USB MIDI", "usb-midi")});
    ForwardPipe usbOut(Path("usb-midi-out"));
    Proto1TestPanel panel;
    ASSERT_TRUE(panel.GetInputPort() && panel.GetOutputPort());
    MidiInputDevice* input = panel.GetInputPort().get();
    const MidiMessage note(kNoteOn.data(), 3);
    const MidiMessage sysEx(kSysEx.data(), static_cast<int>(kSysEx.size()));
    // One message goes through before counting starts, so that work done on first use is not
    // counted.
    input->PublishMessage(input, note);
    Testing::StartCountingHeapCalls();
    // Even rounds send the 3-byte note and odd ones the 9-byte SysEx, 500 of each.
    for (int i = 0; i < 1000; ++i)
        input->PublishMessage(input, i % 2 == 0 ? note : sysEx);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // 3 + 1500 + 4500 = 6003 bytes. They are read after counting has stopped, since growing the
    // read buffer allocates; until then the pipe has to hold them all.
    EXPECT_EQ(usbOut.ReadAtLeast(3 + 500 * 3 + 500 * kSysEx.size()).size(),
              3 + 500 * 3 + 500 * kSysEx.size());
}
