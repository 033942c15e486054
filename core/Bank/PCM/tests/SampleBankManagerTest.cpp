/*
 * Tests the sample bank manager against real files in a temporary data root: loading banks at
 * start-up, importing them, looking up multisamples, preload sizes, opening data files, and
 * replacing or deleting a bank. Most tests build a bank in memory, write it and its data files
 * where the bank itself says they belong, then let the manager find them. The deletion test uses
 * fake banks and a shared event list instead, so the order of the steps can be compared as a
 * whole. Parameterised cases spoil one of two banks and check that the other still loads. The last
 * test moves an old collections folder into the library's folder.
 */
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Database/SoundLibrary.h"
#include "Engine/SstManager.h"
#include "Engine/StreamingManager.h"
#include "Engine/pvn_lib.h"
#include "Engine/tests/StreamingTestSupport.h"
#include "FlatBankTestSupport.h"
#include "Object/ProgressItem.h"
#include "Object/SoundLibraryBase.h"
#include "Object/SubRateTasks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;

// Runs every task at once and writes down what happened when.
class RecordingSubRateTasks : public SubRateTasks
{
  public:
    // Leaves no entry in the event list, so a deletion that went through here instead of the
    // waiting call would miss the expected "sub-rate task" lines.
    bool Push(const Task& task, bool) override
    {
        task();
        return true;
    }
    // The two entries bracket the task, so anything the task itself caused, such as a bank being
    // freed, would show up between them.
    bool PushAndWaitForExecution(const Task& task) override
    {
        events->push_back("sub-rate task");
        task();
        events->push_back("sub-rate task done");
        return true;
    }
    // Borrowed, and must be set before the first waiting push, which dereferences it without a
    // check.
    std::vector<std::string>* events = nullptr;
};

// Writes down when it is told to prepare a restart.
class RecordingReactivationPreparer : public SstReactivationPreparer
{
  public:
    // Registers itself globally for its lifetime; the destructor clears the pointer again so that
    // no later test calls into a dead stack object.
    explicit RecordingReactivationPreparer(std::vector<std::string>& events) : mEvents(events)
    {
        SstManager::SetReactivationPreparer(this);
    }
    ~RecordingReactivationPreparer() override { SstManager::SetReactivationPreparer(nullptr); }
    void PrepareReactivation() override { mEvents.push_back("restart prepared"); }

  private:
    std::vector<std::string>& mEvents;
};

// A bank that says when it goes.
class NoticedBank : public SampleBankBase
{
  public:
    // The event list is held by reference and written to in the destructor, so it has to outlive
    // the bank, even when the manager owns the bank.
    NoticedBank(std::vector<std::string>& events, std::string name) : mEvents(events), mName(std::move(name))
    {
    }
    ~NoticedBank() override { mEvents.push_back("deleted " + mName); }
    std::string_view GetBankName() const override { return mName; }
    // The counts of zero agree with the null getters below: this bank has nothing to look up and
    // serves only to show when it is freed.
    int GetNumMultiSamples() const override { return 0; }
    int GetNumSamples() const override { return 0; }
    MultiSampleBase* GetMultiSample(int) const override { return nullptr; }
    SampleBase* GetSample(int) const override { return nullptr; }

  private:
    std::vector<std::string>& mEvents;
    std::string mName;
};

class BankManager : public ::testing::Test
{
  protected:
    // A valid bank file of the bank number and its data files, in the bank's
    // folder under the name given (its collection UUID when none).
    std::string InstallBank(int bankNumber, const std::string& name = std::string(), int dataFiles = 1)
    {
        // The bank gets two multisamples, at index 0 and 1, and one source sample for each data
        // file. The lookup test relies on index 2 being past the end.
        TestBankBuilder builder;
        for (int f = 0; f < dataFiles; ++f)
            builder.AddSourceSample({.fileIndex = static_cast<int8_t>(f)});
        builder.AddSimpleMultiSample();
        builder.AddMultiSample({builder.Zone(0, 127, 0)}, 0, "Second");
        const std::vector<uint8_t> bytes = builder.Finish(bankNumber);
        // The finished bank is opened once just to ask it for its own paths, so the files land
        // where the manager will look. The data files are needed too, since start-up skips a bank
        // whose data is missing.
        SampleBankFlat probe(ToBuffer(bytes));
        for (int f = 0; f < dataFiles; ++f)
            WritePcmDataFile(probe.GetPcmFilePath(static_cast<uint32_t>(f)), PatternBytes(4096));
        const std::string file =
            probe.GetFolder() + "/" + (name.empty() ? probe.GetCollectionUuid().toString() : name);
        WriteFile(file, bytes);
        return file;
    }

