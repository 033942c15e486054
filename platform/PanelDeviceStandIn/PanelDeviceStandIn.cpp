// The front panel and keybed of a PC run. It serves "/dev/hbx_panel" under
// the platform root as a packet socket (each write of the driver arrives
// whole, as at the character device) and keeps the module's
// "keyboard_scan_status" attribute there as a file. A script drives it
// through a second, line-based socket: each line is one action, answered by
// one line ("ok", "dropped", "error ..." or a JSON object).
//
//   switch on|off ID            switch events (codes 3, 5)
//   encoder ID STEPS            code 6
//   analog CHANNEL VALUE        code 11 (kept for requests)
//   key on|off KEY INTERVAL [STATUS]
//                               codes 1, 2; dropped while the keybed scan
//                               status reads "d"
//   jack TYPE 0|1               code 12 (kept for requests)
//   calibration finished LINE | parameter LINE [HEX] | line LINE
//                               codes 14, 15 (64 bytes), 16
//   raw HEX                     the bytes as they are
//   split N ACTION              the action's record as its first N bytes, the
//                               rest in a later read
//   read                        the command records since the last read, the
//                               size of every write, and the panel they imply
//   panel, status, quit
#include "Util/PlatformRoot.h"
#include "kernel/include/hbx_panel_records.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* kScanStatusPath = "/sys/class/hbx_panel_dev/hbx_panel/keyboard_scan_status";
constexpr const char* kControlPath = "/dev/hbx_panel-control";
// How long the rest of a split record is held back, so that the driver can read the first part on
// its own in between.
constexpr auto kSplitDelay = std::chrono::milliseconds(20);
// Display id to the first 7-segment position, as the driver numbers them.
constexpr int kDisplayStart[4] = {0, 2, 3, 4};
constexpr int kSevenSegmentPositions = 8;

// Written by the signal handler and tested by the loop in Run; this is the type a handler may set
// without a data race in the same thread.
volatile std::sig_atomic_t sStop = 0;

void HandleSignal(int)
{
    sStop = 1;
}

std::string Hex(const uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Ignores white space, so "01 02" and "0102" give the same two bytes. An odd number of digits
// fails before out is touched, but a bad pair fails after out was cleared, so on false its content
// must not be used.
bool ParseHex(const std::string& text, Bytes& out)
{
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2)
    {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // Both characters have to be consumed: "1g" stops after the first and is refused.
        if (end != pair.c_str() + 2)
            return false;
        out.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c >= 0x7F)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// Builds the eight bytes of one event: the code, big-endian, in bytes 0 to 3 and the data in 4 to
// 7. Code 11 starts 00 00 00 0b.
Bytes EventRecord(int32_t code, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3)
{
    Bytes record(HBX_PANEL_RECORD_SIZE);
    hbx_panel_put_be32(record.data(), static_cast<uint32_t>(code));
    record[4] = d0;
    record[5] = d1;
    record[6] = d2;
    record[7] = d3;
    return record;
}

// Returns a listening descriptor, or -1. Errors in the folder and file steps are ignored here
// because bind then fails and reports them.
int Listen(const std::string& path, int type)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // A socket file left by an earlier run would make bind fail with the address in use.
    std::filesystem::remove(path, ignored);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, since the terminating zero needs a place: the copy below takes
    // size + 1 bytes.
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(descriptor, 4) != 0)
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

struct Led
{
    std::string state;
    // -1 when the record carried 0xFF instead of a brightness.
    int brightness = 0;
    // -1 unless a code 3 record gave a rate.
    int rate = -1;
};

// What the command records written so far imply for the panel.
struct Panel
{
    // An entry appears with the first record that names its id, so the JSON lists the LEDs written
    // to so far and not those the panel has.
    std::map<int, Led> leds;
    std::map<int, std::pair<int, int>> bars; // line -> (type, value)
    // -1 until a code 19 record arrives.
    int barBehavior = -1;
    std::map<int, int> volumeLeds;
    std::string sevenSegment = std::string(kSevenSegmentPositions, ' ');
    std::map<int, std::pair<int, int>> cycleLeds;                       // id -> (pattern, frequency Q12)
    std::map<int, std::map<std::pair<int, int>, std::string>> lcdTexts; // id -> (x, y) -> text
    std::map<int, int> lcdContrast;
    int lcdBoxes = 0;
    // Grows by one value per code 16 record and is not emptied by the "read" action.
    std::vector<int> audioControl;

