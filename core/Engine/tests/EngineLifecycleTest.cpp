#include "Engine/DynamicObjectPool.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Engine/SystemPreferences.h"

#include "Object/ServerObject.h"
#include "ProductBase/ProductBase.h"
#include "Storage/StorableServerObject.h"
#include "TempPlatformRoot.h"
#include "TestStorables.h"
#include "UI/PanelDriver/ProductPanelBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
namespace fs = std::filesystem;

// What the product was asked to do, in order, from any thread.
struct CallLog
{
    // Guards the list, as product calls can come from the background task thread while the test
    // reads.
    std::mutex mutex;
    std::vector<std::string> calls;

    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Empties the log as it returns it, so each expectation sees only the calls made since the
    // previous Take.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }
};
// Global because the panels, the product and the pooled sound are deleted during Uninitialize, and
// their destructors still need somewhere to report.
CallLog sLog;

// Keeps a single string, carried in the message's name field. If nothing is recalled the value
// stays "default", so a test can tell a read from a failed one.
class StoredObject : public StorableServerObject<StorageTest::Program, ServerObject, false>
{
  public:
    explicit StoredObject(const char* name) : StorableServerObject(name) {}
    void Store(StorageTest::Program& message) const override { message.set_name(value); }
    void Recall(const StorageTest::Program& message) override { value = message.name(); }

    std::string value = "default";
};

class Panel : public ProductPanelBase
{
  public:
    explicit Panel(int index) : mIndex(index) {}
    ~Panel() override
    {
        // Called while the object is still a Panel; once the base destructor runs, virtual calls
        // no longer reach the override of MakeHandler.
        StopModeSwitch();
        sLog.Add("delete panel " + std::to_string(mIndex));
    }
    EventHandlerBase* MakeHandler(int /*mode*/) override { return nullptr; }

  private:
    int mIndex;
};

class Product : public ProductBase
{
  public:
    ~Product() override { sLog.Add("delete product"); }
    void Initialize() override { sLog.Add("Initialize"); }
    ServerObject* CreateMainOutput() override
    {
        sLog.Add("CreateMainOutput");
        return nullptr;
    }
    ServerObject* CreateRootObject() override
    {
        sLog.Add("CreateRootObject");
        // The name given here, not the product name "Test", is the stem of the settings file that
        // the test expects, M27350.settings. The pointer is kept only for the test to look at the
        // value, and this class never deletes the object.
        root = new StoredObject("M27350");
        return root;
    }
    ServerObject* CreateMidiRouter() override
    {
        sLog.Add("CreateMidiRouter");
        return nullptr;
    }
    void SetInitialPanelApp() override { sLog.Add("SetInitialPanelApp"); }
    std::string GetProductName() const override { return "Test"; }
    std::string GetPanelAppName(int /*index*/) const override { return "Panel"; }
    void UpdateProductParameters() override {}
    int GetFamilyId() const override { return 0; }
    int GetMajorVersion() const override { return 1; }
    int GetMinorVersion() const override { return 0; }
    int GetBuildVersion() const override { return 0; }
    // Two panels make 0 and 1 the valid indexes, which is why the test tries 2 and -1 as the
    // nearest ones out of range.
    int GetNumPanelApps() const override { return 2; }
    ProductPanelBase* CreatePanelApp(int index) override
    {
        sLog.Add("CreatePanelApp " + std::to_string(index));
        return new Panel(index);
    }
    void Uninitialize() override { sLog.Add("Uninitialize"); }
    void RecallStartupPerformance() override { sLog.Add("RecallStartupPerformance"); }
    void AdjustPerformanceSettings(Performance* /*performance*/) override
    {
        sLog.Add("AdjustPerformanceSettings");
    }
    void ReleaseAudioResetAnalogMute() override { sLog.Add("ReleaseAudioResetAnalogMute"); }

    void PreloadData() override { sLog.Add("PreloadData"); }

    StoredObject* root = nullptr;
};

// A pooled sound that logs its end.
class PooledSound : public PoolObject
{
  public:
    explicit PooledSound(const char*) {}
    ~PooledSound() override { sLog.Add("delete pooled sound"); }
    Status DoBackgroundLoad(bool*) override { return StatusLoaded; }
    void SetDatabaseRowId(int64_t) {}
};

using Calls = std::vector<std::string>;

// Background tasks run in order, so once this one ran all earlier ones did.
void DrainBackgroundTasks(Engine& engine)
{
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(engine.GetBackgroundTaskQueue().PushAndWaitForExecution([] {}));
}