    // Declared before the manager, so it is set up first and outlives it.
    TempDataRoot root;
    SampleBankManager manager;
};

// Four files are installed but only banks 5 and 8 may load: 6 has a name one character too long, 7
// has a UUID of the wrong kind, and 8 shows that subfolders are searched.
TEST_F(BankManager, TheStartUpScanLoadsOnlyFilesNamedAsBanks)
{
    const std::string bank5 = InstallBank(5);
    const std::string name6 = SampleBankManager::GetCollectionUuid(6).toString();
    InstallBank(6, name6 + "x"); // 37 characters
    SampleBankFlat probe7(ToBuffer(TestBankBuilder().Finish(7)));
    InstallBank(7, probe7.GetBankUuid().toString()); // a data file's kind (4)
    InstallBank(8, "nested/" + SampleBankManager::GetCollectionUuid(8).toString());

    // In the 36-character text form, the fourth group starts at character 19. Checking it here
    // makes sure bank 5 really carries a collection's kind, in contrast to bank 7.
    ASSERT_EQ(bank5.substr(bank5.size() - 36, 36).substr(19, 5), "0001-");
    EXPECT_TRUE(manager.Initialize());
    EXPECT_EQ(manager.GetNumBanks(), 2u);
    EXPECT_NE(manager.GetBank(5), nullptr);
    EXPECT_NE(manager.GetBank(8), nullptr);
    EXPECT_EQ(manager.GetBank(6), nullptr);
    EXPECT_EQ(manager.GetBank(7), nullptr);

    // A bank file cut short after its header, and a missing folder.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(bank5, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bytes.resize(bytes.size() / 2);
    WriteFile(bank5, bytes);
    // A fresh manager, because the first one already holds bank 5 from the intact file.
    SampleBankManager second;
    EXPECT_FALSE(second.LoadBankFromPath(bank5));
    EXPECT_EQ(SampleBankManager::OpenBankForImport(bank5), nullptr);
    EXPECT_FALSE(second.LoadAllBankMetaData(root.Path() + "/no such folder"));
}

TEST_F(BankManager, ImportsAreVerifiedAndLoadBankFindsTheCollectionFile)
{
    const std::string file = InstallBank(9);
    std::unique_ptr<SampleBankFlat> imported = SampleBankManager::OpenBankForImport(file);
    ASSERT_NE(imported, nullptr);
    EXPECT_TRUE(imported->GetBuffer().IsVerified());
    EXPECT_EQ(manager.GetBank(9), nullptr) << "an import is not added by itself";

    // "TBnk" in place but tables that point outside the file.
    std::vector<uint8_t> broken(64, 0xFF);
    // With the identifier in place at bytes 4 to 7, a check of that alone would accept the file;
    // the import has to verify the contents to refuse it.
    std::memcpy(broken.data() + 4, "TBnk", 4);
    WriteFile(root.Path() + "/broken", broken);
    EXPECT_EQ(SampleBankManager::OpenBankForImport(root.Path() + "/broken"), nullptr);

    EXPECT_TRUE(manager.LoadBank(9, 0));
    EXPECT_NE(manager.GetBank(9), nullptr);
    // No file was installed for bank 10, so loading reports failure.
    EXPECT_FALSE(manager.LoadBank(10, 0));
}