    // The separator starts empty in each section and becomes a comma after the first entry, which
    // avoids a trailing comma. The maps iterate in key order, so equal states give equal text.
    std::string Json() const
    {
        std::ostringstream out;
        out << "{\"leds\":{";
        const char* comma = "";
        for (const auto& [id, led] : leds)
        {
            out << comma << "\"" << id << "\":{\"state\":\"" << led.state
                << "\",\"brightness\":" << led.brightness << ",\"rate\":" << led.rate << "}";
            comma = ",";
        }
        out << "},\"bars\":{";
        comma = "";
        for (const auto& [line, bar] : bars)
        {
            out << comma << "\"" << line << "\":{\"type\":" << bar.first << ",\"value\":" << bar.second
                << "}";
            comma = ",";
        }
        out << "},\"bar_behavior\":" << barBehavior << ",\"volume_leds\":{";
        comma = "";
        for (const auto& [id, value] : volumeLeds)
        {
            out << comma << "\"" << id << "\":" << value;
            comma = ",";
        }
        out << "},\"seven_segment\":" << JsonText(sevenSegment) << ",\"cycle_leds\":{";
        comma = "";
        for (const auto& [id, cycle] : cycleLeds)
        {
            out << comma << "\"" << id << "\":{\"pattern\":" << cycle.first
                << ",\"frequency_q12\":" << cycle.second << "}";
            comma = ",";
        }
        out << "},\"lcd\":{";
        comma = "";
        for (const auto& [id, texts] : lcdTexts)
        {
            out << comma << "\"" << id << "\":[";
            const char* inner = "";
            for (const auto& [at, text] : texts)
            {
                out << inner << "{\"x\":" << at.first << ",\"y\":" << at.second
                    << ",\"text\":" << JsonText(text) << "}";
                inner = ",";
            }
            out << "]";
            comma = ",";
        }
        out << "},\"lcd_contrast\":{";
        comma = "";
        for (const auto& [id, contrast] : lcdContrast)
        {
            out << comma << "\"" << id << "\":" << contrast;
            comma = ",";
        }
        out << "},\"lcd_boxes\":" << lcdBoxes << ",\"audio_control\":[";
        comma = "";
        for (int value : audioControl)
        {
            out << comma << value;
            comma = ",";
        }
        out << "]}";
        return out.str();
    }
};

// Plays the device on one thread, so its state needs no locks. Run polls the sockets; driver
// writes go through TakeWrite to TakeRecord, which logs them, updates the panel and answers
// requests. Control lines go through Perform to BuildEvent, and the resulting event leaves by
// SendEvent on the driver's connection. Start must succeed before Run is called.
class StandIn
{
  public:
    bool Start()
    {
        mDeviceListener = Listen(Quorvane::PlatformPath(HBX_PANEL_DEVICE_PATH), SOCK_SEQPACKET);
        mControlListener = Listen(Quorvane::PlatformPath(kControlPath), SOCK_STREAM);
        if (mDeviceListener < 0 || mControlListener < 0)
            return false;
        const std::filesystem::path scan = Quorvane::PlatformPath(kScanStatusPath);
        std::error_code ignored;
        std::filesystem::create_directories(scan.parent_path(), ignored);
        // The module holds the keybed in reset until someone writes "e".
        std::ofstream(scan) << "d\n";
        return true;
    }

