/*
 * Gives proxy tests a live object server, a connected client and a record of which RPCs reached
 * the server. The fixture builds a fixed tree, starts the server on loopback, connects the client
 * and then clears the counts, so a test sees only its own calls. Tests change the server's objects
 * or publish messages by hand, use Sync to let the client catch up, and then compare proxies,
 * server values and call counts. The counts are process-wide, shared by all CallCounter instances.
 */
#pragma once

// The object server on loopback with a small tree, a client connected to it
// and a count of the calls the server received, for the proxy tests.
#include "ObjectServerTestSupport.h"

#include "API/Client/Client.h"
#include "API/Client/RemoteObject.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Server.h"
#include "MIDI/EventManager.h"
#include "MidiTestSupport.h"
#include "SystemServices/FileSystem.h"
#include "TestObjects.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace Quorvane::ProxyTesting
{
// Calls by "Service.Method", counted as the server receives them.
class CallCounter
{
  public:
    // The observer is one process-wide hook and a plain static function, so it has no instance to
    // write to. Destroying any counter removes the hook, so two should not be alive together.
    CallCounter() { rpcz::set_request_observer(&CallCounter::Observe); }
    ~CallCounter() { rpcz::set_request_observer(nullptr); }

    // Returns 0 for a method not seen since the last Reset. It uses find, so asking does not add
    // an entry.
    int Count(const std::string& serviceAndMethod)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        auto found = Counts().find(serviceAndMethod);
        return found == Counts().end() ? 0 : found->second;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Counts().clear();
    }

  private:
    static void Observe(const std::string& service, const std::string& method)
    {
        // Requests may be observed on a server thread while the test thread counts or resets,
        // hence the lock around each access.
        std::lock_guard<std::mutex> lock(Mutex());
        ++Counts()[service + "." + method];
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<std::string, int>& Counts()
    {
        static std::map<std::string, int> counts;
        return counts;
    }
};

// Polls the condition on the calling thread. It is tested before the clock, so one that already
// holds succeeds even with a timeout of 0. Between tests the thread only yields, so the condition
// should be cheap and free of side effects.
template <class Condition> bool WaitFor(Condition condition, int timeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The server's integer value of the object, read through the stub: the
// stub's earlier requests have been applied by then, and the read runs on
// the server's side rather than racing its writes. -1 when the call failed.
inline int ServerIntValue(TavuProtocolMessage::ObjectService_Stub& stub, const std::string& path)
{
    TavuProtocolMessage::GetValueRequest request;
    request.mutable_object_path()->set_path(path);
    TavuProtocolMessage::GetValueResponse response;
    try
    {
        stub.GetValue(request, &response, 30000);
    }
    catch (const rpcz::rpc_error&)
    {
        return -1;
    }
    // An answer other than RESULT_OK also gives -1, so the result cannot be told from a stored -1.
    return response.result() == TavuProtocolMessage::RESULT_OK ? response.value().int_value() : -1;
}

// A string list of four texts over the values 2 to 5.
class FourTextsDescriptor : public BasicParameterDescriptor
{
  public:
    FourTextsDescriptor()
        : BasicParameterDescriptor("Four Texts", 2, 5, nullptr, ParameterDescriptor::TypeStringList)
    {
    }
    std::string ConvertValueToText(const ParameterValue& value) const override
    {
        static const char* const kTexts[] = {"two", "three", "four", "five"};
        const int v = value.GetInt32();
        // Values start at 2, so a value is not its index: 2 gives kTexts[0], "two", and 5 gives
        // kTexts[3], "five". Anything else stays recognisable, such as 6 as "out 6".
        return v >= 2 && v <= 5 ? kTexts[v - 2] : "out " + std::to_string(v);
    }
};

// |P|X|C|D, |P|E, |L with a, b, c, and the values |P|A and |P|B.
class ProxyTestServer : public testing::Test
{
  protected:
    ProxyTestServer()
    {
        // The FileSystem member is already constructed by now, but the folder exists before the
        // server starts.
        std::filesystem::create_directories(scratch / "FileSystem/External");
        Server::sServerInstance.store(&server);
        server.AddChildObject(&p);
        p.AddChildObject(&x);
        x.AddChildObject(&c);
        c.AddChildObject(&d);
        p.AddChildObject(&e);
        p.AddChildObject(&a);
        p.AddChildObject(&b);
        p.AddChildObject(&texts);
        server.AddChildObject(&l);
        l.AddChildObject(&la);
        l.AddChildObject(&lb);
        l.AddChildObject(&lc);
        // Set before the start, so the first request already finds its targets.
        server.SetServiceTargets(&events, &fileSystem);
        started = std::make_unique<ObjectServerTesting::StartedServer>(server);
        EXPECT_TRUE(client.Connect("tester", ObjectServerTesting::Loopback(started->Port()),
                                   ObjectServerTesting::Loopback(started->Port() + 1)));
        // Drops whatever connecting cost, so that a test's counts start from zero.
        calls.Reset();
    }
    ~ProxyTestServer() override
    {
        client.Close();
        client.WaitForRunFinished(30000);
        // Emptied from the innermost parent outwards, ending with the server. All of these objects
        // are fixture members, so no parent may be left holding one when the members are
        // destroyed.
        for (Object* parent : {static_cast<Object*>(&c), static_cast<Object*>(&x), static_cast<Object*>(&p),
                               static_cast<Object*>(&l), static_cast<Object*>(&server)})
            parent->RemoveChildObject(0, parent->GetNumChildObjects(), false);
        Server::sServerInstance.store(nullptr);
    }

    // Every notification published so far has been applied.
    void Sync() { ASSERT_TRUE(client.MakeCheckpoint(30000)); }

    // Sends a hand-made notification as if the server had raised it. Call Sync afterwards before
    // checking its effect on the client.
    void Publish(const TavuProtocolMessage::ServerPublishMessage& message) { server.PublishMessage(message); }

    // The cast is unchecked, so pass only objects obtained from the client; null stays null. The
    // raw pointer holds no reference, so the caller must keep the intrusive_ptr while using it.
    RemoteObject* Proxy(const boost::intrusive_ptr<Object>& object)
    {
        return static_cast<RemoteObject*>(object.get());
    }

    // Declared before the file system that is rooted in it, and so removed after it.
    Testing::TemporaryFolder scratch{"quorvane-proxy"};
    FileSystem fileSystem{Poco::Path(scratch / "FileSystem/")};
    MidiTest::TestEngineServices engine;
    EventManager events;
    Server server{"_quorvane._tcp"};
    Testing::ScopedDirectory directory{&server};
    // The descriptors come before the value objects that point to them, so they outlive them.
    Testing::TestDescriptor percent{0, 100};
    Testing::TestDescriptor wide{0, 127};
    FourTextsDescriptor fourTexts;
    ServerObject p{"P"};
    ServerObject x{"X"};
    ServerObject c{"C"};
    Testing::ValueObject d{"D", &percent};
    ServerObject e{"E"};
    Testing::ValueObject a{"A", &percent};
    Testing::ValueObject b{"B", &wide};
    // Starts at 2, the lowest value its descriptor covers, which reads as "two".
    Testing::ValueObject texts{"Texts", &fourTexts, ParameterValue(2)};
    ServerObject l{"L"};
    Testing::ValueObject la{"a", &percent};
    Testing::ValueObject lb{"b", &percent};
    Testing::ValueObject lc{"c", &percent};
    // Declared before the server start and the client, so the observer is in place for their first
    // call and is removed only after both are gone.
    CallCounter calls;
    std::unique_ptr<ObjectServerTesting::StartedServer> started;
    Client client;
};
} // namespace Quorvane::ProxyTesting
