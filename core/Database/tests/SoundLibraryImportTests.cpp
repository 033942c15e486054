/*
 * Checks how a SoundLibrary takes files in and gives them out: single files, folders, collections
 * and banks, exports and bundles, the rebuild of its index and the automatic import. The tests
 * write sources mostly under External in a temporary folder, while the library keeps its own data
 * under Internal beside it. Outcomes are read from the result records, from the table through a
 * separate SQLite shell, and from the stored files by bytes or checksum. Small listeners record
 * progress items and notices. Make also sets the new library as the engine's, a setting that is
 * not tied to the life of that library.
 */
#include "Database/SoundLibrary.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Poco/UUIDGenerator.h>

#include "Bank/Program.pb.h"
#include "Database/SoundList.pb.h"
#include "Object/ProgressItem.h"
#include "Object/SoundList.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "ProductBase/ProductBase.h"
#include "ProductBase/tests/support/NamedTestProduct.h"
#include "Storage/CodedStream.h"
#include "Storage/FileHeader.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "SystemServices/FileSystem.h"

namespace QuorvaneImportTest
{

using namespace Quorvane;
namespace fs = std::filesystem;
namespace SDB = TavuProtocolMessage::SoundDatabase;
using Option = SoundLibraryBase::ImportOption;
using Result = SoundLibraryBase::ImportResult;

// Returns what the command prints on standard output, without the closing line breaks. A command
// that fails shows as short or empty text, not as an error.
std::string ShellOutput(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "(no shell)";
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    // Exactly n bytes are appended each time, so the last, partly filled buffer adds nothing stale
    // and a NUL in the output is kept.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Reading from standard input keeps the file name out of md5sum's answer. The path stands in
// single quotes, so it must not contain one.
std::string Md5Sum(const std::string& path)
{
    return ShellOutput("md5sum < '" + path + "' | cut -d' ' -f1");
}

// The binary form that the uuid fields of the stored messages take, not the text with dashes.
std::string UuidBytes(const Poco::UUID& uuid)
{
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);
    return bytes;
}

Poco::UUID UuidOfRow(const SoundLibraryBase& library, long long row)
{
    return library.GetUuidOfRow(row);
}

Poco::UUID NewUuid()
{
    return Poco::UUIDGenerator::defaultGenerator().createRandom();
}

// A stored program whose payload says which file it came from.
void WriteProgram(const std::string& path, const Poco::UUID& uuid, const std::string& name,
                  const std::string& payload)
{
    // The payload goes into the message's own name and the name into the object info. The table's
    // Name column is filled from the info, so the two can be told apart.
    TavuProtocolMessage::Program program;
    program.set_name(payload);
    TavuProtocolMessage::ObjectInfo info;
    if (!uuid.isNull())
        info.set_uuid(UuidBytes(uuid));
    info.set_name(name);
    // A failed ASSERT leaves this helper only, which is also why it returns void; the calling test
    // goes on.
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(path, program, "Program", 2, &info, true));
}

// Creates the missing parent folders first, because an ofstream would not. A file that is already
// there is replaced.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using BundleProduct = Testing::NamedTestProduct;
using ImportHost = Testing::NamedTestProductHost;

// A bank service whose "verifier" accepts files that start with "BANK".
class ImportBanks : public SampleBankServices
{
  public:
    // Whatever file was accepted, the bank has the name "Keys" and two multisamples, "Multi 0" and
    // "Multi 1"; the rows expected of a bank import come from these answers.
    class Bank : public ImportedSampleBank
    {
      public:
        // Carries the same 1 and 7 as the collection UUID that the flat bank test uses as its file
        // name.
        TavuUuid GetBankUuid() const override { return TavuUuid(1, TavuUuid::KindMonolithicPcm, 7, -1); }
        std::string GetName() const override { return "Keys"; }
        int GetNumMultiSamples() const override { return 2; }
        std::string GetMultiSampleName(int index) const override { return "Multi " + std::to_string(index); }
    };
    int32_t GetPreloadSizeBytesForBank(uint32_t) const override { return 0; }
    // The completion runs before the call returns, so no test has to wait for it. An empty
    // function is passed over, since calling one would throw.
    void DeleteBank(uint32_t, std::function<void()> completion) override
    {
        if (completion)
            completion();
    }
    // Null means that the file is refused. Searching backwards from position 0 compares the start
    // of the bytes only.
    std::unique_ptr<ImportedSampleBank> OpenBankForImport(const std::string& path) override
    {
        if (ReadBytes(path).rfind("BANK", 0) != 0)
            return nullptr;
        return std::make_unique<Bank>();
    }
    // Notes the id and lets the bank go: ownership was passed in, so it is destroyed with the
    // parameter.
    void AddBank(uint32_t bankId, std::unique_ptr<ImportedSampleBank>) override { added.push_back(bankId); }
    std::vector<uint32_t> added;
};

// Every global progress item as "name:maximum" when it appears.
class ProgressLog : public Object::Listener
{
  public:
    // Listens from here on, so it has to be created before the call under test. Items are noted as
    // they arrive because they may have left the manager by the time a test looks.
    ProgressLog() { ProgressManager::GetInstance()->AddListener(this); }
    ~ProgressLog() override { ProgressManager::GetInstance()->RemoveListener(this); }
    void ChildAdded(Object* object, int index, int count) override
    {
        // One notice can cover several new children. The cast passes over those that are not
        // progress items.
        for (int i = index; i < index + count; ++i)
            if (auto* item = dynamic_cast<ProgressItem*>(object->GetMutableChildObject(i)))
                items.push_back(std::string(item->GetName()) + ":" +
                                std::to_string(item->GetMaxProgressValue()));
    }
    bool Has(const std::string& entry) const
    {
        return std::find(items.begin(), items.end(), entry) != items.end();
    }
    std::vector<std::string> items;
};

// Counts notices and not rows: one notice about two new rows adds 1.
class CountingListener : public SoundLibraryBase::Listener
{
  public:
    void SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet&) override { ++added; }
    void SoundLibrarySoundChanged(SoundLibraryBase*, const SoundLibraryBase::RowSet&) override { ++changed; }
    int added = 0;
    int changed = 0;
};

// Internal is the library's data root and External the place for sources. A library from Make is a
// local of its test, so it is destroyed before the file system, banks and host it was given
// pointers to.
class ImportFixture : public ::testing::Test
{
  protected:
    // folder is declared before fileSystem, so it is already constructed when its path is asked
    // for here.
    ImportFixture() : fileSystem(Poco::Path(folder.Path() + "/")) {}