    void Run()
    {
        while (sStop == 0 && !mQuit)
        {
            std::vector<pollfd> fds;
            // The slots have a fixed order that the code after poll relies on: device listener,
            // control listener, the driver if there is one, then the clients in the order of
            // mClients.
            fds.push_back({mDeviceListener, POLLIN, 0});
            fds.push_back({mControlListener, POLLIN, 0});
            // What the answers below stand for: accepting may change both.
            const int polledDriver = mDriver;
            if (polledDriver >= 0)
                fds.push_back({polledDriver, POLLIN, 0});
            for (const Client& client : mClients)
                fds.push_back({client.descriptor, POLLIN, 0});
            // The wait is bounded so that a signal arriving between the loop's test and poll is
            // noticed within 200 ms. With a split record pending, 5 ms keeps its second part close
            // to its due time.
            int timeout = 200;
            if (!mDelayed.empty())
                timeout = 5;
            // An interrupted poll is no failure: the revents fields still hold the 0 set above, so
            // nothing is read and the loop condition sees sStop.
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                break;
            // Runs before the clients are read, so a part that is due goes out ahead of events
            // from this pass's actions.
            SendDelayed();
            if (fds[0].revents & POLLIN)
                AcceptDriver();
            if (fds[1].revents & POLLIN)
                AcceptClient();
            std::size_t next = 2;
            if (polledDriver >= 0)
            {
                // A driver replaced meanwhile is read at the next pass.
                if (mDriver == polledDriver && (fds[next].revents & (POLLIN | POLLHUP | POLLERR)))
                    ReadDriver();
                ++next;
            }
            // next moves with every slot, i only past a client that stays. With clients A, B and C
            // in slots 2 to 4, dropping B at slot 3 leaves i at 1, which is now C, and next goes
            // on to C's slot 4. Clients accepted in this pass sit at the end without a slot, and
            // the second condition stops before them.
            for (std::size_t i = 0; i < mClients.size() && next < fds.size(); ++next)
            {
                if (fds[next].revents & (POLLIN | POLLHUP | POLLERR))
                {
                    if (!ReadClient(mClients[i]))
                    {
                        close(mClients[i].descriptor);
                        mClients.erase(mClients.begin() + static_cast<long>(i));
                        continue;
                    }
                }
                ++i;
            }
        }
        if (mDriver >= 0)
            close(mDriver);
        for (const Client& client : mClients)
            close(client.descriptor);
        close(mDeviceListener);
        close(mControlListener);
        std::error_code ignored;
        // Removing both socket files lets a later Open fail at once instead of finding a node
        // nobody serves.
        std::filesystem::remove(Quorvane::PlatformPath(HBX_PANEL_DEVICE_PATH), ignored);
        std::filesystem::remove(Quorvane::PlatformPath(kControlPath), ignored);
    }

  private:
    struct Client
    {
        int descriptor = -1;
        // Bytes received but not yet ended by a line feed; a stream socket may deliver a line in
        // pieces.
        std::string input;
    };
    // The rest of a split record. The delay is the same for all, so the queue is in due order and
    // SendDelayed needs to look only at its front.
    struct Delayed
    {
        Clock::time_point due;
        Bytes bytes;
    };

    void AcceptDriver()
    {
        const int descriptor = accept4(mDeviceListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0)
            return;
        // The device has one opener that matters: the latest.
        if (mDriver >= 0)
            close(mDriver);
        mDriver = descriptor;
        // Counts replaced connections as well, so "status" shows whether the driver has
        // reconnected.
        ++mConnections;
    }

    void AcceptClient()
    {
        const int descriptor = accept4(mControlListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0)
            mClients.push_back({descriptor, {}});
    }

    // Takes packets until none is pending. An end of file or an error closes the connection and
    // sets mDriver to -1, which makes Run leave out the driver's slot until the next accept.
    void ReadDriver()
    {
        uint8_t buffer[4096];
        for (;;)
        {
            // With MSG_TRUNC the result is the packet's full length even if only 4096 bytes were
            // stored. The full length is kept for the log, while parsing is limited to what is in
            // the buffer.
            const ssize_t n = recv(mDriver, buffer, sizeof(buffer), MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            if (n <= 0)
            {
                close(mDriver);
                mDriver = -1;
                return;
            }
            TakeWrite(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(buffer)),
                      static_cast<std::size_t>(n));
        }
    }

