#pragma once

// What the product's panel tests share: the shared timer thread ended after
// the last test, a poll with a generous deadline, and a fixture that serves
// the engine's preferences and a test's tree on the process's object server
// with the in-process client and the panel event manager connected, the
// panel commands recorded. The server's and the client's headers stay in
// the .cpp; a test includes those it uses. Panel events come from the panel
// driver's test support.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingPanelDriver.h"

namespace TavuProtocolMessage
{
class ObjectService_Stub;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class Engine;
class Object;
class PanelEventManager;
class QDMServer;
class SystemPreferences;
namespace ObjectServerTesting
{
class StartedServer;
}
} // namespace Quorvane

namespace Quorvane::M27350::PanelTesting
{
// The shared timer thread ends with the tests, before the program's
// statics go. Registered once per program, however many sources include it.
class SharedTimerShutdown : public ::testing::Environment
{
  public:
    void TearDown() override;
};
inline ::testing::Environment* const kSharedTimerShutdown =
    ::testing::AddGlobalTestEnvironment(new SharedTimerShutdown);

// Polls every millisecond until the condition holds; false once the
// deadline passed without it.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(30));

// The engine's preferences and the roots a test names served by the
// program's server, the in-process client connected to it, the panel
// commands recorded by `driver`. A fixture that needs more before or after
// calls SetUp and TearDown from its own.
class ServedPanelTest : public ::testing::Test
{
  protected:
    ServedPanelTest();
    ~ServedPanelTest() override;
    void SetUp() override;
    void TearDown() override;
    // The test's own tree, served beside the preferences.
    virtual std::vector<Object*> ServedRoots() { return {}; }

    // Through the server's object service, as a remote client would.
    int ReadServer(const std::string& path);
    void WriteByRpc(const std::string& path, int value);
    // Through the panel event manager's queue, as from the panel.
    void Switch(int id, bool on);
    void Knob(int channel, int value);
    // Waits until the driver was sent the call.
    bool CallsInclude(const std::string& call);
    long CountCalls(const std::string& call);

    Engine* engine = nullptr;
    QDMServer* server = nullptr;
    SystemPreferences* preferences = nullptr;
    std::unique_ptr<ObjectServerTesting::StartedServer> started;
    std::unique_ptr<TavuProtocolMessage::ObjectService_Stub> objects;
    PanelEventManager* manager = nullptr;
    Testing::RecordingPanelDriver driver;

  private:
    std::vector<Object*> mServed;
};
} // namespace Quorvane::M27350::PanelTesting
