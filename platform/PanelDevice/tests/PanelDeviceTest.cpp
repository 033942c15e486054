/*
 * Runs the PanelDevice functions against a real local socket, or a plain file, placed at the
 * panel's device path under a temporary platform root. A fixture owns the root and the listening
 * socket, and the test plays the device by sending records from the accepted end. The root has to
 * be set and the node has to exist before Open, which chooses between socket and file by what it
 * finds there.
 */
#include "platform/PanelDevice/PanelDevice.h"

#include "Util/PlatformRoot.h"
#include "Util/tests/support/TemporaryFolder.h"
#include "kernel/include/hbx_panel_records.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace Quorvane
{
namespace
{
// The device node of a platform root of its own, served as the stand-in
// serves it.
class DeviceNode
{
  public:
    DeviceNode()
    {
        std::filesystem::create_directories(mRoot.Path() + "/dev");
        SetPlatformRoot(mRoot.Path());
    }
    ~DeviceNode()
    {
        if (mListener >= 0)
            ::close(mListener);
        SetPlatformRoot("");
    }
    std::string Path() const { return mRoot.Path() + HBX_PANEL_DEVICE_PATH; }
    void Listen(int type)
    {
        mListener = ::socket(AF_UNIX, type, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Path().c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // The backlog lets the connect inside Open finish before Accept is called, so one thread
        // can play both ends.
        ASSERT_EQ(::listen(mListener, 1), 0);
    }
    int Accept() const { return ::accept(mListener, nullptr, nullptr); }

  private:
    Testing::TemporaryFolder mRoot{"panel-device"};
    int mListener = -1;
};

// The code fits the last byte of the four-byte big-endian field; 1 to 4 are filler data that show
// up in a comparison.
std::vector<uint8_t> Record(uint8_t code)
{
    return {0, 0, 0, code, 1, 2, 3, 4};
}

// What the stand-in sent before a read is there for it, whole; a read with
// nothing pending answers 0 at once; a peer gone is an error, not silence.
TEST(PanelDeviceReads, AReadFindsWhatWasSentSinceTheLastAndTellsAPeerGone)
{
    // The two types take different ways through the code: Open tries a packet socket first and
    // falls back to a stream socket, and Read gathers packets one by one but takes a stream in one
    // call.
    for (int type : {SOCK_SEQPACKET, SOCK_STREAM})
    {
        SCOPED_TRACE(type == SOCK_SEQPACKET ? "packet socket" : "stream socket");
        DeviceNode node;
        node.Listen(type);
        const int device = PanelDevice::Open();
        ASSERT_GE(device, 0);
        const int peer = node.Accept();
        ASSERT_GE(peer, 0);
        uint8_t buffer[64] = {};
        EXPECT_EQ(PanelDevice::Read(device, buffer, sizeof buffer), 0);

        const std::vector<uint8_t> first = Record(7);
        ASSERT_EQ(::send(peer, first.data(), first.size(), 0), 8);
        ASSERT_EQ(PanelDevice::Read(device, buffer, sizeof buffer), 8);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), first);
        EXPECT_EQ(PanelDevice::Read(device, buffer, sizeof buffer), 0) << "read twice";

        const std::vector<uint8_t> second = Record(9);
        ASSERT_EQ(::send(peer, first.data(), first.size(), 0), 8);
        ASSERT_EQ(::send(peer, second.data(), second.size(), 0), 8);
        // Two sends come back from one read, 8 + 8 = 16 bytes, in the order they were sent.
        ASSERT_EQ(PanelDevice::Read(device, buffer, sizeof buffer), 16);
        EXPECT_EQ(std::vector<uint8_t>(buffer + 8, buffer + 16), second);

        ::close(peer);
        // Cleared so that the value checked below can only come from this read.
        errno = 0;
        EXPECT_EQ(PanelDevice::Read(device, buffer, sizeof buffer), -1);
        EXPECT_EQ(errno, ECONNRESET);
        PanelDevice::Close(device);
    }
}

// A node that is no socket is read as a file.
TEST(PanelDeviceReads, ANodeThatIsNoSocketIsReadAsAFile)
{
    DeviceNode node;
    const std::vector<uint8_t> record = Record(3);
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // Open looks at the file.
    std::ofstream(node.Path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    const int device = PanelDevice::Open();
    ASSERT_GE(device, 0);
    uint8_t buffer[64] = {};
    ASSERT_EQ(PanelDevice::Read(device, buffer, sizeof buffer), 8);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), record);
    // The end of the file reads as 0, the same answer as a socket with nothing pending.
    EXPECT_EQ(PanelDevice::Read(device, buffer, sizeof buffer), 0);
    PanelDevice::Close(device);
}
} // namespace
} // namespace Quorvane
