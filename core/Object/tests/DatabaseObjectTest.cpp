/*
 * Checks that a sound, its row in the library's table and its object file stay in step through
 * saving, loading, renaming and undo. Each test gets a library in a temporary folder, installed as
 * the engine's library, where the sounds under test find it. Two kinds of identity run through the
 * tests: a reference object takes the row and UUID of its record as its own, while a plain sound
 * only remembers the record it was copied from. Notices collects what the library and the objects
 * report, so tests clear its events before the step they want to look at.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecordAccess.h"
#include "Object/DatabaseObject.h"
#include "Object/TavuUuid.h"
#include "Object/UndoManager.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterValue.pb.h"
#include "Storage/FileInfo.pb.h"
#include "Storage/StorableServerObject.h"
#include "TestObjects.h"
#include "Util/tests/support/TemporaryFolder.h"

namespace Quorvane
{
namespace
{

using Record = TavuProtocolMessage::SoundDatabase::Record;

class TestLibrary : public SoundDatabaseRecordAccess<SoundLibraryBase>
{
  public:
    explicit TestLibrary(const std::string& folder)
        : SoundDatabaseRecordAccess(Poco::Path(folder + "/Sounds/"))
    {
        // Only the Database folder is made here. The Sounds folder is left to the first write,
        // which lets a test put a plain file in its place.
        Poco::File(folder + "/Database").createDirectories();
        database.OpenTable(Poco::Path(folder + "/Database/quorvane.db"), false, true);
    }
    SoundDatabase* GetSoundDatabase() const override { return &database; }
    void Synchronize() override { ++syncs; }

    // Mutable because GetSoundDatabase is const but hands out a pointer through which rows are
    // written.
    mutable SoundDatabase database{"SoundDatabase"};
    int syncs = 0;
};

// Turns each library notice into a text such as "added 1", so that a test can compare kind, row
// and order in one step. Object notices are only counted.
struct Notices : SoundLibraryBase::Listener, Object::Listener
{
    void SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        events.push_back("added " + First(rows));
    }
    void SoundLibrarySoundChanged(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        events.push_back("changed " + First(rows));
    }
    void ObjectInfoChanged(Object*) override { ++infoChanges; }
    void ObjectDatabaseIdChanged(Object*) override { ++idChanges; }
    static std::string First(const SoundLibraryBase::RowSet& rows)
    {
        // A notice is reduced to its lowest row, found by probing 0 to 999; a set holding only
        // higher rows would read as "none".
        for (long long row = 0; row < 1000; ++row)
            if (rows.Contains(row))
                return std::to_string(row);
        return "none";
    }
    std::vector<std::string> events;
    int infoChanges = 0;
    int idChanges = 0;
};

const int kPerformanceTypes[] = {TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE, -1};

// A sound whose content is one text, with a "Name" child as real sounds have.
class Sound : public StorableServerObject<TavuProtocolMessage::StringParameter, DatabaseObject, false>
{
  public:
    explicit Sound(const char* name = "Sound") : StorableServerObject(name)
    {
        RegisterParameter(nameParameter, "Name", &NameStringParameterDescriptor::Instance,
                          ParameterValue(std::string()), Enabled);
    }
    // The child is a member and is destroyed before the base class, so it has to leave the base's
    // list of children first.
    ~Sound() override { RemoveChildObject("Name", false); }
    const int* GetAssociatedDatabaseTypes() const override { return kPerformanceTypes; }
    void Store(TavuProtocolMessage::StringParameter& message) const override { message.set_value(content); }
    void Recall(const TavuProtocolMessage::StringParameter& message) override { content = message.value(); }
    UndoManagerBase* GetUndoManager() const override { return manager; }

    std::string content;
    StringParameter nameParameter;
    UndoManager* manager = nullptr;
};

// The same sound, but one that stands for its record: after a save it carries the row id and UUID
// itself, where Sound would fill in its copied-from fields.
class ReferenceSound : public Sound
{
  public:
    using Sound::Sound;
    bool IsDatabaseReference() const override { return true; }
};

class DatabaseObjectFixture : public ::testing::Test
{
  protected:
    DatabaseObjectFixture() : library(folder.Path())
    {
        // The engine's library is global state. The destructor sets it back to null, so no later
        // test reaches a library that is gone.
        SoundLibraryBase::SetEngineSoundLibrary(&library);
        library.AddListener(&notices);
    }
    ~DatabaseObjectFixture() override
    {
        library.RemoveListener(&notices);
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }

    Record Row(std::int64_t id)
    {
        Record record;
        // A missing row fails the test but does not stop it; the caller then goes on with an empty
        // record.
        EXPECT_TRUE(library.database.ReadRecordWithKey(0, id, record)) << "row " << id;
        return record;
    }

    // A stored reference sound with the given name and content.
    std::int64_t StoreSound(const std::string& name, const std::string& content)
    {
        // Gone when the function returns, so the tests that follow start from the row and its file
        // alone, with no live object still tied to them.
        ReferenceSound sound;
        TavuProtocolMessage::ObjectInfo info;
        info.set_name(name);
        sound.SetObjectInfo(info);
        sound.content = content;
        return sound.WriteToDatabase(0, nullptr);
    }

    // The order matters: the library opens its table inside the folder, so the folder is built
    // first and removed last. The notices go first of the three, which is why the destructor takes
    // them off the library in its body.
    Testing::TemporaryFolder folder;
    TestLibrary library;
    Notices notices;
};

// A sound leaves the library it joined, not whichever is the engine's when
// it goes.
TEST_F(DatabaseObjectFixture, ASoundLeavesTheLibraryItJoined)
{
    auto copy = std::make_unique<Sound>();
    ASSERT_GT(copy->WriteToDatabase(0, nullptr), 0);
    ASSERT_TRUE(library.HasListener(copy.get()));
    Testing::TemporaryFolder otherFolder;
    TestLibrary other(otherFolder.Path());
    SoundLibraryBase::SetEngineSoundLibrary(&other);
    // Converted while the sound is alive. After the reset the pointer serves only as an address to
    // look up and is not followed.
    SoundLibraryBase::Listener* left = copy.get();
    copy.reset();
    EXPECT_FALSE(library.HasListener(left));
    // `other` is destroyed at the end of this test, so the global pointer must not stay on it.
    SoundLibraryBase::SetEngineSoundLibrary(&library);
}

TEST_F(DatabaseObjectFixture, SavingAFreshCopyMakesItACopyOfTheNewRecord)
{
    Sound copy;
    copy.content = "strings";
    copy.nameParameter.SetValue(ParameterValue(std::string("Pad")), Object::ChangeTypeInternal, false);
    const std::int64_t id = copy.WriteToDatabase(0, nullptr);
    ASSERT_GT(id, 0);

    // A plain sound does not become the record: its own row and UUID stay empty, and the new
    // record shows up as its source.
    EXPECT_EQ(copy.GetDatabaseRowId(), 0);
    EXPECT_EQ(copy.GetDatabaseUuid(), Poco::UUID::null());
    EXPECT_EQ(copy.GetCopiedFromDatabaseRowId(), id);
    ASSERT_NE(copy.GetCopiedFromDatabaseUuid(), Poco::UUID::null());
    EXPECT_TRUE(copy.IsListening());

    const Record row = Row(id);
    Poco::UUID stored;
    ASSERT_TRUE(UuidUtil::CopyFromBytes(row.info().uuid(), stored));
    EXPECT_EQ(stored, copy.GetCopiedFromDatabaseUuid());
    // The name was only ever set on the "Name" child, so the save has to carry it into the row,
    // and further down into the file.
    EXPECT_EQ(row.info().name(), "Pad");
    EXPECT_NE(row.info().created_unix_time(), 0u);
    EXPECT_EQ(row.data_type(), TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE);
    EXPECT_EQ(notices.events, (std::vector<std::string>{"added " + std::to_string(id)}));
    EXPECT_EQ(library.syncs, 1);

    // The object file lies under the UUID's hash folder and holds the content.
    const Poco::Path path = library.GetFilePathForUuid(stored);
    // Poco counts the folders of a path from 0, so depth() - 1 is the innermost one, the folder
    // the file lies in.
    EXPECT_EQ(path.parent().directory(path.parent().depth() - 1),
              UuidUtil::GetUuid8BitHashString(reinterpret_cast<const char*>(row.info().uuid().data())));
    Sound reread;
    TavuProtocolMessage::ObjectInfo fileInfo;
    ASSERT_TRUE(reread.ReadFromFile(path.toString(), &fileInfo));
    EXPECT_EQ(reread.content, "strings");
    EXPECT_EQ(fileInfo.name(), "Pad");
}

TEST_F(DatabaseObjectFixture, SavingOverTheSourceKeepsTheLinkAndCreatedTime)
{
    Sound copy;
    const std::int64_t id = copy.WriteToDatabase(0, nullptr);
    const Poco::UUID source = copy.GetCopiedFromDatabaseUuid();
    TavuProtocolMessage::ObjectInfo info = *copy.GetObjectInfo();
    // A value no clock would give today. Were the overwrite to stamp the current time, the row
    // could not show 12345 afterwards.
    info.set_created_unix_time(12345);
    copy.SetObjectInfo(info);
    // Forgets the "added" notice of the first save, so that the comparison below sees the
    // overwrite alone.
    notices.events.clear();

    copy.content = "second take";
    EXPECT_EQ(copy.WriteToDatabase(id, nullptr), id);
    EXPECT_EQ(copy.GetCopiedFromDatabaseRowId(), id);
    EXPECT_EQ(copy.GetCopiedFromDatabaseUuid(), source);
    EXPECT_EQ(Row(id).info().created_unix_time(), 12345u) << "no created time on an overwrite";
    EXPECT_EQ(library.database.GetNumRecords(), 1);
    EXPECT_EQ(notices.events, (std::vector<std::string>{"changed " + std::to_string(id)}));

    Sound reread;
    ASSERT_TRUE(reread.LoadFromDatabase(id, true));
    EXPECT_EQ(reread.content, "second take");
}

TEST_F(DatabaseObjectFixture, ReferenceBecomesTheRecordAndKeepsItsIdentity)
{
    ReferenceSound sound;
    const std::int64_t id = sound.WriteToDatabase(0, nullptr);
    ASSERT_GT(id, 0);
    EXPECT_EQ(sound.GetDatabaseRowId(), id);
    const Poco::UUID uuid = sound.GetDatabaseUuid();
    ASSERT_NE(uuid, Poco::UUID::null());
    EXPECT_EQ(sound.GetCopiedFromDatabaseRowId(), 0);

    // Saving again into its own row must not hand out a new UUID, since the UUID decides which
    // file belongs to the row.
    EXPECT_EQ(sound.WriteToDatabase(id, nullptr), id);
    EXPECT_EQ(sound.GetDatabaseUuid(), uuid);

    // A given UUID already in the table selects its row.
    Sound other;
    // The row id is 0, which made a new record in the calls above; here the UUID finds the
    // existing row, and the table still holds one record.
    EXPECT_EQ(other.WriteToDatabase(0, &uuid), id);
    EXPECT_EQ(library.database.GetNumRecords(), 1);
    EXPECT_EQ(other.GetCopiedFromDatabaseUuid(), uuid);
}

// A sound that carries another row's UUID (a performance written as a scene)
// and is then saved into a row of its own takes that row's file, so the two
// rows never name one file.
TEST_F(DatabaseObjectFixture, SavingIntoARowThatNamesAnotherFileTakesTheRowsUuid)
{
    ReferenceSound scene;
    scene.content = "scene";
    const std::int64_t sceneRow = scene.WriteToDatabase(0, nullptr);
    ReferenceSound own;
    own.content = "own";
    const std::int64_t ownRow = own.WriteToDatabase(0, nullptr);
    // Kept in locals because the save below changes the UUID that `scene` carries.
    const Poco::UUID sceneUuid = scene.GetDatabaseUuid();
    const Poco::UUID ownUuid = own.GetDatabaseUuid();
    ASSERT_NE(sceneUuid, ownUuid);

    // The sound now carries the scene's identity and is saved into its own row.
    scene.content = "edited";
    // Row and object disagree here: the row names the file of `own`, the object that of `scene`.
    // The row's UUID must win, or "edited" would land in the scene's file and both rows would name
    // it.
    ASSERT_EQ(scene.WriteToDatabase(ownRow, nullptr), ownRow);
    EXPECT_EQ(scene.GetDatabaseUuid(), ownUuid);
    EXPECT_EQ(library.GetUuidOfRow(sceneRow), sceneUuid);
    EXPECT_EQ(library.GetUuidOfRow(ownRow), ownUuid);

    Sound reread;
    ASSERT_TRUE(reread.LoadFromDatabase(sceneRow, true));
    EXPECT_EQ(reread.content, "scene") << "the scene's file was overwritten";
    ASSERT_TRUE(reread.LoadFromDatabase(ownRow, true));
    EXPECT_EQ(reread.content, "edited");
}

TEST_F(DatabaseObjectFixture, CopyFromDatabaseReloadsOrCopies)
{
    const std::int64_t first = StoreSound("First", "one");
    const std::int64_t second = StoreSound("Second", "two");

    ReferenceSound sound;
    // Even a reference object stays without a row here. Copying takes the content and the link to
    // the source; an identity of its own comes from LoadFromDatabase further down.
    ASSERT_TRUE(sound.CopyFromDatabase(first, Object::ChangeTypeInternal));
    EXPECT_EQ(sound.GetDatabaseRowId(), 0) << "a fresh object is no row: loading another row copies it";
    EXPECT_EQ(sound.GetCopiedFromDatabaseRowId(), first);

    ASSERT_TRUE(sound.LoadFromDatabase(first, true));
    const Poco::UUID own = sound.GetDatabaseUuid();
    // Emptied so that "one" below can only come from reading the file again. The source is the
    // object's own row this time, so the copy is a reload and the identity stays.
    sound.content.clear();
    ASSERT_TRUE(sound.CopyFromDatabase(first, Object::ChangeTypeInternal));
    EXPECT_EQ(sound.GetDatabaseRowId(), first);
    EXPECT_EQ(sound.GetDatabaseUuid(), own);
    EXPECT_EQ(sound.content, "one");

    // Now a foreign row: content and name come from it and it is noted as the source, while row id
    // and UUID remain those of the first.
    ASSERT_TRUE(sound.CopyFromDatabase(second, Object::ChangeTypeInternal));
    EXPECT_EQ(sound.GetDatabaseRowId(), first) << "its own identity stays";
    EXPECT_EQ(sound.GetDatabaseUuid(), own);
    EXPECT_EQ(sound.GetCopiedFromDatabaseRowId(), second);
    EXPECT_EQ(sound.content, "two");
    EXPECT_EQ(sound.nameParameter.GetNativeValue(), "Second");
}

TEST_F(DatabaseObjectFixture, DatabaseNameWinsOverTheFile)
{
    const std::int64_t id = StoreSound("Old", "content");
    ReferenceSound renamer;
    ASSERT_TRUE(renamer.LoadFromDatabase(id, true));
    // Changes the name column in the table only. The object file still says "Old", so a load has
    // two names to choose from.
    std::map<int, Poco::Dynamic::Var> values{
        {TavuProtocolMessage::SoundDatabase::COLUMN_NAME, std::string("New")}};
    SoundDatabase::RowSet rows;
    rows.AddValue(id);
    library.database.UpdateRecords(rows, values);

    Sound copy;
    ASSERT_TRUE(copy.LoadFromDatabase(id, false));
    EXPECT_EQ(copy.GetObjectInfo()->name(), "New");
    EXPECT_EQ(copy.nameParameter.GetNativeValue(), "New");
}

TEST_F(DatabaseObjectFixture, FailedLoadsLeaveTheObjectAlone)
{
    const std::int64_t id = StoreSound("Kept", "kept");
    ReferenceSound sound;
    ASSERT_TRUE(sound.LoadFromDatabase(id, true));
    const Record before = sound.GetRecord();

    // Only a couple of rows exist in this fresh table, so id + 100 names none. The record is
    // compared in serialized form, which catches a change in any of its fields.
    EXPECT_FALSE(sound.LoadFromDatabase(id + 100, true)) << "unknown row";
    EXPECT_EQ(sound.GetRecord().SerializeAsString(), before.SerializeAsString());
    EXPECT_EQ(sound.content, "kept");

    // Metadata are taken over, but without the file the load fails.
    const std::int64_t orphan = StoreSound("Orphan", "gone");
    // Removes the file but leaves the row, so the load gets as far as the metadata and then finds
    // no content.
    Poco::File(library.GetFilePathForUuid(library.database.GetUUID(orphan))).remove();
    EXPECT_FALSE(sound.LoadFromDatabase(orphan, true));
    EXPECT_EQ(sound.GetObjectInfo()->name(), "Orphan");
    EXPECT_EQ(sound.content, "kept");

    // Without an engine library both directions fail: a load returns false and a write returns 0,
    // the value for no row.
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    EXPECT_FALSE(sound.LoadFromDatabase(id, true)) << "no library";
    EXPECT_EQ(sound.WriteToDatabase(0, nullptr), 0);
}

TEST_F(DatabaseObjectFixture, FailedWriteReportsNoRow)
{
    // The sounds' folder is taken by a plain file, so no object file can be made.
    std::ofstream(folder.Path() + "/Sounds") << "not a folder";
    Sound copy;
    copy.content = "lost";
    // Taken before the attempt: a failed save must leave neither a link nor a new name or UUID
    // behind in the object.
    const Record before = copy.GetRecord();
    EXPECT_EQ(copy.WriteToDatabase(0, nullptr), 0);
    EXPECT_EQ(library.database.GetNumRecords(), 0) << "no row without its file";
    EXPECT_EQ(copy.GetCopiedFromDatabaseRowId(), 0);
    EXPECT_EQ(copy.GetRecord().SerializeAsString(), before.SerializeAsString());
    EXPECT_TRUE(notices.events.empty());
}

TEST_F(DatabaseObjectFixture, FailedOverwriteKeepsTheStoredSound)
{
    const std::int64_t id = StoreSound("Stored", "original");
    // A new object file is first written under this name with ".tmp" added. Blocking that name
    // makes the write fail while the finished file next to it stays within reach.
    const std::string file = library.GetFilePathForUuid(library.database.GetUUID(id)).toString();
    // The temporary name is taken by a folder, so the new file cannot be made.
    Poco::File(file + ".tmp").createDirectories();

    ReferenceSound sound;
    ASSERT_TRUE(sound.LoadFromDatabase(id, true));
    sound.content = "replacement";
    sound.nameParameter.SetValue(ParameterValue(std::string("Renamed")), Object::ChangeTypeInternal, false);
    notices.events.clear();
    // The file is written before the row, so a failure here leaves the old name in the table and
    // sends no notice.
    EXPECT_EQ(sound.WriteToDatabase(id, nullptr), 0);
    EXPECT_EQ(Row(id).info().name(), "Stored") << "the row is not touched";
    EXPECT_TRUE(notices.events.empty());

    ReferenceSound reread;
    ASSERT_TRUE(reread.LoadFromDatabase(id, true));
    EXPECT_EQ(reread.content, "original") << "the old file is still whole";

    Poco::File(file + ".tmp").remove(true);
    // The same object can be saved once the way is free, which shows that the failed attempt did
    // not spoil it. No temporary file may remain after a save that went through.
    EXPECT_EQ(sound.WriteToDatabase(id, nullptr), id);
    EXPECT_FALSE(Poco::File(file + ".tmp").exists());
    ASSERT_TRUE(reread.LoadFromDatabase(id, true));
    EXPECT_EQ(reread.content, "replacement");
    EXPECT_EQ(reread.GetObjectInfo()->name(), "Renamed");
}

// A collection file of `count` members whose content is "member <i>".
std::string CollectionFileBytes(int count)
{
    // Puts a four-byte length in front of the bytes, lowest byte first. A text of 300 bytes,
    // 0x12C, starts with 2C 01 00 00.
    auto sized = [](const std::string& bytes)
    {
        std::string out;
        const auto n = static_cast<std::uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((n >> (8 * i)) & 0xFF);
        return out + bytes;
    };
    TavuProtocolMessage::FileInfo header;
    header.set_tavu_file_version(1);
    auto* payload = header.add_payload_info();
    payload->set_type("StringParameter");
    payload->set_num_items(count);
    std::string items;
    for (int i = 0; i < count; ++i)
    {
        TavuProtocolMessage::StringParameter member;
        member.set_value("member " + std::to_string(i));
        items += sized(member.SerializeAsString());
    }
    // The layout is the four letters, the sized header, then the sized members one after another.
    // Members have no index of their own: number 3 is reached by stepping over the sizes of 0, 1
    // and 2.
    return "Tavu" + sized(header.SerializeAsString()) + items;
}

TEST_F(DatabaseObjectFixture, CollectionMemberIsReadFromItsCollectionFile)
{
    const TavuUuid member(TavuUuid::VendorJex, TavuUuid::KindMultiSample, 0x2A, 3);
    TavuUuid collection = member;
    // The member and its collection differ in the index alone. The file is stored under the
    // collection's UUID, so a reader has to make this same change to find it.
    collection.SetIndex(TavuUuid::CollectionIndex);
    const Poco::Path file = library.GetFilePathForUuid(collection.ToPocoUuid());
    Poco::File(file.parent()).createDirectories();
    std::ofstream(file.toString(), std::ios::binary) << CollectionFileBytes(5);

    Record record;
    UuidUtil::CopyToBytes(member.ToPocoUuid(), *record.mutable_info()->mutable_uuid());
    record.mutable_info()->set_name("Member");
    // Written straight into the table, so no object file is made under the member's own UUID and
    // the content can only come from the collection.
    const std::int64_t id = library.database.WriteRecordAndUpdateID(record);

    Sound sound;
    ASSERT_TRUE(sound.LoadFromDatabase(id, false));
    EXPECT_EQ(sound.content, "member 3");

    // A member of a collection without its file fails.
    const TavuUuid stray(TavuUuid::VendorJex, TavuUuid::KindMultiSample, 0x2B, 0);
    // The id 0x2B belongs to a collection for which no file was written, so the row exists but
    // leads nowhere, and the content read before has to stay.
    Record strayRecord;
    UuidUtil::CopyToBytes(stray.ToPocoUuid(), *strayRecord.mutable_info()->mutable_uuid());
    EXPECT_FALSE(sound.LoadFromDatabase(library.database.WriteRecordAndUpdateID(strayRecord), false));
    EXPECT_EQ(sound.content, "member 3");
}

TEST_F(DatabaseObjectFixture, NameChildAndObjectInfo)
{
    ReferenceSound sound;
    sound.WriteToDatabase(0, nullptr);
    const Poco::UUID own = sound.GetDatabaseUuid();
    sound.AddListener(&notices);

    sound.nameParameter.SetValue(ParameterValue(std::string("Brass")), Object::ChangeTypeInternal, false);
    EXPECT_EQ(sound.GetObjectInfo()->name(), "Brass");
    // One change of the child gives exactly one notice. The name goes both ways between child and
    // object info, so a change echoed back would be counted twice.
    EXPECT_EQ(notices.infoChanges, 1);

    TavuProtocolMessage::ObjectInfo info;
    info.set_name("Choir");
    // A foreign UUID inside the info. SetObjectInfo may take the name from it but must not let it
    // replace the identity the sound got from its save.
    UuidUtil::CopyToBytes(TavuUuid(0, 1, 2, 3).ToPocoUuid(), *info.mutable_uuid());
    sound.SetObjectInfo(info);
    EXPECT_EQ(sound.GetDatabaseUuid(), own) << "the object's own UUID stays";
    EXPECT_EQ(sound.nameParameter.GetNativeValue(), "Choir");
    EXPECT_GE(notices.infoChanges, 2);
    sound.RemoveListener(&notices);
}

// Renamed in the database (as by another thread) while its file is read.
class RenamedWhileLoading : public ReferenceSound
{
  public:
    using ReferenceSound::ReferenceSound;
    void Recall(const TavuProtocolMessage::StringParameter& message) override
    {
        ReferenceSound::Recall(message);
        // The exchange empties the member before the call, so the rename happens once even if the
        // object is recalled again. It runs after the base class has taken the content, in the
        // middle of the load.
        if (rename)
            std::exchange(rename, nullptr)();
    }
    std::function<void()> rename;
};

TEST_F(DatabaseObjectFixture, ARenameDuringALoadIsTakenWhenTheLoadEnds)
{
    const std::int64_t id = StoreSound("Old", "content");
    RenamedWhileLoading sound;
    sound.rename = [&]
    {
        std::map<int, Poco::Dynamic::Var> values{
            {TavuProtocolMessage::SoundDatabase::COLUMN_NAME, std::string("New")}};
        SoundDatabase::RowSet rows;
        rows.AddValue(id);
        library.database.UpdateRecords(rows, values);
        // Changing the table alone tells nobody; this notice is what the loading sound has to
        // remember until its load ends.
        library.NotifySoundChanged(id);
    };
    ASSERT_TRUE(sound.LoadFromDatabase(id, true));
    EXPECT_EQ(sound.content, "content");
    EXPECT_EQ(sound.GetObjectInfo()->name(), "New") << "the notice is not lost under the load's own name";
}

TEST_F(DatabaseObjectFixture, CopyFollowsItsSourceRecord)
{
    const std::int64_t id = StoreSound("Before", "x");
    Sound copy;
    ASSERT_TRUE(copy.LoadFromDatabase(id, false));
    // An edit made in the copy. It must outlive the later change of the source, which updates the
    // copy's metadata but not this child.
    copy.nameParameter.SetValue(ParameterValue(std::string("My Edit")), Object::ChangeTypeInternal, false);
    copy.AddListener(&notices);

    ReferenceSound source;
    ASSERT_TRUE(source.LoadFromDatabase(id, true));
    TavuProtocolMessage::ObjectInfo info = *source.GetObjectInfo();
    info.set_name("After");
    info.set_author("Someone");
    source.SetObjectInfo(info);
    // This save sends the change notice that the copy listens for. The copy takes name and author
    // from the row and still has no UUID of its own.
    ASSERT_EQ(source.WriteToDatabase(id, nullptr), id);

    EXPECT_EQ(copy.GetObjectInfo()->name(), "After");
    EXPECT_EQ(copy.GetObjectInfo()->author(), "Someone");
    EXPECT_EQ(copy.GetDatabaseUuid(), Poco::UUID::null());
    EXPECT_EQ(copy.nameParameter.GetNativeValue(), "My Edit") << "the Name child is not touched";
    EXPECT_GE(notices.infoChanges, 1);
    copy.RemoveListener(&notices);

    // A copy read from a file only asks for its source's metadata when first asked.
    Sound recalled;
    std::string bytes;
    UuidUtil::CopyToBytes(copy.GetCopiedFromDatabaseUuid(), bytes);
    recalled.RecallCopiedFromUuid(bytes);
    EXPECT_EQ(recalled.GetCopiedFromDatabaseRowId(), id);
    // Must come before the next line, because asking for the object info is what makes the sound
    // start listening. Recalling many sounds from a file thus costs no metadata lookups.
    EXPECT_FALSE(recalled.IsListening());
    EXPECT_EQ(recalled.GetObjectInfo()->name(), "After");
    EXPECT_TRUE(recalled.IsListening());
}

TEST_F(DatabaseObjectFixture, CopiedFromUuidBytes)
{
    const std::int64_t id = StoreSound("Linked", "x");
    const Poco::UUID uuid = library.database.GetUUID(id);
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);

    Sound sound;
    std::string out = "untouched";
    // The output is left as it was when there is no link, so a caller sees its earlier value and
    // not an empty text.
    sound.StoreCopiedFromUuid(out);
    EXPECT_EQ(out, "untouched") << "no link, nothing written";

    sound.AddListener(&notices);
    sound.RecallCopiedFromUuid(bytes);
    EXPECT_EQ(sound.GetCopiedFromDatabaseRowId(), id);
    EXPECT_EQ(sound.GetCopiedFromDatabaseUuid(), uuid);
    EXPECT_EQ(notices.idChanges, 1);
    sound.StoreCopiedFromUuid(out);
    EXPECT_EQ(out, bytes);

    // A UUID the table does not hold keeps the row id; bad bytes clear the link.
    std::string unknown(16, '\x42');
    // Sixteen bytes make a well-formed UUID, but no row has it. The row id found earlier is kept
    // in that case.
    sound.RecallCopiedFromUuid(unknown);
    EXPECT_EQ(sound.GetCopiedFromDatabaseRowId(), id);
    for (const std::string& bad : {std::string(15, '\x01'), std::string(17, '\x01'), std::string()})
    {
        // The link is set again before each bad value. Otherwise the first one, 15 bytes, would
        // clear it, and the 17-byte and empty ones would pass without being tested.
        sound.RecallCopiedFromUuid(bytes);
        sound.RecallCopiedFromUuid(bad);
        EXPECT_EQ(sound.GetCopiedFromDatabaseRowId(), 0) << bad.size();
        EXPECT_EQ(sound.GetCopiedFromDatabaseUuid(), Poco::UUID::null());
    }
    sound.RemoveListener(&notices);
}

TEST_F(DatabaseObjectFixture, UserCopyFromDatabaseIsUndoable)
{
    const std::int64_t id = StoreSound("Loaded", "new content");
    // Undo actions keep paths and look their objects up again, so the sound needs a root it can be
    // found from.
    ServerObject root{""};
    Testing::ScopedDirectory directory(&root);
    // Room for 1000 units, far more than the one load here needs, so the transaction is not
    // trimmed before it is undone.
    UndoManager manager(1000, 1);
    Sound sound("Edit");
    sound.manager = &manager;
    root.AddChildObject(&sound);
    sound.content = "old content";

    manager.BeginNewTransaction("Load");
    // The user change type sends the load through the sound's undo manager; the other tests use
    // the internal type, and their sounds have no manager at all.
    ASSERT_TRUE(sound.CopyFromDatabase(id, Object::ChangeTypeUser));
    EXPECT_EQ(sound.content, "new content");
    EXPECT_EQ(sound.GetCopiedFromDatabaseRowId(), id);
    // Undo brings back the whole state saved before the load, including content that is no
    // parameter and has no undo step of its own.
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(sound.content, "old content");
    // The sound lives on the stack and is destroyed before the root, so it is taken out of the
    // root's children first, without being deleted.
    root.RemoveChildObject(0, 1, false);
}

} // namespace
} // namespace Quorvane