    std::string Internal() const { return folder.Path() + "/Internal"; }
    std::string External() const { return folder.Path() + "/External"; }
    std::string Db() const { return Internal() + "/Database/quorvane.db"; }
    // Uses a connection of its own, also while the library is open, and so sees what is committed.
    // Some tests write through it to change rows behind the library's back.
    std::string Sql(const std::string& command) const
    {
        std::string out = QuorvaneTest::RunSqliteShell(Db(), command);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    std::unique_ptr<SoundLibrary> Make()
    {
        auto library = std::make_unique<SoundLibrary>(Poco::Path(Internal() + "/"), &fileSystem, &banks);
        library->SetHost(&host);
        // This is a plain pointer with no share in the ownership. A test that destroys its library
        // and goes on has to set another one or nullptr.
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        return library;
    }
    static Option PathOption(const std::string& path)
    {
        Option option;
        option.path = Poco::Path(path);
        return option;
    }
    // The place in the store follows from the UUID alone, so it can be asked for a file that has
    // no row.
    std::string LibraryFile(SoundLibrary& library, const Poco::UUID& uuid) const
    {
        return library.GetFilePathForUuid(uuid).toString();
    }

    QuorvaneTest::TempFolder folder;
    FileSystem fileSystem;
    ImportBanks banks;
    ImportHost host;
};

TEST_F(ImportFixture, AnObjectFileArrivesWholeAndAnUnchangedReimportCountsNowhere)
{
    auto library = Make();
    const Poco::UUID uuid = NewUuid();
    const std::string source = External() + "/in/Grand.program";
    WriteProgram(source, uuid, "Grand Piano", "first");

    Result first;
    ASSERT_TRUE(library->ImportFile(PathOption(source), first));
    EXPECT_EQ(first.num_files_imported, 1);
    EXPECT_EQ(first.num_records_imported, 1);
    EXPECT_EQ(first.num_records_updated, 0);
    // The stored file is the source byte for byte, header and object info included.
    EXPECT_EQ(Md5Sum(LibraryFile(*library, uuid)), Md5Sum(source));
    // Data type 4 is a program, and FilePath keeps where the file was imported from.
    EXPECT_EQ(Sql("SELECT Name, DataType, FilePath FROM SoundDatabase"), "Grand Piano|4|" + source);
    ASSERT_EQ(first.imported_record.size(), 1u);
    // 0 says that no row had this UUID before the import.
    EXPECT_EQ(first.imported_record[0].existing_row_id, 0);

    Result again;
    ASSERT_TRUE(library->ImportFile(PathOption(source), again));
    // The same bytes again are neither an import nor an update, yet the record still names the row
    // that was found.
    EXPECT_EQ(again.num_records_imported, 0);
    EXPECT_EQ(again.num_records_updated, 0);
    ASSERT_EQ(again.imported_record.size(), 1u);
    EXPECT_EQ(again.imported_record[0].existing_row_id, std::stoll(Sql("SELECT ID FROM SoundDatabase")));
    // There is one entry for each source file of the record; false means that it equals the
    // library's file.
    EXPECT_EQ(again.imported_record[0].file_difference, std::vector<bool>{false});
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "1");
}

TEST_F(ImportFixture, UpdatesAreCountedAgainstTheLibraryFileAndTakenBack)
{
    auto library = Make();
    const Poco::UUID uuid = NewUuid();
    const std::string original = External() + "/original.program";
    WriteProgram(original, uuid, "Organ", "original");
    Result seed;
    ASSERT_TRUE(library->ImportFile(PathOption(original), seed));

    // One file per depth, so that the walk meets them in this order.
    const std::string root = External() + "/Sequence";
    WriteProgram(root + "/a.program", uuid, "Organ", "changed once");
    WriteProgram(root + "/d/b.program", uuid, "Organ", "changed twice");
    fs::create_directories(root + "/d/e");
    // The last file on the walk is a true copy of what the library already holds, so the import
    // ends where it began.
    fs::copy_file(original, root + "/d/e/c.program");

    Result result;
    ASSERT_TRUE(library->ImportFilesFromFolder(PathOption(root), result));
    EXPECT_EQ(result.num_files_imported, 3);
    EXPECT_EQ(result.num_records_imported, 0);
    // The first two files differ from the library's and would count as an update; the third brings
    // the original back, and the count returns to 0.
    EXPECT_EQ(result.num_records_updated, 0);
    ASSERT_EQ(result.imported_record.size(), 1u);
    const auto& record = result.imported_record[0];
    // Paths are relative to the imported folder and stand in the order of the walk.
    EXPECT_EQ(record.file, (std::vector<std::string>{"a.program", "d/b.program", "d/e/c.program"}));
    // The comparison is with the file the library had before the walk, not with the file taken
    // just before. Otherwise c would differ from b and the last entry would be true.
    EXPECT_EQ(record.file_difference, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(record.has_variation);
    EXPECT_FALSE(record.is_updated);
    EXPECT_EQ(Md5Sum(LibraryFile(*library, uuid)), Md5Sum(original));
}

TEST_F(ImportFixture, TwoFilesOfOneNewUuidAddOneRowAndKeepTheSecond)
{
    auto library = Make();
    const Poco::UUID uuid = NewUuid();
    const std::string root = External() + "/Twice";
    WriteProgram(root + "/one.program", uuid, "Bass", "one");
    WriteProgram(root + "/sub/two.program", uuid, "Bass", "two");
    // Declared after library, so it is destroyed first and must be removed from the library before
    // the test ends.
    CountingListener notices;
    library->AddListener(&notices);

    Result result;
    ASSERT_TRUE(library->ImportFilesFromFolder(PathOption(root), result));
    library->RemoveListener(&notices);
    EXPECT_EQ(result.num_records_imported, 1);
    // The first file makes the row and the second, with another payload, changes it, so one UUID
    // counts once in each number.
    EXPECT_EQ(result.num_records_updated, 1);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "1");
    EXPECT_EQ(Md5Sum(LibraryFile(*library, uuid)), Md5Sum(root + "/sub/two.program"));
    EXPECT_EQ(notices.added, 1);
    EXPECT_EQ(notices.changed, 1);
    // The settings are written once for the whole folder and not once for each file.
    EXPECT_EQ(host.settingsWritten, 1);
}

TEST_F(ImportFixture, PcmIsCopiedWithoutRecordAndVersionedVendorNamesAreOrdinaryFiles)
{
    auto library = Make();
    const Poco::UUID pcm = NewUuid();
    TavuProtocolMessage::ObjectInfo info;
    info.set_uuid(UuidBytes(pcm));
    const std::string pcmFile = External() + "/data.pcm";
    // The object info serves as the payload too; the type name "PCM" is what makes the library
    // treat the file differently.
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(pcmFile, info, "PCM", 0, &info, true));
    Result pcmResult;
    ASSERT_TRUE(library->ImportFile(PathOption(pcmFile), pcmResult));
    EXPECT_EQ(pcmResult.num_files_imported, 1);
    EXPECT_EQ(pcmResult.num_records_imported, 0);
    // The file lies in the store under its UUID although the table has no row for it.
    EXPECT_TRUE(fs::exists(LibraryFile(*library, pcm)));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "0");

    // Kind 1 would be a bank, but bytes 6 and 7 make it no vendor UUID.
    TavuUuid named(1, TavuUuid::KindSample, 3, TavuUuid::CollectionIndex);
    // This one byte is all that separates the file's name from a vendor UUID.
    named.GetBytes()[6] = 0x40;
    const std::string file = External() + "/" + named.ToPocoUuid().toString();
    // The UUID inside the file is another one than in its name, and the import goes by the file's
    // content.
    WriteProgram(file, NewUuid(), "Named", "payload");
    Result result;
    ASSERT_TRUE(library->ImportFile(PathOption(file), result));
    EXPECT_EQ(result.num_records_imported, 1);
    EXPECT_TRUE(banks.added.empty());
}

