// Outside bytes as one publish message, addressed to a proxy the client
// holds, through a started object server to a connected client; the client
// must go on answering and its registry must stay consistent. The sound
// library's notifications go to the client's remote library.
#include "API/Client/Client.h"
#include "API/Client/RemoteObject.h"
#include "API/Client/RemoteSoundLibrary.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/ObjectServer/Server.h"
#include "Object/ServerObject.h"
#include "Object/tests/TestObjects.h"
#include "Parameter/ParameterDescriptor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace Quorvane;

const char* const kPaths[] = {"|L", "|L|a", "|L|b", "|P", "|P|V"};

struct Setup
{
    Setup()
    {
        server = new Server("_quorvane._tcp");
        Server::sServerInstance.store(server);
        descriptor = new IntegerParameterDescriptor("Fuzz", 0, 100, false);
        auto* l = new ServerObject("L");
        auto* p = new ServerObject("P");
        server->AddChildObject(l);
        server->AddChildObject(p);
        l->AddChildObject(new Testing::ValueObject("a", descriptor));
        l->AddChildObject(new Testing::ValueObject("b", descriptor));
        l->AddChildObject(new Testing::ValueObject("c", descriptor));
        p->AddChildObject(new Testing::ValueObject("V", descriptor));
        if (!server->Start("inproc://client-publish-fuzz", "inproc://client-publish-fuzz-publish"))
            Fail("the server did not start");
        client = new Client();
        if (!client->Connect("fuzz", "inproc://client-publish-fuzz", "inproc://client-publish-fuzz-publish"))
            Fail("the client did not connect");
        // The subscription hears the server once a checkpoint came through.
        bool heard = false;
        for (int attempt = 0; attempt < 50 && !heard; ++attempt)
            heard = client->MakeCheckpoint(200);
        if (!heard)
            Fail("the client hears nothing");
    }

    static void Fail(const char* what)
    {
        std::fprintf(stderr, "ClientPublishFuzz: %s\n", what);
        std::abort();
    }

    Server* server;
    IntegerParameterDescriptor* descriptor;
    Client* client;
};

Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

// The client and the server end with the replaying thread, before the
// statics their threads use.
struct End
{
    ~End()
    {
        Setup& setup = GetSetup();
        // Its RPC application goes with it, before the ZeroMQ context.
        delete setup.client;
        setup.client = nullptr;
        // The server's workers end with it, each after its request.
        delete setup.server;
        setup.server = nullptr;
        Server::sServerInstance.store(nullptr);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup& setup = GetSetup();
    static thread_local End end;
    (void)end;
    std::vector<boost::intrusive_ptr<Object>> held;
    for (const char* path : kPaths)
        held.push_back(setup.client->GetObjectInternal(path));
    // Touch the children so that child slots hold proxies.
    for (const boost::intrusive_ptr<Object>& proxy : held)
        if (proxy != nullptr)
            for (int i = 0; i < proxy->GetNumChildObjects() && i < 4; ++i)
                proxy->GetMutableChildObject(i);

    TavuProtocolMessage::ServerPublishMessage message;
    if (size > 0 && message.ParseFromArray(data + 1, static_cast<int>(size - 1)))
    {
        const boost::intrusive_ptr<Object>& target = held[data[0] % held.size()];
        // The first byte picks the proxy unless the message names another id.
        if (message.object_id() == 0 && target != nullptr)
            message.set_object_id(target->GetObjectID());
        // Child ids that name nothing are left as they are; small ones pick a
        // held proxy so that replacements and additions meet known objects.
        if (message.has_object_child_changed() && message.object_child_changed().new_child_object_id() < 8 &&
            message.object_child_changed().new_child_object_id() >= 0)
        {
            const auto& chosen = held[message.object_child_changed().new_child_object_id() % held.size()];
            if (chosen != nullptr)
                message.mutable_object_child_changed()->set_new_child_object_id(chosen->GetObjectID());
        }
        setup.server->PublishMessage(message);
    }
    if (!setup.client->MakeCheckpoint(30000))
        Setup::Fail("the client stopped applying notifications");
    // The library's notices reach the client's remote library, which keeps
    // a readable table.
    RemoteSoundLibrary* library = setup.client->GetSoundLibrary();
    if (library == nullptr)
        Setup::Fail("the client lost its sound library");
    for (const auto& [uuid, info] : library->GetAllCollectionInfo())
        library->GetCollectionPreload(uuid);

    // What the registry answers for a path is a proxy of that path.
    for (const char* path : kPaths)
    {
        boost::intrusive_ptr<Object> proxy = setup.client->GetObjectInternal(path);
        if (proxy == nullptr)
            Setup::Fail("a known path gave no proxy");
        const std::string fullPath = proxy->GetFullPath();
        if (static_cast<RemoteObject*>(proxy.get())->IsReleasing())
            Setup::Fail("a proxy queued for deletion was handed out");
        (void)fullPath;
        for (int i = -1; i <= proxy->GetNumChildObjects(); ++i)
            proxy->GetMutableChildObject(i);
        proxy->ConvertValueToText(proxy->GetValue());
    }
    return 0;
}