    // One write of the driver, taken apart into records as the module does.
    void TakeWrite(const uint8_t* bytes, std::size_t size, std::size_t written)
    {
        // Logged before the checks, so a refused write shows up in "writes" too.
        mWrites.push_back(written);
        // A write that is too long is refused as a whole, and none of its records take effect.
        if (written > HBX_PANEL_MAX_WRITE)
        {
            mErrors.push_back("write of " + std::to_string(written) + " bytes refused");
            return;
        }
        std::size_t position = 0;
        while (position < size)
        {
            // Records before the incomplete one have already been applied and stay so.
            if (size - position < HBX_PANEL_RECORD_SIZE)
            {
                mErrors.push_back("incomplete record of " + std::to_string(size - position) + " bytes");
                return;
            }
            const uint8_t* record = bytes + position;
            const int code = record[3];
            // Two codes carry data behind the eight bytes. Code 24 has a block of fixed size; code
            // 27 starts with a count byte, so a count of 6 makes a payload of 7. If the count byte
            // itself is missing, the size is set to 1 and the check below reports the payload as
            // cut short.
            std::size_t payloadSize = 0;
            if (code == 24)
                payloadSize = HBX_PANEL_CALIBRATION_PARAM_SIZE;
            else if (code == 27)
                payloadSize =
                    position + HBX_PANEL_RECORD_SIZE < size ? 1u + record[HBX_PANEL_RECORD_SIZE] : 1u;
            if (size - position < HBX_PANEL_RECORD_SIZE + payloadSize)
            {
                mErrors.push_back("payload of code " + std::to_string(code) + " cut short");
                return;
            }
            TakeRecord(record, record + HBX_PANEL_RECORD_SIZE, payloadSize);
            position += HBX_PANEL_RECORD_SIZE + payloadSize;
        }
    }

    // Logs the record first, so codes the switch does not handle still appear in "read". The
    // switch then either changes the implied panel or answers a request at once from the values
    // the actions have set.
    void TakeRecord(const uint8_t* record, const uint8_t* payload, std::size_t payloadSize)
    {
        const int code = record[3];
        const int p4 = record[4], p5 = record[5], p6 = record[6], p7 = record[7];
        std::ostringstream json;
        json << "{\"code\":" << code << ",\"p\":[" << p4 << "," << p5 << "," << p6 << "," << p7 << "]";
        if (payloadSize > 0)
            json << ",\"payload\":\"" << Hex(payload, payloadSize) << "\"";
        json << "}";
        mRecords.push_back(json.str());

        switch (code)
        {
        case 1:
        case 2:
            mPanel.leds[p7] = {code == 1 ? "off" : "on", p6 == 0xFF ? -1 : p6, -1};
            break;
        case 3:
            // One byte holds both values: the low five bits are the brightness in steps of 4, the
            // top three the rate. 0x5F gives 31 << 2 = 124 and rate 2.
            mPanel.leds[p7] = {"blink", p6 == 0xFF ? -1 : (p6 & 0x1F) << 2, p6 == 0xFF ? -1 : p6 >> 5};
            break;
        case 4:
            mPanel.leds[p7] = {"blink", 127, -1};
            break;
        case 6:
            // Answers with the value last set by the "analog" action, high byte first: 1023 goes
            // out as 0x03, 0xFF. A channel that was never set reads as 0, because the map creates
            // the entry.
            SendEvent(EventRecord(11, 0, static_cast<uint8_t>(p7), static_cast<uint8_t>(mAnalog[p7] >> 8),
                                  static_cast<uint8_t>(mAnalog[p7])));
            break;
        case 8:
            // Reaches only LEDs that an earlier record named; the others stay out of the JSON.
            for (auto& [id, led] : mPanel.leds)
                led = {"off", 0, -1};
            break;
        case 12:
            SendEvent(EventRecord(13, 0, 0, mPressed[p7] ? 1 : 0, static_cast<uint8_t>(p7)));
            break;
        case 15:
            mPanel.bars[p6 & 0x0F] = {p6 >> 4, p7};
            break;
        case 16:
            mPanel.audioControl.push_back(p7);
            break;
        case 17:
        {
            // The top two bits can only give 0 to 3. With p6 = 0x40 and p7 = 0x4A, display 1
            // starts at position 2, so "4" goes to position 2 and "A" to 3.
            const int display = p6 >> 6;
            const int start = display < 4 ? kDisplayStart[display] : 0;
            char digits[3];
            std::snprintf(digits, sizeof(digits), "%02X", p7);
            for (int i = 0; i < 2 && start + i < kSevenSegmentPositions; ++i)
                mPanel.sevenSegment[static_cast<std::size_t>(start + i)] = digits[i];
            break;
        }
        case 18:
            mPanel.volumeLeds[p6] = p7;
            break;
        case 19:
            mPanel.barBehavior = p7;
            break;
        case 20:
            // The type goes in the high four bits and the state in bit 0, as in the "jack" action:
            // type 2 plugged in is 0x21.
            SendEvent(
                EventRecord(12, 0, 0, 0, static_cast<uint8_t>(((p7 & 0x0F) << 4) | (mJacks[p7] ? 1 : 0))));
            break;
        case 21:
        {
            // Here the top three bits select a single position and p7 is the character itself, not
            // a number to format: 0xA0 is position 5.
            const int position = p6 >> 5;
            if (position < kSevenSegmentPositions)
                mPanel.sevenSegment[static_cast<std::size_t>(position)] = static_cast<char>(p7);
            break;
        }
        case 22:
            SendEvent(EventRecord(14, 0, 0, 0, 0));
            break;
        case 23:
        {
            Bytes event = EventRecord(15, 0, 0, 0, static_cast<uint8_t>(p7));
            // Returns the block that code 24 stored last, or zeros before the first one. Record
            // and block together are 72 bytes, which SendEvent sends as one packet.
            event.insert(event.end(), mCalibrationBlock.begin(), mCalibrationBlock.end());
            SendEvent(event);
            break;
        }
        case 24:
            mCalibrationBlock.assign(payload, payload + payloadSize);
            break;
        case 26:
            // The top bit of p5 is the pattern and the other seven the id. The frequency is a
            // 16-bit value with 12 fraction bits: p6 = 0x08 and p7 = 0 give 2048, which is 0.5.
            mPanel.cycleLeds[p5 & 0x7F] = {p5 >> 7, (p6 << 8) | p7};
            break;
        case 27:
            TakeLcd(p6, p7, payload, payloadSize);
            break;
        default:
            break;
        }
    }

