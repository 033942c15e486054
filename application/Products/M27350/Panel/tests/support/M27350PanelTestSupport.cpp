/*
 * Runs panel tests against the process-wide engine, object server and panel event manager, joined
 * over a loopback connection. SetUp serves the object roots, starts the server, and only then
 * connects the manager to its port and registers the recording driver. Tests then write through
 * the object service or inject panel events, and read the outcome from the server or from the
 * driver's recorded calls. TearDown undoes this from the panel side back to the server, because
 * these singletons carry over into the next test.
 */
#include "M27350PanelTestSupport.h"

#include <algorithm>
#include <thread>

#include "API/Client/QDMClient.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/ObjectServer/QDMServer.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "ObjectServerTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane::M27350::PanelTesting
{
using namespace Quorvane::ObjectServerTesting;

void SharedTimerShutdown::TearDown()
{
    SharedThreadTimer::Shutdown();
}

// The condition is checked before the clock, so one that already holds succeeds even with a zero
// deadline, and one that turns true during the last sleep still counts. It runs on the calling
// thread, so what it reads must be safe to share with the threads that change it.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Defaulted here and not in the header, where the types held by the unique_ptr members are only
// declared and could not be deleted.
ServedPanelTest::ServedPanelTest() = default;
ServedPanelTest::~ServedPanelTest() = default;

void ServedPanelTest::SetUp()
{
    engine = Engine::GetInstance();
    server = QDMServer::GetInstance();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(server, nullptr);
    preferences = engine->GetSystemPreferences();
    mServed = ServedRoots();
    // The preferences go first, ahead of the test's own roots; TearDown walks the list backwards
    // and removes them last.
    mServed.insert(mServed.begin(), preferences);
    for (Object* root : mServed)
        server->AddChildObject(root);
    started = std::make_unique<StartedServer>(*server);
    objects = std::make_unique<TavuProtocolMessage::ObjectService_Stub>(
        started->ClientApplication().create_rpc_channel(Loopback(started->Port())), true);
    manager = PanelEventManager::GetInstance();
    manager->SetObjectServerPort(started->Port());
    ASSERT_TRUE(manager->MakePanelConnection());
    manager->RegisterDriver(&driver, false);
    manager->Start();
}

void ServedPanelTest::TearDown()
{
    // TearDown also runs after a failed assertion in SetUp, so the manager and the server may
    // still be null.
    if (manager != nullptr)
    {
        manager->ReplacePanelEventHandler(nullptr);
        manager->UnregisterDriver(&driver);
    }
    // The client's thread has to end before the server it talks to is taken down.
    QDMClient* client = QDMClient::GetInstance();
    client->Close();
    EXPECT_TRUE(client->WaitForRunFinished(30000));
    client->StopThread(30000);
    objects.reset();
    started.reset();
    if (server == nullptr)
        return;
    server->Stop();
    // The process-wide server outlives the test: join its ended thread.
    server->StopThread(30000);
    // Looked up by index each time, since every removal shifts the indexes. The false keeps the
    // server from deleting objects that belong to the engine or the test.
    for (auto root = mServed.rbegin(); root != mServed.rend(); ++root)
        server->RemoveChildObject(server->GetIndexOfChildObject(*root), 1, false);
    mServed.clear();
}

int ServedPanelTest::ReadServer(const std::string& path)
{
    TavuProtocolMessage::GetValueRequest request;
    request.mutable_object_path()->set_path(path);
    TavuProtocolMessage::GetValueResponse response;
    objects->GetValue(request, &response, 5000);
    return static_cast<int>(response.value().int_value());
}

void ServedPanelTest::WriteByRpc(const std::string& path, int value)
{
    TavuProtocolMessage::SetValueRequest request;
    request.mutable_object_path()->set_path(path);
    request.mutable_value()->set_int_value(value);
    request.set_change_type(TavuProtocolMessage::OBJECT_CHANGED_INTERNALLY);
    TavuProtocolMessage::SetValueResponse response;
    objects->SetValue(request, &response, 5000);
}

// Sends one edge only: a full press takes a call with true and one with false.
void ServedPanelTest::Switch(int id, bool on)
{
    manager->HandlePanelDriverEvent(Testing::SwitchPanelEvent(id, on));
}

void ServedPanelTest::Knob(int channel, int value)
{
    manager->HandlePanelDriverEvent(Testing::AnalogPanelEvent(channel, value));
}

// Matches the whole text of a call sent at any time since recording began, so a call from an
// earlier step satisfies it too.
bool ServedPanelTest::CallsInclude(const std::string& call)
{
    return WaitFor(
        [&]
        {
            const auto calls = driver.Calls();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
}

// Counts at once without waiting; wait for the expected effect first, or calls still on their way
// are missed.
long ServedPanelTest::CountCalls(const std::string& call)
{
    const auto calls = driver.Calls();
    return std::count(calls.begin(), calls.end(), call);
}
} // namespace Quorvane::M27350::PanelTesting
