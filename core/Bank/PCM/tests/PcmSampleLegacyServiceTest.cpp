/*
 * Runs the upload service over a socket and checks its replies, the files in the bank's folder,
 * the rows of the sound database and the bank in memory. A session confirms the version with VERS,
 * opens a bank with BANK and sizes the record sections with ALOC; each block is then a command
 * line, a 200 OK, the raw bytes and a closing reply. SAVE writes the files, QUIT drops the bank
 * and DONE ends the session. Bank state belongs to the service, not to the connection, so some
 * tests continue it from another client. Tests that install hooks must restore them.
 */
#include "Bank/PCM/MultiSampleSet.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Bank/Performance.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Engine/SstManager.h"
#include "Object/SubRateTasks.h"
#include "Storage/SubRateBlocker.h"
#include "TestPcmHeap.h"
#include "UploadTestSupport.h"
#include "Util/tests/support/HeapCallCounter.h"

#include <atomic>
#include <fstream>
#include <iterator>

namespace Quorvane::Testing
{
namespace
{
// A file that cannot be opened gives an empty vector and no error, so callers assert the size
// before they index into the result.
std::vector<uint8_t> ReadUploadedFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Puts the value together byte by byte, so the result does not depend on the host's byte order.
// There is no bounds check: offset + 3 must lie inside the vector. The tests read offset 60, where
// the image files keep the byte count of the data that starts at offset 64.
uint32_t LittleEndianAt(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The records of the reference upload: one multisample of one zone on one
// mono sample of 500 frames.
std::vector<Brisvane::MultiSample> OneMultiSample(const std::string& name = "Test Multi")
{
    // The second argument is the number of zones: 1 here, 2 for the multisample that owns two
    // zones, 0 where a test sends no zones.
    return {MultiSampleRecord(0, 1, 0, name)};
}
// The end counts frames, so the default of 500 frames at 2 bytes needs the 1000 PCM bytes that the
// tests send. The file argument picks the PCM image, matching the third number of a WPCM line.
std::vector<Brisvane::Sample> OneSample(uint32_t end = 500, uint16_t file = 0)
{
    SampleRecordFields fields;
    fields.end = end;
    fields.pcmFileIndex = file;
    return {SampleRecord(fields)};
}

using UploadService = UploadServiceFixture;

TEST_F(UploadService, ThePythonClientRunsTheReferenceTranscript)
{
    // Starts as a failure, so a run that never sets the status cannot pass for a success.
    int status = -1;
    // Standard error is merged into the output, so a Python traceback shows up in the failed
    // comparison below.
    const std::string replies = RunCommand(std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                                               "/upload_client.py' " + std::to_string(port) + " 2>&1",
                                           &status);
    EXPECT_EQ(status, 0);
    // The script prints each reply with its line end escaped and then a real newline, so this text
    // also pins down that replies end in CR LF. The final "closed" is the script's own line, not a
    // reply.
    EXPECT_EQ(replies,
              "200 OK\\r\\n\n200 OK\\r\\n\n200 OK\\r\\n\n200 OK\\r\\n\n"
              "200 OK\\r\\n\n204 CMultisample image update complete\\r\\n\n"
              "200 OK\\r\\n\n203 CSample keyZone image update complete\\r\\n\n"
              "200 OK\\r\\n\n202 CSample image update complete\\r\\n\n"
              "200 OK\\r\\n\n201 PCM image update complete\\r\\n\n"
              "221 All images saved\\r\\n\n225 Quit complete\\r\\n\n220 Session complete\\r\\n\nclosed\n");

    // The file names are spelled out in this test, where the others build them with FileOf, so a
    // change in how names are formed fails here.
    const std::string folder = BankFolder(5) + "/";
    // Every file of the collection in the library's folder, none in the data root's.
    EXPECT_TRUE(std::filesystem::exists(folder + "54617675-0000-0000-0001-0500ffffffff"));
    EXPECT_TRUE(std::filesystem::exists(folder + "54617675-0000-0000-0004-0500feffffff"));
    EXPECT_FALSE(std::filesystem::exists(root.Path() + "/Collections"));
    const std::vector<uint8_t> pcm = ReadUploadedFile(folder + "54617675-0000-0000-0004-050000000000");
    const std::vector<uint8_t> sent = TestPcmBytes(1000);
    // The file is 64 bytes of head, 1000 bytes of PCM, 4 more bytes and then the object
    // information, which therefore starts at offset 1068. The size must be asserted first because
    // the comparisons below read up to offset 1063 unchecked.
    ASSERT_GT(pcm.size(), 1068u);
    EXPECT_EQ(LittleEndianAt(pcm, 60), 1000u);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), pcm.begin() + 64));
    // The tail command counts bytes from 1, so +1069 starts at offset 1068. Decoding with protoc
    // checks the stored message against the schema without going through the service's own reader.
    const std::string info =
        RunCommand("tail -c +1069 '" + folder + "54617675-0000-0000-0004-050000000000' | '" +
                       QUORVANE_PROTOC + "' -I '" + QUORVANE_SCHEMA_ROOT +
                       "' --decode=TavuProtocolMessage.ObjectInfo Storage/ObjectInfo.proto",
                   &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("author: \"Tavu\""), std::string::npos) << info;
    EXPECT_NE(info.find("collection_name: \"Test Bank\""), std::string::npos) << info;