TEST_F(ImportFixture, BadFilesFailAloneAndNothingElseIsLost)
{
    auto library = Make();
    const std::string root = External() + "/Media";
    const Poco::UUID good = NewUuid();
    WriteProgram(root + "/good.program", good, "Good", "good");
    WriteProgram(root + "/whole.program", NewUuid(), "Whole", "whole");
    // The bytes of a valid file are the raw material for the damaged ones. The file itself is
    // removed so that the folder import does not count it.
    const std::string whole = ReadBytes(root + "/whole.program");
    fs::remove(root + "/whole.program");
    std::string pastEnd = whole;
    // The first payload's length prefix claims more than the file holds.
    const std::size_t headerLength = static_cast<unsigned char>(whole[4]);
    // The header starts at byte 8 and its length is taken from byte 4 alone, which holds for
    // headers below 256 bytes. With a length of 20, bytes 28 and 29 would be overwritten.
    pastEnd[8 + headerLength] = '\xFF';
    pastEnd[9 + headerLength] = '\xFF';
    TavuProtocolMessage::ObjectInfo info;
    info.set_uuid(UuidBytes(NewUuid()));
    // This file is well formed, but its type name is unknown to the library, so it has to be
    // skipped as well.
    ASSERT_TRUE(
        StorableObjectBase::WriteToFileStatic(root + "/unknown.thing", info, "Unheard", 0, &info, true));
    // In order: cut at the end, cut within its first ten bytes, a false payload length, no
    // content, and a name that marks a bank whose content the bank service refuses.
    const std::pair<std::string, std::string> bad[] = {
        {"truncated.program", whole.substr(0, whole.size() - 5)},
        {"header.program", whole.substr(0, 10)},
        {"past-end.program", pastEnd},
        {"empty.program", ""},
        {TavuUuid(1, TavuUuid::KindSample, 4, TavuUuid::CollectionIndex).ToPocoUuid().toString(),
         "not a bank"},
    };
    for (const auto& [name, bytes] : bad)
        WriteBytes(root + "/" + name, bytes);

    Result result;
    // The folder import succeeds although files in it fail. The same files imported one by one
    // below return false.
    ASSERT_TRUE(library->ImportFilesFromFolder(PathOption(root), result));
    EXPECT_EQ(result.num_files_imported, 1);
    // The five entries of bad and unknown.thing.
    EXPECT_EQ(result.skipped_file.size(), 6u);
    EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase"), "Good");
    for (const auto& [name, bytes] : bad)
    {
        Result single;
        EXPECT_FALSE(library->ImportFile(PathOption(root + "/" + name), single)) << name;
    }
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "1");
}

TEST_F(ImportFixture, PathsUnderTheDataRootAreRefusedInEverySpelling)
{
    auto library = Make();
    const Poco::UUID uuid = NewUuid();
    const std::string inside = Internal() + "/Loose/x.program";
    WriteProgram(inside, uuid, "Inside", "inside");
    fs::create_symlink(Internal(), folder.Path() + "/InternalLink");
    // The plain path, one with "." and a doubled slash, one that goes through "..", and one
    // through a symbolic link. A comparison of the path's text would catch the first alone.
    const std::string spellings[] = {
        inside,
        Internal() + "/./Loose//x.program",
        External() + "/../Internal/Loose/x.program",
        folder.Path() + "/InternalLink/Loose/x.program",
    };
    for (const std::string& path : spellings)
    {
        Result result;
        EXPECT_FALSE(library->ImportFile(PathOption(path), result)) << path;
        // The folder that holds the file is refused like the file itself.
        EXPECT_FALSE(
            library->ImportFilesFromFolder(PathOption(fs::path(path).parent_path().string()), result))
            << path;
    }
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "0");
    // The trusted entry imports it; a copy onto itself is refused.
    Result trusted;
    EXPECT_TRUE(library->ImportFileInternal(PathOption(inside), trusted));
    std::string otherSpelling = LibraryFile(*library, uuid);
    // Puts "/./" into the path, so the text differs while the file stays the same.
    otherSpelling.replace(otherSpelling.find("/Data/"), 6, "/Data/./");
    EXPECT_FALSE(
        library->CopyFileWithProgress(Poco::Path(LibraryFile(*library, uuid)), Poco::Path(otherSpelling)));
    // Opening the target for writing before noticing that it is the source would have emptied the
    // file.
    EXPECT_EQ(Md5Sum(LibraryFile(*library, uuid)), Md5Sum(inside));
}

TEST_F(ImportFixture, ADryRunWritesAndTellsNothing)
{
    auto library = Make();
    const std::string root = External() + "/Dry";
    WriteProgram(root + "/a.program", NewUuid(), "A", "a");
    WriteProgram(root + "/b.program", NewUuid(), "B", "b");
    WriteProgram(External() + "/c.program", NewUuid(), "C", "c");
    Result seed;
    ASSERT_TRUE(library->ImportFile(PathOption(External() + "/c.program"), seed));
    // The checksum of a full dump shows a change in any row or table, not just in the number of
    // rows.
    const std::string before = ShellOutput("sqlite3 '" + Db() + "' .dump | md5sum");
    CountingListener notices;
    library->AddListener(&notices);

    Option option = PathOption(root);
    option.dry_run = true;
    // The name would create a list in a real import; the dry run must leave it uncreated.
    option.sound_list_name_to_create = "Dry list";
    Result result;
    ASSERT_TRUE(library->ImportFilesFromFolder(option, result));
    option.path = Poco::Path(External() + "/c.program");
    Result single;
    ASSERT_TRUE(library->ImportFile(option, single));
    library->RemoveListener(&notices);

    // The counts say what an import would have done: a and b are new.
    EXPECT_EQ(result.num_records_imported, 2);
    // c is already in the library unchanged, so even a real import would count nothing.
    EXPECT_EQ(single.num_records_imported, 0);
    EXPECT_EQ(ShellOutput("sqlite3 '" + Db() + "' .dump | md5sum"), before);
    EXPECT_EQ(library->GetUserSoundLists().GetNumChildObjects(), 0);
    EXPECT_EQ(notices.added + notices.changed, 0);
}

TEST_F(ImportFixture, AFlatBankReplacesItsMultisampleRowsAndAnUnverifiedOneFails)
{
    auto library = Make();
    // The library recognises a bank by its file name, which is this collection UUID written as
    // text.
    const TavuUuid collection(1, TavuUuid::KindSample, 7, TavuUuid::CollectionIndex);
    const std::string file = External() + "/" + collection.ToPocoUuid().toString();
    WriteBytes(file, "BANK data");
    Result first;
    ASSERT_TRUE(library->ImportFile(PathOption(file), first));
    const std::string rowsBefore = Sql("SELECT ID, Name, Collection, IndexInCollection FROM SoundDatabase");
    // One row for each multisample: the author is the vendor's name, the collection is the bank's
    // name, the index runs from 0, and data type 2 is the multisample.
    EXPECT_EQ(
        Sql("SELECT Name, Author, Collection, IndexInCollection, DataType FROM SoundDatabase ORDER BY ID"),
        "Multi 0|" + std::string(TavuUuid::GetVendorName(1)) + "|Keys|0|2\nMulti 1|" +
            TavuUuid::GetVendorName(1) + "|Keys|1|2");
    EXPECT_EQ(Md5Sum(LibraryFile(*library, collection.ToPocoUuid())), Md5Sum(file));

    Result again;
    ASSERT_TRUE(library->ImportFile(PathOption(file), again));
    // A bank that comes again has its rows deleted and written anew, so they count as imported and
    // not as updated.
    EXPECT_EQ(again.num_records_imported, 2);
    EXPECT_EQ(again.num_records_updated, 0);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "2");
    // The names are the same as before, so the difference lies in the new row ids. What keeps a
    // row id across such an import would point at nothing.
    EXPECT_NE(Sql("SELECT ID, Name, Collection, IndexInCollection FROM SoundDatabase"), rowsBefore);
    // The id has the vendor number in its upper 16 bits and the bank number in the lower ones: 1
    // and 7 give 65543. The bank is added on each of the two imports.
    EXPECT_EQ(banks.added, (std::vector<uint32_t>{1u << 16 | 7, 1u << 16 | 7}));

    WriteBytes(file, "not one");
    Result refused;
    EXPECT_FALSE(library->ImportFile(PathOption(file), refused));
    // The refusal comes before the old rows are touched, so both are still there.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "2");
}

