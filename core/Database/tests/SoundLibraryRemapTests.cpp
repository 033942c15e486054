/*
 * Exercises how a sound library redirects stored multisample references from old banks to new
 * ones. A fixture builds a real library in a temporary folder, fills its database with multisample
 * rows, and stores protobuf objects whose zones point at old UUIDs. The tests then build a
 * source-to-target table by name, run the remap over the stored objects, and compare return
 * counts, exact log text and the files read back. The database row and the file of an object are
 * written separately, so a test can leave one out. Later tests call the utility functions directly
 * on in-memory messages, or rename a stored object.
 */
#include "Database/SoundLibrary.h"
#include "Database/SoundLibraryUtil.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Bank/PCM/MultiSampleSet.pb.h"
#include "Bank/Performance.pb.h"
#include "Bank/Program.pb.h"
#include "Object/TavuUuid.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Components/VldPianoType/VldPianoType.pb.h"

using namespace Quorvane;
namespace SDB = TavuProtocolMessage::SoundDatabase;
namespace fs = std::filesystem;

namespace
{

// The first byte tells the groups apart: 0a for old sources, 0b for targets in the new bank, 0c
// for a reference no source table lists. The decoded-text checks below rely on that byte, so
// changing a prefix means changing their escapes too.
const Poco::UUID kOldGrand("0a000000-0000-0000-0000-000000000001");
const Poco::UUID kOldStrings("0a000000-0000-0000-0000-000000000002");
const Poco::UUID kOldLost("0a000000-0000-0000-0000-000000000003");
const Poco::UUID kNewGrand("0b000000-0000-0000-0000-000000000001");
const Poco::UUID kNewStrings("0b000000-0000-0000-0000-000000000002");
const Poco::UUID kNewStringsToo("0b000000-0000-0000-0000-000000000003");
const Poco::UUID kStranger("0c000000-0000-0000-0000-0000000000ff");

// Appends one velocity zone per UUID, in list order, so position in the list is the zone index
// later read back or logged. Zones already in the set stay.
void RemapSetZones(TavuProtocolMessage::MultiSampleSet& set, std::initializer_list<Poco::UUID> uuids)
{
    for (const Poco::UUID& uuid : uuids)
        UuidUtil::CopyToBytes(uuid,
                              *set.add_velocity_zone()->mutable_multisample_reference()->mutable_uuid());
}

// The zone index must be below the set's zone count; nothing here checks it.
Poco::UUID RemapZoneUuid(const TavuProtocolMessage::MultiSampleSet& set, int zone)
{
    Poco::UUID uuid;
    UuidUtil::CopyFromBytes(set.velocity_zone(zone).multisample_reference().uuid(), uuid);
    return uuid;
}

// Builds a program whose patch 1 holds the references: `main` fills the primary set and
// `alternate` becomes the single zone of the alternate set. Remapping touches only the primary set
// of a program, so the alternate is there to show what must stay unchanged.
TavuProtocolMessage::Program RemapProgram(std::initializer_list<Poco::UUID> main, const Poco::UUID& alternate)
{
    TavuProtocolMessage::Program program;
    program.set_name("Stored");
    program.add_patch(); // not a PCM synthesizer patch
    auto* osc = program.add_patch()->mutable_pm1_model()->mutable_osc();
    RemapSetZones(*osc->mutable_multi_sample_set(), main);
    RemapSetZones(*osc->mutable_alternate_multi_sample_set(), {alternate});
    return program;
}

// Gives each test a fresh library. "Grand" has one row in NewBank and "Strings" has two, which
// produces the unique and the duplicate match; "Lost" has no row at all.
class RemapFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The trailing slash makes Poco parse the last component as a directory rather than a file
        // name.
        library = std::make_unique<SoundLibrary>(Poco::Path(folder.Path() + "/Internal/"), nullptr);
        AddRow(kNewGrand, SDB::DATA_TYPE_MULTISAMPLE, "Grand", "NewBank");
        AddRow(kNewStrings, SDB::DATA_TYPE_MULTISAMPLE, "Strings", "NewBank");
        AddRow(kNewStringsToo, SDB::DATA_TYPE_MULTISAMPLE, "Strings", "NewBank");
        // Same name as the first row but in another bank, so a lookup that ignored the bank filter
        // would report "Grand" as a duplicate.
        AddRow(kOldGrand, SDB::DATA_TYPE_MULTISAMPLE, "Grand", "OldBank");
    }
    // Writes a database row only. No file is created, which lets a test describe an object whose
    // file is missing.
    int64_t AddRow(const Poco::UUID& uuid, int type, const std::string& name,
                   const std::string& collection = "")
    {
        SoundLibraryBase::Record record;
        record.set_data_type(static_cast<SDB::DataType>(type));
        UuidUtil::CopyToBytes(uuid, *record.mutable_info()->mutable_uuid());
        record.mutable_info()->set_name(name);
        record.mutable_info()->set_collection_name(collection);
        return library->GetSoundDatabase()->WriteRecordAndUpdateID(record);
    }
    // Writes both the row and the file, taking the name for each from message.name(), so the
    // message type must have a name field. The returned path is the one the library itself derives
    // from the UUID, and hence where the remap will look.
    template <class Message>
    std::string Store(const Poco::UUID& uuid, int type, const char* typeName, int version,
                      const Message& message)
    {
        AddRow(uuid, type, message.name());
        TavuProtocolMessage::ObjectInfo info;
        info.set_name(message.name());
        UuidUtil::CopyToBytes(uuid, *info.mutable_uuid());
        const std::string path = library->GetFilePathForUuid(uuid).toString();
        // EXPECT rather than ASSERT, because the fatal form can't be used in a function that
        // returns a value. On failure the path is still returned.
        EXPECT_TRUE(StorableObjectBase::WriteToFileStatic(path, message, typeName, version, &info, true));
        return path;
    }
    std::string Decode(const std::string& path, const std::string& type, const std::string& schema)
    {
        return QuorvaneTest::DecodeObjectFilePayload(path, type, schema, folder.Path() + "/payload.bin");
    }

    // Declared before the library so that it is destroyed after it; the library's files live
    // inside this folder.
    QuorvaneTest::TempFolder folder;
    std::unique_ptr<SoundLibrary> library;
    const SoundLibraryBase::CollectionNames sources{
        {kOldGrand, "Grand"}, {kOldStrings, "Strings"}, {kOldLost, "Lost"}};
};

} // namespace