    // The start cache file has the same head as a PCM image. The sample is short enough for its
    // cache to hold all 1000 bytes, so both files carry the same data from offset 64.
    const std::vector<uint8_t> cache = ReadUploadedFile(folder + "54617675-0000-0000-0004-0500feffffff");
    ASSERT_GE(cache.size(), 1064u);
    EXPECT_EQ(LittleEndianAt(cache, 60), 1000u);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), cache.begin() + 64));

    const std::string bankFile = folder + "54617675-0000-0000-0001-0500ffffffff";
    // Converts the bank file to JSON in the test's root folder. The output keeps the input's name
    // with .json added, which is the path the check below opens.
    RunCommand(std::string(QUORVANE_FLATC) + " --raw-binary -t --strict-json -o " + root.Path() + " " +
                   QUORVANE_BANK_SCHEMA + " -- " + bankFile + " 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    // The script searches dictionaries and lists until it meets sample_start_caches, so it does
    // not depend on how deep the schema nests that table. The get calls default to 0 because flatc
    // leaves out fields that hold their default value, as first_byte does here. The last byte is
    // inclusive: 1000 bytes run from 0 to 999.
    const std::string check = std::string("'") + QUORVANE_PYTHON + "' -c '" +
                              "import json,sys\n"
                              "d=json.load(open(sys.argv[1]))\n"
                              "def find(o):\n"
                              "  if isinstance(o,dict):\n"
                              "    if \"sample_start_caches\" in o: return o[\"sample_start_caches\"]\n"
                              "    o=list(o.values())\n"
                              "  if isinstance(o,list):\n"
                              "    for v in o:\n"
                              "      r=find(v)\n"
                              "      if r is not None: return r\n"
                              "c=find(d)\n"
                              "print(d[\"vendor_name\"], d[\"bank_name\"], [(x.get(\"first_byte\",0), "
                              "x.get(\"last_byte\",0)) for x in c])' " +
                              root.Path() + "/54617675-0000-0000-0001-0500ffffffff.json";
    EXPECT_EQ(RunCommand(check, &status), "Tavu Test Bank [(0, 999)]\n");

    // The sqlite3 shell separates columns with a bar. There is a single row, for the multisample;
    // the zone, the sample and the PCM image add none.
    const std::string rows =
        RunCommand(std::string("'") + QUORVANE_SQLITE3_SHELL + "' '" + root.Path() +
                   "/Internal/Database/quorvane.db' 'SELECT DataType, Author, Collection, "
                   "IndexInCollection FROM SoundDatabase'");
    EXPECT_EQ(rows, "2|Tavu|Test Bank|0\n");

    // QUIT after SAVE: the flat bank read from the file took the legacy bank's place.
    const SampleBankBase* loaded = banks.GetBank(5);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(dynamic_cast<const SampleBankBrisvane*>(loaded), nullptr);
    EXPECT_EQ(loaded->GetBankName(), "Test Bank");
    EXPECT_EQ(loaded->GetNumMultiSamples(), 1);
}

// WMLT adds its row and WPCM writes its file at once, not at SAVE, so a QUIT without SAVE has to
// take back both the rows and the folder.
TEST_F(UploadService, QuitWithoutSaveRemovesTheCollectionAndItsRows)
{
    auto client = Connect();
    StartUpload(*client, 6, 1, 1, 1);
    EXPECT_EQ(client->Records("WMLT", OneMultiSample()), "204 CMultisample image update complete");
    const std::vector<uint8_t> pcm = TestPcmBytes(1000);
    // The numbers of a WPCM line are the block's size, its offset in the image, the image's index,
    // the bytes per item and the image's total size. Here one block of 1000 bytes at offset 0 is
    // the whole of image 0.
    EXPECT_EQ(client->Block("WPCM 1000 0 0 2 1000", pcm.data(), pcm.size()), "201 PCM image update complete");
    EXPECT_EQ(CountRows(), 1);
    EXPECT_TRUE(std::filesystem::exists(FileOf(6, TavuUuid::KindMonolithicPcm, 0)));

    EXPECT_EQ(client->Command("QUIT"), "225 Quit complete");
    EXPECT_EQ(CountRows(), 0);
    EXPECT_FALSE(std::filesystem::exists(BankFolder(6)));
    // No image was left where the library does not look.
    EXPECT_FALSE(std::filesystem::exists(root.Path() + "/Collections"));
    EXPECT_EQ(banks.GetBank(6), nullptr);
    // QUIT lets go of the bank but leaves the session open, which is why DONE still gets a reply
    // before the connection closes.
    EXPECT_FALSE(service->IsBankSelected());
    EXPECT_EQ(client->Command("DONE"), "220 Session complete");
    EXPECT_TRUE(client->IsClosedByPeer());
}

TEST_F(UploadService, TheBankStateSurvivesTheSessionAndANewBankReplacesAnUnfinishedOne)
{
    {
        // The inner scope destroys this client without QUIT or DONE, which leaves bank 7
        // unfinished in the service.
        auto first = Connect();
        StartUpload(*first, 7, 1, 1, 2);
        EXPECT_EQ(first->Records("WMLT", OneMultiSample("Kept")), "204 CMultisample image update complete");
    }
    // The peer closed: the next session continues the same bank after VERS.
    auto second = Connect();
    // The confirmed version belongs to the session while the bank belongs to the service, so the
    // new connection is refused until it sends VERS. The refusal closes it, and a third client is
    // needed to go on.
    EXPECT_EQ(second->Command("WMLT 28 28"), "509 Need version confirmation");
    EXPECT_TRUE(second->IsClosedByPeer());
    auto third = Connect();
    EXPECT_EQ(third->Command("VERS 102"), "200 OK");
    // Offset 28 is one record of 28 bytes, so this fills multisample 1. "Kept" from the first
    // session stays at index 0, and that makes two rows.
    EXPECT_EQ(third->Records("WMLT", OneMultiSample("Second"), 28), "204 CMultisample image update complete");
    EXPECT_EQ(CountRows(), 2);
    EXPECT_EQ(service->GetBankNumber(), 7);

    // Shrinking the multisamples drops the rows of the ones that are gone.
    EXPECT_EQ(third->Command("ALOC 0 86 22 28 0"), "200 OK");
    EXPECT_EQ(CountRows(), 1);

    // The unfinished bank 7 goes when another bank starts, its image too.
    const std::vector<uint8_t> pcm = TestPcmBytes(100);
    EXPECT_EQ(third->Block("WPCM 100 0 0 2 100", pcm.data(), pcm.size()), "201 PCM image update complete");
    EXPECT_TRUE(std::filesystem::exists(FileOf(7, TavuUuid::KindMonolithicPcm, 0)));
    EXPECT_EQ(third->Command("BANK 8 1"), "200 OK");
    EXPECT_EQ(CountRows(), 0);
    EXPECT_FALSE(std::filesystem::exists(FileOf(7, TavuUuid::KindMonolithicPcm, 0)));
    EXPECT_FALSE(std::filesystem::exists(root.Path() + "/Collections"));
    EXPECT_EQ(banks.GetBank(7), nullptr);
    // BANK alone is enough to register the new bank, before any ALOC gives it records.
    ASSERT_NE(banks.GetBank(8), nullptr);
}