// The slice only stops and restarts the performances, whose restart the
// deleting thread prepares first; the bank is freed on the deleting thread
// after that, then the completion runs.
TEST_F(BankManager, DeletionWaitsForTheSubRateQueueAndFreesTheBankAfterIt)
{
    std::vector<std::string> events;
    RecordingSubRateTasks tasks;
    tasks.events = &events;
    SubRateTasks::SetInstance(&tasks);
    RecordingReactivationPreparer preparer(events);

    manager.AddBank(0x10002, std::make_unique<NoticedBank>(events, "first"));
    // Adding under a free key disturbs nothing: no restart is prepared and no task is queued.
    EXPECT_TRUE(events.empty());
    // Adding under a key in use replaces the bank, and the old one goes through the same steps as
    // a deletion, only without a completion.
    manager.AddBank(0x10002, std::make_unique<NoticedBank>(events, "second"));
    EXPECT_EQ(events, (std::vector<std::string>{"restart prepared", "sub-rate task", "sub-rate task done",
                                                "deleted first"}));
    EXPECT_EQ(manager.GetBank(0x10002)->GetBankName(), "second");

    events.clear();
    // This also frees the second bank while the event list still exists. The manager belongs to
    // the fixture and outlives this function, so a bank left in it would write to a dead list.
    manager.DeleteBank(0x10002, [&events] { events.push_back("completion"); });
    EXPECT_EQ(events, (std::vector<std::string>{"restart prepared", "sub-rate task", "sub-rate task done",
                                                "deleted second", "completion"}));
    EXPECT_EQ(manager.GetBank(0x10002), nullptr);

    events.clear();
    manager.DeleteBank(0x10002, [&events] { events.push_back("completion"); });
    EXPECT_EQ(events, (std::vector<std::string>{"completion"}))
        << "an unknown key completes at once, unrestarted";
    // An empty completion must be accepted and not called.
    manager.DeleteBank(0x10002, SampleBankManager::Completion());
    // The fake queue lives on this function's stack, so the global pointer has to be cleared
    // before returning.
    SubRateTasks::SetInstance(nullptr);
}

TEST_F(BankManager, MultisamplesAreFoundByBankKeyAndIndexAlone)
{
    InstallBank(5);
    ASSERT_TRUE(manager.Initialize());
    const SampleBankBase* bank = manager.GetBank(5);
    ASSERT_NE(bank, nullptr);

    TavuUuid uuid(0, TavuUuid::KindMultiSample, 5, 1);
    EXPECT_EQ(manager.GetMultiSample(uuid), bank->GetMultiSample(1));
    // Bytes 5 to 8 become 0xA5 to 0xA8 and the kind becomes a program's, yet the same multisample
    // must be found, so the lookup may not compare either of them.
    for (int i = 5; i <= 8; ++i)
        uuid.GetBytes()[i] = static_cast<unsigned char>(0xA0 + i);
    uuid.SetKind(TavuUuid::KindProgram);
    EXPECT_EQ(manager.GetMultiSample(uuid.ToPocoUuid()), bank->GetMultiSample(1));

    // Three misses: index 2 is past the bank's two multisamples, the collection index names no
    // multisample, and a first field of 1 makes a different bank key although the number 5 is the
    // same.
    EXPECT_EQ(manager.GetMultiSample(TavuUuid(0, TavuUuid::KindMultiSample, 5, 2)), nullptr);
    EXPECT_EQ(manager.GetMultiSample(TavuUuid(0, TavuUuid::KindMultiSample, 5, TavuUuid::CollectionIndex)),
              nullptr);
    EXPECT_EQ(manager.GetMultiSample(TavuUuid(1, TavuUuid::KindMultiSample, 5, 0)), nullptr);
}