    void TakeLcd(int id, int command, const uint8_t* payload, std::size_t size)
    {
        // The count byte, the form, font and colour byte, x, y, width and
        // height less one, then the text.
        if (command == 0 && size >= 6)
        {
            std::string text(reinterpret_cast<const char*>(payload + 6), size - 6);
            // Cuts at the first zero byte; without one, find returns npos and the whole text is
            // kept.
            text = text.substr(0, text.find('\0'));
            // A new text at the same x and y replaces the old one, while texts at other positions
            // stay.
            mPanel.lcdTexts[id][{payload[2], payload[3]}] = text;
        }
        else if (command == 1)
            ++mPanel.lcdBoxes;
        else if (command == 32 && size >= 2)
            mPanel.lcdContrast[id] = payload[1];
    }

    // Reads the file anew on each call, so a status written by the driver side counts from the
    // next action on. A missing or empty file means not scanning, and only the first letter
    // matters.
    bool KeybedScanning() const
    {
        std::ifstream in(Quorvane::PlatformPath(kScanStatusPath));
        std::string status;
        in >> status;
        return !status.empty() && status[0] == 'e';
    }

    bool SendEvent(const Bytes& bytes)
    {
        if (mDriver < 0)
            return false;
        // Several records in one packet read as one; a packet the driver's
        // read cannot take whole is cut by the socket, so stay small.
        for (std::size_t offset = 0; offset < bytes.size(); offset += 72)
        {
            const std::size_t size = std::min<std::size_t>(72, bytes.size() - offset);
            if (send(mDriver, bytes.data() + offset, size, MSG_NOSIGNAL) < 0)
                return false;
        }
        return true;
    }

