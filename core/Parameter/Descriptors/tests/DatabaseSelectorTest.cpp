/*
 * Runs the selector descriptors against a real database file and checks how row ids, UUIDs and
 * names turn into one another. The fixture attaches its library through a static setter before a
 * test and detaches it afterwards, so the shared single-type instances see rows only while a
 * fixture test runs. Rows go in and out through Add and Remove, which change the table first and
 * then send the notice that the listener test counts. The one plain TEST runs with no library
 * attached and checks the fallback readings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/UUIDGenerator.h>

#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundDatabaseRecordAccess.h"
#include "DescriptorCases.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Util/tests/support/TemporaryFolder.h"

using namespace Quorvane;

namespace
{

// Ignores which descriptor sent the notice and only counts, so register it with one descriptor
// when the count matters.
class RecordingListener : public ParameterDescriptor::Listener
{
  public:
    void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++changed; }
    int changed = 0;
};

// The 16 bytes are fixed but for byte 12, which takes the index, so VendorUuid(4) and
// VendorUuid(5) differ in that byte alone.
Poco::UUID VendorUuid(unsigned char index)
{
    unsigned char bytes[16] = {'T', 'a', 'v', 'u', 0, 0, 0, 0, 0, 2, 3, 0, index, 0, 0, 0};
    Poco::UUID uuid;
    uuid.copyFrom(reinterpret_cast<const char*>(bytes));
    return uuid;
}

// A library over a real sound database file in a folder of the test's own.
class SelectorTestLibrary : public SoundDatabaseRecordAccess<SoundLibraryBase>
{
  public:
    explicit SelectorTestLibrary(const std::string& folder)
        : SoundDatabaseRecordAccess(Poco::Path(folder + "/Sounds/"))
    {
        // The base class is constructed before mTable, so the table is opened in the body, where
        // both exist.
        mTable.OpenTable(Poco::Path(folder + "/quorvane.db"), false, true);
    }
    // Hands out a non-const pointer from a const method, which is why mTable is mutable. The
    // library keeps ownership.
    SoundDatabase* GetSoundDatabase() const override { return &mTable; }
    void Synchronize() override {}

  private:
    mutable SoundDatabase mTable{"SoundDatabase"};
};

class DatabaseSelectorTest : public testing::Test
{
  protected:
    void SetUp() override { DatabaseSelectorParameterDescriptor::SetSoundLibrary(&mLibrary); }
    void TearDown() override
    {
        // The setters are static, so what they set outlasts the test. mLibrary dies with the
        // fixture, and a pointer left behind would dangle.
        DatabaseSelectorParameterDescriptor::SetSoundLibrary(nullptr);
        // An empty function drops the lookup set by MultiSampleNames, whose lambda refers to a
        // local of a test body that has already ended.
        MultiSampleSelectorParameterDescriptor::SetMultiSampleNameLookup({});
    }
    // Returns the id of the new row. The notice goes out after the write, so a listener that looks
    // the row up in response can find it.
    int64_t Add(const std::string& name, const Poco::UUID& uuid, int type)
    {
        TavuProtocolMessage::SoundDatabase::Record record;
        record.set_data_type(static_cast<TavuProtocolMessage::SoundDatabase::DataType>(type));
        record.mutable_info()->set_name(name);
        // The field holds the 16 raw bytes, not the text form. copyTo writes them in place, so the
        // string must have its full size first.
        std::string bytes(16, '\0');
        uuid.copyTo(bytes.data());
        record.mutable_info()->set_uuid(bytes);
        const int64_t id = mLibrary.WriteRecordAndUpdateId(record);
        mLibrary.NotifySoundAdded(id);
        return id;
    }
    // Deletes before notifying, so listeners that ask again no longer find the row. The id travels
    // in a set here, unlike in Add.
    void Remove(int64_t id)
    {
        mLibrary.DeleteRecord(id);
        SoundLibraryBase::RowSet rows;
        rows.AddValue(id);
        mLibrary.NotifySoundRemoved(rows);
    }

    // Must stay declared before mLibrary: the library takes its path from this folder, and members
    // are destroyed in reverse order, so the table goes before the folder does.
    Testing::TemporaryFolder mFolder;
    SelectorTestLibrary mLibrary{mFolder.Path()};
};

} // namespace

TEST(DatabaseSelectorInstances, SingleTypeTable)
{
    struct Case
    {
        int type;
        const char* name;
        bool undo;
    } const cases[] = {
        {0, "Unknown Selector (Invalid)", true},
        {1, "Sample Selector", true},
        {2, "Multisample Selector", true},
        {3, "Multisample Set Selector", true},
        {4, "Program Selector", true},
        {5, "Performance Selector", false},
        {6, "Arpeggio Pattern Selector", true},
        {7, "Piano Type Selector", true},
        {8, "Scale Selector", true},
    };
    for (const auto& c : cases)
    {
        auto* d = DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(c.type);
        // Stops the test here, as the lines below dereference the pointer.
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->GetName(), c.name);
        EXPECT_EQ(d->AllowUndo(), c.undo);
        EXPECT_EQ(d->GetParameterType(), ParameterDescriptor::TypeDatabaseSelector);
        EXPECT_EQ(d->GetAssociatedDatabaseTypes()[0], c.type);
        // A second request must return the same object, or a listener could not be removed through
        // a pointer fetched later.
        EXPECT_EQ(d, DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(c.type));
    }
    // 9 and -1 lie just outside the types 0 to 8 and must give null.
    EXPECT_EQ(DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(9), nullptr);
    EXPECT_EQ(DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(-1), nullptr);
    // Without a database everything reads as none.
    auto* program = DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(4);
    EXPECT_EQ(program->ConvertValueToText(ParameterValue(0LL)), "None");
    EXPECT_EQ(program->ConvertValueToStorage(ParameterValue(3LL)), ParameterValue(Poco::UUID::null()));
    // With no rows to refer to, clipping brings 5 down to 0, the id that stands for no row.
    ParameterValue v(5LL);
    program->ClipValue(v);
    EXPECT_EQ(v, ParameterValue(0LL));
}

TEST_F(DatabaseSelectorTest, RowIdsUuidsAndNames)
{
    Poco::UUID const piano = Poco::UUIDGenerator::defaultGenerator().createRandom();
    Poco::UUID const organ = Poco::UUIDGenerator::defaultGenerator().createRandom();
    const int64_t pianoId = Add("Grand Piano", piano, 4);
    const int64_t organId = Add("Jazz Organ", organ, 4);
    // The maximum checked below is the id of the row added last, which holds only if ids grow.
    ASSERT_GT(organId, pianoId);

    auto* d = DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(4);
    EXPECT_EQ(d->GetMaxRowIdValue(), organId);
    EXPECT_EQ(d->GetMaxValueAsParameterValue(), ParameterValue(static_cast<long long>(organId)));
    EXPECT_EQ(d->GetMinValueAsParameterValue(), ParameterValue(0LL));

    using Quorvane::Testing::CheckStorage;
    using Quorvane::Testing::CheckTexts;
    // The last case holds a 32-bit 1. Row ids are 64-bit values, so it reads as none even if a row
    // has that id.
    CheckTexts({
        {*d, ParameterValue(static_cast<long long>(pianoId)), "Grand Piano"},
        {*d, ParameterValue(static_cast<long long>(organId)), "Jazz Organ"},
        {*d, ParameterValue(0LL), "None"},
        {*d, ParameterValue(1), "None"},
    });
    // Storage keeps the UUID rather than the row id. No row, an absent row and a value of the
    // wrong type all store the null UUID, which reads back as 0.
    CheckStorage({
        {*d, ParameterValue(static_cast<long long>(pianoId)), ParameterValue(piano),
         ParameterValue(static_cast<long long>(pianoId))},
        {*d, ParameterValue(0LL), ParameterValue(Poco::UUID::null()), ParameterValue(0LL)},
        {*d, ParameterValue(999LL), ParameterValue(Poco::UUID::null()), ParameterValue(0LL)},
        {*d, ParameterValue("x"), ParameterValue(Poco::UUID::null()), ParameterValue(0LL)},
    });
    Poco::UUID const unknown = Poco::UUIDGenerator::defaultGenerator().createRandom();
    EXPECT_EQ(d->ConvertValueFromStorage(ParameterValue(unknown)), ParameterValue(0LL));
    // Text is not looked up by name: even the name of an existing row gives 0.
    EXPECT_EQ(d->ConvertTextToValue("Grand Piano"), ParameterValue(0));

    // Clipping and validity are separate rules. A 64-bit id out of range is clipped and invalid,
    // while a string or a 32-bit integer is replaced by 0 yet counts as valid.
    struct Clip
    {
        ParameterValue in;
        ParameterValue out;
        bool valid;
    } const clips[] = {
        {ParameterValue(static_cast<long long>(organId + 10)),
         ParameterValue(static_cast<long long>(organId)), false},
        {ParameterValue(-5LL), ParameterValue(0LL), false},
        {ParameterValue(static_cast<long long>(pianoId)), ParameterValue(static_cast<long long>(pianoId)),
         true},
        {ParameterValue(std::string(80, 'l')), ParameterValue(0LL), true},
        {ParameterValue(7), ParameterValue(0LL), true},
    };
    for (const auto& c : clips)
    {
        // ClipValue changes its argument, so it gets a copy and c.in stays as given for
        // IsValidValue.
        ParameterValue v(c.in);
        d->ClipValue(v);
        EXPECT_EQ(v, c.out) << c.in.ToString();
        EXPECT_EQ(d->IsValidValue(c.in), c.valid) << c.in.ToString();
    }
}

TEST_F(DatabaseSelectorTest, ChangesReachListeners)
{
    auto* d = DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(8);
    RecordingListener listener;
    d->AddDescriptorListener(&listener);
    const int64_t id = Add("Just", Poco::UUIDGenerator::defaultGenerator().createRandom(), 8);
    // At least one, since how many notices a single change sends is not fixed here.
    EXPECT_GE(listener.changed, 1);
    const int afterAdd = listener.changed;
    Remove(id);
    EXPECT_GT(listener.changed, afterAdd);
    // The shared instance outlives this test while the listener is on the stack, so it has to be
    // taken off again.
    d->RemoveDescriptorListener(&listener);

    // A selector built while the library is attached is told too.
    static const int kTypes[] = {1, 0};
    // The list names type 1 and ends with 0. Being static, it outlives the descriptor.
    DatabaseSelectorParameterDescriptor local("Local Sample Selector", kTypes, true);
    RecordingListener second;
    local.AddDescriptorListener(&second);
    Add("Sample", Poco::UUIDGenerator::defaultGenerator().createRandom(), 1);
    EXPECT_GE(second.changed, 1);
}

// Here the value itself is a UUID, so value and stored form are the same, and a name can come from
// the database or from the lookup.
TEST_F(DatabaseSelectorTest, MultiSampleNames)
{
    const auto& d = MultiSampleSelectorParameterDescriptor::Instance.Get();
    EXPECT_STREQ(d.GetName(), "MultiSampleSelectorParameterDescriptor");
    EXPECT_EQ(d.GetParameterType(), ParameterDescriptor::TypeMultiSampleSelector);
    EXPECT_EQ(d.GetAssociatedDatabaseTypes()[0], 2);
    EXPECT_EQ(d.GetAssociatedDatabaseTypes()[1], 0);

    Poco::UUID const stored = Poco::UUIDGenerator::defaultGenerator().createRandom();
    Add("Strings", stored, 2);
    Poco::UUID const vendor = VendorUuid(4);
    MultiSampleSelectorParameterDescriptor::SetMultiSampleNameLookup(
        [&](const Poco::UUID& uuid) -> std::optional<std::string>
        {
            if (uuid == vendor)
            {
                return std::string("Bank Strings");
            }
            // No name from the lookup makes the text "None", as VendorUuid(5) shows below.
            return std::nullopt;
        });

    using Quorvane::Testing::CheckStorage;
    using Quorvane::Testing::CheckTexts;
    CheckTexts({
        {d, ParameterValue(stored), "Strings"},
        {d, ParameterValue(Poco::UUIDGenerator::defaultGenerator().createRandom()), "None"},
        {d, ParameterValue(vendor), "Bank Strings"},
        {d, ParameterValue(VendorUuid(5)), "None"},
        {d, ParameterValue(3), "None"},
    });
    CheckStorage({
        {d, ParameterValue(stored), ParameterValue(stored), ParameterValue(stored)},
        {d, ParameterValue(42), ParameterValue(Poco::UUID::null()), ParameterValue(Poco::UUID::null())},
    });
    EXPECT_EQ(d.ConvertTextToValue("Strings"), ParameterValue(Poco::UUID::null()));
}
