#pragma once

#include "Bank/PCM/PcmSampleLegacyServer.h"
#include "Bank/PCM/PcmSampleLegacyService.h"
#include "Bank/PCM/SampleBankManager.h"
#include "BrisvaneTestSupport.h"
#include "Database/SoundLibrary.h"
#include "FlatBankTestSupport.h"
#include "Object/TavuUuid.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A real service on a free loopback port, over a real sound library and
// sample bank manager in a data root of the test's own.
namespace Quorvane::Testing
{
// The sound library's way to the test's own manager.
class UploadTestBankServices : public SampleBankServices
{
  public:
    explicit UploadTestBankServices(SampleBankManager& banks) : mBanks(banks) {}
    int32_t GetPreloadSizeBytesForBank(uint32_t) const override { return 0; }
    void DeleteBank(uint32_t bankId, std::function<void()> completion) override
    {
        mBanks.DeleteBank(bankId, completion);
    }

  private:
    SampleBankManager& mBanks;
};

// One connection to the service; every wait is bounded by the socket's
// receive time-out.
class UploadClient
{
  public:
    explicit UploadClient(int port, int timeoutSeconds = 60)
    {
        mSocket.connect(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
        mSocket.setReceiveTimeout(Poco::Timespan(timeoutSeconds, 0));
    }

    void SendRaw(const std::string& bytes)
    {
        mSocket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
    }
    void SendRaw(const void* bytes, std::size_t count) { mSocket.sendBytes(bytes, static_cast<int>(count)); }
    // One reply line without its CR LF; "" when the connection closed first.
    std::string ReadReply()
    {
        std::string reply;
        char c = 0;
        while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0)
        {
            int got = 0;
            try
            {
                got = mSocket.receiveBytes(&c, 1);
            }
            catch (const Poco::Exception&)
            {
                return "<no reply>";
            }
            if (got <= 0)
                return reply.empty() ? "" : "<cut: " + reply + ">";
            reply += c;
        }
        return reply.substr(0, reply.size() - 2);
    }
    std::string Command(const std::string& line)
    {
        SendRaw(line + "\r\n");
        return ReadReply();
    }
    // The command, its data after "200 OK", and the reply that follows.
    std::string Block(const std::string& line, const void* data, std::size_t count)
    {
        const std::string first = Command(line);
        if (first != "200 OK")
            return first;
        SendRaw(data, count);
        return ReadReply();
    }
    template <class R>
    std::string Records(const std::string& command, const std::vector<R>& records, int offset = 0)
    {
        const std::size_t bytes = records.size() * sizeof(R);
        return Block(command + " " + std::to_string(bytes) + " " + std::to_string(offset), records.data(),
                     bytes);
    }
    // True when the service closed the connection (nothing more arrives).
    bool IsClosedByPeer()
    {
        char c;
        try
        {
            return mSocket.receiveBytes(&c, 1) == 0;
        }
        catch (const Poco::Exception&)
        {
            return true;
        }
    }
    Poco::Net::StreamSocket& Socket() { return mSocket; }

  private:
    Poco::Net::StreamSocket mSocket;
};

inline std::vector<uint8_t> TestPcmBytes(std::size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
    return bytes;
}

class UploadServiceFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The library below the data root, as the program has it: every
        // sample file must go to the library's folder, none to the data root's.
        library = std::make_unique<SoundLibrary>(SoundLibraryBase::GetLibraryRootForDataRoot(root.Path()),
                                                 nullptr, &bankServices);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        service = std::make_unique<PcmSampleLegacyService>();
        service->SetSoundLibrary(library.get());
        service->SetSampleBankManager(&banks);
        server = std::make_unique<PcmSampleLegacyServer>(service.get());
        ASSERT_TRUE(server->Start(0));
        port = server->GetPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        server.reset();
        service.reset();
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
        library.reset();
    }

    std::unique_ptr<UploadClient> Connect() { return std::make_unique<UploadClient>(port); }

    std::string BankFolder(int bankNumber) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "00-%04X", bankNumber);
        return root.Path() + "/Internal/Collections/Sample/" + name;
    }
    std::string FileOf(int bankNumber, int kind, uint32_t index) const
    {
        return BankFolder(bankNumber) + "/" +
               TavuUuid(TavuUuid::VendorTavu, kind, static_cast<uint16_t>(bankNumber),
                        static_cast<int32_t>(index))
                   .toString();
    }
    int64_t CountRows() const { return library->GetSoundDatabase()->GetNumRecords(); }

    // VERS, BANK, NAME and ALOC with the given record counts.
    void StartUpload(UploadClient& client, int bankNumber, int samples, int zones, int multiSamples,
                     const std::string& name = "Test Bank")
    {
        ASSERT_EQ(client.Command("VERS 102"), "200 OK");
        ASSERT_EQ(client.Command("BANK " + std::to_string(bankNumber) + " 1"), "200 OK");
        ASSERT_EQ(client.Command("NAME " + name), "200 OK");
        ASSERT_EQ(client.Command("ALOC 0 " + std::to_string(86 * samples) + " " + std::to_string(22 * zones) +
                                 " " + std::to_string(28 * multiSamples) + " 0"),
                  "200 OK");
    }

    TempDataRoot root;
    SampleBankManager banks;
    UploadTestBankServices bankServices{banks};
    std::unique_ptr<SoundLibrary> library;
    std::unique_ptr<PcmSampleLegacyService> service;
    std::unique_ptr<PcmSampleLegacyServer> server;
    int port = 0;
};
} // namespace Quorvane::Testing
