/*
 * Exercises ProductBase through a minimal subclass that records which hooks the base called and
 * what they saw. Plain tests cover the member id file, panel messages, preloading, locked objects
 * and bundle clean-up; two fixtures add a temporary platform root and a pair of performances. Much
 * of the state touched is process-wide: platform root, boot mode, current SystemCost and the
 * engine's background queue. Tests therefore drain the queue before counting tasks, and clear or
 * put back the rest when they end.
 */
#include "ProductBase/ProductBase.h"
#include "ProductBase/tests/support/NamedTestProduct.h"

#include <gtest/gtest.h>

#include "Util/SharedThreadTimer.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PCM/WaveMotionData.h"
#include "Bank/Performance.h"
#include "Bank/Track.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Database/SoundList.pb.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "Object/ProgressItem.h"
#include "Object/SoundList.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "SystemServices/BootMode.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "Util/PlatformRoot.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace Quorvane
{
namespace
{
// The singletons these tests bring up are never deleted, so their timers
// would still run while the process' statics go: timers end with the tests.
class ProductTimerShutdown : public ::testing::Environment
{
  public:
    // googletest calls this after the last test but before RUN_ALL_TESTS returns, hence ahead of
    // static destructors.
    void TearDown() override { SharedThreadTimer::Shutdown(); }
};
// The variable exists only so that registration runs during static initialisation, before the
// tests start. googletest owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const kProductTimerShutdown =
    ::testing::AddGlobalTestEnvironment(new ProductTimerShutdown);

class TestProduct : public Testing::NamedTestProduct
{
  public:
    TestProduct() { name = "Test"; }
    int GetFamilyId() const override { return 1; }

    void LoadPerformances(ProgressItem* progress) override
    {
        // Three outcomes stay apart: -2 means the hook never ran, -1 that it got no progress
        // object, and anything else is the maximum it was given.
        seenTotal = progress != nullptr ? progress->GetMaxProgressValue() : -1;
        // Sampled inside the hook, because the flag is down again once PreloadData has returned.
        preloadingSeen = IsPreloading();
    }
    void DoRecallStartupPerformance() override { ++recalls; }
    void CleanUpPerformanceInSoundListBundle(TavuProtocolMessage::Performance& performance) override
    {
        // A fixed marker, so the bundle test can tell which items were passed to this hook.
        performance.set_name("cleaned");
    }

    int seenTotal = -2;
    bool preloadingSeen = false;
    int recalls = 0;
};

std::string ProductReadFile(const std::string& path)
{
    // A file that cannot be opened also gives an empty string, so tests that care whether it
    // exists ask the file system instead.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ProductWriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ProductBase, MemberIdFromTheFirstLineOfItsFile)
{
    Testing::TemporaryFolder folder("quorvane-member");
    const std::string path = folder.Path() + "/MemberID";
    struct Case
    {
        const char* what;
        std::string text;
        unsigned expected;
    };
    // The text is hexadecimal with an optional 0x: "000E" is 14 and " 0x1f " is 31. Anything else
    // left on the first line voids the whole id, so "00E z" gives 0 and not 14. Longer numbers
    // keep their low 16 bits: 0x1ABCDE becomes 0xBCDE.
    const Case cases[] = {
        {"four digits", "000E", 14},
        {"empty first line", "\n000E", 0},
        {"empty file", "", 0},
        {"junk", "member", 0},
        {"junk after digits", "00E z", 0},
        {"prefix and white space", " 0x1f \r\nrest", 31},
        {"low 16 bits", "1ABCDE", 0xBCDE},
        {"a megabyte on one line", std::string(1 << 20, '0'), 0},
    };
    for (const Case& c : cases)
    {
        // Each case overwrites the same file and reads it with a new product, so no id carries
        // over from the case before.
        ProductWriteFile(path, c.text);
        TestProduct product;
        product.SetMemberIdFilePath(path);
        EXPECT_EQ(product.GetMemberId(), c.expected) << c.what;
    }
    TestProduct missing;
    missing.SetMemberIdFilePath(folder.Path() + "/none");
    EXPECT_EQ(missing.GetMemberId(), 0u);
}

TEST(ProductBase, SetMemberIdWritesFourHexDigitsOncePerChange)
{
    Testing::TemporaryFolder folder("quorvane-member");
    const std::string path = folder.Path() + "/MemberID";
    ProductWriteFile(path, "000E");
    TestProduct product;
    product.SetMemberIdFilePath(path);
    ASSERT_EQ(product.GetMemberId(), 14u);
    // With the file gone, its return shows that SetMemberId wrote, and its absence that it did
    // not.
    std::filesystem::remove(path);

    // The read did not raise the flag: the same value is still written.
    product.SetMemberId(14);
    EXPECT_EQ(ProductReadFile(path), "000E");
    std::filesystem::remove(path);
    product.SetMemberId(14);
    EXPECT_FALSE(std::filesystem::exists(path)) << "an unchanged id is not written again";
    product.SetMemberId(0xBEEF);
    EXPECT_EQ(ProductReadFile(path), "BEEF");
    EXPECT_EQ(product.GetMemberId(), 0xBEEFu);

    TestProduct unwritable;
    unwritable.SetMemberIdFilePath(folder.Path() + "/no/such/folder/MemberID");
    unwritable.SetMemberId(3);
    EXPECT_EQ(unwritable.GetMemberId(), 3u) << "the id in memory changes anyway";
}

// Points the platform root at a temporary folder, so the keyboard scan attribute resolves to a
// file the test can inspect.
class ProductPlatformTest : public ::testing::Test
{
  protected:
    void SetUp() override { SetPlatformRoot(folder.Path()); }
    // Runs before the folder member is destroyed, so the root does not go on naming a deleted
    // folder.
    void TearDown() override { SetPlatformRoot(""); }
    std::string AttributePath() const { return folder.Path() + ProductBase::kKeyboardScanStatusPath; }
    // Left out of SetUp because one test needs the attribute's folder to be absent.
    void MakeAttributeFolder() const
    {
        std::filesystem::create_directories(std::filesystem::path(AttributePath()).parent_path());
    }

    Testing::TemporaryFolder folder{"quorvane-product"};
};

// The exact comparison also shows that no newline is added and that "d" replaces "e" instead of
// following it.
TEST_F(ProductPlatformTest, KeyboardScanWritesOneCharacter)
{
    MakeAttributeFolder();
    ProductBase::SetKeyboardScanEnabled(true);
    EXPECT_EQ(ProductReadFile(AttributePath()), "e");
    ProductBase::SetKeyboardScanEnabled(false);
    EXPECT_EQ(ProductReadFile(AttributePath()), "d");
}

// Without the parent folder the write cannot succeed. The call must still return, create nothing
// and name the path on stderr.
TEST_F(ProductPlatformTest, MissingKeyboardScanAttributeIsReportedNotFatal)
{
    ::testing::internal::CaptureStderr();
    ProductBase::SetKeyboardScanEnabled(true);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(AttributePath()));
    EXPECT_NE(error.find(AttributePath()), std::string::npos) << error;
}

TEST_F(ProductPlatformTest, FirstSelectionAfterStartupRecallEnablesTheScanOnTheBackgroundQueue)
{
    MakeAttributeFolder();
    Engine* engine = Engine::GetInstance();
    QDMServer* server = QDMServer::GetInstance();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(server, nullptr);
    TaskQueue& queue = engine->GetBackgroundTaskQueue();
    // The queue belongs to the shared engine and may hold tasks from elsewhere; emptied here, it
    // makes the checks below count only this product's work.
    while (queue.ExecuteOne())
    {
    }
    TestProduct product;
    // ChildChanged tells a selection from other notices by its sender, which has to be this very
    // object.
    Object& selector = server->GetCurrentPerformance();

    product.ChildChanged(&selector, 0, nullptr);
    EXPECT_TRUE(queue.IsEmpty()) << "before the recall a selection changes nothing";

    product.RecallStartupPerformance();
    EXPECT_EQ(product.recalls, 1);
    product.ChildChanged(server, 0, nullptr);
    EXPECT_TRUE(queue.IsEmpty()) << "another object's notice";

    // Two notices must leave a single task: the first one after the recall uses up the trigger.
    product.ChildChanged(&selector, 0, nullptr);
    product.ChildChanged(&selector, 0, nullptr);
    EXPECT_FALSE(std::filesystem::exists(AttributePath())) << "not on the selecting thread";
    ASSERT_EQ(queue.GetNumberOfTasks(), 1u) << "only the first selection";
    // Stands in for the background thread. The join makes sure the write is finished before the
    // file is read.
    std::thread background([&queue] { queue.ExecuteOne(); });
    background.join();
    EXPECT_EQ(ProductReadFile(AttributePath()), "e");
}

TEST(ProductBase, AudioResetThenAnalogMuteReachThePanel)
{
    Testing::PanelDevicePeer peer;
    SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(peer.Accept());
    TestProduct product;

    const auto start = std::chrono::steady_clock::now();
    product.ReleaseAudioResetAnalogMute();
    // Only a lower bound is checked, since a loaded machine may take any time longer than the 50
    // ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    driver.RunJob();
    // Two messages of eight bytes that differ only in the last one; 0x12 must come before 0x15.
    const std::vector<uint8_t> expected = {0, 0, 0, 16, 0, 0, 0, 0x12, 0, 0, 0, 16, 0, 0, 0, 0x15};
    EXPECT_EQ(peer.Receive(), expected);
    driver.Close();
}

TEST(ProductBase, DiagnosticBootModePreloadsNothing)
{
    // The boot mode outlives this test. The checks below are EXPECTs, which carry on after a
    // failure, so the last line still restores it; an ASSERT would skip that.
    const std::string previous = BootMode::GetBootModeName();
    BootMode::SetBootModeName("factory-test");
    TestProduct product;
    EXPECT_EQ(product.GetPreloadPcmSizeBytes(), 0u);
    product.PreloadData();
    // Zero, not -1 or -2: the hook still runs and gets a progress object, but with nothing to
    // count.
    EXPECT_EQ(product.seenTotal, 0);
    EXPECT_TRUE(product.preloadingSeen);
    EXPECT_FALSE(product.IsPreloading());
    EXPECT_TRUE(product.GetLockedPoolObjects().empty());
    BootMode::SetBootModeName(previous);
}

TEST(ProductBase, ReplacingAnObjectThatIsNotLockedChangesNothing)
{
    TestProduct product;
    WaveMotionData a("a");
    WaveMotionData b("b");
    // Compared with its own earlier count, so the test does not depend on how many references a
    // new object starts with.
    const int32_t before = b.GetReferenceCount();
    product.ReplaceLockedPoolObject(&a, &b);
    EXPECT_EQ(b.GetReferenceCount(), before);
    EXPECT_TRUE(product.GetLockedPoolObjects().empty());
}

TEST(ProductBase, BundleItemsAreNumberedInTheirList)
{
    SoundList list("Scene");
    list.GetNameParameter().SetValue(ParameterValue(std::string("Live Set")), Object::ChangeTypeInternal,
                                     false);
    TavuProtocolMessage::SoundListBundle bundle;
    // The items start out differently: one bare, one with a performance, one with a stale index of
    // 40. All must end up with the list's name and their own position, so 40 becomes 2.
    bundle.add_item();
    bundle.add_item()->mutable_performance();
    bundle.add_item()->mutable_info()->set_index_in_collection(40);
    TestProduct product;
    product.CleanUpSoundListBundle(&list, bundle);
    // Has to be an ASSERT, because the loop below indexes three items.
    ASSERT_EQ(bundle.item_size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bundle.item(i).info().collection_name(), "Live Set") << i;
        EXPECT_EQ(bundle.item(i).info().index_in_collection(), static_cast<uint32_t>(i)) << i;
    }
    EXPECT_EQ(bundle.item(1).performance().name(), "cleaned");
    // Clean-up must not create a performance in an item that had none, which a careless
    // mutable_performance() call would do.
    EXPECT_FALSE(bundle.item(0).has_performance());
}

// Neither TestProduct nor its parent overrides these two methods, so the answers are the base's
// defaults.
TEST(ProductBase, BaseGivesNoIdentityReply)
{
    TestProduct product;
    uint8_t payload[13] = {};
    EXPECT_FALSE(product.GetDeviceInquiryResponse(payload));
    EXPECT_EQ(product.GetFileNameToImportForFactoryReset(), "");
}

class ProductTransferTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Testing::ConfigureTestCost(cost);
        ASSERT_NO_FATAL_FAILURE(Testing::StartLastingTestHost(host));
        from = std::make_unique<Performance>();
        to = std::make_unique<Performance>();
        previousCost = SystemCost::GetCurrent();
        SystemCost::SetCurrent(&cost);
    }
    void TearDown() override
    {
        // The performances go while this test's cost is still current. The former pointer is then
        // put back, because cost dies with the fixture.
        from.reset();
        to.reset();
        SystemCost::SetCurrent(previousCost);
    }
    // Sends a MIDI control change (0xB0) for controller 64, the damper pedal. A negative track
    // addresses the performance's own channel values instead of a track's.
    static void Damper(Performance& p, int track, int value)
    {
        const unsigned char bytes[3] = {0xB0, 64, static_cast<unsigned char>(value)};
        if (track < 0)
            p.GetChannelValues().HandleMidiMessage(nullptr, MidiMessage(bytes, 3));
        else
            p.GetTracks().GetTrack(track)->GetTrack()->GetChannelValues().HandleMidiMessage(
                nullptr, MidiMessage(bytes, 3));
    }
    static int TrackDamper(Performance& p, int track)
    {
        return p.GetTracks().GetTrack(track)->GetTrack()->GetChannelValues().GetControllerValue(64);
    }

    // The DSP stand-in's memory is a file of this test's own.
    Testing::TempPlatformRoot platformRoot;
    SystemCost cost;
    SystemCost* previousCost = nullptr;
    DspSharedMemHostInterface* host = nullptr;
    std::unique_ptr<Performance> from;
    std::unique_ptr<Performance> to;
};

TEST_F(ProductTransferTest, DamperGoesToTheChannelValuesAndTheCommonTracks)
{
    // Eight source tracks against six targets: values 10 to 15 must arrive, while 16 and 17 have
    // nowhere to go. The performance's own 100 lies outside that range, so a mix-up would show.
    ASSERT_EQ(from->GetTracks().CreateChildObjectsAt(-1, 8, Object::ChangeTypeInternal), 8);
    ASSERT_EQ(to->GetTracks().CreateChildObjectsAt(-1, 6, Object::ChangeTypeInternal), 6);
    Damper(*from, -1, 100);
    for (int i = 0; i < 8; ++i)
        Damper(*from, i, 10 + i);
    TestProduct product;
    product.TransferControllerValues(from.get(), to.get());
    EXPECT_EQ(to->GetChannelValues().GetControllerValue(64), 100);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(TrackDamper(*to, i), 10 + i) << "track " << i;
    // A null target must simply be accepted; returning is the whole check.
    product.TransferControllerValues(to.get(), nullptr);
}
} // namespace
} // namespace Quorvane
