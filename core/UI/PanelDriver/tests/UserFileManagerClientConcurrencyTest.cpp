// The managers over the in-process API client: the server's user-file
// parameters served on loopback, the managers' proxies notified on "Client".
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "API/Client/QDMClient.h"
#include "ObjectServerTestSupport.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "ScopedPanelConnection.h"
#include "TestObjects.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/UserFileManager.h"

using namespace Quorvane;
using namespace Quorvane::ObjectServerTesting;

namespace
{
class UserFileServer : public Server
{
  public:
    UserFileServer() : Server("_quorvane._tcp") {}
    std::string GetProductName() const override { return "Quorvane Development"; }
    int GetProductVersionMajor() const override { return 1; }
};

// The parameters a user-file object serves, set by the test as the server would.
class ServedUserFiles : public ServerObject
{
  public:
    // Serves a stick that is absent, not mounted, read-only and full, so the test can remove one
    // obstacle at a time. The tuples hold references, so the members themselves are registered and
    // not copies.
    ServedUserFiles() : ServerObject("Files")
    {
        const ParameterDescriptor* onOff = &BoolParameterDescriptor::NonModulatableInstance;
        for (auto& [parameter, name, initial] :
             {std::tuple<BoolParameter&, const char*, int>{connected, "USB Connected", 0},
              {unavailable, "Unavailable", 1},
              {readOnly, "Read Only", 1},
              {noSpace, "No Space Available", 1},
              {updated, "USB Parameter Updated", 0},
              {error, "Process Error", 0},
              {finished, "Process Finished", 0},
              {reset, "Reset Status", 0},
              {overwrite, "Should Overwrite File", 0},
              {saveTrigger, "Trigger Save Process", 0},
              {hasFiles, "Has Files", 0},
              {loadTrigger, "Trigger Load Process", 0}})
            RegisterParameter(parameter, name, onOff, ParameterValue(initial), Enabled);
        RegisterParameter(fileName, "File Name", &NameStringParameterDescriptor::Instance,
                          ParameterValue("00"), Enabled);
        RegisterParameter(number, "Local File Number", &numbers, ParameterValue(0), Enabled);
    }
    // The parameters are members and are destroyed before the ServerObject base, so they are taken
    // out while they still exist.
    ~ServedUserFiles() override { RemoveChildObject(0, GetNumChildObjects(), false); }

