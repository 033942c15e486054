/*
 * Tests the named-pipe MIDI backend by playing the outside user: each test makes the pipes in a
 * temporary platform root, opens ports through the backend and opens the other ends by path. They
 * check the listed names, bytes passing both ways and reads that never block. Input arrives
 * through a watcher thread, so a read soon after a write may still find nothing; the tests poll
 * for it. Output is written straight to the pipe and can be read back at once.
 */
#include "platform/RawMidi/FifoRawMidiBackend.h"
#include "MIDI/AlsaRawMidiDevice.h"
#include "Util/PlatformRoot.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace Quorvane
{
namespace
{
// Reads as the polling job does, pass after pass, until something came.
ssize_t ReadWhenArrived(RawMidiPort& port, uint8_t* buffer, size_t size)
{
    ssize_t n = port.Read(buffer, size);
    // Gives up after 20000 passes of 500 microseconds, at least 10 seconds, and then returns the
    // last result, zero or negative, for the caller's check to fail on.
    for (int pass = 0; n <= 0 && pass < 20000; ++pass)
    {
        ::usleep(500);
        n = port.Read(buffer, size);
    }
    return n;
}

// A platform root of its own, where the pipes are made.
class FifoRootFolder
{
  public:
    // Must come before the backend in a test: the pipe paths are resolved against the root both
    // when the pipes are made and at every Open. Declared first, it is also destroyed last.
    FifoRootFolder() { SetPlatformRoot(mRoot.Path()); }
    ~FifoRootFolder() { SetPlatformRoot(""); }
    std::string At(const char* path) const { return mRoot.Path() + path; }

  private:
    Testing::TemporaryFolder mRoot{"fifo-midi"};
};

TEST(FifoRawMidiBackend, AUsbAndASerialPortNeitherTakenAsTheKeybed)
{
    FifoRootFolder root;
    auto backend = std::make_shared<FifoRawMidiBackend>();
    ASSERT_TRUE(backend->IsAvailable(0));
    ASSERT_TRUE(backend->IsAvailable(1));
    for (const char* path : {FifoRawMidiBackend::kInputPath, FifoRawMidiBackend::kOutputPath,
                             FifoRawMidiBackend::kSerialInputPath, FifoRawMidiBackend::kSerialOutputPath})
        EXPECT_TRUE(std::filesystem::is_fifo(root.At(path))) << path;

    AlsaRawMidiDeviceType type(backend);
    type.ScanForDevices();
    const std::vector<std::string> names = {"USB MIDI (hw:0,0)", "Serial MIDI #0 (hw:1,0)"};
    EXPECT_EQ(type.GetInputNames(), names);
    EXPECT_EQ(type.GetOutputNames(), names);
    EXPECT_EQ(type.GetKeybedPortId(), "") << "one serial port is no keybed";
    // The default pairs give cards 0 and 1 only, so card 2 matches no port.
    EXPECT_EQ(backend->Open("hw:2,0", true), nullptr);
}

TEST(FifoRawMidiBackend, TheSerialPipesCarryBytesBothWays)
{
    FifoRootFolder root;
    FifoRawMidiBackend backend;
    std::unique_ptr<RawMidiPort> input = backend.Open("hw:1,0", true);
    std::unique_ptr<RawMidiPort> output = backend.Open("hw:1,0", false);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    // A non-blocking open for writing fails on a pipe without a reader. The input port opened
    // above holds the pipe for reading and writing, so it counts as that reader and has to be
    // opened first.
    const int user = ::open(root.At(FifoRawMidiBackend::kSerialInputPath).c_str(), O_WRONLY | O_NONBLOCK);
    const int reply = ::open(root.At(FifoRawMidiBackend::kSerialOutputPath).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(user, 0);
    ASSERT_GE(reply, 0);

    const uint8_t sent[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    ASSERT_EQ(::write(user, sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
    uint8_t got[16] = {};
    // The six bytes were written in one piece, small enough for a pipe to take whole, so a single
    // read returns them all.
    EXPECT_EQ(ReadWhenArrived(*input, got, sizeof got), static_cast<ssize_t>(sizeof sent));
    EXPECT_EQ(std::vector<uint8_t>(got, got + sizeof sent), std::vector<uint8_t>(sent, sent + sizeof sent));
    // The read before got 6 of 16 possible bytes, which put the port back to empty, so this one is
    // refused without touching the pipe.
    EXPECT_LT(input->Read(got, sizeof got), 0) << "nothing more waits";

    const uint8_t bend[] = {0xE2, 0x00, 0x40};
    ASSERT_EQ(output->Write(bend, sizeof bend), static_cast<ssize_t>(sizeof bend));
    EXPECT_EQ(::read(reply, got, sizeof got), static_cast<ssize_t>(sizeof bend));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(bend, bend + 3));
    // The USB pipes are apart: nothing of this reached them.
    const int usb = ::open(root.At(FifoRawMidiBackend::kOutputPath).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(usb, 0);
    // Nobody has this pipe open for writing, so the read reports an end with 0 instead of failing;
    // either result means no bytes.
    EXPECT_LE(::read(usb, got, sizeof got), 0);
    ::close(usb);
    ::close(user);
    ::close(reply);
}
// An input is read without blocking: bytes that arrive between two reads are
// found by the next ones, all of them, and a read with nothing waiting
// answers at once, however often the input went empty before.
TEST(FifoRawMidiBackend, AnInputFindsWhatArrivedBetweenItsReads)
{
    FifoRootFolder root;
    FifoRawMidiBackend backend;
    std::unique_ptr<RawMidiPort> input = backend.Open("hw:0,0", true);
    ASSERT_NE(input, nullptr);
    const int user = ::open(root.At(FifoRawMidiBackend::kInputPath).c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(user, 0);
    uint8_t got[256] = {};
    EXPECT_EQ(input->Read(got, sizeof got), -EAGAIN) << "nothing sent yet";

    // Each round takes the port from empty to readable and back, which shows that the watcher is
    // armed again after every short read. The note number changes from 0x3C to 0x3E, so a stale
    // byte would show.
    for (uint8_t round = 0; round < 3; ++round)
    {
        const uint8_t note[] = {0x90, static_cast<uint8_t>(0x3C + round), 0x40};
        ASSERT_EQ(::write(user, note, sizeof note), static_cast<ssize_t>(sizeof note));
        ASSERT_EQ(ReadWhenArrived(*input, got, sizeof got), static_cast<ssize_t>(sizeof note)) << int(round);
        EXPECT_EQ(got[1], note[1]);
        EXPECT_EQ(input->Read(got, sizeof got), -EAGAIN) << "read empty in round " << int(round);
    }

    // More than one read takes: the input stays readable until it is empty.
    std::vector<uint8_t> burst(600);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(::write(user, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    std::vector<uint8_t> received;
    // Only the first read has to wait. The 600 bytes come as 256, 256 and 88: a full read leaves
    // the port readable, and the short last one marks it empty.
    ssize_t n = ReadWhenArrived(*input, got, sizeof got);
    while (n > 0)
    {
        received.insert(received.end(), got, got + n);
        // Stops once all bytes are in, so the check after the loop makes the first read of the
        // emptied input.
        n = received.size() < burst.size() ? input->Read(got, sizeof got) : 0;
    }
    EXPECT_EQ(received, burst);
    EXPECT_EQ(input->Read(got, sizeof got), -EAGAIN);

    // Closing with bytes unread does not wait for a reader.
    ASSERT_EQ(::write(user, burst.data(), 3), 3);
    // The watcher may be in its poll or waiting for a read to empty the pipe. The destructor has
    // to wake it from either, or joining it would hang the test here.
    input.reset();
    ::close(user);
}
} // namespace
} // namespace Quorvane