TEST_F(RemapFixture, TableMatchesByNameInTheTargetBanksAndLogsEachSource)
{
    SoundLibraryBase::RemapTable table;
    std::string log;
    library->GetMultiSampleRemapTable(sources, {"NewBank"}, table, log);
    // One line per source, in UUID order. Two rows named "Strings" still give a match, to the
    // first of them, and the log marks it as a duplicate.
    EXPECT_EQ(log, "Matched '0a000000-0000-0000-0000-000000000001' ('Grand') at "
                   "0b000000-0000-0000-0000-000000000001 uniquely\n"
                   "Matched '0a000000-0000-0000-0000-000000000002' ('Strings') at "
                   "0b000000-0000-0000-0000-000000000002 WITH DUPLICATE\n"
                   "No match found for 'Lost'\n");
    // "Lost" gets no entry, so a reference to it would be treated like an unknown one.
    const SoundLibraryBase::RemapTable expected{{kOldGrand, kNewGrand}, {kOldStrings, kNewStrings}};
    EXPECT_EQ(table, expected);
}

TEST_F(RemapFixture, RewritesEveryStoredTypeAndLogsByteForByte)
{
    TavuProtocolMessage::Performance performance;
    performance.set_name("Show");
    // An aux track carries no program, so the walk has to pass over it and still reach track 1.
    performance.add_track()->mutable_aux_track();
    *performance.add_track()->mutable_instrument_track()->mutable_program() =
        RemapProgram({kOldGrand}, kOldGrand);
    const Poco::UUID performanceUuid("0d000000-0000-0000-0000-000000000001");
    const std::string performancePath =
        Store(performanceUuid, SDB::DATA_TYPE_PERFORMANCE, "Performance", 2, performance);

    const Poco::UUID programUuid("0d000000-0000-0000-0000-000000000002");
    // Three cases in one set: zone 0 is already at its target, zone 1 needs remapping, and zone 2
    // is in no table.
    const std::string programPath = Store(programUuid, SDB::DATA_TYPE_PROGRAM, "Program", 2,
                                          RemapProgram({kNewGrand, kOldStrings, kStranger}, kOldStrings));

    TavuProtocolMessage::VldPianoType piano;
    RemapSetZones(*piano.mutable_osc()->mutable_alternate_multi_sample_set(), {kOldGrand});
    RemapSetZones(*piano.mutable_damper_noise_osc()->mutable_multi_sample_set_off(), {kOldStrings});
    const Poco::UUID pianoUuid("0d000000-0000-0000-0000-000000000003");
    // Row and file are written by hand here because Store needs a message with a name; the name
    // goes into the object info instead.
    AddRow(pianoUuid, SDB::DATA_TYPE_PIANO_TYPE, "Upright");
    TavuProtocolMessage::ObjectInfo pianoInfo;
    pianoInfo.set_name("Upright");
    const std::string pianoPath = library->GetFilePathForUuid(pianoUuid).toString();
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(pianoPath, piano, "VldPianoType", 0, &pianoInfo, true));

    // Already at its targets: read, not rewritten.
    TavuProtocolMessage::MultiSampleSet set;
    set.set_name("Settled");
    RemapSetZones(set, {kNewGrand});
    const Poco::UUID setUuid("0d000000-0000-0000-0000-000000000004");
    const std::string setPath = Store(setUuid, SDB::DATA_TYPE_MULTISAMPLE_SET, "MultiSampleSet", 1, set);
    // A row whose file is gone.
    const Poco::UUID goneUuid("0d000000-0000-0000-0000-000000000005");
    AddRow(goneUuid, SDB::DATA_TYPE_MULTISAMPLE_SET, "Gone");
    const std::string gonePath = library->GetFilePathForUuid(goneUuid).toString();
    const auto setTime = fs::last_write_time(setPath);

    std::string log;
    // A source already in the target bank maps onto itself.
    SoundLibraryBase::CollectionNames withSettled = sources;
    // Without this entry the references already at kNewGrand would be logged as unknown. An
    // identity mapping is neither counted nor logged as a remapping.
    withSettled[kNewGrand] = "Grand";
    // The result counts changed references, not files: 1 in the performance, 1 in the program and
    // 2 in the piano type make 4, from three rewritten files.
    EXPECT_EQ(library->RemapAllMultiSampleReferences(withSettled, {"NewBank"}, log), 4);
    const std::string unknown =
        "ERROR: Unable to remap unknown sample reference '0c000000-0000-0000-0000-0000000000ff'\n";
    // The matching lines come first, then the objects by type: performances, programs, multisample
    // sets, piano types. The missing file is reported and the run goes on to the piano. The
    // settled set leaves no line.
    EXPECT_EQ(log,
              "Matched '0a000000-0000-0000-0000-000000000001' ('Grand') at "
              "0b000000-0000-0000-0000-000000000001 uniquely\n"
              "Matched '0a000000-0000-0000-0000-000000000002' ('Strings') at "
              "0b000000-0000-0000-0000-000000000002 WITH DUPLICATE\n"
              "No match found for 'Lost'\n"
              "Matched '0b000000-0000-0000-0000-000000000001' ('Grand') at "
              "0b000000-0000-0000-0000-000000000001 uniquely\n"
              "Remapped '0a000000-0000-0000-0000-000000000001' to '0b000000-0000-0000-0000-000000000001'\n"
              "Success: Rewrote Performance 'Show' with 1 remappings at " +
                  performancePath +
                  "\n"
                  "Remapped '0a000000-0000-0000-0000-000000000002' to "
                  "'0b000000-0000-0000-0000-000000000002'\n" +
                  unknown + "Success: Rewrote Program 'Stored' with 1 remappings at " + programPath +
                  "\n"
                  "ERROR: Unable to find file for MultiSampleSet at " +
                  gonePath +
                  "\n"
                  "Remapped '0a000000-0000-0000-0000-000000000001' to "
                  "'0b000000-0000-0000-0000-000000000001'\n"
                  "Remapped '0a000000-0000-0000-0000-000000000002' to "
                  "'0b000000-0000-0000-0000-000000000002'\n"
                  "Success: Rewrote VldPianoType 'Upright' with 2 remappings at " +
                  pianoPath + "\n");
    EXPECT_EQ(fs::last_write_time(setPath), setTime);

    // The program's alternate set keeps its old reference; the piano's changed.
    TavuProtocolMessage::Program program;
    TavuProtocolMessage::ObjectInfo info;
    ASSERT_TRUE(StorableObjectBase::ReadFromFileStatic(programPath, program, "Program", 2, &info));
    EXPECT_EQ(info.name(), "Stored");
    const auto& osc = program.patch(1).pm1_model().osc();
    EXPECT_EQ(RemapZoneUuid(osc.multi_sample_set(), 1), kNewStrings);
    EXPECT_EQ(RemapZoneUuid(osc.multi_sample_set(), 2), kStranger);
    EXPECT_EQ(RemapZoneUuid(osc.alternate_multi_sample_set(), 0), kOldStrings);
    // Absent sub-messages of a rewritten object were made on the way.
    const std::string decoded = Decode(pianoPath, "TavuProtocolMessage.VldPianoType",
                                       "SubRate/Components/VldPianoType/VldPianoType.proto");
    // The test never set this oscillator. Visiting its set through mutable accessors creates it,
    // so the rewritten file contains an empty one.
    EXPECT_NE(decoded.find("mechanical_noise_osc {\n  multi_sample_set {\n  }\n}"), std::string::npos)
        << decoded;
    // Protobuf text format escapes bytes: 0x0b prints as \013 and 0x0a as \n. New UUIDs therefore
    // start with \013\000, and no old one may remain in the piano.
    EXPECT_NE(decoded.find("uuid: \"\\013\\000"), std::string::npos) << decoded;
    EXPECT_EQ(decoded.find("uuid: \"\\n\\000"), std::string::npos) << decoded;
    const std::string decodedShow =
        Decode(performancePath, "TavuProtocolMessage.Performance", "Bank/Performance.proto");
    EXPECT_NE(decodedShow.find("name: \"Show\""), std::string::npos) << decodedShow;
    // Only the presence of a new UUID is checked, since the alternate set of the embedded program
    // still holds the old one.
    EXPECT_NE(decodedShow.find("uuid: \"\\013\\000"), std::string::npos) << decodedShow;
}