TEST_F(BankManager, PreloadSizesAndTheStartUpFileOpening)
{
    InstallBank(5, std::string(), 2);
    InstallBank(6);
    const std::string libraryRoot = root.Path() + "/Internal/";
    std::filesystem::create_directories(libraryRoot + "Collections/Sample/00-0005");
    std::filesystem::create_directories(libraryRoot + "Collections/Sample/00-0006");
    SoundLibrary library(Poco::Path(libraryRoot), nullptr);
    SoundLibraryBase::SetEngineSoundLibrary(&library);
    library.SetCollectionPreload(SampleBankManager::GetCollectionUuid(5), true);
    library.SetCollectionPreload(SampleBankManager::GetCollectionUuid(6), false);
    ASSERT_TRUE(manager.Initialize());
    // The start caches are written only after the banks have loaded, so the sizes below cannot
    // have been gathered during Initialize.
    WritePcmDataFile(manager.GetBank(5)->GetPcmFilePath(SampleBankBase::kStartCacheFileIndex),
                     PatternBytes(1000));
    WritePcmDataFile(manager.GetBank(6)->GetPcmFilePath(SampleBankBase::kStartCacheFileIndex),
                     PatternBytes(3000));

    // The total counts only collections marked for preload, hence 1000 and not 4000. The size for
    // a single bank ignores the mark, so bank 6 still reports 3000, and an unknown bank reports 0.
    EXPECT_EQ(manager.GetTotalPreloadSizeBytes(), 1000u);
    EXPECT_EQ(manager.GetPreloadSizeBytesForBank(SampleBankManager::GetCollectionUuid(5)), 1000u);
    EXPECT_EQ(manager.GetPreloadSizeBytesForBank(SampleBankManager::GetCollectionUuid(6)), 3000u);
    EXPECT_EQ(manager.GetPreloadSizeBytesForBank(SampleBankManager::GetCollectionUuid(7)), 0u);

    // Two data files of bank 5 plus one of bank 6; the start caches are not counted.
    EXPECT_EQ(manager.GetNumPcmFileHandles(), 3);
    StreamingDeviceRoot device;
    ::testing::internal::CaptureStdout();
    pvn_lib_deinitilize();
    const int initialized = pvn_lib_initiliaze(reinterpret_cast<void*>(0x92000000), 0x2000000);
    // Capturing ends before the assertion, so a failed start can print the log and output is not
    // left redirected.
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(initialized, 0) << log;
    StreamingManager::GetInstance()->Initialize();
    ProgressItem progress("Loading Initial Sound Data", 0x7FFFFFFF);
    manager.OpenAllPcmFiles(&progress, 0x500000);
    // Progress advances by the given step for each data file, so three files give 3 * 0x500000.
    EXPECT_EQ(progress.GetCurrentProgressValue(), 3 * 0x500000);
    for (uint32_t key : {5u, 6u})
    {
        const SampleBankBase* bank = manager.GetBank(key);
        for (int i = 0; i < bank->GetNumPcmFileHandles(); ++i)
            EXPECT_NE(bank->GetPcmFileHandle(i), -1) << key << " " << i;
    }
    // A data file the streaming manager cannot open keeps its failure value.
    std::filesystem::remove(manager.GetBank(6)->GetPcmFilePath(0));
    // Gives up the handle from the first opening. On POSIX systems a removed file stays usable
    // through a handle that is still open.
    manager.GetBank(6)->ClosePcmFile(0);
    // Also shows that a null progress item is accepted, and that one file failing leaves bank 5's
    // handles usable.
    manager.OpenAllPcmFiles(nullptr, 0x500000);
    EXPECT_EQ(manager.GetBank(6)->GetPcmFileHandle(0), -1);
    EXPECT_NE(manager.GetBank(5)->GetPcmFileHandle(1), -1);
    // The library is a local object, so the global pointer must not outlast it.
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}
} // namespace
} // namespace Quorvane

