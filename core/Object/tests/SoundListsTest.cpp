/*
 * Runs sound lists and their items against a database in a temporary folder. The fixture writes
 * twenty records and keeps their row ids and UUIDs under the same index, so a test can name a
 * sound by number. Messages carry UUIDs while items hold row ids: recalling looks the UUID up
 * through the installed library, and storing turns the row id back into a UUID. Row id 0 stands
 * for an empty slot. The fixture installs the library before a test body runs and withdraws it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecordAccess.h"
#include "Object/SoundLibraryBase.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Util/tests/support/TemporaryFolder.h"

namespace Quorvane
{
namespace
{

// A library over one database file in the given folder. The database is mutable because the const
// GetSoundDatabase() hands out a pointer through which it can be changed.
class Library : public SoundDatabaseRecordAccess<SoundLibraryBase>
{
  public:
    explicit Library(const std::string& folder) : SoundDatabaseRecordAccess(Poco::Path(folder + "/Sounds/"))
    {
        database.OpenTable(Poco::Path(folder + "/quorvane.db"), false, true);
    }
    SoundDatabase* GetSoundDatabase() const override { return &database; }
    void Synchronize() override {}
    mutable SoundDatabase database{"SoundDatabase"};
};

class SoundListFixture : public ::testing::Test
{
  protected:
    SoundListFixture() : folder(temporary.Path()), library(folder)
    {
        SoundLibraryBase::SetEngineSoundLibrary(&library);
        DatabaseSelectorParameterDescriptor::SetSoundLibrary(&library);
        for (int i = 0; i < 20; ++i)
        {
            TavuProtocolMessage::SoundDatabase::Record record;
            const Poco::UUID uuid = TavuUuid(0, TavuUuid::KindProgram, 7, i);
            UuidUtil::CopyToBytes(uuid, *record.mutable_info()->mutable_uuid());
            record.mutable_info()->set_name("Sound " + std::to_string(i));
            // The database assigns the row id, so it is kept from the return value; rows[i] and
            // uuids[i] describe the same sound.
            rows.push_back(library.database.WriteRecordAndUpdateID(record));
            uuids.push_back(uuid);
        }
    }
    ~SoundListFixture() override
    {
        // Both pointers are cleared while the library still exists, since members are destroyed
        // after this body.
        DatabaseSelectorParameterDescriptor::SetSoundLibrary(nullptr);
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }
    std::string Bytes(int sound) const
    {
        std::string bytes;
        UuidUtil::CopyToBytes(uuids[sound], bytes);
        return bytes;
    }
    // A list message naming sounds 0..count-1.
    TavuProtocolMessage::SoundList Message(int count) const
    {
        TavuProtocolMessage::SoundList message;
        message.set_name("Scenes");
        for (int i = 0; i < count; ++i)
            message.add_item()->set_uuid(Bytes(i));
        return message;
    }

    // The order of these members matters: folder is taken from temporary, and library opens its
    // database under folder. Destruction runs in reverse, so the library goes before the temporary
    // folder.
    Testing::TemporaryFolder temporary;
    std::string folder;
    Library library;
    std::vector<long long> rows;
    std::vector<Poco::UUID> uuids;
};

// A list leaves the library it joined, and none that went before it (which
// the sanitizer builds would see).
TEST_F(SoundListFixture, AListLeavesOnlyALibraryThatStillExists)
{
    Testing::TemporaryFolder otherFolder;
    auto other = std::make_unique<Library>(otherFolder.Path());
    // The list joins whichever library is the engine's when it is constructed, so the other one
    // has to be installed first.
    SoundLibraryBase::SetEngineSoundLibrary(other.get());
    auto orphan = std::make_unique<SoundList>("orphan");
    EXPECT_TRUE(other->HasListener(&orphan->GetItems()));
    // Switched back before the other library is destroyed, so the engine does not point at it
    // while the orphan outlives it.
    SoundLibraryBase::SetEngineSoundLibrary(&library);
    other.reset();
    // The address is kept just to ask about it once the list is gone.
    SoundLibraryBase::Listener* gone = &orphan->GetItems();
    orphan.reset();
    EXPECT_FALSE(library.HasListener(gone));
}

TEST_F(SoundListFixture, FixedListRecallsAtMostItsSlots)
{
    FixedSizeSoundList<16> list("Scenes");
    ASSERT_EQ(list.GetNumItems(), 16);
    // Valid indexes are 0 to 15; one step outside at either end gives null.
    EXPECT_EQ(list.GetItem(16), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_STREQ(list.GetItem(15)->GetName(), "15");

    // Twenty entries meet sixteen slots: sounds 0 to 15 land in order and the last four are
    // dropped.
    list.Recall(Message(20));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(list.GetItem(i)->GetRowId(), rows[i]) << i;

    // A shorter recall also empties the slots it does not fill, so slots 3 to 15 go back to 0
    // instead of keeping the earlier sounds.
    list.Recall(Message(3));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(list.GetItem(i)->GetRowId(), i < 3 ? rows[i] : 0) << i;
    EXPECT_EQ(list.GetIndexOfRowId(rows[2]), 2);
    EXPECT_EQ(list.GetIndexOfRowId(0), 3) << "0 finds the first empty slot";
    // This sound sat in slot 10 after the first recall and was cleared by the second.
    EXPECT_EQ(list.GetIndexOfRowId(rows[10]), -1);
    EXPECT_EQ(list.GetNameParameter().GetNativeValue(), "Scenes");
}

TEST_F(SoundListFixture, FixedListStoresEverySlot)
{
    FixedSizeSoundList<16> list("Scenes");
    // An item's value is the row id of its sound.
    list.GetItem(4)->SetValue(ParameterValue(static_cast<long long>(rows[9])), Object::ChangeTypeInternal,
                              false);
    TavuProtocolMessage::SoundList message;
    list.Store(message);
    // Empty slots are stored too, as sixteen zero bytes each, so that entry 4 still means slot 4
    // when the message is read back.
    ASSERT_EQ(message.item_size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(message.item(i).uuid(), i == 4 ? Bytes(9) : std::string(16, '\0')) << i;
    EXPECT_EQ(message.uuid().size(), 16u);
}

TEST_F(SoundListFixture, ItemRecallOfBadOrUnknownUuids)
{
    SoundListBase::Item item("0");
    TavuProtocolMessage::SoundList_Item entry;
    entry.set_uuid(Bytes(5));
    item.Recall(entry);
    EXPECT_EQ(item.GetRowId(), rows[5]);

    entry.set_uuid(Bytes(5).substr(0, 15));
    item.Recall(entry);
    EXPECT_EQ(item.GetRowId(), rows[5]) << "a uuid of the wrong length changes nothing";

    // This UUID has the right length, so it is looked up; finding no row empties the item, unlike
    // the short one above.
    entry.set_uuid(std::string(16, '\x33'));
    item.Recall(entry);
    EXPECT_EQ(item.GetRowId(), 0) << "a sound the database does not hold";
}

TEST_F(SoundListFixture, RecalledListsNeverShareAUuid)
{
    SoundList first("a");
    TavuProtocolMessage::SoundList message = Message(2);
    const Poco::UUID stored = TavuUuid(1, 0, 0, 0);
    UuidUtil::CopyToBytes(stored, *message.mutable_uuid());

    // No other live list holds the stored UUID yet, so the first list takes it over and counts as
    // no copy.
    first.Recall(message);
    EXPECT_EQ(first.GetDatabaseUuid(), stored);
    EXPECT_EQ(first.GetCopiedFromDatabaseUuid(), Poco::UUID::null());

    SoundList second("b");
    // Noted before the recall, to show that the second list keeps the UUID it was constructed
    // with.
    const Poco::UUID own = second.GetDatabaseUuid();
    second.Recall(message);
    EXPECT_EQ(second.GetDatabaseUuid(), own);
    EXPECT_EQ(second.GetCopiedFromDatabaseUuid(), stored) << "the second copy remembers whom it copies";
    // Losing the UUID to the first list does not stop the items from being recalled.
    EXPECT_EQ(second.GetNumItems(), 2);
    EXPECT_EQ(second.GetDatabaseRowId(), -1);
}

TEST_F(SoundListFixture, SoundListsRoundTripThroughAnObjectFile)
{
    SoundLists lists("User");
    TavuProtocolMessage::SoundLists message;
    *message.add_list() = Message(3);
    *message.add_list() = Message(1);
    // Name and note are changed in the second list alone, so a mix-up between the two lists would
    // show after reading.
    message.mutable_list(1)->set_name("Favourites");
    message.mutable_list(1)->set_note("gig");
    lists.Recall(message);
    ASSERT_EQ(lists.GetNumChildObjects(), 2);
    // A child's object name is its position in the container; the name a user sees is the separate
    // name parameter, "Favourites" here.
    EXPECT_STREQ(lists.GetChild(1)->GetName(), "1");
    EXPECT_EQ(lists.GetChild(0)->GetNumItems(), 3);

    const std::string path = folder + "/Database/quorvane.soundlists";
    ASSERT_TRUE(lists.WriteToFile(path, nullptr));
    std::string type;
    // Reads the payload type from the file without a SoundLists object to load it into.
    ASSERT_TRUE(StorableObjectBase::ReadFirstPayloadTypeFromFile(path, &type));
    EXPECT_EQ(type, "SoundLists");

    SoundLists reread("User");
    // Starts from no lists, so the two found below must come from the file.
    reread.Recall(TavuProtocolMessage::SoundLists());
    ASSERT_TRUE(reread.ReadFromFile(path, nullptr));
    ASSERT_EQ(reread.GetNumChildObjects(), 2);
    // The file holds UUIDs, so this also shows the third entry being resolved to its row again.
    EXPECT_EQ(reread.GetChild(0)->GetItem(2)->GetRowId(), rows[2]);
    EXPECT_EQ(reread.GetChild(1)->GetNameParameter().GetNativeValue(), "Favourites");
    EXPECT_EQ(reread.GetChild(1)->GetNotesParameter().GetNativeValue(), "gig");

    // Recalling replaces every earlier list, even with none.
    reread.Recall(TavuProtocolMessage::SoundLists());
    EXPECT_EQ(reread.GetNumChildObjects(), 0);
}

} // namespace
} // namespace Quorvane
