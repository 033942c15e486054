// Paced by the service's time-outs, shortened here.
#include "UploadTestSupport.h"

namespace Quorvane::Testing
{
namespace
{
using UploadServiceRealTime = UploadServiceFixture;

TEST_F(UploadServiceRealTime, ADataBlockThatDoesNotArriveTimesOut)
{
    // The accepted WSMP line promises 86 bytes and only 10 follow, so the service waits out these
    // 200 ms before it answers 540 and closes.
    service->SetTimeoutMilliseconds(200);
    auto client = Connect();
    ASSERT_EQ(client->Command("VERS 102"), "200 OK");
    ASSERT_EQ(client->Command("BANK 30 1"), "200 OK");
    ASSERT_EQ(client->Command("ALOC 0 86 0 0 0"), "200 OK");
    EXPECT_EQ(client->Command("WSMP 86 0"), "200 OK");
    client->SendRaw(std::string(10, '\0'));
    EXPECT_EQ(client->ReadReply(), "540 Timeout - expected input not received - closing");
    EXPECT_TRUE(client->IsClosedByPeer());
}

TEST_F(UploadServiceRealTime, SilenceBetweenCommandsEndsTheSessionWithoutAReply)
{
    service->SetTimeoutMilliseconds(200);
    auto client = Connect();
    ASSERT_EQ(client->Command("VERS 102"), "200 OK");
    // The empty string stands for a closed connection; a client that merely gave up waiting gets
    // "<no reply>", as in the next test.
    EXPECT_EQ(client->ReadReply(), "");
}

TEST_F(UploadServiceRealTime, ASecondClientWaitsUntilTheFirstSessionEnds)
{
    auto first = Connect();
    ASSERT_EQ(first->Command("VERS 102"), "200 OK");
    // The short receive timeout lets the check below give up soon while the first session holds
    // the service.
    UploadClient second(port, 1);
    second.SendRaw("VERS 102\r\n");
    EXPECT_EQ(second.ReadReply(), "<no reply>") << "the first session still runs";
    EXPECT_EQ(first->Command("DONE"), "220 Session complete");
    // VERS is not sent again: the line already waiting is answered once DONE frees the service.
    second.Socket().setReceiveTimeout(Poco::Timespan(60, 0));
    EXPECT_EQ(second.ReadReply(), "200 OK");
    EXPECT_EQ(second.Command("DONE"), "220 Session complete");
}
} // namespace
} // namespace Quorvane::Testing