    // The answer to one control line.
    std::string Perform(const std::string& line)
    {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb.empty())
            return "error empty line";
        if (verb == "read")
        {
            std::ostringstream out;
            out << "{\"records\":[";
            for (std::size_t i = 0; i < mRecords.size(); ++i)
                out << (i > 0 ? "," : "") << mRecords[i];
            out << "],\"writes\":[";
            for (std::size_t i = 0; i < mWrites.size(); ++i)
                out << (i > 0 ? "," : "") << mWrites[i];
            out << "],\"errors\":[";
            for (std::size_t i = 0; i < mErrors.size(); ++i)
                out << (i > 0 ? "," : "") << JsonText(mErrors[i]);
            out << "],\"panel\":" << mPanel.Json() << "}";
            // Only the logs start afresh. The panel state lives on, because it is the sum of all
            // records so far.
            mRecords.clear();
            mWrites.clear();
            mErrors.clear();
            return out.str();
        }
        if (verb == "panel")
            return mPanel.Json();
        if (verb == "status")
            return std::string("{\"connected\":") + (mDriver >= 0 ? "true" : "false") +
                   ",\"connections\":" + std::to_string(mConnections) +
                   ",\"keybed_scanning\":" + (KeybedScanning() ? "true" : "false") + "}";
        if (verb == "quit")
        {
            // Run tests this flag after the current pass, so the "ok" still reaches the client.
            mQuit = true;
            return "ok";
        }
        std::size_t split = 0;
        // Takes the byte count and then replaces verb with the action that follows, so the code
        // below handles split and whole events alike.
        if (verb == "split")
        {
            long n = 0;
            if (!(in >> n) || n <= 0)
                return "error split needs a byte count";
            split = static_cast<std::size_t>(n);
            if (!(in >> verb))
                return "error split needs an action";
        }
        Bytes bytes;
        // Comes before the check for a driver on purpose of order: a switch, analog or jack value
        // is stored even when the answer is "error no driver", and a driver that connects later
        // can request it.
        const std::string result = BuildEvent(verb, in, bytes);
        if (result != "ok")
            return result;
        if (mDriver < 0)
            return "error no driver";
        // "split 3" on an eight-byte record sends 3 bytes now and queues the other 5. A count that
        // covers the whole event sends it unsplit.
        if (split > 0 && split < bytes.size())
        {
            const Bytes head(bytes.begin(), bytes.begin() + static_cast<long>(split));
            mDelayed.push_back(
                {Clock::now() + kSplitDelay, Bytes(bytes.begin() + static_cast<long>(split), bytes.end())});
            bytes = head;
        }
        return SendEvent(bytes) ? "ok" : "error driver gone";
    }

    // Returns "ok" with bytes filled, or the text to answer instead; on any other result bytes
    // must not be sent.
    std::string BuildEvent(const std::string& verb, std::istringstream& in, Bytes& bytes)
    {
        // Keeps the low eight bits, so a negative step count goes out in two's complement: -1
        // becomes 0xFF.
        auto byte = [](long value) { return static_cast<uint8_t>(value & 0xFF); };
        std::string what;
        long a = 0, b = 0;
        if (verb == "switch")
        {
            if (!(in >> what >> a) || (what != "on" && what != "off"))
                return "error usage: switch on|off ID";
            // Masked like the byte in the record, so a later code 12 request finds the entry under
            // the id the driver saw.
            mPressed[static_cast<int>(a & 0xFF)] = what == "on";
            bytes = EventRecord(what == "on" ? 3 : 5, 0, 0, 0, byte(a));
            return "ok";
        }
        if (verb == "encoder")
        {
            if (!(in >> a >> b))
                return "error usage: encoder ID STEPS";
            bytes = EventRecord(6, 0, 0, byte(a), byte(b));
            return "ok";
        }
        if (verb == "analog")
        {
            if (!(in >> a >> b) || b < 0 || b > 1023)
                return "error usage: analog CHANNEL VALUE (0 to 1023)";
            mAnalog[static_cast<int>(a & 0xFF)] = static_cast<int>(b);
            bytes = EventRecord(11, 0, byte(a), byte(b >> 8), byte(b));
            return "ok";
        }
        if (verb == "key")
        {
            // Stays 0 when the optional last word is left out.
            long status = 0;
            if (!(in >> what >> a >> b) || (what != "on" && what != "off"))
                return "error usage: key on|off KEY INTERVAL [STATUS]";
            in >> status;
            // Tested after the arguments, so a malformed action is an error even while the scan is
            // off.
            if (!KeybedScanning())
                return "dropped";
            bytes = EventRecord(what == "on" ? 1 : 2, 0, byte(status), byte(a), byte(b));
            return "ok";
        }
        if (verb == "jack")
        {
            // The type has only four bits in the record, hence the limit of 15.
            if (!(in >> a >> b) || a < 0 || a > 15)
                return "error usage: jack TYPE 0|1";
            mJacks[static_cast<int>(a)] = b != 0;
            bytes = EventRecord(12, 0, 0, 0, byte((a << 4) | (b != 0 ? 1 : 0)));
            return "ok";
        }
        if (verb == "calibration")
        {
            if (!(in >> what >> a))
                return "error usage: calibration finished|parameter|line LINE [HEX]";
            if (what == "finished")
                bytes = EventRecord(14, 0, 0, 0, byte(a));
            else if (what == "line")
                bytes = EventRecord(16, 0, 0, 0, byte(a));
            else if (what == "parameter")
            {
                std::string rest, hex;
                while (in >> rest)
                    hex += rest;
                // Without hexadecimal digits the event carries this block of zeros.
                Bytes block(HBX_PANEL_CALIBRATION_PARAM_SIZE, 0);
                if (!hex.empty() &&
                    (!ParseHex(hex, block) || block.size() != HBX_PANEL_CALIBRATION_PARAM_SIZE))
                    return "error a parameter block is 64 bytes of hexadecimal";
                bytes = EventRecord(15, 0, 0, 0, byte(a));
                bytes.insert(bytes.end(), block.begin(), block.end());
            }
            else
                return "error usage: calibration finished|parameter|line LINE [HEX]";
            return "ok";
        }
        if (verb == "raw")
        {
            std::string rest, hex;
            while (in >> rest)
                hex += rest;
            // The length is not checked against the record size, so incomplete records can be sent
            // this way.
            if (hex.empty() || !ParseHex(hex, bytes))
                return "error usage: raw HEX";
            return "ok";
        }
        return "error unknown action " + verb;
    }

    // Returns false when the connection is to be closed; Run then closes the descriptor and erases
    // the client.
    bool ReadClient(Client& client)
    {
        char buffer[4096];
        const ssize_t n = recv(client.descriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (n <= 0)
            return false;
        client.input.append(buffer, static_cast<std::size_t>(n));
        // Limits what a client can pile up without a line feed. It is tested before lines are
        // taken out, so it covers complete lines too.
        if (client.input.size() > 65536)
            return false;
        std::size_t end;
        // One receive may hold several lines; they are answered in order, and an unfinished rest
        // waits in input for the next call.
        while ((end = client.input.find('\n')) != std::string::npos)
        {
            std::string line = client.input.substr(0, end);
            client.input.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string reply = Perform(line) + "\n";
            if (send(client.descriptor, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
                return false;
        }
        return true;
    }

    void SendDelayed()
    {
        const auto now = Clock::now();
        while (!mDelayed.empty() && mDelayed.front().due <= now)
        {
            SendEvent(mDelayed.front().bytes);
            mDelayed.erase(mDelayed.begin());
        }
    }

    int mDeviceListener = -1;
    int mControlListener = -1;
    int mDriver = -1;
    int mConnections = 0;
    bool mQuit = false;
    std::vector<Client> mClients;
    std::vector<Delayed> mDelayed;
    std::vector<std::string> mRecords;
    std::vector<std::size_t> mWrites;
    std::vector<std::string> mErrors;
    Panel mPanel;
    // This and the next two maps keep the last values set by the actions, from which requests of
    // the driver are answered.
    std::map<int, bool> mPressed;
    std::map<int, int> mAnalog;
    std::map<int, bool> mJacks;
    Bytes mCalibrationBlock = Bytes(HBX_PANEL_CALIBRATION_PARAM_SIZE, 0);
};
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
    {
        std::fprintf(stderr,
                     "Usage: %s\n  Serves %s under the platform root (QUORVANE_PLATFORM_ROOT); "
                     "actions arrive as lines on %s there.\n",
                     argv[0], HBX_PANEL_DEVICE_PATH, kControlPath);
        return 2;
    }
    // Installed before the sockets are created, so a signal during the start already ends in Run's
    // orderly cleanup.
    std::signal(SIGINT, HandleSignal);
    std::signal(SIGTERM, HandleSignal);
    std::signal(SIGPIPE, SIG_IGN);
    StandIn standIn;
    if (!standIn.Start())
    {
        std::fprintf(stderr, "panel stand-in: cannot serve %s: %s\n",
                     Quorvane::PlatformPath(HBX_PANEL_DEVICE_PATH).c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("panel stand-in ready at %s\n", Quorvane::PlatformPath(HBX_PANEL_DEVICE_PATH).c_str());
    // Output to a pipe is buffered, so without the flush a process waiting for this line would not
    // see it while Run is active. Both sockets are already listening when it appears.
    std::fflush(stdout);
    standIn.Run();
    return 0;
}