TEST_F(UploadService, ADrumBlockIsConsumedAndTwoChunksMakeOneImage)
{
    auto client = Connect();
    StartUpload(*client, 9, 1, 1, 1);
    // ALOC is sent again because this test also needs room for a drum section, its last number.
    EXPECT_EQ(client->Command("ALOC 0 86 22 28 28"), "200 OK");
    const std::vector<uint8_t> drum(28, 0x5A);
    // Reading exactly 28 bytes matters here: a byte left in the stream would be taken for the
    // start of the next command, and the WPCM line below would fail.
    EXPECT_EQ(client->Block("WDRM 28 0", drum.data(), drum.size()), "205 CDrum sample image update complete");

    const std::vector<uint8_t> pcm = TestPcmBytes(1000);
    // Both chunks name the same image, 3, and the same total of 1000. The first covers offsets 0
    // to 599 and the second 600 to 999, and the size at offset 60 of the file is the total, not
    // the size of the last chunk.
    EXPECT_EQ(client->Block("WPCM 600 0 3 2 1000", pcm.data(), 600), "201 PCM image update complete");
    EXPECT_EQ(client->Block("WPCM 400 600 3 2 1000", pcm.data() + 600, 400), "201 PCM image update complete");
    const std::vector<uint8_t> image = ReadUploadedFile(FileOf(9, TavuUuid::KindMonolithicPcm, 3));
    ASSERT_GT(image.size(), 1064u);
    EXPECT_EQ(LittleEndianAt(image, 60), 1000u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), image.begin() + 64));
}

TEST_F(UploadService, StartCachesLieBackToBackInTheStartCacheFile)
{
    auto client = Connect();
    StartUpload(*client, 10, 2, 2, 1);
    // One multisample owns both zones; the lower one ends at key 59 and plays sample 0 by default,
    // the upper one plays sample 1.
    EXPECT_EQ(client->Records("WMLT", std::vector<Brisvane::MultiSample>{MultiSampleRecord(0, 2, 0, "Pair")}),
              "204 CMultisample image update complete");
    KeyZoneRecordFields low;
    low.topKey = 59;
    KeyZoneRecordFields high;
    high.sampleIndex = 1;
    EXPECT_EQ(
        client->Records("WREL", std::vector<Brisvane::KeyZone>{KeyZoneRecord(low), KeyZoneRecord(high)}),
        "203 CSample keyZone image update complete");
    // 50 and 25 frames of 2 bytes: caches of 100 and 50 bytes.
    SampleRecordFields a;
    a.end = 50;
    SampleRecordFields b;
    b.end = 25;
    b.pcmFileIndex = 1;
    EXPECT_EQ(client->Records("WSMP", std::vector<Brisvane::Sample>{SampleRecord(a), SampleRecord(b)}),
              "202 CSample image update complete");
    const std::vector<uint8_t> pcm = TestPcmBytes(100);
    EXPECT_EQ(client->Block("WPCM 100 0 0 2 100", pcm.data(), 100), "201 PCM image update complete");
    // Image 1 is filled from byte 50 of the pattern, so its content differs from the start of
    // image 0 and swapped caches would show.
    EXPECT_EQ(client->Block("WPCM 50 0 1 2 50", pcm.data() + 50, 50), "201 PCM image update complete");
    EXPECT_EQ(client->Command("SAVE"), "221 All images saved");

    // SAVE alone leaves the uploaded bank current, so its samples can be inspected here; it is
    // QUIT that gives it up.
    const SampleBankBrisvane* bank = service->GetCurrentBank();
    ASSERT_NE(bank, nullptr);
    const SampleDataSourceBase* first = bank->GetSample(0)->GetMutableSampleDataSource();
    const SampleDataSourceBase* second = bank->GetSample(1)->GetMutableSampleDataSource();
    ASSERT_EQ(first->GetNumStartCaches(), 1);
    ASSERT_EQ(second->GetNumStartCaches(), 1);
    EXPECT_EQ(first->GetStartCache(0)->GetPreloadOffsetBytes(), 0u);
    // Preload offsets count from the start of the data, not of the file: sample 1 follows the 100
    // bytes of sample 0 at offset 100, which is offset 164 in the file.
    EXPECT_EQ(second->GetStartCache(0)->GetPreloadOffsetBytes(), 100u);
    EXPECT_EQ(bank->GetKeyZone(1)->GetBottomKey(), 60) << "zones chain from the previous top key";

    const std::vector<uint8_t> cache = ReadUploadedFile(FileOf(10, TavuUuid::KindMonolithicPcm, 0xFFFFFFFE));
    // 64 bytes of head and 100 + 50 bytes of caches make the 214 bytes that the comparisons below
    // read.
    ASSERT_GE(cache.size(), 214u);
    EXPECT_EQ(LittleEndianAt(cache, 60), 150u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), cache.begin() + 64));
    EXPECT_TRUE(std::equal(pcm.begin() + 50, pcm.end(), cache.begin() + 164));
}

TEST_F(UploadService, SaveFailsWhenACacheHasNoDataToCopy)
{
    auto client = Connect();
    StartUpload(*client, 11, 1, 1, 1);
    EXPECT_EQ(client->Records("WMLT", OneMultiSample()), "204 CMultisample image update complete");
    // The sample record is accepted although its image is absent, because records and PCM may come
    // in either order. SAVE is where the gap is noticed.
    EXPECT_EQ(client->Records("WSMP", OneSample()), "202 CSample image update complete");
    // The sample's PCM image never came.
    EXPECT_EQ(client->Command("SAVE"), "521 Error in image save");
    EXPECT_TRUE(client->IsClosedByPeer());
    EXPECT_FALSE(service->IsBankSaved());
}