// --- folder walks ---------------------------------------------------------------

TEST_F(ImportFixture, AListWaitsForItsFolderAndSeesOnlyItsOwnReplacements)
{
    auto library = Make();
    const std::string root = External() + "/Lists";
    const Poco::UUID a = NewUuid();
    WriteProgram(root + "/Set/001_A.program", a, "A", "a");
    // Both list files below name the sound by the UUID it has in its source file, which
    // make_unique is about to replace.
    TavuProtocolMessage::SoundList list;
    list.set_name("Set");
    list.add_item()->set_uuid(UuidBytes(a));
    // The extension is in capitals on purpose: it has to be recognised like the lower case one.
    ASSERT_TRUE(
        StorableObjectBase::WriteToFileStatic(root + "/Set.SOUNDLIST", list, "SoundList", 0, nullptr, true));
    // A second list of the same folder, without a folder of its own.
    list.set_name("Other");
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(root + "/Other.soundlist", list, "SoundList", 0,
                                                      nullptr, true));
    WriteBytes(root + "/.hidden", "hidden");
    ProgressLog progress;

    Option option = PathOption(root);
    // Gives imported sounds new UUIDs, so a list can find its sounds only if its items are
    // translated from old to new.
    option.make_unique = true;
    Result result;
    ASSERT_TRUE(library->ImportFilesFromFolder(option, result));
    // The program and the two lists; the hidden file is neither imported nor reported as skipped.
    EXPECT_EQ(result.num_files_imported, 3);
    EXPECT_EQ(result.num_sound_lists_imported, 2);
    EXPECT_TRUE(result.skipped_file.empty());
    // The hidden file counts in the maximum; the list's folder has its own item.
    EXPECT_TRUE(progress.Has("Importing Files In \"Lists\":4")) << ::testing::PrintToString(progress.items);
    EXPECT_TRUE(progress.Has("Importing Files In \"Set\":1"));
    EXPECT_TRUE(progress.Has("Committing changes to the database:1"));

    // The old UUID has no row, since the sound was stored under a new one.
    EXPECT_EQ(library->GetRowIdWithUuid(a), 0);
    SoundLists& lists = library->GetUserSoundLists();
    ASSERT_EQ(lists.GetNumChildObjects(), 2);
    std::map<std::string, long long> firstItems;
    for (int i = 0; i < 2; ++i)
    {
        auto* imported = dynamic_cast<SoundList*>(lists.GetMutableChildObject(i));
        ASSERT_NE(imported, nullptr);
        ASSERT_EQ(imported->GetNumItems(), 1);
        firstItems[imported->GetNameParameter().GetValue().GetString()] = imported->GetItem(0)->GetRowId();
    }
    // This list has a folder of its own name, so its item was translated to the new UUID and leads
    // to the sound's row.
    EXPECT_EQ(firstItems["Set"], std::stoll(Sql("SELECT ID FROM SoundDatabase")));
    // Without a folder of its own the list keeps the old UUID, which no row has, so its item has
    // row id 0.
    EXPECT_EQ(firstItems["Other"], 0);
}

TEST_F(ImportFixture, WalksFollowNoLinkAndEmptyFoldersCountNothing)
{
    auto library = Make();
    const std::string root = External() + "/Linked";
    WriteProgram(External() + "/outside.program", NewUuid(), "Outside", "o");
    fs::create_directories(root + "/sub");
    fs::create_symlink(External() + "/outside.program", root + "/link.program");
    // Points back to the folder above it; a walk that followed links would go round here without
    // end.
    fs::create_symlink(root, root + "/sub/loop");
    fs::create_directories(External() + "/Empty");
    // The folder holds nothing but links and a subfolder, and neither counts as a file.
    EXPECT_EQ(SoundLibrary::CountFilesInFolder(Poco::Path(root)), 0);
    // The one real file under External is small and still comes out as 1 KiB and not 0.
    EXPECT_EQ(SoundLibrary::GetFolderSizeKiB(Poco::Path(External())), 1);

    ProgressLog progress;
    Result result;
    ASSERT_TRUE(library->ImportFilesFromFolder(PathOption(root), result));
    ASSERT_TRUE(library->ImportFilesFromFolder(PathOption(External() + "/Empty"), result));
    EXPECT_EQ(result.num_files_imported, 0);
    EXPECT_TRUE(result.skipped_file.empty());
    // An empty folder still gets its progress item, with a maximum of 0.
    EXPECT_TRUE(progress.Has("Importing Files In \"Empty\":0"));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "0");
}

// A collection file: pairs of (programs, their object infos) with the counts given.
void WriteCollectionFile(const std::string& path, const TavuUuid& collection,
                         const std::vector<std::pair<int, int>>& pairs)
{
    // The header has to name all the payloads with their counts before the first message is
    // written, hence two passes over pairs.
    FileHeader header;
    for (const auto& [programs, infos] : pairs)
    {
        header.AddPayload("Program", 2, programs);
        header.AddPayload("ObjectInfo", 0, infos);
    }
    CodedStreamOutput output;
    ASSERT_TRUE(output.OpenReplacement(path, true));
    ASSERT_TRUE(header.Write(output));
    // Runs on across the pairs, so indexes and names are unique in the whole file: pairs with 2, 2
    // and 1 infos give Member 0 to Member 4.
    int member = 0;
    for (const auto& [programs, infos] : pairs)
    {
        for (int i = 0; i < programs; ++i)
        {
            TavuProtocolMessage::Program program;
            program.set_name("member");
            output.WriteSizedMessage(program);
        }
        for (int i = 0; i < infos; ++i)
        {
            TavuUuid uuid(collection);
            uuid.SetIndex(member);
            TavuProtocolMessage::ObjectInfo info;
            info.set_uuid(UuidBytes(uuid.ToPocoUuid()));
            // The increment comes after SetIndex, so a member's index and the number in its name
            // agree.
            info.set_name("Member " + std::to_string(member++));
            output.WriteSizedMessage(info);
        }
    }
    ASSERT_TRUE(output.Close());
}

TEST_F(ImportFixture, ACollectionFileStopsAtItsFirstPairOfUnequalCounts)
{
    auto library = Make();
    const TavuUuid collection(0, TavuUuid::KindProgram, 2, TavuUuid::CollectionIndex);
    const std::string file = External() + "/" + collection.ToPocoUuid().toString();
    // The second pair has one program and two infos. The third is sound in itself but stands
    // behind it, so it is not reached either.
    WriteCollectionFile(file, collection, {{2, 2}, {1, 2}, {1, 1}});
    ProgressLog progress;
    Result first;
    ASSERT_TRUE(library->ImportFile(PathOption(file), first));
    EXPECT_EQ(Sql("SELECT Name, DataType FROM SoundDatabase ORDER BY Name"), "Member 0|4\nMember 1|4");
    EXPECT_TRUE(progress.Has("Importing Programs:2"));
    // The file goes into the store whole, including the pairs that made no rows.
    EXPECT_EQ(Md5Sum(LibraryFile(*library, collection.ToPocoUuid())), Md5Sum(file));
    const std::string ids = Sql("SELECT ID FROM SoundDatabase ORDER BY ID");

    Result again;
    ASSERT_TRUE(library->ImportFile(PathOption(file), again));
    // As with a bank, the rows are deleted and written anew: two count as imported and the ids
    // change.
    EXPECT_EQ(again.num_records_imported, 2);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "2");
    EXPECT_NE(Sql("SELECT ID FROM SoundDatabase ORDER BY ID"), ids);
}

