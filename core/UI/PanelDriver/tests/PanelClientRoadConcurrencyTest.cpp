// The whole road of a panel switch in one process: the panel stand-in, the
// real device driver, the panel event manager, a mode whose handler is bound
// through the in-process API client's proxies to a parameter of an object
// server on loopback, a second RPC client that reads the edit, and the panel
// service that republishes the event to subscribers.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "API/Client/QDMClient.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/ObjectServer/ServiceUtil.h"
#include "Engine/SystemPreferences.h"
#include "Object/UndoManager.h"
#include "ObjectServerTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "ScopedPanelConnection.h"
#include "TestObjects.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

using namespace Quorvane;
using namespace Quorvane::ObjectServerTesting;

namespace
{
// Answers the in-process client's product check as the program's server does.
class ClientRoadServer : public Server
{
  public:
    ClientRoadServer() : Server("_quorvane._tcp") {}
    std::string GetProductName() const override { return "Quorvane Development"; }
    int GetProductVersionMajor() const override { return 1; }
};

// A section with a history of its own, so a user change is recorded.
class ClientRoadSection : public ServerObject
{
  public:
    ClientRoadSection() : ServerObject("Front") {}
    UndoManagerBase* GetUndoManager() const override { return &undo; }
    mutable UndoManager undo{1000, 10};
};

// Steps its "Normal" objects on a press and notes the thread it ran on.
class ClientRoadSwitch : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit ClientRoadSwitch(int id) : SwitchHandlerBase(id) {}
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override
    {
        const bool edited = DefaultEdit(event);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        int policy = -1;
        sched_param parameter{};
        pthread_getschedparam(pthread_self(), &policy, &parameter);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++handled;
            stepped = edited;
            threadName = name;
            threadPolicy = policy;
        }
        changed.notify_all();
        return edited;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int handled = 0;
    bool stepped = false;
    std::string threadName;
    int threadPolicy = -1;
};

int ReadStep(TavuProtocolMessage::ObjectService_Stub& objects)
{
    TavuProtocolMessage::GetValueRequest request;
    request.mutable_object_path()->set_path("|Front|Step");
    TavuProtocolMessage::GetValueResponse response;
    objects.GetValue(request, &response, 5000);
    return response.value().int_value();
}

// The value is seen before the serving worker has recorded the change; the
// worker holds the change gate until it has, so a read under the gate alone
// sees the history as the request left it.
bool CanUndoOnceRecorded(const UndoManager& undo)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        {
            ServiceUtil::ChangeRequestGate gate(ServiceUtil::ChangeRequestGate::Mode::Alone);
            if (undo.CanUndo())
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
}
} // namespace