namespace Quorvane
{
namespace
{
using namespace Testing;

// One way to damage a bank's files, with the words that the start-up message must then contain.
struct MismatchCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    // Spoils the files of the bank whose data file 0 is given.
    void (*spoil)(const std::string& bankFile, const std::string& dataFile);
    const char* message;
};

class BankFilesMismatch : public ::testing::TestWithParam<MismatchCase>
{
  protected:
    TempDataRoot root;
};

// Bank 5 is spoiled after both banks are written and before the scan. Initialize must still return
// true, leave bank 5 out, load bank 6, and name the spoiled file on stderr.
TEST_P(BankFilesMismatch, StartUpGoesOnWithAMessageNamingTheBank)
{
    const auto install = [](int number)
    {
        TestBankBuilder builder;
        builder.AddSourceSample();
        builder.AddSimpleMultiSample();
        const std::vector<uint8_t> bytes = builder.Finish(number);
        SampleBankFlat probe(ToBuffer(bytes));
        // Sample 0 needs these 2000 bytes; the short-file case below writes 1000 in their place
        // and expects both numbers in the message.
        WritePcmDataFile(probe.GetPcmFilePath(0), PatternBytes(2000));
        const std::string file = probe.GetFolder() + "/" + probe.GetCollectionUuid().toString();
        WriteFile(file, bytes);
        return std::make_pair(file, probe.GetPcmFilePath(0));
    };
    const auto [bankFile, dataFile] = install(5);
    install(6);
    GetParam().spoil(bankFile, dataFile);

    SampleBankManager manager;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(manager.Initialize());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.GetBank(5), nullptr);
    EXPECT_NE(manager.GetBank(6), nullptr) << "the other bank still loads";
    EXPECT_NE(said.find("Sample bank " + bankFile), std::string::npos) << said;
    EXPECT_NE(said.find(GetParam().message), std::string::npos) << said;
    EXPECT_NE(said.find("skipped"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    BankManager, BankFilesMismatch,
    ::testing::Values(
        MismatchCase{"DataFileMissing",
                     [](const std::string&, const std::string& data) { std::filesystem::remove(data); },
                     "is missing"},
        MismatchCase{"DataFileShort",
                     [](const std::string&, const std::string& data)
                     { WritePcmDataFile(data, PatternBytes(1000)); },
                     "holds 1000 bytes of data where sample 0 needs 2000"},
        MismatchCase{"DataSizeWordSmaller",
                     [](const std::string&, const std::string& data)
                     {
                         WritePcmDataFile(data, PatternBytes(2000));
                         // Opening for both reading and writing keeps the existing contents, so
                         // just the four bytes at offset 60 change. The file still has 2000 bytes
                         // of data but claims 100, and the claim is what the message must report.
                         std::fstream file(data, std::ios::in | std::ios::out | std::ios::binary);
                         file.seekp(60);
                         const uint32_t size = 100;
                         file.write(reinterpret_cast<const char*>(&size), sizeof size);
                     },
                     "holds 100 bytes of data"},
        MismatchCase{"DataFileWithoutHead",
                     [](const std::string&, const std::string& data) { WriteFile(data, PatternBytes(10)); },
                     "has no data header"},
        MismatchCase{"BankFileNotABank",
                     [](const std::string& bank, const std::string&) { WriteFile(bank, PatternBytes(100)); },
                     "not a sample bank file"}),
    [](const ::testing::TestParamInfo<MismatchCase>& info) { return std::string(info.param.name); });

// Banks that earlier versions kept in the data root's own "Collections".
TEST(BankManagerOldFolder, CollectionsMoveOnceIntoTheLibrarysFolderAndNewerFilesStay)
{
    namespace fs = std::filesystem;
    TempDataRoot root;
    const std::string from = root.Path() + "/Collections";
    const std::string to = root.Collections();
    // Each file gets a different pattern seed, so the contents show which copy survived where both
    // folders have the same name.
    WriteFile(from + "/Sample/00-0005/bank", PatternBytes(10, 1));
    WriteFile(from + "/Sample/00-0006/old", PatternBytes(10, 2));
    WriteFile(from + "/Sample/00-0006/both", PatternBytes(10, 3));
    WriteFile(to + "/Sample/00-0006/both", PatternBytes(10, 4));

    testing::internal::CaptureStderr();
    // Two files move but the result is 1: it counts 00-0005, which moves completely, and not
    // 00-0006, which has to leave a file behind.
    EXPECT_EQ(SampleBankManager::MoveCollectionsFolder(from, to), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(to + "/Sample/00-0005/bank"));
    EXPECT_TRUE(fs::exists(to + "/Sample/00-0006/old"));
    std::ifstream kept(to + "/Sample/00-0006/both", std::ios::binary);
    // Seed 4 is the library's own copy; seed 3 here would mean the old file had replaced it.
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(kept), {}), PatternBytes(10, 4));
    EXPECT_TRUE(fs::exists(from + "/Sample/00-0006/both")) << "never overwrites the library's file";
    EXPECT_FALSE(fs::exists(from + "/Sample/00-0005"));
    EXPECT_NE(said.find("moved 1"), std::string::npos) << said;
    EXPECT_NE(said.find("1 file(s) of " + from + "/Sample/00-0006 stay there"), std::string::npos) << said;

    // A second start finds nothing more to move; a missing folder is no fault.
    EXPECT_EQ(SampleBankManager::MoveCollectionsFolder(from, to), 0);
    fs::remove_all(from);
    EXPECT_EQ(SampleBankManager::MoveCollectionsFolder(from, to), 0);
    // Source and target being the same folder must count as nothing to move.
    EXPECT_EQ(SampleBankManager::MoveCollectionsFolder(to, to), 0);
}
} // namespace
} // namespace Quorvane