TEST_F(RemapFixture, AnEmptySourceTableRewritesNothing)
{
    const std::string path = Store(Poco::UUID("0d000000-0000-0000-0000-000000000002"), SDB::DATA_TYPE_PROGRAM,
                                   "Program", 2, RemapProgram({kOldGrand}, kOldGrand));
    const auto before = fs::last_write_time(path);
    std::string log;
    EXPECT_EQ(library->RemapAllMultiSampleReferences({}, {"NewBank"}, log), 0);
    // The stored program is still read and its reference reported. One line, not two, because the
    // alternate set with the same UUID isn't visited.
    EXPECT_EQ(log,
              "ERROR: Unable to remap unknown sample reference '0a000000-0000-0000-0000-000000000001'\n");
    EXPECT_EQ(fs::last_write_time(path), before);
}

TEST_F(RemapFixture, PianoTypeSetsAreVisitedInOrder)
{
    TavuProtocolMessage::VldPianoType piano;
    int n = 1;
    // Yields UUIDs numbered 1, 2, 3 and so on, in call order. The text is 36 characters plus the
    // terminator, which fits the 40-byte buffer.
    auto next = [&n]()
    {
        char text[40];
        std::snprintf(text, sizeof text, "0a000000-0000-0000-0000-%012d", n++);
        return Poco::UUID(text);
    };
    // The sets are filled in the order they should be visited, so the numbers in the log reveal
    // the actual order.
    RemapSetZones(*piano.mutable_osc()->mutable_multi_sample_set(), {next()});
    RemapSetZones(*piano.mutable_osc()->mutable_alternate_multi_sample_set(), {next()});
    RemapSetZones(*piano.mutable_resonance_osc()->mutable_multi_sample_set(), {next()});
    RemapSetZones(*piano.mutable_resonance_osc()->mutable_alternate_multi_sample_set(), {next()});
    RemapSetZones(*piano.mutable_note_release_osc()->mutable_multi_sample_set(), {next()});
    RemapSetZones(*piano.mutable_note_release_osc()->mutable_alternate_multi_sample_set(), {next()});
    RemapSetZones(*piano.mutable_mechanical_noise_osc()->mutable_multi_sample_set(), {next()});
    // Not visited.
    RemapSetZones(*piano.mutable_mechanical_noise_osc()->mutable_alternate_multi_sample_set(), {kStranger});
    RemapSetZones(*piano.mutable_damper_noise_osc()->mutable_multi_sample_set_on(), {next()});
    RemapSetZones(*piano.mutable_damper_noise_osc()->mutable_multi_sample_set_off(), {next()});
    std::string log;
    // With an empty table each visited reference logs one error and none is changed, which turns
    // the log into a trace of the walk. A visit to the kStranger set would add a tenth line.
    EXPECT_EQ(SoundLibraryUtil::RemapMultiSampleReferences(piano, {}, log), 0);
    std::string expected;
    // Eleven zeros plus one digit make the last UUID group, so this works only while the numbers
    // stay below 10.
    for (int i = 1; i <= 9; ++i)
        expected += "ERROR: Unable to remap unknown sample reference '0a000000-0000-0000-0000-00000000000" +
                    std::to_string(i) + "'\n";
    EXPECT_EQ(log, expected);
}

