/*
 * Plays the panel device over a local stream socket and builds the records and messages the driver
 * tests use. The peer makes a temporary platform root and listens at the device path inside it, so
 * a driver that finds its device through that root connects here. A test makes the peer, lets the
 * driver open, calls Accept, and then uses Send and Receive. The free functions are builders
 * without state.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdlib.h>

#include "UI/PanelDriver/Event/AnalogValueEvent.pb.h"
#include "UI/PanelDriver/Event/EncoderEvent.pb.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "Util/PlatformRoot.h"

namespace Quorvane::Testing
{
// A platform root whose "/dev/hbx_panel" is a local socket this side
// serves: what the driver writes is read back here, events are sent from here.
class PanelDevicePeer
{
  public:
    PanelDevicePeer()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/quorvane-panel-XXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::create_directories(mRoot / "dev");
        // The root is set by a free function, not per object, so two peers alive at once would
        // overwrite each other's setting.
        SetPlatformRoot(mRoot.string());
        mListener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (mRoot / "dev/hbx_panel").string();
        // The struct is zeroed and its last byte is left out of the copy, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // From here a connection can complete before Accept is called, which lets the driver open
        // first on the same thread.
        listen(mListener, 4);
    }
    ~PanelDevicePeer()
    {
        Disconnect();
        close(mListener);
        SetPlatformRoot("");
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    // Takes the driver's connection; call after the driver opened.
    bool Accept()
    {
        pollfd p{mListener, POLLIN, 0};
        // If no driver connects, this gives up after 2 seconds instead of blocking in accept.
        if (poll(&p, 1, 2000) != 1)
            return false;
        mPeer = accept(mListener, nullptr, nullptr);
        return mPeer >= 0;
    }
    void Disconnect()
    {
        if (mPeer >= 0)
            close(mPeer);
        // Resetting to -1 lets the destructor call this again without closing the descriptor
        // twice.
        mPeer = -1;
    }
    void Send(const std::vector<uint8_t>& bytes) { (void)!write(mPeer, bytes.data(), bytes.size()); }
    // Everything received so far, each write of the driver as one piece
    // when the driver's passes are apart.
    std::vector<uint8_t> Receive()
    {
        std::vector<uint8_t> bytes;
        uint8_t buffer[4096];
        for (;;)
        {
            // Takes only what has already arrived; an empty result can mean that the driver has
            // not written yet.
            const ssize_t n = recv(mPeer, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    const std::filesystem::path& Root() const { return mRoot; }

  private:
    std::filesystem::path mRoot;
    int mListener = -1;
    int mPeer = -1;
};

// Builds one 8-byte record: the code with its highest byte first, then four data bytes. Code
// 0x0102 gives 00 00 01 02, and -1 gives FF FF FF FF.
inline std::vector<uint8_t> EventRecord(int32_t code, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3)
{
    const uint32_t c = static_cast<uint32_t>(code);
    return {static_cast<uint8_t>(c >> 24),
            static_cast<uint8_t>(c >> 16),
            static_cast<uint8_t>(c >> 8),
            static_cast<uint8_t>(c),
            d0,
            d1,
            d2,
            d3};
}

// The panel's inputs as the driver hands them on.
inline TavuProtocolMessage::SwitchEvent SwitchEventOf(int id, bool pressed = true)
{
    TavuProtocolMessage::SwitchEvent event;
    event.set_switch_id(id);
    event.set_type(pressed ? TavuProtocolMessage::SwitchEvent::TYPE_ON
                           : TavuProtocolMessage::SwitchEvent::TYPE_OFF);
    return event;
}

inline TavuProtocolMessage::EncoderEvent EncoderEventOf(int id, int clicks)
{
    TavuProtocolMessage::EncoderEvent event;
    event.set_encoder_id(id);
    event.set_value(clicks);
    return event;
}

// A knob, slider, pedal or touch bar reading.
inline TavuProtocolMessage::AnalogValueEvent AnalogEventOf(int channel, int value)
{
    TavuProtocolMessage::AnalogValueEvent event;
    event.set_channel(channel);
    event.set_value(value);
    return event;
}

inline TavuProtocolMessage::PanelEvent SwitchPanelEvent(int id, bool pressed = true)
{
    TavuProtocolMessage::PanelEvent event;
    *event.mutable_switch_event() = SwitchEventOf(id, pressed);
    return event;
}

inline TavuProtocolMessage::PanelEvent AnalogPanelEvent(int channel, int value)
{
    TavuProtocolMessage::PanelEvent event;
    *event.mutable_analog_value_event() = AnalogEventOf(channel, value);
    return event;
}
} // namespace Quorvane::Testing
