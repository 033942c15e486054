/*
 * Checks the table that saving a bank writes when metadata for it exists, pairing old multisample
 * references with the multisamples just saved. A test first has a script write the metadata, then
 * uploads and saves a bank through the service, and last reads the table back. The order matters,
 * since the save itself looks for the metadata. With none, or with a version it does not take, the
 * save still succeeds and writes no table.
 */
#include "Bank/PCM/TalvorSampleBankMetaData.h"
#include "Bank/PCM/TalvorSupport/TalvorMultiSampleRemapping.pb.h"
#include "UploadTestSupport.h"

#include <fstream>
#include <iterator>

namespace Quorvane::Testing
{
namespace
{
class RemapTable : public UploadServiceFixture
{
  protected:
    void WriteMetaData(int folder, int version, const std::string& names, const std::string& stereo)
    {
        char name[16];
        std::snprintf(name, sizeof name, "Bank%02d", folder);
        int status = -1;
        // The lists go to the shell in single quotes, so an empty one still arrives as an
        // argument, and a name must not hold such a quote. Errors are joined to the output, to be
        // shown on failure.
        const std::string output = RunCommand(
            std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR + "/make_bank_metadata.py' '" +
                root.Path() + "/TalvorSampleBankMetaData/" + name + "/BankMetaData.img' " +
                std::to_string(version) + " '" + names + "' '" + stereo + "' 2>&1",
            &status);
        ASSERT_EQ(status, 0) << output;
    }

    // Uploads and saves a bank whose multisamples bear the names.
    void SaveBank(int bankNumber, const std::vector<std::string>& names)
    {
        UploadClient client(port);
        StartUpload(client, bankNumber, 0, 0, static_cast<int>(names.size()));
        std::vector<Brisvane::MultiSample> records;
        for (const std::string& name : names)
            records.push_back(MultiSampleRecord(0, 0, 0, name));
        ASSERT_EQ(client.Records("WMLT", records), "204 CMultisample image update complete");
        ASSERT_EQ(client.Command("SAVE"), "221 All images saved");
    }

    std::string TablePath(int bankNumber) const
    {
        return FileOf(bankNumber, TavuUuid::KindSample, 0xFFFFFFFF) + ".MultiSampleRemapTable";
    }

