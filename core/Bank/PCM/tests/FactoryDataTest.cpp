// The factory data that scripts/make-factory-data synthesizes, read by the
// program's own loaders from where they look at start-up.

#include "Bank/PCM/ComboOrganKeyContactData.h"
#include "Bank/PCM/ComboOrganWaveData.h"
#include "Bank/PCM/MultiSampleSet.h"
#include "Bank/PCM/MultiSampleSet.pb.h"
#include "Bank/PCM/SampleBankFlat.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/WaveMotionData.h"
#include "Bank/PCM/WaveMotionModelFiles.h"
#include "FlatBankTestSupport.h"
#include "Storage/BinaryFile.h"
#include "TestPcmHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace Quorvane
{
namespace
{
using namespace Testing;

// One data root of factory data for all the tests of this file.
const TempDataRoot& FactoryRoot()
{
    // Removed when the process ends.
    static const std::unique_ptr<TempDataRoot> root = []
    {
        auto made = std::make_unique<TempDataRoot>();
        const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_SOURCE_ROOT +
                                    "/scripts/make-factory-data' '" + made->Path() + "' >/dev/null";
        // A script that fails is reported here, yet the folder is still returned, so the tests go
        // on and fail on the files they miss.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return made;
    }();
    // Set on every call, not just when the data is made, because the bank test clears it again
    // when it finishes. A test that runs later in the same process gets it back this way.
    SampleBankBase::SetFallbackDataRoot(root->Path());
    return *root;
}

// Asking for a path is enough to have the data generated and the fallback root set.
std::string OrganFolder(const char* model)
{
    return FactoryRoot().Path() + "/ComboOrgan/" + model;
}

TEST(FactoryData, BothComboOrgansLoadTheirCardsVibratoAndKeyContacts)
{
    BankPcmTests::PcmHeap();
    ComboOrganWaveData<ComboOrganToneGeneratorTraits<36, 7, 1>> compact;
    EXPECT_TRUE(compact.Load(OrganFolder("ComboCompact") + "/ToneGenerator"));
    ComboOrganWaveData<ComboOrganToneGeneratorTraits<36, 7, 12>> jex;
    EXPECT_TRUE(jex.Load(OrganFolder("JexBelvontaine") + "/ToneGenerator"));
    // The compact organ has a seventh wave on its first card only, the other one on every card.
    EXPECT_EQ(compact.GetCard(0).GetWaveCount(), 7);
    EXPECT_EQ(compact.GetCard(11).GetWaveCount(), 6);
    EXPECT_EQ(jex.GetCard(11).GetWaveCount(), 7);
    // 16000 is about half of the 32767 a peak can reach, so silent or very faint waves fail.
    for (int card = 0; card < ComboOrganCardCount; ++card)
        EXPECT_GT(jex.GetCard(card).GetPeakTable()[0], 16000) << "card " << card << " sounds";

    for (const char* model : {"ComboCompact", "JexBelvontaine"})
    {
        ComboOrganSample<short> vibrato(1);
        EXPECT_TRUE(vibrato.Load(OrganFolder(model) + "/Vibrato/Vibrato1.wav")) << model;
        ComboOrganKeyContactData contacts;
        ASSERT_TRUE(contacts.Load(OrganFolder(model) + "/KeyContacts")) << model;
        // A clean, three slow and three fast contacts, for key-on and key-off.
        EXPECT_EQ(contacts.GetStatistics().count, 14) << model;
    }
}

TEST(FactoryData, EveryElectricPianoTypeHasAWaveMotionFileThatParses)
{
    BankPcmTests::PcmHeap();
    for (int type = 0; type < WaveMotionModelFiles::kNumModelTypes; ++type)
    {
        const std::string path =
            FactoryRoot().Path() + "/WaveMotion/" + WaveMotionModelFiles::FileNameOf(type);
        BinaryFileRead file;
        ASSERT_TRUE(file.Open(path.c_str())) << path;
        WaveMotionData data;
        bool cancel = false;
        ASSERT_TRUE(data.ParseFile(file, {}, &cancel)) << path;
        EXPECT_GT(data.GetNumSoundMaps(), 0);
        // A played key between two mapped ones finds sounds on both.
        WaveMotionKeyMapList::RectSoundInfo info{};
        // The pitch is counted from key 69 in steps of 1/65536 of a key, so key 61 is -8 * 65536 =
        // -524288.
        data.GetKeyMapList().GetRectSoundInfo(info, (61 - 69) * 65536, 100, true);
        EXPECT_GE(info.lowerKey, 0);
        // Strictly greater, because a key that is itself mapped could give the same key for both
        // sides and would not show the pair being found.
        EXPECT_GT(info.upperKey, info.lowerKey);
        EXPECT_GE(info.lowerKeyLowerVelocitySound, 0);
        data.Unload();
    }
}

TEST(FactoryData, ThePianoAndSynthBanksLoadWithMatchingFilesAndStartCaches)
{
    // Must come before the manager initializes, since this call sets the root where the factory
    // banks are found.
    FactoryRoot();
    SampleBankManager manager;
    // Anything printed while the banks load counts as a failure, so a warning about a damaged or
    // missing file cannot pass unnoticed.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(manager.Initialize());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(manager.GetNumBanks(), 2u);
    const struct
    {
        uint32_t key;
        const char* bank;
        const char* first;
        int multiSamples;
    } expected[] = {{1, "Factory Piano", "Grand Piano", 6}, {2, "Factory Synth", "Saw Wave", 5}};
    for (const auto& e : expected)
    {
        const SampleBankBase* bank = manager.GetBank(e.key);
        ASSERT_NE(bank, nullptr) << e.bank;
        EXPECT_EQ(bank->GetBankName(), e.bank);
        EXPECT_EQ(bank->GetNumMultiSamples(), e.multiSamples);
        EXPECT_EQ(bank->GetMultiSample(0)->GetMultiSampleName(), e.first);
        EXPECT_GT(bank->GetPreloadSampleCacheSizeBytes(), 0u) << "a start-cache file";
        // The mismatch check is reached through the flat bank type, so the cast also proves which
        // kind of bank was loaded. An empty string means that the files match.
        const auto* flat = dynamic_cast<const SampleBankFlat*>(bank);
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(flat->FindFileMismatch(), "");
        // Every key finds a sample in every multisample.
        for (int m = 0; m < bank->GetNumMultiSamples(); ++m)
            for (int key : {0, 21, 60, 108, 127})
                EXPECT_NE(bank->GetMultiSample(m)->GetZoneForNote(key), nullptr)
                    << e.bank << " " << m << " " << key;
    }

    // The multisample sets the library imports select multisamples the banks hold.
    for (const char* name : {"Saw Wave", "Square Wave", "Strings", "Choir Pad", "Bell"})
    {
        const std::string path =
            FactoryRoot().Path() + "/Internal/AutoImport/Factory Samples/" + name + ".multisampleset";
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "Tavu", the sized file information, then the sized set.
        ASSERT_GT(bytes.size(), 12u) << path;
        ASSERT_EQ(bytes.substr(0, 4), "Tavu");
        uint32_t infoSize = 0;
        uint32_t setSize = 0;
        // Copied rather than read through a pointer, because a size that follows data of any
        // length may not be aligned.
        std::memcpy(&infoSize, bytes.data() + 4, 4);
        // The second size must lie inside the file before it is read. With 20 bytes of information
        // it is at offset 28 and the set starts at 32, which is 12 + 20.
        ASSERT_LT(8 + infoSize + 4, bytes.size());
        std::memcpy(&setSize, bytes.data() + 8 + infoSize, 4);
        TavuProtocolMessage::MultiSampleSet set;
        ASSERT_TRUE(set.ParseFromArray(bytes.data() + 12 + infoSize, static_cast<int>(setSize))) << path;
        EXPECT_EQ(set.name(), name);
        ASSERT_EQ(set.velocity_zone_size(), 1);
        const std::string& uuid = set.velocity_zone(0).multisample_reference().uuid();
        // The identifier is stored as 16 raw bytes, and copyFrom reads that many without being
        // told a length, so the size is checked first.
        ASSERT_EQ(uuid.size(), 16u);
        Poco::UUID selected;
        selected.copyFrom(uuid.data());
        // Links the two kinds of files: the set names a multisample by identifier alone, and a
        // loaded bank must hold it.
        EXPECT_NE(manager.GetMultiSample(selected), nullptr) << name;
        // As a program's oscillator reads it once the library imported it.
        MultiSampleSet object;
        EXPECT_TRUE(object.ReadFromFile(path, nullptr)) << path;
        EXPECT_EQ(object.GetNumVelocityZones(), 1) << path;
    }
    // Clears the global fallback root so that the generated folder does not stay in use for
    // unrelated tests.
    SampleBankBase::SetFallbackDataRoot(std::string());
}
} // namespace
} // namespace Quorvane