// One engine per process: the whole life of the singleton in one test.
TEST(EngineLifecycle, InitializeRunAndUninitializeInOrder)
{
    Testing::TempPlatformRoot platform;
    const std::string dataRoot = platform.Path() + "/FileSystem";
    sLog.Take();

    // Settings from an earlier run, one of them only as its backup.
    fs::create_directories(dataRoot);
    {
        // Stored under its proper file name, so it must be recalled without any message about a
        // backup.
        StoredObject earlier("M27350");
        earlier.value = "product settings of the last run";
        Engine::WriteToFileWithBackup(&earlier, dataRoot + "/M27350.settings");
        SystemPreferences preferences;
        // Only the .bak file will exist for the preferences, which forces Initialize to restore
        // them.
        preferences.GetServerName().SetValue(ParameterValue("last run"), Object::ChangeTypeInternal, false);
        Engine::WriteToFileWithBackup(&preferences, dataRoot + "/Quorvane.preferences.bak");
    }

    Engine* engine = Engine::GetInstance();
    ASSERT_NE(engine, nullptr);

    // Shutting down runs the system's script under the platform root and waits for it.
    fs::create_directories(platform.Path() + "/etc/init.d");
    const std::string script = platform.Path() + "/etc/init.d/start_shutdown.sh";
    // The unnamed stream is closed at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(script) << "#!/bin/sh\necho ran >> \"" << platform.Path() << "/shutdown-ran\"\n";
    fs::permissions(script, fs::perms::owner_all);
    engine->ShutDown();
    std::ifstream ran(platform.Path() + "/shutdown-ran");
    // The script appends its line, so exactly one "ran" also shows that it ran just once.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ran), std::istreambuf_iterator<char>()), "ran\n");

    SystemPreferences* preferences = engine->GetSystemPreferences();
    ASSERT_NE(preferences, nullptr);
    // Passed to the engine as a raw pointer; the engine deletes it in Uninitialize, as the "delete
    // product" entry shows.
    auto* product = new Product;

    testing::internal::CaptureStderr();
    engine->Initialize(Poco::Path(dataRoot), 10000, false, product);
    // Only the preferences are named, since the product settings were found whole under their own
    // name.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Restoring from backup file: " + dataRoot + "/Quorvane.preferences\n");
    EXPECT_EQ(sLog.Take(), (Calls{"Initialize", "CreateMainOutput", "CreateRootObject", "CreateMidiRouter",
                                  "SetInitialPanelApp"}));
    EXPECT_EQ(engine->GetDataRoot(), dataRoot);
    EXPECT_EQ(engine->GetProductSettingsFilePath(), dataRoot + "/M27350.settings");
    EXPECT_EQ(product->root->value, "product settings of the last run");
    EXPECT_EQ(preferences->GetServerName().GetValue().GetString(), "last run");
    EXPECT_EQ(preferences->GetDebugSettings().GetEnableProgress().GetInt(), 1);

    EXPECT_EQ(SystemCost::GetCurrent(), &engine->GetSystemCost());
    engine->InitializeCpuInfo(720, 520);
    // The expected limit comes to 1,440,000.
    EXPECT_EQ(engine->GetSystemCost().GetHardLimit().subRateCost, static_cast<int32_t>(1.5 * 960000));

    // The MIDI entry: notes, controllers and system-exclusive messages are
    // user activity, active sensing is not.
    AutoPowerOff::Ticker& ticker = engine->GetAutoPowerOffTicker();
    // Pitch bend, status 0xE0, is the other message here that leaves the idle time running.
    const struct
    {
        std::vector<uint8_t> message;
        bool resets;
    } activity[] = {{{0x90, 60, 100}, true},          {{0x80, 60, 0}, true}, {{0xB3, 7, 1}, true},
                    {{0xF0, 0x7E, 0x7F, 0xF7}, true}, {{0xFE}, false},       {{0xE0, 0, 64}, false}};
    for (const auto& c : activity)
    {
        // Brings the idle time above zero first, so that a zero afterwards can only come from the
        // message.
        ticker.TimerCallback();
        ticker.TimerCallback();
        engine->HandleMidiMessage(nullptr, c.message.data(), static_cast<uint32_t>(c.message.size()));
        EXPECT_EQ(ticker.GetIdleSeconds() == 0, c.resets) << int{c.message[0]};
    }
    // The velocity curve applies once "Convert Position" is "Post-MIDI"; 2 changes nothing.
    const PostMidiVelocity::PostMidiVelocityConverter& converter = engine->GetVelocityConverter();
    // Curve 0 is chosen first, so that the value looked up below can be compared with the first
    // row of the curve tables.
    preferences->GetVelocityCurveIndex().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    preferences->GetConvertPosition().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(converter.IsEnabled());
    EXPECT_EQ(engine->GetVelocityTableValue(1, 64), PostMidiVelocity::CurveTables::sCurves[0][64]);
    // Tried while the converter is on, so that an ignored value shows as still enabled; 0 then
    // really turns it off.
    preferences->GetConvertPosition().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(converter.IsEnabled());
    preferences->GetConvertPosition().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(converter.IsEnabled());

    // Blocked: the preload leaves the start-up performance pending.
    engine->SetBlockStartupPerformance(true);
    engine->DoPreloadData();
    // The log is filled from the background queue, so it may only be read once the queue has been
    // drained.
    DrainBackgroundTasks(*engine);
    EXPECT_EQ(sLog.Take(), Calls{"PreloadData"});
    EXPECT_TRUE(engine->IsStartupPerformancePending());

    // Lifting the block queues the recall that was left pending, and the analog mute is released
    // only after the performance is in place.
    engine->SetBlockStartupPerformance(false);
    DrainBackgroundTasks(*engine);
    EXPECT_EQ(sLog.Take(), (Calls{"RecallStartupPerformance", "ReleaseAudioResetAnalogMute"}));
    EXPECT_FALSE(engine->IsStartupPerformancePending());

    // Unblocking with nothing pending queues nothing.
    engine->SetBlockStartupPerformance(true);
    engine->SetBlockStartupPerformance(false);
    DrainBackgroundTasks(*engine);
    EXPECT_EQ(sLog.Take(), Calls{});

    // Panel applications: out of range changes nothing; the old one goes
    // after the new one exists.
    engine->SetActivePanelApp(2);
    engine->SetActivePanelApp(-1);
    EXPECT_EQ(engine->GetActivePanelApp(), nullptr);
    engine->SetActivePanelApp(0);
    engine->SetActivePanelApp(1);
    // Panel 1 is not deleted here; it stays active until Uninitialize, where its entry appears.
    EXPECT_EQ(sLog.Take(), (Calls{"CreatePanelApp 0", "CreatePanelApp 1", "delete panel 0"}));

    // A recalled performance is adjusted for the product only on request.
    engine->AdjustPerformanceSettingsIfNecessary(nullptr);
    EXPECT_EQ(sLog.Take(), Calls{});
    BoolParameter& adjust = preferences->GetDebugSettings().GetAdjustSettingsForProduct();
    adjust.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    engine->AdjustPerformanceSettingsIfNecessary(nullptr);
    EXPECT_EQ(sLog.Take(), Calls{"AdjustPerformanceSettings"});
    adjust.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);

    // Both values change in memory only; Uninitialize has to write them, and the files are read at
    // the end to prove it.
    product->root->value = "changed while running";
    preferences->GetServerName().SetValue(ParameterValue("changed"), Object::ChangeTypeInternal, false);
    // An unused sound kept as a suggestion goes with the shutdown, as do the
    // sounding performances' manager and what it held.
    DynamicObjectPool<PooledSound> sounds("Sounds");
    // The reference is given back at once, so nobody uses the sound, yet the pool keeps it: its
    // end is logged only during Uninitialize.
    sounds.Get(1, PoolLoader::LoadPriorityNone, nullptr)->ReleaseReference(false);
    ASSERT_NE(SstManager::GetInstance(), nullptr);
    testing::internal::CaptureStdout();
    // The product, its root object and the engine must not be used through the old pointers from
    // here on, so the remaining checks go through files and static getters.
    engine->Uninitialize();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Global settings have been written.\n"), std::string::npos);
    // The product is told to uninitialise while its panel still exists; then the panel goes, then
    // the product, and the pooled sound last.
    EXPECT_EQ(sLog.Take(),
              (Calls{"Uninitialize", "delete panel 1", "delete product", "delete pooled sound"}));
    EXPECT_EQ(sounds.GetNumberOfObjects(), 0u);
    // Asks without creating, so that the check cannot itself bring a manager back.
    EXPECT_EQ(SstManager::GetInstanceWithoutCreating(), nullptr);
    EXPECT_EQ(Engine::GetInstance(), nullptr);

    // A new object starts at "default", so the text read below can only have come from the file.
    StoredObject reread("M27350");
    Engine::ReadFromFileWithBackup(&reread, dataRoot + "/M27350.settings");
    EXPECT_EQ(reread.value, "changed while running");
    // Saving moved the file of the earlier run aside instead of dropping it, so the backup holds
    // the value from before this run.
    Engine::ReadFromFileWithBackup(&reread, dataRoot + "/M27350.settings.bak");
    EXPECT_EQ(reread.value, "product settings of the last run");
    SystemPreferences rereadPreferences;
    Engine::ReadFromFileWithBackup(&rereadPreferences, dataRoot + "/Quorvane.preferences");
    EXPECT_EQ(rereadPreferences.GetServerName().GetValue().GetString(), "changed");
}
} // namespace
} // namespace Quorvane