    TavuProtocolMessage::TalvorMultiSampleRemapping ReadTable(int bankNumber) const
    {
        std::ifstream file(TablePath(bankNumber), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        TavuProtocolMessage::TalvorMultiSampleRemapping table;
        EXPECT_GE(bytes.size(), 4u);
        if (bytes.size() >= 4)
        {
            // The message follows a four-byte length, lowest byte first: 2C 01 00 00 is 300. Each
            // byte goes through uint8_t, since a negative char would also set the bits above it.
            const uint32_t size = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
                                  static_cast<uint8_t>(bytes[2]) << 16 |
                                  static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
            EXPECT_EQ(size, bytes.size() - 4);
            EXPECT_TRUE(table.ParseFromArray(bytes.data() + 4, static_cast<int>(bytes.size() - 4)));
        }
        return table;
    }

    static std::string NewUuid(int bankNumber, int index)
    {
        const TavuUuid uuid(TavuUuid::VendorTavu, TavuUuid::KindMultiSample,
                            static_cast<uint16_t>(bankNumber), index);
        return std::string(reinterpret_cast<const char*>(uuid.GetBytes()), TavuUuid::Size);
    }
    static std::string OldUuid(int byte15)
    {
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end.
        std::string uuid("TAVU\0\0\0\0\0\0\0\0MS\0\0", 16);
        uuid[15] = static_cast<char>(byte15);
        return uuid;
    }
};

TEST_F(RemapTable, MapsTheOldReferencesOfBankFiveToTheSavedMultiSamples)
{
    // Two mono halves of a stereo pair, a record found by its prefix, and a
    // stereo entry naming records the file does not hold.
    WriteMetaData(5, 3, "Piano-L,Piano-R,Strings", "0:1,7:9");
    SaveBank(5, {"Strings Ensemble", "Piano"});
    const auto table = ReadTable(5);

    struct Expected
    {
        int byte15;
        int index;
        int newIndex;
        int channel;
    };
    // Byte 15 is twice the bank value, plus 1 for a stereo entry: bank 5 gives 10 and 11. Piano-L
    // and Piano-R both lead to Piano, saved at index 1, with channels 1 and 2; Strings leads to
    // index 0. Pair 0:1 gives the stereo entry, while 7:9 lies past the three names and adds none.
    const Expected expected[] = {{10, 0, 1, 1}, {10, 1, 1, 2}, {10, 2, 0, 0}, {11, 0, 1, 0}};
    ASSERT_EQ(table.remap_size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto& remap = table.remap(i);
        EXPECT_EQ(remap.old_multisample().uuid(), OldUuid(expected[i].byte15)) << i;
        EXPECT_EQ(remap.old_multisample().index(), expected[i].index) << i;
        EXPECT_EQ(remap.new_multisample().uuid(), NewUuid(5, expected[i].newIndex)) << i;
        EXPECT_EQ(remap.new_multisample().channel_select(), expected[i].channel) << i;
    }

    int status = -1;
    // Output starts at the fifth byte, past the length, so that protoc decodes the bare message
    // against the schema.
    const std::string text = RunCommand("tail -c +5 '" + TablePath(5) + "' | '" + QUORVANE_PROTOC + "' -I '" +
                                            QUORVANE_SCHEMA_ROOT +
                                            "' --decode=TavuProtocolMessage.TalvorMultiSampleRemapping "
                                            "Bank/PCM/TalvorSupport/TalvorMultiSampleRemapping.proto",
                                        &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("channel_select: CHANNEL_SELECT_RIGHT"), std::string::npos) << text;
}

TEST_F(RemapTable, BanksAbove0x8000ReadTheirFolderAndShiftTheBankValue)
{
    // Bank 0x8003 reads folder Bank03 and 0x8000 reads Bank00. Their bank values are 4 and 0,
    // which puts 8 and 0 in byte 15.
    WriteMetaData(3, 3, "Solo", "");
    WriteMetaData(0, 3, "Zero", "");
    SaveBank(0x8003, {"Solo"});
    SaveBank(0x8000, {"Other"});

    const auto shifted = ReadTable(0x8003);
    ASSERT_EQ(shifted.remap_size(), 1);
    EXPECT_EQ(shifted.remap(0).old_multisample().uuid(), OldUuid(8)) << "B = 4";
    EXPECT_EQ(shifted.remap(0).new_multisample().uuid(), NewUuid(0x8003, 0));

    const auto zero = ReadTable(0x8000);
    ASSERT_EQ(zero.remap_size(), 1);
    EXPECT_EQ(zero.remap(0).old_multisample().uuid(), OldUuid(0));
    // No multisample bears the name: the vendor code and zeros.
    EXPECT_EQ(zero.remap(0).new_multisample().uuid(), std::string("Tavu\0\0\0\0\0\0\0\0\0\0\0\0", 16));
}

TEST_F(RemapTable, AnOldVersionWritesNoTableAndTheSaveSucceeds)
{
    // The script runs before the capture begins, so its output cannot mix with the save's message.
    // SaveBank itself checks that the save is answered with success.
    WriteMetaData(5, 2, "Piano", "");
    ::testing::internal::CaptureStdout();
    SaveBank(5, {"Piano"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Bad metadata file\n");
    EXPECT_FALSE(std::filesystem::exists(TablePath(5)));
}

TEST_F(RemapTable, WithoutMetaDataNothingIsWritten)
{
    SaveBank(6, {"Piano"});
    EXPECT_FALSE(std::filesystem::exists(TablePath(6)));
}

TEST(TalvorSampleBankMetaData, AShortFileFailsItsRead)
{
    TemporaryFolder folder("quorvane-metadata");
    const std::string path = folder.File("BankMetaData.img");
    // The first ten bytes, the zero included, get past the earlier checks; the five after them are
    // too few for the array sizes. The temporary stream closes at the end of the statement, so the
    // file is complete before it is read.
    std::ofstream(path, std::ios::binary) << std::string("PRELMMTD\x03\x00", 10) << "short";
    TalvorSampleBankMetaData metaData(path);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(metaData.ReadFileHeader());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read array sizes failed\n");
}
} // namespace
} // namespace Quorvane::Testing