TEST_F(UploadService, ASaveOfABankWithoutRecordsWritesEmptyFiles)
{
    auto client = Connect();
    // Zero counts still go through ALOC, which SAVE requires; without it the reply would be 510.
    StartUpload(*client, 12, 0, 0, 0);
    EXPECT_EQ(client->Command("SAVE"), "221 All images saved");
    const std::vector<uint8_t> cache = ReadUploadedFile(FileOf(12, TavuUuid::KindMonolithicPcm, 0xFFFFFFFE));
    ASSERT_GT(cache.size(), 64u) << "a head and the object information";
    EXPECT_EQ(LittleEndianAt(cache, 60), 0u);
    // Reading the bank file back through the import path shows that an empty bank is still a
    // well-formed file, not merely one that exists.
    const auto flat = SampleBankManager::OpenBankForImport(FileOf(12, TavuUuid::KindSample, 0xFFFFFFFF));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetNumSamples(), 0);
    EXPECT_EQ(flat->GetNumMultiSamples(), 0);
    EXPECT_EQ(client->Command("QUIT"), "225 Quit complete");
    EXPECT_EQ(client->Command("QUIT"), "225 Quit complete") << "without a bank the session goes on";
}

TEST_F(UploadService, NamesFromTheNetworkAreStoredAsText)
{
    auto client = Connect();
    // Only the blanks at the two ends are dropped. Quotes, semicolons and the SQL words must
    // arrive unchanged, because the name is data and not part of a statement.
    StartUpload(*client, 13, 0, 0, 1, "  Bob's \"Bank\"; DROP TABLE SoundDatabase; --  ");
    EXPECT_EQ(service->GetBankName(), "Bob's \"Bank\"; DROP TABLE SoundDatabase; --");
    EXPECT_EQ(client->Records("WMLT", std::vector<Brisvane::MultiSample>{MultiSampleRecord(
                                          0, 0, 0, "x'); DELETE FROM x; --y")}),
              "204 CMultisample image update complete");
    // A count of 1 also shows that the table is still there after both names were stored.
    EXPECT_EQ(CountRows(), 1);
    TavuProtocolMessage::SoundDatabase::Record record;
    // The row's key is built from the vendor, the kind, the bank number and the multisample's
    // index, so it can be looked up without knowing the name. That same fixed key is why the
    // renamed record below updates this row.
    ASSERT_TRUE(library->GetSoundDatabase()->ReadRecordWithUUID(
        TavuUuid(TavuUuid::VendorTavu, TavuUuid::KindMultiSample, 13, 0).ToPocoUuid(), record));
    EXPECT_EQ(record.info().collection_name(), "Bob's \"Bank\"; DROP TABLE SoundDatabase; --");
    EXPECT_EQ(record.info().name(), "x'); DELETE FROM x; --y");
    // The same record again changes its row rather than adding one.
    EXPECT_EQ(
        client->Records("WMLT", std::vector<Brisvane::MultiSample>{MultiSampleRecord(0, 0, 0, "Renamed")}),
        "204 CMultisample image update complete");
    EXPECT_EQ(CountRows(), 1);
}

// Bytes that are no UTF-8 become replacement characters before they reach
// the table, so the record still is a message every client can read.
TEST_F(UploadService, NamesThatAreNoUtf8AreStoredAsValidText)
{
    auto client = Connect();
    // Each bad byte becomes one replacement character, EF BF BD in UTF-8: one for E9 and two for
    // FF FE. In "Pi\xC3no" below, C3 announces a second byte but an n follows, so C3 alone is
    // replaced and the n is kept.
    StartUpload(*client, 14, 0, 0, 1, "Caf\xE9 \xFF\xFE");
    EXPECT_EQ(service->GetBankName(), "Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(
        client->Records("WMLT", std::vector<Brisvane::MultiSample>{MultiSampleRecord(0, 0, 0, "Pi\xC3no")}),
        "204 CMultisample image update complete");
    TavuProtocolMessage::SoundDatabase::Record record;
    ASSERT_TRUE(library->GetSoundDatabase()->ReadRecordWithUUID(
        TavuUuid(TavuUuid::VendorTavu, TavuUuid::KindMultiSample, 14, 0).ToPocoUuid(), record));
    EXPECT_EQ(record.info().collection_name(), "Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(record.info().name(), "Pi\xEF\xBF\xBDno");
    std::string bytes;
    // The round trip through bytes makes protobuf itself judge the stored text, beyond the
    // comparisons above.
    ASSERT_TRUE(record.SerializeToString(&bytes));
    TavuProtocolMessage::SoundDatabase::Record parsed;
    EXPECT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.info().name(), record.info().name());
}

TEST_F(UploadService, SelectingAMultiSampleSetsItInEveryComponentOfTheCurrentPerformance)
{
    auto performance = std::make_unique<Performance>();
    // The set lives on the stack and is destroyed before the performance, being declared after it.
    // It therefore has to leave the performance again at the end of the test.
    MultiSampleSet set;
    // Two velocity zones are added so that the check below can tell a selection applied to all
    // components from one applied to the first alone.
    ASSERT_NE(set.AddVelocityZone(), nullptr);
    ASSERT_NE(set.AddVelocityZone(), nullptr);
    ASSERT_TRUE(performance->AddChildObject(&set));
    // The lambda holds the local performance by reference, while the service belongs to the
    // fixture and outlives it. The selector must be cleared before the test returns.
    service->SetMultiSampleSelector([&performance](const Poco::UUID& multiSample)
                                    { performance->SelectMultiSampleForAllComponents(multiSample); });

    auto client = Connect();
    StartUpload(*client, 24, 0, 0, 2);
    EXPECT_EQ(client->Records("WMLT", std::vector<Brisvane::MultiSample>{MultiSampleRecord(0, 0, 0, "A"),
                                                                         MultiSampleRecord(0, 0, 0, "B")}),
              "204 CMultisample image update complete");
    // The index counts from 0, so SLMS 1 picks "B", whose UUID carries index 1.
    EXPECT_EQ(client->Command("SLMS 1"), "200 OK");
    const Poco::UUID selected = TavuUuid(TavuUuid::VendorTavu, TavuUuid::KindMultiSample, 24, 1).ToPocoUuid();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(set.GetVelocityZone(i)->GetMultiSampleParameter().GetValue().GetUuid(), selected) << i;

    service->SetMultiSampleSelector(nullptr);
    // The set was added last, so it is the last child, and one object is removed from there.
    performance->RemoveChildObject(performance->GetNumChildObjects() - 1, 1, false);
}

