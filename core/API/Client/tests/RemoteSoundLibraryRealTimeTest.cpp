// The remote sound library's construction waits out the client's deadline
// when the server does not answer.
#include "API/Client/RemoteSoundLibrary.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "support/FakeServer.h"

#include <gtest/gtest.h>

namespace Quorvane::ClientTesting
{
namespace
{
// Connecting first, while replies still come, keeps the silence to the second library alone. That
// library, built directly on the connected client, must come up empty and still pass on a later
// call once the server answers again.
TEST(RemoteSoundLibrary, AConstructorFacingASilentServerLeavesAnEmptyTableAndWorksAfterwards)
{
    FakeServer server;
    TavuProtocolMessage::GetAllCollectionInfoResponse info;
    info.add_collection_info()->set_uuid(std::string(16, '\x01'));
    server.Command("reply GetAllCollectionInfo " + MessageHex(info));
    ProductClient client;
    ASSERT_TRUE(client.Connect("library", server.RpcEndpoint(), server.PublishEndpoint()));
    // One entry here proves the scripted reply gets through, so the empty table further down can
    // only come from the silence.
    ASSERT_EQ(client.GetSoundLibrary()->GetAllCollectionInfo().size(), 1u);

    server.Command("silent on");
    RemoteSoundLibrary library(&client);
    EXPECT_TRUE(library.GetAllCollectionInfo().empty());
    server.Command("silent off");
    TavuProtocolMessage::GetTotalWaveMotionDataSizeResponse size;
    size.set_size_bytes(4242);
    server.Command("reply GetTotalWaveMotionDataSize " + MessageHex(size));
    EXPECT_EQ(library.GetTotalWaveMotionDataSizeBytes(), 4242u);
}
} // namespace
} // namespace Quorvane::ClientTesting