// --- exports and bundles -------------------------------------------------------

using ExportOption = SoundLibraryBase::ExportOption;
using ExportResult = SoundLibraryBase::ExportResult;

// Two programs of one name in a new user list, in this order.
SoundList* ImportTwoIntoList(SoundLibrary& library, const std::string& root, const std::string& listName,
                             const Poco::UUID& first, const Poco::UUID& second)
{
    // One file lies a folder deeper than the other, which fixes the order of the walk and so the
    // order in the list.
    WriteProgram(root + "/a.program", first, "Grand", "payload A");
    WriteProgram(root + "/d/b.program", second, "Grand", "payload B");
    Option option;
    option.path = Poco::Path(root);
    option.sound_list_name_to_create = listName;
    Result result;
    EXPECT_TRUE(library.ImportFilesFromFolder(option, result));
    SoundLists& lists = library.GetUserSoundLists();
    // The new list is the last child. The result is null if it is no SoundList, so callers check
    // it before use.
    return dynamic_cast<SoundList*>(lists.GetMutableChildObject(lists.GetNumChildObjects() - 1));
}

ExportOption ExportTo(const std::string& path)
{
    ExportOption option;
    option.path = Poco::Path(path);
    return option;
}

// Numbers are padded to three digits and longer ones stay whole, as in 1234. The last argument is
// the data type and picks the extension: 3 multisampleset, 4 program, 5 performance.
TEST(SoundLibraryExportNames, NumbersNamesAndExtensions)
{
    EXPECT_EQ(SoundLibrary::MakeExportFileName(7, "Grand Piano", 4), "007_Grand Piano.program");
    EXPECT_EQ(SoundLibrary::MakeExportFileName(1234, "Pad", 5), "1234_Pad.performance");
    EXPECT_EQ(SoundLibrary::MakeExportFileName(0, "Set", 3), "000_Set.multisampleset");
}