// One failure each: the reply ends the session.
struct FailureCase
{
    // Becomes the suffix of the test's name, so it has to be unique and may use only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    // Commands before the failing one, each expecting "200 OK" (a leading
    // '+' sends 28 zero bytes after the 200 and expects the next reply).
    std::vector<std::string> before;
    // Without data the line is sent as it stands and must bring its own line end, which lets a
    // case leave it out. With data the line goes to Block and is written without one.
    std::string line;
    // The reply to the line itself or, when there is data, the reply that follows the data.
    std::string expected;
    // Sent after the line's "200 OK".
    std::vector<uint8_t> data = {};
};

// GoogleTest builds a new fixture object for each case, so the cases can all use bank 20 without
// seeing each other's state.
class UploadFailures : public UploadServiceFixture, public ::testing::WithParamInterface<FailureCase>
{
};

// Room for 860 / 86 = 10 samples, 44 / 22 = 2 zones, 56 / 28 = 2 multisamples and no drums. The
// sample cases test these edges: offset 860 is record 10 of 10, 946 bytes are 11 records, and 172
// bytes at 774 are two records starting at the last one. SLMS 2 is likewise one past the last
// multisample.
const std::vector<std::string> kAllocated = {"VERS 102", "BANK 20 1", "ALOC 0 860 44 56 0"};

// Copies an object's memory as it is, so it suits only records whose layout in memory is the
// layout sent over the wire. The caller vouches that count bytes can be read.
std::vector<uint8_t> UploadBytes(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + count);
}

TEST_P(UploadFailures, EndTheSessionWithTheirReply)
{
    const FailureCase& c = GetParam();
    auto client = Connect();
    // Each preparing step must succeed, or the reply checked below would belong to another failure
    // than the one the case names.
    for (const std::string& step : c.before)
        ASSERT_EQ(client->Command(step), "200 OK") << step;
    // Sending raw instead of through Command keeps the line exactly as the case spells it,
    // including missing or extra line ends.
    if (c.data.empty())
    {
        client->SendRaw(c.line);
        EXPECT_EQ(client->ReadReply(), c.expected);
    }
    else
    {
        EXPECT_EQ(client->Block(c.line, c.data.data(), c.data.size()), c.expected);
    }
    EXPECT_TRUE(client->IsClosedByPeer());
}

// One zone with default fields, 22 bytes as the WREL line of its case announces. It is refused
// because no WMLT has yet given it an owner.
const Brisvane::KeyZone kUploadZone = KeyZoneRecord({});

