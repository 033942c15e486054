/*
 * Checks the factory reset from its trigger to the state it leaves behind. Writing the trigger
 * blocks MIDI and queues a task; running the task calls the engine reset, then either selects the
 * performance now in the current slot or has the product update its parameters. The test subclass
 * replaces the engine reset with the import of a scene file and holds the task back, so the state
 * before, during and after it can be checked. The fixture supplies a real sound library in a
 * temporary folder, and the tests share the process-wide engine and performance selector with it.
 */
#include "ProductBase/SectionElements/FactoryResetParameters.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/Program.pb.h"
#include "Database/SoundLibrary.h"
#include "Engine/Engine.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "ProductBase/ProductBase.h"
#include "ProductBase/tests/support/ImportedTestProgram.h"
#include "ProductBase/tests/support/NamedTestProduct.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "SystemServices/FileSystem.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <Poco/UUIDGenerator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace Quorvane::ProductSectionElements
{
namespace FactoryResetTest
{
namespace fs = std::filesystem;

using ResetProduct = Testing::NamedTestProduct;
using ResetHost = Testing::NamedTestProductHost;

// The engine's reset as far as the scenes go: the factory scene file is
// imported. Background tasks wait until the test runs them.
class TestFactoryReset : public FactoryResetParameters
{
  public:
    // Stands in for the engine's work and notes whether MIDI is blocked at that moment. The call
    // is counted before the possible throw, so a failed reset shows in resets too. An empty
    // importFile means a reset that changes no scenes.
    void RunEngineFactoryReset() override
    {
        ++resets;
        midiDroppedDuringReset = Engine::GetInstance()->IsIgnoringMidi();
        if (fail)
            throw std::runtime_error("factory folder unreadable");
        if (importFile.empty())
            return;
        SoundLibraryBase::ImportOption option;
        option.path = Poco::Path(importFile);
        SoundLibraryBase::ImportResult result;
        auto* library = dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary());
        ASSERT_TRUE(library->ImportFileInternal(option, result));
    }
    // Holding the task back lets a test look at the state between trigger and reset, which would
    // be gone if it ran at once.
    void QueueBackgroundTask(std::function<void()> task) override { queued.push_back(std::move(task)); }
    void UpdateProductParameters() override { ++updates; }
    void RunQueued()
    {
        // The list is emptied before the tasks run, so a task that queues another does not change
        // the vector being walked; the new one waits for the next call.
        auto tasks = std::exchange(queued, {});
        for (auto& task : tasks)
            task();
    }

    std::vector<std::function<void()>> queued;
    std::string importFile;
    bool fail = false;
    int resets = 0;
    int updates = 0;
    bool midiDroppedDuringReset = false;
};

class FactoryResetFixture : public ::testing::Test
{
  protected:
    // Relies on the order of the members: the temporary folder must exist before the file system
    // and library that take their paths from it, and it is removed after them.
    FactoryResetFixture()
        : fileSystem(Poco::Path(data.Path() + "/")),
          library(std::make_unique<SoundLibrary>(Poco::Path(data.Path() + "/Internal/"), &fileSystem))
    {
        library->SetHost(&host);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        scenes.RegisterAsSystemSoundList("Scenes");
        reset.Initialize(scenes);
    }
    ~FactoryResetFixture() override
    {
        // The selector outlives the test: its debounce must not fire into a
        // library or engine that is going.
        QDMServer::GetInstance()->GetCurrentPerformance().StopTimer();
        library->RemoveListener(&QDMServer::GetInstance()->GetCurrentPerformance());
        // The library is destroyed with the members, after this body, so the global pointer has to
        // be cleared here.
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }

    // Imports a small program under the given name and returns the id that can be written to a
    // slot or to the selector.
    long long Store(const std::string& name)
    {
        TavuProtocolMessage::Program program;
        program.set_name(name);
        return Testing::ImportTestProgram(*library, data.Path(), name, program);
    }
    static void Set(Object& parameter, const ParameterValue& value)
    {
        parameter.SetValue(value, Object::ChangeTypeInternal, false);
    }
    static DatabaseIdParameter& Select()
    {
        return QDMServer::GetInstance()->GetCurrentPerformance().GetSelect();
    }

    Testing::TemporaryFolder data{"quorvane-factory-reset"};
    FileSystem fileSystem;
    ResetHost host;
    std::unique_ptr<SoundLibrary> library;
    FixedSizeSoundList<16> scenes{"Scenes"};
    TestFactoryReset reset;
};

TEST_F(FactoryResetFixture, OneResetAtATimeThenThePerformanceNowInTheSlotIsCurrent)
{
    EXPECT_STREQ(reset.GetName(), "Factory Reset");
    ASSERT_EQ(reset.GetNumChildObjects(), 2);
    EXPECT_STREQ(reset.GetMutableChildObject(0)->GetName(), "Trigger");
    EXPECT_FALSE(reset.GetProcessFinished().IsEnabled());

    // The factory file puts another performance into B2.
    const long long mine = Store("Mine");
    const long long factory = Store("Factory");
    // The slot holds the factory performance only while the file is exported. Afterwards it gets
    // the other one back, so that the import has something to replace.
    Set(*scenes.GetItem(5), ParameterValue(factory));
    reset.importFile = data.Path() + "/External/FactoryScenes.SCE";
    SoundLibraryBase::ExportOption option;
    option.path = Poco::Path(reset.importFile);
    SoundLibraryBase::ExportResult exported;
    ASSERT_TRUE(
        library->ExportSoundListBundle(scenes.GetObjectID().GetValue(), option, exported, false, true));
    Set(*scenes.GetItem(5), ParameterValue(mine));
    Set(Select(), ParameterValue(mine));

    Engine* engine = Engine::GetInstance();
    // The second 1 arrives while the first reset is still pending. The 0 in between makes it a new
    // change of value, and still it must not queue a second task.
    Set(reset.GetTrigger(), ParameterValue(1));
    Set(reset.GetTrigger(), ParameterValue(0));
    Set(reset.GetTrigger(), ParameterValue(1));
    EXPECT_TRUE(reset.IsProcessing());
    EXPECT_FALSE(reset.GetTrigger().IsEnabled());
    EXPECT_TRUE(engine->IsIgnoringMidi());
    ASSERT_EQ(reset.queued.size(), 1u) << "written twice, queued once";
    reset.RunQueued();
    EXPECT_EQ(reset.resets, 1);
    EXPECT_TRUE(reset.midiDroppedDuringReset);
    EXPECT_FALSE(engine->IsIgnoringMidi());
    EXPECT_TRUE(reset.GetProcessFinished().GetBool());
    EXPECT_EQ(reset.GetTrigger().GetInt(), 0);
    EXPECT_TRUE(reset.GetTrigger().IsEnabled());
    // The file was exported from this same library, so the import leads back to the existing id
    // and not to a copy.
    EXPECT_EQ(scenes.GetItem(5)->GetRowId(), factory);
    EXPECT_EQ(Select().GetNativeValue(), factory) << "the performance now in B2 is current";
    // Selecting another performance already brings the change about, so the separate update is not
    // called.
    EXPECT_EQ(reset.updates, 0);

    // The same performance stays in its slot: the product updates instead.
    reset.ResetConditions();
    // The finished flag stays set until the conditions are reset, so it must be cleared for the
    // next run to prove anything.
    EXPECT_FALSE(reset.GetProcessFinished().GetBool());
    // importFile is still set, so the slot is written again with the performance that is already
    // current.
    Set(reset.GetTrigger(), ParameterValue(1));
    reset.RunQueued();
    EXPECT_EQ(reset.updates, 1);
    EXPECT_EQ(Select().GetNativeValue(), factory);

    // A current performance in no slot: no reselection, still finished.
    Set(Select(), ParameterValue(Store("Loose")));
    reset.ResetConditions();
    // Without an import the slots stay as they are, and the current performance is found in none
    // of them. The update count therefore stays at 1.
    reset.importFile.clear();
    Set(reset.GetTrigger(), ParameterValue(1));
    reset.RunQueued();
    EXPECT_TRUE(reset.GetProcessFinished().GetBool());
    EXPECT_EQ(reset.updates, 1);
}

TEST_F(FactoryResetFixture, AResetThatThrowsIsNotReportedFinishedAndLeavesNothingBlocked)
{
    Engine* engine = Engine::GetInstance();
    reset.fail = true;
    Set(reset.GetTrigger(), ParameterValue(1));
    reset.RunQueued();
    EXPECT_EQ(reset.resets, 1);
    EXPECT_FALSE(reset.GetProcessFinished().GetBool());
    // The block on MIDI and the disabled trigger must be undone on the failing path too; otherwise
    // one failed reset would leave MIDI ignored and no way to try again.
    EXPECT_FALSE(engine->IsIgnoringMidi());
    EXPECT_TRUE(reset.GetTrigger().IsEnabled());
    EXPECT_EQ(reset.GetTrigger().GetInt(), 0);
    // importFile is empty in this test, so the second run succeeds without touching the library.
    reset.fail = false;
    Set(reset.GetTrigger(), ParameterValue(1));
    reset.RunQueued();
    EXPECT_EQ(reset.resets, 2) << "the trigger works again";
    EXPECT_TRUE(reset.GetProcessFinished().GetBool());
}
} // namespace FactoryResetTest
} // namespace Quorvane::ProductSectionElements