TEST(PanelClientRoad, AStandInSwitchEditsAServedParameterThroughTheInProcessClient)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    QDMClient* client = QDMClient::GetInstance();
    ASSERT_NE(client, nullptr);

    ClientRoadServer server;
    Server::sServerInstance.store(&server);
    Testing::ScopedDirectory directory{&server};
    IntegerParameterDescriptor range("Client Road Step", 0, 3, false);
    ClientRoadSection front;
    IntParameter step;
    front.RegisterParameter(step, "Step", &range, ParameterValue(3), Object::Enabled);
    server.AddChildObject(&front);
    StartedServer started{server};
    TavuProtocolMessage::ObjectService_Stub objects(
        started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);

    EXPECT_FALSE(manager->MakePanelConnection()) << "no server port known yet";
    Testing::ScopedPanelConnection connection{*manager, started.Port()};
    ASSERT_TRUE(manager->MakePanelConnection());
    const int clientId = client->GetClientID();
    EXPECT_TRUE(manager->MakePanelConnection());
    EXPECT_EQ(client->GetClientID(), clientId) << "a connected client is left as it is";
    EXPECT_EQ(client->GetClientName(), "PanelDriver");

    Testing::PanelDevicePeer peer;
    SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(peer.Accept());
    manager->RegisterDriver(&driver, false);
    {
        EventHandlerBase mode("Client Road Mode");
        auto* handler = new ClientRoadSwitch(12);
        handler->AddMainParameter("Normal", "|Front|Step");
        mode.AddHandler(12, handler);
        ASSERT_TRUE(mode.SetCurrentSwitchState(12, "Normal")) << "the path resolves to a proxy";
        manager->ReplacePanelEventHandler(&mode);
        manager->Start();

        // Switch 12 pressed; the test's thread polls as "High Priority" would.
        peer.Send(Testing::EventRecord(3, 0, 0, 0, 12));
        std::thread poller([&driver] { driver.RunJob(); });
        poller.join();
        {
            std::unique_lock<std::mutex> lock(handler->mutex);
            ASSERT_TRUE(handler->changed.wait_for(lock, std::chrono::seconds(30),
                                                  [&] { return handler->handled > 0; }));
            EXPECT_TRUE(handler->stepped);
            EXPECT_EQ(handler->threadName, "Front Panel");
            EXPECT_EQ(handler->threadPolicy, SCHED_OTHER);
        }

        // The write does not wait, so the other client looks until it lands.
        int seen = ReadStep(objects);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen != 0 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::yield();
            seen = ReadStep(objects);
        }
        EXPECT_EQ(seen, 0) << "3 + 1 wraps to the minimum";
        EXPECT_TRUE(CanUndoOnceRecorded(front.undo)) << "a user change";

        const std::vector<ServerPublishMessage> heard = started.Notifications().Until(
            [](const ServerPublishMessage& message)
            { return message.has_panel_event() && message.panel_event().event().has_switch_event(); },
            30000);
        ASSERT_FALSE(heard.empty());
        ASSERT_TRUE(heard.back().has_panel_event()) << "the panel service republished the press";
        EXPECT_EQ(heard.back().panel_event().event().switch_event().switch_id(), 12);
        EXPECT_EQ(heard.back().panel_event().event().switch_event().type(),
                  TavuProtocolMessage::SwitchEvent::TYPE_ON);

        // The client goes while the mode still holds its proxies: the next
        // press reaches the handler once, and whatever the stale proxy still
        // writes stays inside the descriptor's range.
        client->Close();
        EXPECT_TRUE(client->WaitForRunFinished(30000));
        // The process-wide client outlives the test: join its ended thread.
        client->StopThread(30000);
        peer.Send(Testing::EventRecord(3, 0, 0, 0, 12));
        std::thread again([&driver] { driver.RunJob(); });
        again.join();
        {
            std::unique_lock<std::mutex> lock(handler->mutex);
            ASSERT_TRUE(handler->changed.wait_for(lock, std::chrono::seconds(30),
                                                  [&] { return handler->handled > 1; }));
            EXPECT_EQ(handler->handled, 2);
        }
        const int afterClose = ReadStep(objects);
        EXPECT_GE(afterClose, 0);
        EXPECT_LE(afterClose, 3);

        manager->ReplacePanelEventHandler(nullptr);
    }
    manager->UnregisterDriver(&driver);
    driver.Close();
    server.RemoveChildObject(0, server.GetNumChildObjects(), false);
    Server::sServerInstance.store(nullptr);
}

TEST(PanelClientRoad, APathServedLaterIsPickedUpThroughTheInProcessClient)
{
    QDMClient* client = QDMClient::GetInstance();
    ASSERT_NE(client, nullptr);
    ClientRoadServer server;
    Testing::ScopedDirectory directory{&server};
    IntegerParameterDescriptor range("Client Road Later", 0, 3, false);
    ClientRoadSection front;
    IntParameter step;
    IntParameter later;
    front.RegisterParameter(step, "Step", &range, ParameterValue(2), Object::Enabled);
    server.AddChildObject(&front);
    StartedServer started{server};
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    Testing::ScopedPanelConnection connection{*manager, started.Port()};
    ASSERT_TRUE(manager->MakePanelConnection());
    {
        HandlerData data(3);
        data.AddParameter("Normal", "|Front|Later");
        data.AddMainParameter("Normal", "|Front|Step");
        EXPECT_TRUE(data.SetCurrentState("Normal", false));
        EXPECT_EQ(data.GetCurrentParameter(0), nullptr) << "not served yet";
        ASSERT_NE(data.GetMainParameter(), nullptr) << "the main parameter keeps its own slot";
        EXPECT_EQ(data.GetMainParameter()->GetValue(), ParameterValue(2));

        front.RegisterParameter(later, "Later", &range, ParameterValue(1), Object::Enabled);
        EXPECT_TRUE(data.ResetStateConnection());
        ASSERT_NE(data.GetCurrentParameter(0), nullptr);
        EXPECT_EQ(data.GetCurrentParameter(0)->GetValue(), ParameterValue(1));
        EXPECT_EQ(data.GetMainParameter()->GetValue(), ParameterValue(2));
    }
    client->Close();
    EXPECT_TRUE(client->WaitForRunFinished(30000));
    client->StopThread(30000);
    server.RemoveChildObject(0, server.GetNumChildObjects(), false);
}