// Large numbers are chosen to look valid if cut short: 65541 is 65536 + 5 and 4294967301 is 2^32 +
// 5, so both would pass as bank 5. The sum 2147483646 + 2147483646 wraps to -4 in 32 bits, which
// would seem to fit a total of 100. That case also fixes an order: the size is compared with the
// total before the offset is, hence 501 and not 502. The long NAME line is 5 + 505 + 2 = 512
// bytes. Until VERS succeeds, other words get 509, even unknown ones.
INSTANTIATE_TEST_SUITE_P(
    UploadService, UploadFailures,
    ::testing::Values(
        FailureCase{"BankBeforeVersion", {}, "BANK 5 1\r\n", "509 Need version confirmation"},
        FailureCase{"LowerCaseCommand", {}, "vers 102\r\n", "509 Need version confirmation"},
        FailureCase{"OldVersion", {}, "VERS 101\r\n", "508 Incorrect protocol version"},
        FailureCase{"UnknownWord", {"VERS 102"}, "HELO 1\r\n", "506 Unknown command"},
        FailureCase{"VersionWithoutValue", {}, "VERS\r\n", "506 Unknown command"},
        FailureCase{"VersionWithTwoValues", {}, "VERS 102 1\r\n", "506 Unknown command"},
        FailureCase{"EmptyLine", {"VERS 102"}, "\r\n", "506 Unknown command"},
        FailureCase{"NameBeforeBank", {"VERS 102"}, "NAME x\r\n", "510 Commands Out Of Order"},
        FailureCase{"AllocateBeforeBank", {"VERS 102"}, "ALOC 0 0 0 0 0\r\n", "510 Commands Out Of Order"},
        FailureCase{
            "SampleBeforeAllocate", {"VERS 102", "BANK 20 1"}, "WSMP 86 0\r\n", "510 Commands Out Of Order"},
        FailureCase{"PcmBeforeAllocate",
                    {"VERS 102", "BANK 20 1"},
                    "WPCM 2 0 0 2 2\r\n",
                    "510 Commands Out Of Order"},
        FailureCase{
            "SelectBeforeAllocate", {"VERS 102", "BANK 20 1"}, "SLMS 0\r\n", "510 Commands Out Of Order"},
        FailureCase{"SaveBeforeAllocate", {"VERS 102", "BANK 20 1"}, "SAVE\r\n", "510 Commands Out Of Order"},
        FailureCase{"RamBank", {"VERS 102"}, "BANK 5 0\r\n", "511 RAM Bank not supported"},
        FailureCase{
            "BankNumberAbove16Bits", {"VERS 102"}, "BANK 65541 1\r\n", "507 Bank number out of range"},
        FailureCase{"NegativeBankNumber", {"VERS 102"}, "BANK -1 1\r\n", "507 Bank number out of range"},
        FailureCase{"SectionNotWholeRecords",
                    {"VERS 102", "BANK 20 1"},
                    "ALOC 0 85 0 0 0\r\n",
                    "503 Size not integral multiple of data type"},
        FailureCase{"SectionAboveTheCap",
                    {"VERS 102", "BANK 20 1"},
                    "ALOC 0 86000000 0 0 0\r\n",
                    "513 Data Size Too Large"},
        // Every section below its cap, the tables of all of them together
        // beyond what the instrument's memory allows.
        FailureCase{"SectionsAboveTheMemoryBudget",
                    {"VERS 102", "BANK 20 1"},
                    "ALOC 0 60200000 44000000 56000000 0\r\n",
                    "513 Data Size Too Large"},
        FailureCase{"PcmNotWholeItems", kAllocated, "WPCM 101 0 0 2 101\r\n",
                    "503 Size not integral multiple of data type"},
        FailureCase{"PcmItemSizeZero", kAllocated, "WPCM 100 0 0 0 100\r\n",
                    "503 Size not integral multiple of data type"},
        FailureCase{"PcmSizeZero", kAllocated, "WPCM 0 0 0 2 100\r\n", "500 Error"},
        FailureCase{"PcmNegativeOffset", kAllocated, "WPCM 10 -2 0 2 100\r\n",
                    "502 Offset into section too large"},
        FailureCase{"PcmOffsetPastTotal", kAllocated, "WPCM 10 200 0 2 100\r\n",
                    "502 Offset into section too large"},
        FailureCase{"PcmPastTotal", kAllocated, "WPCM 100 50 0 2 100\r\n", "501 Image too large"},
        FailureCase{"PcmSumOverflows", kAllocated, "WPCM 2147483646 2147483646 0 2 100\r\n",
                    "501 Image too large"},
        FailureCase{"PcmFileIndex128", kAllocated, "WPCM 2 0 128 2 2\r\n", "500 Error"},
        FailureCase{"SampleOffsetAtCount", kAllocated, "WSMP 86 860\r\n",
                    "502 Offset into section too large"},
        FailureCase{"SampleBlockAboveCount", kAllocated, "WSMP 946 0\r\n", "513 Data Size Too Large"},
        FailureCase{"SampleBlockRunsPastCount", kAllocated, "WSMP 172 774\r\n", "513 Data Size Too Large"},
        FailureCase{"SampleSizeZero", kAllocated, "WSMP 0 0\r\n", "500 Error"},
        FailureCase{"SampleNegativeOffset", kAllocated, "WSMP 86 -86\r\n",
                    "502 Offset into section too large"},
        FailureCase{"SampleOffsetNotWholeRecords", kAllocated, "WSMP 86 1\r\n",
                    "504 Offset not integral multiple of data type"},
        FailureCase{"ZoneSizeNotWholeRecords", kAllocated, "WREL 21 0\r\n",
                    "503 Size not integral multiple of data type"},
        FailureCase{"SelectOutsideTheBank", kAllocated, "SLMS 2\r\n", "500 Error"},
        FailureCase{"BadNumber", {"VERS 102"}, "BANK 5x 1\r\n", "500 Error"},
        FailureCase{"NumberAbove32Bits", {"VERS 102"}, "BANK 4294967301 1\r\n", "500 Error"},
        FailureCase{"BareWordWithoutLineEnd", {"VERS 102"}, "DONE", "500 Error"},
        FailureCase{"FullReceiveBuffer", {"VERS 102"}, "NAME " + std::string(505, 'x') + "\r\n", "500 Error"},
        FailureCase{"ZonesBeforeTheirMultiSample", kAllocated, "WREL 22 0\r\n", "500 Error",
                    UploadBytes(&kUploadZone, sizeof kUploadZone)}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(UploadService, AFolderThatCannotBeWrittenAnswers512And521)
{
    auto client = Connect();
    StartUpload(*client, 21, 0, 0, 0);
    // The bank's folder cannot be made: a file has its name.
    std::filesystem::create_directories(std::filesystem::path(BankFolder(21)).parent_path());
    std::ofstream(BankFolder(21)) << "in the way";
    // The refusal comes before the data, which is not sent.
    EXPECT_EQ(client->Command("WPCM 2 0 0 2 2"), "200 OK");
    EXPECT_EQ(client->ReadReply(), "512 File Write Error");
    EXPECT_TRUE(client->IsClosedByPeer());

    auto next = Connect();
    // The failed block ended the session but not the bank, so VERS is enough before SAVE meets the
    // same obstacle.
    EXPECT_EQ(next->Command("VERS 102"), "200 OK");
    EXPECT_EQ(next->Command("SAVE"), "521 Error in image save");
    EXPECT_TRUE(next->IsClosedByPeer());
}

TEST_F(UploadService, ALaterChunkWithoutItsImageIsRefused)
{
    auto client = Connect();
    StartUpload(*client, 22, 0, 0, 0);
    // The block claims bytes 2 and 3 of a 4-byte image whose first chunk was never sent. The line
    // is well formed and gets 200 OK; the refusal follows when the image turns out not to exist,
    // and no file may be left behind.
    EXPECT_EQ(client->Command("WPCM 2 2 0 2 4"), "200 OK");
    EXPECT_EQ(client->ReadReply(), "512 File Write Error");
    EXPECT_FALSE(std::filesystem::exists(FileOf(22, TavuUuid::KindMonolithicPcm, 0)));
}

// A block that cuts the image down to its head as it begins: what is read
// from the PCM under a block finds no data.
struct ImageCuttingBlock
{
    // The members are static because the hooks are installed as plain functions, with no object
    // passed along. The path must be set before Install.
    static inline std::string path;
    static inline int blocks = 0;
    static void Begin()
    {
        ++blocks;
        // The error_code overload keeps a failed resize from throwing out of the hook while the
        // slice is held off.
        std::error_code error;
        std::filesystem::resize_file(path, SampleDataSourceBrisvane::kFileHeaderSizeBytes, error);
    }
    static void End() {}
};

TEST_F(UploadService, AStartStateIsDecodedBeforeTheSlicesHoldAndOnlyTakenOverUnderIt)
{
    auto client = Connect();
    StartUpload(*client, 24, 1, 0, 0);
    const std::vector<uint8_t> pcm = TestPcmBytes(8192);
    // The image is sent before the record, since the decoder state at a start position is worked
    // out from the PCM when the record is imported.
    ASSERT_EQ(client->Block("WPCM 8192 0 0 1 8192", pcm.data(), pcm.size()), "201 PCM image update complete");
    SampleRecordFields fields;
    fields.flags = Brisvane::Sample::kFlagCompressed;
    fields.bytesPerSample = 1;
    fields.coefficients[0][0] = 0x3000;
    fields.coefficients[0][1] = 0xF000;
    fields.end = 8000;
    fields.starts[0] = 100;
    ASSERT_EQ(client->Records("WSMP", std::vector<Brisvane::Sample>{SampleRecord(fields)}),
              "202 CSample image update complete");
    SampleBankBrisvane* bank = service->GetCurrentBank();
    ASSERT_NE(bank, nullptr);
    const SampleBrisvane* sample = bank->GetBrisvaneSample(0);
    const int32_t shallow = sample->GetDecompressorStateWord(0, 0, 0);

    // The deep start decoded apart, for comparison.
    fields.starts[0] = 6000;
    const Brisvane::Sample deep = SampleRecord(fields);
    // A separate sample prepares the same record, which gives the expected state while the bank's
    // own sample stays untouched.
    const SampleBrisvane probe;
    const SampleBrisvane::PreparedImport expected = probe.PrepareImport(deep, *bank);
    ASSERT_TRUE(expected.decoded[0]);
    // If both starts gave the same word, the final comparison could not tell a new state from the
    // old one.
    ASSERT_NE(expected.states[0][0][0], shallow);
    EXPECT_EQ(sample->GetDecompressorStateWord(0, 0, 0), shallow) << "preparing leaves the live sample";

    ImageCuttingBlock::path = FileOf(24, TavuUuid::KindMonolithicPcm, 0);
    ImageCuttingBlock::blocks = 0;
    const SubRateBlocker::Hook oldBegin = SubRateBlocker::GetBeginHook();
    const SubRateBlocker::Hook oldEnd = SubRateBlocker::GetEndHook();
    SubRateBlocker::Install(&ImageCuttingBlock::Begin, &ImageCuttingBlock::End);
    // The import runs directly on this thread, between installing and restoring the hooks. Once
    // the hold begins the PCM is gone from the file, so the right state can come out only if it
    // was decoded before that.
    const bool imported = service->ImportRecord(0, deep);
    // The old hooks go back before anything is checked, so a failing expectation cannot leave the
    // cutting hook in place for later tests.
    SubRateBlocker::Install(oldBegin, oldEnd);
    EXPECT_TRUE(imported);
    EXPECT_EQ(ImageCuttingBlock::blocks, 1) << "one hold, for the swap";
    EXPECT_EQ(sample->GetRecord().StartOffset(0), 6000u);
    for (int word = 0; word < 2; ++word)
        EXPECT_EQ(sample->GetDecompressorStateWord(0, 0, word), expected.states[0][0][word]) << word;
}

// Counts the heap calls made while the slice is held off, on whichever
// thread holds it.
struct HeapCountingBlock
{
    // Atomic because the hooks run on whichever thread takes the hold, often the session's, while
    // the test reads the totals from its own.
    static inline std::atomic<int> blocks{0};
    static inline std::atomic<long> calls{0};
    static void Begin()
    {
        ++blocks;
        // Counting starts as the last step of Begin and stops as the first of End, so the hooks'
        // own work stays out of the count. Each hold adds its calls to the running total.
        StartCountingHeapCalls();
    }
    static void End() { calls += StopCountingHeapCalls(); }
};

TEST_F(UploadService, NothingUnderTheSlicesHoldTouchesTheHeap)
{
    BankPcmTests::PcmHeap();
    HeapCountingBlock::blocks = 0;
    HeapCountingBlock::calls = 0;
    const SubRateBlocker::Hook oldBegin = SubRateBlocker::GetBeginHook();
    const SubRateBlocker::Hook oldEnd = SubRateBlocker::GetEndHook();
    SubRateBlocker::Install(&HeapCountingBlock::Begin, &HeapCountingBlock::End);
    // Restores the hooks in a destructor, so they go back even when an ASSERT returns early. It is
    // declared before the client and so runs after the client is gone.
    struct Uninstall
    {
        SubRateBlocker::Hook begin, end;
        ~Uninstall() { SubRateBlocker::Install(begin, end); }
    } uninstall{oldBegin, oldEnd};

    auto client = Connect();
    // A name longer than fits in a string's own bytes.
    StartUpload(*client, 25, 3, 1, 1, "A Bank Whose Name Is Longer Than Any Short String");
    EXPECT_EQ(client->Records("WMLT", OneMultiSample()), "204 CMultisample image update complete");
    // 160000 bytes are 80000 frames of 2 bytes, more than the longest sample below, which ends at
    // frame 60000.
    const std::vector<uint8_t> pcm = TestPcmBytes(160000);
    ASSERT_EQ(client->Block("WPCM 160000 0 0 2 160000", pcm.data(), pcm.size()),
              "201 PCM image update complete");
    std::vector<Brisvane::Sample> samples;
    // The samples end at 40000, 50000 and 60000 frames and differ in one start position, 0, 12000
    // and 24000, so the start caches are not the same for each. An index of 0xFFFF means that a
    // sample shares no data.
    for (int s = 0; s < 3; ++s)
    {
        SampleRecordFields fields;
        fields.end = 40000 + 10000 * static_cast<uint32_t>(s);
        fields.starts[0] = 1000;
        fields.starts[4] = 12000 * static_cast<uint32_t>(s);
        fields.starts[7] = 30000;
        // The last plays the first one's data.
        fields.sharedDataIndex = s == 2 ? 0 : 0xFFFF;
        samples.push_back(SampleRecord(fields));
    }
    // Zones may come before the samples they play but not before their multisample, which is why
    // WMLT was sent first.
    EXPECT_EQ(client->Records("WREL", std::vector<Brisvane::KeyZone>{KeyZoneRecord({})}),
              "203 CSample keyZone image update complete");
    EXPECT_EQ(client->Records("WSMP", samples), "202 CSample image update complete");
    SampleBankBrisvane* bank = service->GetCurrentBank();
    ASSERT_NE(bank, nullptr);
    const SampleDataSourceBase* first = bank->GetSample(0)->GetMutableSampleDataSource();
    ASSERT_GT(first->GetNumStartCaches(), 0);
    // Loaded caches that a later record widens are read again.
    for (int i = 0; i < first->GetNumStartCaches(); ++i)
        first->GetStartCache(i)->Reload();
    // Replaces sample 2, at offset 2 * 86 = 172. It shares the data of sample 0, so its new starts
    // at 9000 and 55000 change what that data source has to cache.
    SampleRecordFields wider;
    wider.end = 60000;
    wider.starts[0] = 1000;
    wider.starts[2] = 9000;
    wider.starts[6] = 55000;
    wider.sharedDataIndex = 0;
    EXPECT_EQ(client->Records("WSMP", std::vector<Brisvane::Sample>{SampleRecord(wider)}, 2 * 86),
              "202 CSample image update complete");
    EXPECT_TRUE(first->GetStartCache(0)->IsLoaded());
    // A new section: the caches go and are made again.
    EXPECT_EQ(client->Records("WSMP", samples), "202 CSample image update complete");
    // Replacing the long name with a short one lets go of the long one's storage, which must not
    // happen under the hold either.
    EXPECT_EQ(client->Command("NAME Short"), "200 OK");
    // Growing to 40 samples needs larger tables and shrinking to 1 gives them up, so both the
    // making and the release of tables are covered.
    EXPECT_EQ(client->Command("ALOC 0 " + std::to_string(86 * 40) + " 22 28 0"), "200 OK");
    EXPECT_EQ(client->Command("ALOC 0 86 22 28 0"), "200 OK");

    // Without a lower bound on the holds, a count of zero heap calls would also be reached if the
    // hooks had never run.
    EXPECT_GE(HeapCountingBlock::blocks.load(), 10);
    EXPECT_EQ(HeapCountingBlock::calls.load(), 0);
}

// Counts the tasks handed to the sub-rate thread, which does not run here.
class CountingSubRateTasks : public SubRateTasks
{
  public:
    // Counts the task and drops it, reporting success. The refresh itself is thus never carried
    // out, and the test needs no running engine.
    bool Push(const Task&, bool) override
    {
        ++pushed;
        return true;
    }
    // Runs the task at once on the calling thread, because the caller relies on its effect when
    // this returns. It is left out of the count, which concerns queued tasks only.
    bool PushAndWaitForExecution(const Task& task) override
    {
        task();
        return true;
    }
    int pushed = 0;
};

// The tasks pushed when it is told to prepare a restart.
class CountingReactivationPreparer : public SstReactivationPreparer
{
  public:
    // Keeps a reference, so the task counter must outlive this object; the test declares it first
    // for that reason.
    explicit CountingReactivationPreparer(const CountingSubRateTasks& tasks) : mTasks(tasks) {}
    // Notes how many tasks had been queued at this moment. A 0 means that the preparation came
    // ahead of the push, and the number of entries tells how often it was asked for.
    void PrepareReactivation() override { pushedWhenPrepared.push_back(mTasks.pushed); }
    // Read on the test's thread once the sessions ended.
    std::vector<int> pushedWhenPrepared;

  private:
    const CountingSubRateTasks& mTasks;
};

// The refresh is prepared on the session's thread before it is queued.
TEST_F(UploadService, DoneAfterChangedSamplesQueuesThePerformanceRefresh)
{
    CountingSubRateTasks tasks;
    SubRateTasks::SetInstance(&tasks);
    CountingReactivationPreparer preparer(tasks);
    SstManager::SetReactivationPreparer(&preparer);
    // Takes both global pointers back on any way out of the test. Being declared last, it is
    // destroyed first, while the two objects they point to still exist.
    struct Uninstall
    {
        ~Uninstall()
        {
            SubRateTasks::SetInstance(nullptr);
            SstManager::SetReactivationPreparer(nullptr);
        }
    } uninstall;
    {
        auto client = Connect();
        StartUpload(*client, 23, 1, 0, 0);
        EXPECT_EQ(client->Command("DONE"), "220 Session complete");
        // Waiting for the close makes sure the session has finished before the counters, which it
        // changes from its own thread, are read here.
        EXPECT_TRUE(client->IsClosedByPeer());
    }
    EXPECT_EQ(tasks.pushed, 0) << "no sample records in the session";
    EXPECT_TRUE(preparer.pushedWhenPrepared.empty());
    {
        auto client = Connect();
        EXPECT_EQ(client->Command("VERS 102"), "200 OK");
        // Bank 23 and its one-sample section are still in the service from the first session, so
        // VERS is enough. The sample's image is not needed, as nothing is saved.
        EXPECT_EQ(client->Records("WSMP", OneSample()), "202 CSample image update complete");
        EXPECT_EQ(client->Command("DONE"), "220 Session complete");
        EXPECT_TRUE(client->IsClosedByPeer());
    }
    EXPECT_EQ(tasks.pushed, 1);
    // A vector holding a single 0 checks two things at once: one entry for one preparation, and no
    // task queued when it happened.
    EXPECT_EQ(preparer.pushedWhenPrepared, std::vector<int>{0}) << "prepared once, before the push";
}
} // namespace
} // namespace Quorvane::Testing