    BoolParameter connected, unavailable, readOnly, noSpace, updated, error, finished, reset, overwrite,
        saveTrigger, hasFiles, loadTrigger;
    StringParameter fileName;
    // Declared before number, which is registered with its address, so that it is destroyed later.
    IntegerParameterDescriptor numbers{"User File Test Number", 0, 5, false};
    IntParameter number;
};

class TestSaveManager : public PanelElements::SaveUserFileManagerBase
{
  public:
    // Listening has to end here and not in the base: notifications come on another thread, and
    // once this destructor is done the override and mode are gone.
    ~TestSaveManager() override { StopListening(); }
    // The mode is 18 while files are being saved; until the test sets the pointer the answer is
    // false.
    bool IsFileManagementMode() override { return mode != nullptr && mode->GetInt() == 18; }
    IntParameter* mode = nullptr;
};

class TestLoadManager : public PanelElements::LoadUserFileManagerBase
{
  public:
    ~TestLoadManager() override { StopListening(); }
    // The test's mode is 18 and later 0, so this stays false and the load phases below are reached
    // without it.
    bool IsFileManagementMode() override { return mode != nullptr && mode->GetInt() == 19; }
    IntParameter* mode = nullptr;
};

// Polls until the condition holds. The condition is tested before the clock, so one that already
// holds returns at once, and the timeout only limits how long a failure takes. It runs many times
// and should only read.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::steady_clock::duration timeout = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Changes a value on the server's side. The managers hear of it later, through the client, so a
// check on them has to wait.
void Serve(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Walks both managers through their phases: 0 nothing known, 1 no stick, 2 not mounted, 3
// read-only, 4 ready for a file, 5 file decided, 6 asking about an overwrite, 7 running, 8 failed,
// 9 finished.
TEST(UserFileManagerClient, PhasesFollowTheServedParameters)
{
    QDMClient* client = QDMClient::GetInstance();
    ASSERT_NE(client, nullptr);
    UserFileServer server;
    Testing::ScopedDirectory directory{&server};
    ServedUserFiles files;
    IntegerParameterDescriptor modes("User File Test Mode", 0, 22, false);
    IntParameter mode;
    server.AddChildObject(&files);
    server.RegisterParameter(mode, "Mode", &modes, ParameterValue(18), Object::Enabled);
    StartedServer started{server};
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    // The manager must know the port before MakePanelConnection.
    Testing::ScopedPanelConnection connection{*manager, started.Port()};
    ASSERT_TRUE(manager->MakePanelConnection());
    {
        // The managers live in an inner scope, so they are gone before the client closes and the
        // served objects are removed.
        TestSaveManager save;
        save.mode = &mode;
        save.SetParameterPath("|Files", "|Mode");
        TestLoadManager load;
        load.mode = &mode;
        load.SetParameterPath("|Files", "|Mode");
        EXPECT_EQ(save.GetLocalFileName(), "00");

        save.StartProcess();
        ASSERT_TRUE(WaitFor([&] { return files.reset.GetInt() == 1; })) << "the server is asked to reset";
        EXPECT_EQ(save.GetCurrentPhase(), 0u) << "nothing known yet";
        // The first obstacle decides the phase: the stick is also unavailable and read-only here,
        // but its absence comes first and gives 1.
        Serve(files.updated, 1);
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 1; })) << "no stick";
        Serve(files.connected, 1);
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 2; })) << "not mounted";
        Serve(files.unavailable, 0);
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 3; })) << "read-only";
        // The updated flag is still 1 from the save manager's examination. The load manager must
        // not take that as its own answer, and stays at 0 until the flag has fallen and risen
        // again.
        load.StartProcess();
        EXPECT_EQ(load.GetCurrentPhase(), 0u) << "the last examination is not this one's";
        // The server's reset, then its examination of the same stick.
        Serve(files.updated, 0);
        Serve(files.updated, 1);
        ASSERT_TRUE(WaitFor([&] { return load.GetCurrentPhase() == 3; }));
        Serve(files.readOnly, 0);
        Serve(files.noSpace, 0);
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 4 && save.HasEnoughSpace(); }));

        // A new name: decided, saved at once, running, finished.
        save.ResetUserFileName("12");
        // The new name has to reach the server before the save is triggered.
        ASSERT_TRUE(WaitFor([&] { return files.fileName.GetNativeValue() == "12"; }));
        save.SetFileDecided(true);
        EXPECT_EQ(save.GetCurrentPhase(), 5u);
        // The overwrite flag is 0, so the first confirm triggers the save without a question.
        save.JudgeThenSave();
        ASSERT_TRUE(WaitFor([&] { return files.saveTrigger.GetInt() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 7; }));
        Serve(files.saveTrigger, 0);
        Serve(files.finished, 1);
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 9; }));
        EXPECT_EQ(load.GetCurrentPhase(), 9u) << "both read the same result";

        // An existing file: the first confirm asks, the second saves.
        Serve(files.finished, 0);
        Serve(files.overwrite, 1);
        save.StartProcess();
        Serve(files.updated, 0);
        Serve(files.updated, 1);
        ASSERT_TRUE(WaitFor([&] { return save.IsOverwrite() && save.GetCurrentPhase() == 4; }));
        save.SetFileDecided(true);
        save.JudgeThenSave();
        // The first confirm only moves to the question, on this thread, so no wait is needed; the
        // trigger stays 0 until the second.
        EXPECT_EQ(save.GetCurrentPhase(), 6u);
        EXPECT_EQ(files.saveTrigger.GetInt(), 0);
        save.JudgeThenSave();
        ASSERT_TRUE(WaitFor([&] { return files.saveTrigger.GetInt() == 1; }));
        Serve(files.saveTrigger, 0);
        Serve(files.error, 1);
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 8; }));

        // The load steps through the numbers the server clips.
        load.MoveTempUserFileNumber(3);
        ASSERT_TRUE(WaitFor([&] { return files.number.GetInt() == 3; }));
        files.fileName.SetValue(ParameterValue("10"), Object::ChangeTypeInternal, false);
        ASSERT_TRUE(WaitFor([&] { return load.GetLocalFileName() == "10"; }));

        // Leaving the mode clears the server's result flags.
        Serve(files.finished, 1);
        ASSERT_TRUE(WaitFor([&] { return save.IsProcessFinished(); }));
        // The failed save left the error flag at 1 and the finished flag was just set, so both
        // have something to clear when the mode leaves 18.
        Serve(mode, 0);
        ASSERT_TRUE(WaitFor([&] { return files.error.GetInt() == 0 && files.finished.GetInt() == 0; }));
        ASSERT_TRUE(WaitFor([&] { return save.GetCurrentPhase() == 0 && load.GetCurrentPhase() == 0; }));
    }
    // The client is closed and its run has ended before its thread is stopped; only then are the
    // objects it was reading taken away.
    client->Close();
    EXPECT_TRUE(client->WaitForRunFinished(30000));
    client->StopThread(30000);
    // The files and the mode are declared after the server and are destroyed before it, so it must
    // let go of them here.
    server.RemoveChildObject(0, server.GetNumChildObjects(), false);
}
} // namespace