TEST_F(ImportFixture, AListExportedAndImportedAsUniqueFolderKeepsItsSounds)
{
    const Poco::UUID a = NewUuid();
    const Poco::UUID b = NewUuid();
    const std::string out = External() + "/Out";
    std::string payloadA;
    {
        auto library = Make();
        SoundList* list = ImportTwoIntoList(*library, External() + "/Src", "My List", a, b);
        ASSERT_NE(list, nullptr);
        ExportResult result;
        ASSERT_TRUE(library->ExportSoundList({list->GetObjectID().GetValue()}, ExportTo(out), result, true));
        // Counts the sounds; the list file is written besides and does not add to it.
        EXPECT_EQ(result.num_files_exported, 2);
        // Decoded while the first library still exists, to be compared later with what the second
        // one stored.
        payloadA =
            QuorvaneTest::DecodeObjectFilePayload(LibraryFile(*library, a), "TavuProtocolMessage.Program",
                                                  "Bank/Program.proto", folder.Path() + "/scratch");
    }
    EXPECT_TRUE(fs::is_regular_file(out + "/My List.soundlist"));
    // Both sounds are called "Grand"; the number in front keeps their files apart and holds the
    // order of the list.
    EXPECT_TRUE(fs::is_regular_file(out + "/My List/001_Grand.program"));
    EXPECT_TRUE(fs::is_regular_file(out + "/My List/002_Grand.program"));

    // A second library with a root of its own starts empty, so what it finds must have come
    // through the exported folder.
    QuorvaneTest::TempFolder otherFolder;
    FileSystem otherFileSystem(Poco::Path(otherFolder.Path() + "/"));
    auto other = std::make_unique<SoundLibrary>(Poco::Path(otherFolder.Path() + "/Internal/"),
                                                &otherFileSystem, &banks);
    other->SetHost(&host);
    SoundLibraryBase::SetEngineSoundLibrary(other.get());
    Option option = PathOption(out);
    option.make_unique = true;
    Result result;
    ASSERT_TRUE(other->ImportFilesFromFolder(option, result));
    EXPECT_EQ(result.num_records_imported, 2);
    EXPECT_EQ(other->GetRowIdWithUuid(a), 0);
    EXPECT_EQ(other->GetRowIdWithUuid(b), 0);
    ASSERT_EQ(other->GetUserSoundLists().GetNumChildObjects(), 1);
    auto* list = dynamic_cast<SoundList*>(other->GetUserSoundLists().GetMutableChildObject(0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetNumItems(), 2);
    // Both UUIDs were replaced, so the way to the first sound leads through the list item and its
    // row.
    const Poco::UUID newA = UuidOfRow(*other, list->GetItem(0)->GetRowId());
    ASSERT_FALSE(newA.isNull());
    EXPECT_NE(newA, a);
    EXPECT_FALSE(UuidOfRow(*other, list->GetItem(1)->GetRowId()).isNull());
    EXPECT_EQ(QuorvaneTest::DecodeObjectFilePayload(other->GetFilePathForUuid(newA).toString(),
                                                    "TavuProtocolMessage.Program", "Bank/Program.proto",
                                                    otherFolder.Path() + "/scratch"),
              payloadA);
    // Without this the comparison above would also pass if both decodings came out empty.
    EXPECT_NE(payloadA.find("payload A"), std::string::npos);
}

TEST_F(ImportFixture, ABundleCarriesTheListInOrderAndComesBackAsUpdates)
{
    auto library = Make();
    const Poco::UUID a = NewUuid();
    const Poco::UUID b = NewUuid();
    SoundList* list = ImportTwoIntoList(*library, External() + "/Src", "Scene", a, b);
    ASSERT_NE(list, nullptr);
    const std::string bundle = External() + "/BELVONTAINE/BELVONTAINE_1.SCE";
    ExportResult exported;
    ASSERT_TRUE(library->ExportSoundListBundle(list->GetObjectID().GetValue(), ExportTo(bundle), exported,
                                               true, true));
    EXPECT_EQ(exported.num_files_exported, 2);
    const std::string decoded =
        QuorvaneTest::DecodeObjectFilePayload(bundle, "TavuProtocolMessage.SoundListBundle",
                                              "Database/SoundList.proto", folder.Path() + "/scratch");
    // The bundle records the product that wrote it, and the import at the end of the test depends
    // on that.
    EXPECT_NE(decoded.find("product_type: \"JEX Belvontaine\""), std::string::npos) << decoded;
    const std::size_t first = decoded.find("payload A");
    const std::size_t second = decoded.find("payload B");
    ASSERT_NE(first, std::string::npos) << decoded;
    // The positions in the decoded text show that the sounds stand in the order of the list.
    EXPECT_LT(first, second);
    // Inside the bundle the list's name becomes the collection name of the sounds, and their place
    // in the list the index.
    EXPECT_NE(decoded.find("collection_name: \"Scene\""), std::string::npos);
    EXPECT_NE(decoded.find("index_in_collection: 1"), std::string::npos);

    Result back;
    ASSERT_TRUE(library->ImportFile(PathOption(bundle), back));
    EXPECT_EQ(back.num_records_imported, 0);
    // Rows with both UUIDs exist already, so nothing is added and both count as updates.
    EXPECT_EQ(back.num_records_updated, 2);
    EXPECT_EQ(back.num_sound_lists_imported, 1);

    // The host now gives another product name than the one in the bundle, so the same file is
    // refused.
    host.product.name = "Another Product";
    const std::string before = ShellOutput("sqlite3 '" + Db() + "' .dump | md5sum");
    const int lists = library->GetUserSoundLists().GetNumChildObjects();
    Result refused;
    EXPECT_FALSE(library->ImportFile(PathOption(bundle), refused));
    // The refusal has to come before anything is written, so neither the table nor the number of
    // lists changes.
    EXPECT_EQ(ShellOutput("sqlite3 '" + Db() + "' .dump | md5sum"), before);
    EXPECT_EQ(library->GetUserSoundLists().GetNumChildObjects(), lists);
}

TEST_F(ImportFixture, ASizeCheckedBundleMayFillTheLimitExactly)
{
    auto library = Make();
    SoundList* list = ImportTwoIntoList(*library, External() + "/Src", "Sized", NewUuid(), NewUuid());
    ASSERT_NE(list, nullptr);
    const long long id = list->GetObjectID().GetValue();
    ExportOption option = ExportTo(External() + "/measure.SCE");
    option.check_size = true;
    option.minimal_object_info = true;
    // A limit of 1 GiB is far above what two small programs need. This first export only serves to
    // learn the exact size.
    option.max_size_bytes = 1u << 30;
    ExportResult measured;
    ASSERT_TRUE(library->ExportSoundListBundle(id, option, measured, false, true));
    const auto size = static_cast<std::uint32_t>(measured.size_bytes);
    EXPECT_EQ(fs::file_size(External() + "/measure.SCE"), size);

    option.path = Poco::Path(External() + "/exact.SCE");
    // The limit itself is still allowed: a bundle of exactly max_size_bytes is written.
    option.max_size_bytes = size;
    ExportResult exact;
    ASSERT_TRUE(library->ExportSoundListBundle(id, option, exact, false, true));
    EXPECT_EQ(fs::file_size(External() + "/exact.SCE"), size);

    option.path = Poco::Path(External() + "/over.SCE");
    option.max_size_bytes = size - 1;
    ExportResult over;
    EXPECT_FALSE(library->ExportSoundListBundle(id, option, over, false, true));
    EXPECT_EQ(over.num_files_exported, 0);
    // The size that would have been needed is reported even though the export was refused, and no
    // file is left behind.
    EXPECT_EQ(over.size_bytes, static_cast<int>(size));
    EXPECT_FALSE(fs::exists(External() + "/over.SCE"));
}

TEST_F(ImportFixture, ExportsWithoutAFolderGoToTheDatedExportFolder)
{
    auto library = Make();
    SoundList* list = ImportTwoIntoList(*library, External() + "/Src", "Dated", NewUuid(), NewUuid());
    ASSERT_NE(list, nullptr);
    // Neither path names a folder: one is empty, and the other has a file name directly under the
    // root.
    for (const std::string& path : {std::string(), std::string("/Lone")})
    {
        // Clears what the round before exported, so that exactly one folder is expected below.
        fs::remove_all(External() + "/Export");
        ExportResult result;
        ASSERT_TRUE(
            library->ExportSoundList({list->GetObjectID().GetValue()}, ExportTo(path), result, false));
        std::vector<std::string> folders;
        for (const auto& entry : fs::directory_iterator(External() + "/Export"))
            folders.push_back(entry.path().filename().string());
        ASSERT_EQ(folders.size(), 1u) << path;
        // Eight characters, an underscore and six more make 15.
        EXPECT_EQ(folders[0].size(), 15u);
        EXPECT_EQ(folders[0][8], '_');
        EXPECT_TRUE(fs::is_regular_file(External() + "/Export/" + folders[0] + "/Dated.soundlist"));
        EXPECT_TRUE(fs::is_regular_file(External() + "/Export/" + folders[0] + "/Dated/002_Grand.program"));
    }
}

TEST_F(ImportFixture, ExportAllStopsAtTheFirstStepThatFails)
{
    auto library = Make();
    // The library is new, so this creates an empty user list. The export must fail although there
    // is a list to write.
    SoundList* list = library->GetUserSoundLists().GetNumChildObjects() == 0
                          ? dynamic_cast<SoundList*>(library->GetUserSoundLists().CreateChildObjectAt(
                                -1, Object::ChangeTypeInternal))
                          : nullptr;
    ASSERT_NE(list, nullptr);
    ExportResult result;
    // There is no sound in the library yet, so the export ends before it starts on the lists.
    EXPECT_FALSE(library->ExportAll(ExportTo(External() + "/All"), result));
    EXPECT_FALSE(fs::exists(External() + "/All/Sound List"));

    ImportTwoIntoList(*library, External() + "/Src", "Full", NewUuid(), NewUuid());
    ExportResult full;
    // No system list: the user lists are not reached.
    EXPECT_FALSE(library->ExportAll(ExportTo(External() + "/All"), full));
    // The sounds had gone out before the missing system list stopped the export, and they stay on
    // disk.
    EXPECT_EQ(full.num_files_exported, 2);
    EXPECT_TRUE(fs::is_regular_file(External() + "/All/Library/000_Grand.program"));
    EXPECT_FALSE(fs::exists(External() + "/All/Sound List/User"));
}

TEST_F(ImportFixture, ExportAllOfSoundsWithoutAUserListSucceeds)
{
    auto library = Make();
    ImportTwoIntoList(*library, External() + "/Src", "Dropped", NewUuid(), NewUuid());
    SoundLists& user = library->GetUserSoundLists();
    // The import made a user list along with the sounds. Deleting it leaves the sounds with no
    // list that holds them.
    user.DeleteChildObjects(0, user.GetNumChildObjects(), Object::ChangeTypeInternal);
    ASSERT_EQ(user.GetNumChildObjects(), 0);
    SoundList scenes("Scenes");
    // With a system list registered, the export gets past the point where the test before this one
    // stops.
    library->RegisterSystemSoundList(&scenes, "Scenes");
    ExportResult result;
    EXPECT_TRUE(library->ExportAll(ExportTo(External() + "/All"), result))
        << "the sounds went out and there is no user list to write";
    EXPECT_EQ(result.num_files_exported, 2);
    EXPECT_TRUE(fs::is_regular_file(External() + "/All/Library/000_Grand.program"));
    EXPECT_TRUE(fs::is_directory(External() + "/All/Sound List/System")) << "the system lists went out";
    EXPECT_FALSE(fs::exists(External() + "/All/Sound List/User"));
}

TEST_F(ImportFixture, ReadSoundFileGivesTheLibraryFileWhole)
{
    auto library = Make();
    const Poco::UUID a = NewUuid();
    ImportTwoIntoList(*library, External() + "/Src", "Raw", a, NewUuid());
    std::string bytes;
    ASSERT_TRUE(library->ReadSoundFile(library->GetRowIdWithUuid(a), bytes));
    // The bytes are the whole stored file with its header, not just the payload.
    EXPECT_EQ(bytes, ReadBytes(LibraryFile(*library, a)));
    EXPECT_FALSE(library->ReadSoundFile(9999, bytes));
}

// --- rebuild and auto import ------------------------------------------------------

TEST_F(ImportFixture, ARebuildRefillsTheTableAndKeepsTheUserLists)
{
    auto library = Make();
    const Poco::UUID a = NewUuid();
    const Poco::UUID b = NewUuid();
    SoundList* list = ImportTwoIntoList(*library, External() + "/Src", "Keep", a, b);
    ASSERT_NE(list, nullptr);
    // Writes the file of the user lists, which the walk of the rebuild then has to meet and skip.
    library->StoreUserSoundLists();
    // Changes the table alone; the files still say "Grand", so the rebuild must take the names
    // from them.
    Sql("UPDATE SoundDatabase SET Name='stale'");

    Result result;
    library->RebuildDatabase(result);
    EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase ORDER BY Name"), "Grand\nGrand");
    // Skipped files are compared by the end of their path, because the start is the temporary
    // folder.
    const auto endsWith = [&](const std::string& name)
    {
        return std::any_of(result.skipped_file.begin(), result.skipped_file.end(),
                           [&](const std::string& file) {
                               return file.size() >= name.size() &&
                                      file.compare(file.size() - name.size(), name.size(), name) == 0;
                           });
    };
    // The database lies inside the folder that is walked, so its own file turns up among the
    // skipped ones.
    EXPECT_TRUE(endsWith("/quorvane.db")) << ::testing::PrintToString(result.skipped_file);
    EXPECT_TRUE(endsWith("/quorvane.soundlists"));
    // The same list object is used before and after. Its items must lead to the refilled rows,
    // which works through the UUIDs and not through the old row ids.
    ASSERT_EQ(list->GetNumItems(), 2);
    EXPECT_EQ(UuidOfRow(*library, list->GetItem(0)->GetRowId()), a);
    EXPECT_EQ(UuidOfRow(*library, list->GetItem(1)->GetRowId()), b);
}

// Closing any descriptor of the database would drop SQLite's locks: another
// reader would then take the WAL away from under the open library.
TEST_F(ImportFixture, ARebuildNeverOpensTheDatabasesOwnFiles)
{
    auto library = Make();
    ImportTwoIntoList(*library, External() + "/Src", "Keep", NewUuid(), NewUuid());
    library->StoreUserSoundLists();
    // The log and its shared memory file exist while the library has the database open in WAL
    // mode; without them the rest would test nothing.
    ASSERT_TRUE(fs::exists(Db() + "-wal"));
    ASSERT_TRUE(fs::exists(Db() + "-shm"));

    Result result;
    library->RebuildDatabase(result);
    // Being listed as skipped shows that the walk met the file and did not import it.
    for (const char* own : {"/quorvane.db", "/quorvane.db-wal", "/quorvane.db-shm", "/quorvane.soundlists"})
        EXPECT_NE(std::find_if(result.skipped_file.begin(), result.skipped_file.end(),
                               [&](const std::string& file)
                               {
                                   return file.size() >= std::strlen(own) &&
                                          file.compare(file.size() - std::strlen(own), std::strlen(own),
                                                       own) == 0;
                               }),
                  result.skipped_file.end())
            << own << " in " << ::testing::PrintToString(result.skipped_file);

    // Another reader comes and goes; the library's log stays where it writes.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "2");
    EXPECT_TRUE(fs::exists(Db() + "-wal")) << "the reader removed the log the library still writes";
    for (int i = 0; i < 3; ++i)
        WriteProgram(External() + "/More/" + std::to_string(i) + ".program", NewUuid(), "More", "more");
    Result more;
    ASSERT_TRUE(library->ImportFilesFromFolder(PathOption(External() + "/More"), more));
    // The two old and three new rows are visible to another connection, so the library still
    // writes to the log that readers use.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "5");
}

namespace
{
// The sound files of the store; the walk never follows links.
int CountStoreFiles(const std::string& dataFolder)
{
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dataFolder))
        if (entry.is_regular_file())
            ++count;
    return count;
}

