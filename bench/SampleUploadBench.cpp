// A 64 MiB PCM image through the sample-upload service over loopback,
// against a plain socket-to-file copy of the same bytes.
#include "Bank/PCM/PcmSampleLegacyServer.h"
#include "Bank/PCM/PcmSampleLegacyService.h"
#include "Bank/PCM/SampleBankBase.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Database/SoundLibrary.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Quorvane;

// An exact multiple of the piece size: 64 pieces of 1 MiB. SendImage relies on this, as it always
// sends whole pieces.
constexpr int kImageBytes = 64 << 20;
constexpr int kPieceBytes = 1 << 20;

const std::vector<char>& Image()
{
    static const std::vector<char> image = []
    {
        std::vector<char> bytes(kImageBytes);
        // Only the low byte is kept. Since 4096 * 131 is a multiple of 256, the second term alone
        // sets one 4 KiB block apart from the next: byte 0 is 0 and byte 4096 is 1.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131 + (i >> 12));
        return bytes;
    }();
    return image;
}

std::string Root()
{
    static const std::string root = []
    {
        static const Quorvane::Testing::TemporaryFolder scratch("quorvane-upload-bench");
        const std::string& folder = scratch.Path();
        SampleBankBase::SetFallbackDataRoot(folder);
        return folder;
    }();
    return root;
}

// Reads one byte at a time so that nothing after the line end is taken from the socket. The line
// is returned without its CR and LF; a closed connection throws.
std::string ReadLine(Poco::Net::StreamSocket& socket)
{
    std::string line;
    char c = 0;
    // The size test comes first because size() - 2 would wrap around on a shorter line.
    while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
    {
        if (socket.receiveBytes(&c, 1) <= 0)
            throw std::runtime_error("closed");
        line += c;
    }
    return line.substr(0, line.size() - 2);
}

// Sends one command and blocks until its reply line arrives, so replies are matched to commands by
// order alone.
std::string Command(Poco::Net::StreamSocket& socket, const std::string& line)
{
    const std::string text = line + "\r\n";
    socket.sendBytes(text.data(), static_cast<int>(text.size()));
    return ReadLine(socket);
}

void SendImage(Poco::Net::StreamSocket& socket)
{
    const std::vector<char>& image = Image();
    for (int done = 0; done < kImageBytes; done += kPieceBytes)
        socket.sendBytes(image.data() + done, kPieceBytes);
}

void BM_UploadServiceWpcm(benchmark::State& state)
{
    // Built before the session starts: under load building 64 MiB can take
    // longer than the silence the service allows between commands.
    Image();
    const std::string root = Root();
    // The objects are declared in order of use, so on leaving they go in reverse: first the
    // socket, then the server, then the service, and last the library and bank manager it points
    // to.
    SampleBankManager banks;
    SoundLibrary library(Poco::Path(root + "/"), nullptr);
    PcmSampleLegacyService service;
    service.SetSoundLibrary(&library);
    service.SetSampleBankManager(&banks);
    PcmSampleLegacyServer server(&service);
    // Port 0 lets the system choose a free port, so the real one is asked for only after the
    // start.
    server.Start(0);
    Poco::Net::StreamSocket socket(
        Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(server.GetPort())));
    // The commands run from left to right and stop at the first that isn't answered with "200 OK".
    if (Command(socket, "VERS 102") != "200 OK" || Command(socket, "BANK 1 1") != "200 OK" ||
        Command(socket, "ALOC 0 0 0 0 0") != "200 OK")
    {
        state.SkipWithError("the session did not start");
        return;
    }
    const std::string line = "WPCM " + std::to_string(kImageBytes) + " 0 0 2 " + std::to_string(kImageBytes);
    for (auto _ : state)
    {
        // Each upload gets two replies: this one before any data is sent, and a second after the
        // last byte. The timed iteration ends with the second, so it includes the service's own
        // work on the image.
        if (Command(socket, line) != "200 OK")
        {
            state.SkipWithError("refused");
            break;
        }
        SendImage(socket);
        if (ReadLine(socket) != "201 PCM image update complete")
        {
            state.SkipWithError("not written");
            break;
        }
    }
    Command(socket, "QUIT");
    Command(socket, "DONE");
    state.SetBytesProcessed(state.iterations() * int64_t{kImageBytes});
}
// Real time, because the service works on other threads, whose effort the CPU time of the
// benchmark's thread would miss.
BENCHMARK(BM_UploadServiceWpcm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every byte read from a loopback socket and written over the
// same file each time, as the service writes over its image.
void BM_PlainSocketToFileCopy(benchmark::State& state)
{
    const std::string path = Root() + "/plain.bin";
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    // Connecting before accepting works on one thread, since the system completes the connection
    // in the listener's queue.
    Poco::Net::StreamSocket client(Poco::Net::SocketAddress("127.0.0.1", listener.address().port()));
    Poco::Net::StreamSocket peer = listener.acceptConnection();
    std::vector<char> buffer(kPieceBytes);
    Image();
    for (auto _ : state)
    {
        // Sending needs its own thread: 64 MiB is far more than socket buffers usually hold, so a
        // single thread would block in the send with nobody reading.
        std::thread sender([&client] { SendImage(client); });
        // Opened without O_TRUNC, so from the second iteration on existing bytes are overwritten
        // and the file doesn't grow again.
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        for (int done = 0; done < kImageBytes;)
        {
            // A read may return less than was asked for, so done moves on by what arrived. The
            // limit makes it end at exactly 64 MiB.
            const int got = peer.receiveBytes(buffer.data(), std::min(kPieceBytes, kImageBytes - done));
            if (got <= 0)
                break;
            if (::write(file, buffer.data(), static_cast<std::size_t>(got)) != got)
                state.SkipWithError("write");
            done += got;
        }
        ::close(file);
        sender.join();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kImageBytes});
}
BENCHMARK(BM_PlainSocketToFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