TEST_F(RemapFixture, ReferenceReportAndFailedRewrite)
{
    TavuProtocolMessage::Performance performance;
    performance.add_track()->mutable_aux_track();
    *performance.add_track()->mutable_instrument_track()->mutable_program() =
        RemapProgram({kOldGrand, kStranger}, kOldGrand);
    std::string log;
    // Both references count, including the one without a name. Track and patch numbers are
    // zero-based positions that include the aux track and the non-PCM patch, hence "Track 1, Patch
    // 1".
    EXPECT_EQ(SoundLibraryUtil::ReportPerformanceMultiSampleReferences(performance, sources, log), 2);
    EXPECT_EQ(log, "Track 1, Patch 1, Zone 0: Grand\n"
                   "Track 1, Patch 1, Zone 1: Unable to find sample reference in name map "
                   "'0c000000-0000-0000-0000-0000000000ff'\n");

    log.clear();
    TavuProtocolMessage::ObjectInfo info;
    info.set_name("Blocked");
    const std::string blocker = folder.Path() + "/file";
    {
        // Creates a regular file where the next call needs a directory, so writing below it must
        // fail.
        std::ofstream(blocker) << "x";
    }
    EXPECT_FALSE(SoundLibraryUtil::RewriteRemappedFile(blocker + "/below", performance, info, 3, log));
    EXPECT_EQ(log,
              "ERROR: Error rewriting modified file for Performance'Blocked' at " + blocker + "/below\n");
    log.clear();
    // The same file also serves as unreadable input: its single byte is no stored object.
    EXPECT_FALSE(SoundLibraryUtil::ReadFileForRemapping(blocker, performance, info, log));
    EXPECT_EQ(log, "ERROR: Unable to read file for Performance at " + blocker + "\n");
}

TEST_F(RemapFixture, RenamingAStoredObjectKeepsItsInformation)
{
    const Poco::UUID uuid("0d000000-0000-0000-0000-000000000002");
    const std::string path =
        Store(uuid, SDB::DATA_TYPE_PROGRAM, "Program", 2, RemapProgram({kOldGrand}, kOldGrand));
    library->ChangeNameParameterInFile(SDB::DATA_TYPE_PROGRAM, Poco::Path(path), "Renamed");
    // A type that doesn't match the stored object must leave the file alone, so the name from the
    // first call survives.
    library->ChangeNameParameterInFile(SDB::DATA_TYPE_SAMPLE, Poco::Path(path), "Ignored");
    TavuProtocolMessage::Program program;
    TavuProtocolMessage::ObjectInfo info;
    ASSERT_TRUE(StorableObjectBase::ReadFromFileStatic(path, program, "Program", 2, &info));
    EXPECT_EQ(program.name(), "Renamed");
    // Renaming changes the name inside the message only; the object info written beside it keeps
    // the old one.
    EXPECT_EQ(info.name(), "Stored");
    EXPECT_EQ(program.patch_size(), 2);
}