std::vector<std::string> AsideFiles(const std::string& folder)
{
    // Collects the databases that were set aside; the prefix is compared at the very start of the
    // name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("quorvane.db.damaged-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}
} // namespace

// However the index is spoilt, the store's sounds come back and the old file
// is kept under a new name.
TEST_F(ImportFixture, ASpoiltDatabaseIsKeptAsideAndTheIndexRebuiltFromTheStore)
{
    const auto garbage = [](const std::string& db) { WriteBytes(db, std::string(8192, '\x5a')); };
    // With SQLite's default page size of 4096 bytes, this leaves the first page whole and cuts the
    // second short.
    const auto truncated = [](const std::string& db) { fs::resize_file(db, 4096 + 512); };
    const auto empty = [](const std::string& db) { fs::resize_file(db, 0); };
    // A valid database with a table of the right name but other columns, so looking for the name
    // alone would not find the trouble.
    const auto otherLayout = [](const std::string& db)
    {
        fs::remove(db);
        QuorvaneTest::RunSqliteShell(db, "CREATE TABLE SoundDatabase(ID INTEGER, UUID INTEGER);");
    };
    const auto noTable = [](const std::string& db)
    {
        fs::remove(db);
        QuorvaneTest::RunSqliteShell(db, "CREATE TABLE Other(x INTEGER);");
    };
    // With no old file there is nothing to set aside, hence false in the kept column below.
    const auto missing = [](const std::string& db) { fs::remove(db); };
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> spoil;
        const char* says;
        bool kept;
    } cases[] = {
        {"garbage", garbage, "cannot be read", true},
        {"truncated", truncated, "", true},
        {"empty", empty, "is empty", true},
        {"another layout", otherLayout, "holds a table of another layout", true},
        {"no table", noTable, "holds no sound table", true},
        {"missing", missing, "is missing", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts with a new data root, so neither a database nor a file set aside is
        // left from the case before.
        fs::remove_all(Internal());
        const Poco::UUID a = NewUuid();
        const Poco::UUID b = NewUuid();
        {
            auto library = Make();
            ImportTwoIntoList(*library, External() + "/Src", "Keep", a, b);
            SoundLibraryBase::SetEngineSoundLibrary(nullptr);
        }
        // The last connection gone, everything is in the database file.
        ASSERT_FALSE(fs::exists(Db() + "-wal"));
        // 50 sounds, so that a cut file loses pages of its table.
        for (int i = 0; i < 50; ++i)
            WriteProgram(External() + "/Many/" + std::to_string(i) + ".program", NewUuid(),
                         "Many " + std::to_string(i), std::string(200, 'x'));
        {
            // A second run of the library on the same root adds the 50 sounds, and it ends before
            // the file is spoilt.
            auto library = Make();
            Result many;
            ASSERT_TRUE(library->ImportFilesFromFolder(PathOption(External() + "/Many"), many));
            SoundLibraryBase::SetEngineSoundLibrary(nullptr);
        }
        const int storeFiles = CountStoreFiles(Internal() + "/Database/Data");
        // Two sounds from the list and 50 from the folder. The rebuilt table must reach the same
        // number.
        ASSERT_EQ(storeFiles, 52);
        // No library is open at this point, and with the log gone the database file is all there
        // is to spoil.
        c.spoil(Db());

        ::testing::internal::CaptureStderr();
        // The check of the database and the rebuild happen while the library is being made, so
        // standard error is captured around this call.
        auto library = Make();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("Sound library: the database ") + Db()), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("the index is rebuilt from the sound files in the store"), std::string::npos)
            << said;
        EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), std::to_string(storeFiles));
        EXPECT_NE(library->GetRowIdWithUuid(a), 0);
        EXPECT_NE(library->GetRowIdWithUuid(b), 0);
        // The old file is kept once under its new name, or not at all where it was missing.
        EXPECT_EQ(AsideFiles(Internal() + "/Database").size(), c.kept ? 1u : 0u);
        EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok");
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
        // The library has to be gone before the next start, which must read the rebuilt database
        // from disk.
        library.reset();

        // The next start finds a sound index and leaves it alone.
        ::testing::internal::CaptureStderr();
        library = Make();
        // A silent start shows that the rebuilt index was accepted and not rebuilt again.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(AsideFiles(Internal() + "/Database").size(), c.kept ? 1u : 0u);
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }
}

TEST_F(ImportFixture, WhatAKilledImportLeftIsRemovedAtStart)
{
    const Poco::UUID a = NewUuid();
    std::string kept;
    {
        auto library = Make();
        ImportTwoIntoList(*library, External() + "/Src", "Keep", a, NewUuid());
        // The path is copied out because the library that can compute it ends with this block.
        kept = LibraryFile(*library, a);
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }
    // A name in the same folder with no finished file, so leftovers are tried both beside a stored
    // sound and without one.
    const std::string other = fs::path(kept).parent_path().string() + "/" + NewUuid().toString();
    // The contents are no complete sound, so all of these have to go, the one in the collection
    // folder included.
    const std::vector<std::string> leftovers = {
        kept + ".import",      kept + ".import.tmp", other + ".import",
        other + ".import.tmp", kept + ".tmp",        Internal() + "/Collections/Sample/x.import.tmp"};
    for (const std::string& file : leftovers)
        WriteBytes(file, "partial");
    WriteBytes(fs::path(kept).parent_path().string() + "/." + NewUuid().toString() + ".4.1.tmp", "partial");
    // Ends in ".tmp" but not in ".import.tmp". In the collection folder such a file may be a real
    // one and has to stay.
    const std::string bankFile = Internal() + "/Collections/Sample/bank.tmp";
    WriteBytes(bankFile, "not ours to judge");
    // A sound written whole whose final rename was cut off gets its name.
    const std::string unfinished = fs::path(kept).parent_path().string() + "/" + NewUuid().toString();
    // A complete sound under a ".tmp" name with no finished file beside it: it must be renamed and
    // not deleted, unlike the partial one next to kept.
    fs::copy_file(kept, unfinished + ".tmp");

    auto library = Make();
    for (const std::string& file : leftovers)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::is_regular_file(kept));
    EXPECT_TRUE(fs::is_regular_file(bankFile));
    EXPECT_EQ(ReadBytes(unfinished), ReadBytes(kept));
    EXPECT_FALSE(fs::exists(unfinished + ".tmp"));
    int hidden = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(kept).parent_path()))
        hidden += entry.path().filename().string().rfind(".", 0) == 0 ? 1 : 0;
    EXPECT_EQ(hidden, 0);
    // The two imported sounds keep their rows; the file that got its name back adds none at this
    // start.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "2");
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}

// A name with bytes that are no UTF-8 is stored and read back as valid text,
// so that the record still becomes a message a client can read.
TEST_F(ImportFixture, TextReachesTheTableAsValidUtf8)
{
    auto library = Make();
    SoundDatabase& database = *library->GetSoundDatabase();
    SoundLibraryBase::Record record;
    record.set_data_type(SDB::DATA_TYPE_MULTISAMPLE);
    record.mutable_info()->set_uuid(UuidBytes(NewUuid()));
    // The length is given so that all six bytes are taken: three letters, E9, a space and FF. The
    // two bytes above 7F form no valid UTF-8.
    record.mutable_info()->set_name(std::string("Caf\xE9 \xFF", 6));
    record.mutable_info()->set_collection_name(std::string("Bank\x80", 5));
    const int64_t id = database.WriteRecordAndUpdateID(record);
    // A row written by older software with the raw bytes.
    Sql("UPDATE SoundDatabase SET Author=CAST(X'41FE42' AS TEXT) WHERE ID=" + std::to_string(id));

    SoundLibraryBase::Record back;
    ASSERT_TRUE(database.ReadRecordWithKey(SDB::COLUMN_ID, id, back));
    // Each bad byte becomes U+FFFD, written EF BF BD in UTF-8, and the space between them is kept.
    EXPECT_EQ(back.info().name(), "Caf\xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_EQ(back.info().collection_name(), "Bank\xEF\xBF\xBD");
    // The literal is split because a hex escape takes all hex digits that follow: written
    // together, "\xBDB" would be one escape. The raw bytes 41 FE 42 read back as A, U+FFFD and B.
    EXPECT_EQ(back.info().author(), "A\xEF\xBF\xBD"
                                    "B");
    std::string bytes;
    EXPECT_TRUE(back.SerializeToString(&bytes));
    SoundLibraryBase::Record parsed;
    EXPECT_TRUE(parsed.ParseFromString(bytes));
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}

TEST_F(ImportFixture, AutoImportTakesTheInternalFolderAndKeepsWhatFailed)
{
    auto library = Make();
    const std::string internal = Internal() + "/AutoImport";
    WriteProgram(internal + "/good.program", NewUuid(), "Good", "good");
    WriteProgram(internal + "/sub/also.program", NewUuid(), "Also", "also");
    // Cannot be imported, and has to be still there afterwards for someone to look at.
    WriteBytes(internal + "/bad.program", "garbage");
    WriteProgram(External() + "/Stick/AutoImport/ext.program", NewUuid(), "External", "ext");
    EXPECT_TRUE(library->HasInternalAutoImportDirectory());
    ProgressLog progress;

    // With false only the folder inside the data root is taken; the one under External waits for
    // the call with true.
    ASSERT_TRUE(library->AutoImport(false));
    EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase ORDER BY Name"), "Also\nGood");
    EXPECT_FALSE(fs::exists(internal + "/good.program"));
    // The subfolder goes as well once its only file has been imported.
    EXPECT_FALSE(fs::exists(internal + "/sub"));
    EXPECT_TRUE(fs::exists(internal + "/bad.program"));
    // The maximum counts all three files, the bad one included.
    EXPECT_TRUE(progress.Has("Auto Import:3")) << ::testing::PrintToString(progress.items);

    ASSERT_TRUE(library->AutoImport(true));
    EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase ORDER BY Name"), "Also\nExternal\nGood");
    // Files from an external folder are copied and left in place, unlike those of the internal
    // one.
    EXPECT_TRUE(fs::exists(External() + "/Stick/AutoImport/ext.program"));

    fs::remove_all(internal);
    fs::remove_all(External() + "/Stick");
    EXPECT_FALSE(library->HasInternalAutoImportDirectory());
    progress.items.clear();
    // With both folders gone there is nothing to import, so the call returns false.
    EXPECT_FALSE(library->AutoImport(true));
    // Even then an item with a maximum of 0 is shown, and the next line checks that it was taken
    // away again.
    EXPECT_EQ(progress.items, std::vector<std::string>{"Auto Import:0"});
    EXPECT_EQ(ProgressManager::GetInstance()->GetNumChildObjects(), 0);
}

} // namespace QuorvaneImportTest
