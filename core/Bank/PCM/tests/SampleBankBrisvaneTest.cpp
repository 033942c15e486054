/*
 * Checks the legacy bank in memory: records are imported into samples, key zones and multisamples,
 * and the views must answer as worked out by hand. Further tests cover shared sample data,
 * resizing in two steps, the start caches that an import registers, and the decoder states of
 * compressed samples, which a separate Python decoder computes as well. A bank is always sized
 * first, since a resize creates the elements that records are imported into. Where data is read,
 * the PCM image is written before that, and a shared sample is imported before its sharers.
 */
#include "Bank/PCM/SampleBankBrisvane.h"

#include "Bank/BackgroundLoader.h"
#include "Bank/PCM/SampleStartCache.h"
#include "BrisvaneTestSupport.h"
#include "TestPcmHeap.h"
#include "Util/Thread.h"
#include "Util/tests/support/HeapCallCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace Quorvane
{
namespace
{
using namespace Testing;

// Common ground for the tests. Each test makes its own banks, and the number 7 goes into the bank
// key and the names of its PCM files.
class LegacyBank : public ::testing::Test
{
  protected:
    // A bank of the counts given, numbered 7.
    std::unique_ptr<SampleBankBrisvane> MakeBank(int multiSamples, int zones, int samples)
    {
        auto bank = std::make_unique<SampleBankBrisvane>(7);
        bank->ResizeBank(multiSamples, zones, samples);
        return bank;
    }
    static void Import(SampleBankBrisvane& bank, int index, const SampleRecordFields& fields)
    {
        bank.GetBrisvaneSample(index)->ImportBrisvaneRecord(SampleRecord(fields), bank);
    }

    TempDataRoot root;
};

TEST_F(LegacyBank, SampleRecordsAnswerTheViews)
{
    auto bank = MakeBank(1, 1, 2);
    bank->SetBankName("Strings");
    SampleRecordFields fields;
    fields.sampleRate = 44100;
    fields.loopTune = -5;
    fields.loopFineTune = 3;
    fields.flags = 0x02 | 0x08 | 0x80; // one-shot, boost, play from RAM
    fields.channels = 2;
    fields.bytesPerSample = 2;
    // Nine different values, so that two starts swapped by mistake would show.
    for (int k = 0; k < 9; ++k)
        fields.starts[k] = 10 + k;
    fields.loopStart = 400;
    fields.end = 1000;
    // Above the reverse start of 600, so the view has to answer 600.
    fields.reverseOneShotEnd = 700;
    fields.reverseOneShotStart = 600;
    fields.dataOffset = 0x01020304;
    fields.pcmFileIndex = 3;
    // The coefficients are signed 16-bit words: 0x8001 reads -32767 and 0xFFFF reads -1.
    fields.coefficients[0][0] = 0x8001;
    fields.coefficients[0][1] = 0x1234;
    fields.coefficients[1][0] = 0x4000;
    fields.coefficients[1][1] = 0xFFFF;
    // Just the upper 16 bits count, so this reads 0x4000 and the next 0x8001, which is -32767.
    fields.normalization[0] = 0x40000000;
    fields.normalization[1] = 0x80010000;
    Import(*bank, 0, fields);

    EXPECT_EQ(bank->GetBankName(), "Strings");
    EXPECT_EQ(bank->GetNumSamples(), 2);
    // An index outside the bank gives null on either side of the range.
    EXPECT_EQ(bank->GetSample(2), nullptr);
    EXPECT_EQ(bank->GetSample(-1), nullptr);
    EXPECT_FALSE(bank->IsSampleCachePreloaded());
    EXPECT_EQ(bank->GetBankKey(), 7u);
    // The folder is cut off, so the expected name doesn't depend on where the bank is kept.
    EXPECT_EQ(bank->GetPcmFilePath(3).substr(bank->GetFolder().size()),
              "/54617675-0000-0000-0004-070003000000");

    const SampleBase* sample = bank->GetSample(0);
    EXPECT_FALSE(sample->ReferencesOtherSampleData());
    EXPECT_TRUE(sample->IsMetadataCompletelyLoaded());
    // Tenths of a cent: -5 * 10 + 3 = -47.
    EXPECT_EQ(sample->GetLoopTuneTenthsOfCents(), -47);
    EXPECT_TRUE(sample->GetOneShot());
    EXPECT_FALSE(sample->GetAlwaysReverse());
    EXPECT_TRUE(sample->GetBoost12dB());
    EXPECT_TRUE(sample->GetPlayFromRAM());
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(sample->GetStartOffsetSampleFrames(k), 10u + k);
    // There are nine starts, 0 to 8. Any other index reads 0.
    EXPECT_EQ(sample->GetStartOffsetSampleFrames(9), 0u);
    EXPECT_EQ(sample->GetStartOffsetSampleFrames(-1), 0u);
    // The view answers the last frame, one less than the recorded end of 1000. The source's frame
    // count below is the full 1000.
    EXPECT_EQ(sample->GetEndOffsetSampleFrames(), 999);
    EXPECT_EQ(sample->GetLoopStartOffsetSampleFrames(), 400u);
    EXPECT_EQ(sample->GetReverseOneShotStartOffsetSampleFrames(), 600);
    EXPECT_EQ(sample->GetReverseOneShotEndOffsetSampleFrames(), 600);

    const SampleDataSourceBase* source = sample->GetMutableSampleDataSource();
    EXPECT_EQ(source->GetFileHeaderSizeBytes(), 64);
    EXPECT_EQ(source->GetPcmFileIndex(), 3);
    EXPECT_EQ(source->GetFileOffsetBytes(), 0x01020304u);
    EXPECT_EQ(source->GetNumSampleFrames(), 1000u);
    EXPECT_EQ(source->GetNumChannels(), 2);
    EXPECT_EQ(source->GetSampleSizeBytes(), 2);
    // Semitones relative to 48000 Hz, scaled by 65536: 12 * log2(44100 / 48000) is about -1.467,
    // which gives -96146.
    EXPECT_EQ(source->GetBasePitch(), -96146);
    EXPECT_EQ(source->GetCompressionType(), 0);
    int16_t c0 = 0, c1 = 0;
    source->GetMuLawCoefficients(0, c0, c1);
    EXPECT_EQ(c0, -32767);
    EXPECT_EQ(c1, 0x1234);
    source->GetMuLawCoefficients(1, c0, c1);
    EXPECT_EQ(c0, 0x4000);
    EXPECT_EQ(c1, -1);
    // A channel that doesn't exist answers as channel 0. The normalization factor does the same
    // below.
    source->GetMuLawCoefficients(5, c0, c1);
    EXPECT_EQ(c0, -32767);
    EXPECT_EQ(source->GetNormalizationFactorQ15(0), 0x4000);
    EXPECT_EQ(source->GetNormalizationFactorQ15(1), -32767);
    EXPECT_EQ(source->GetNormalizationFactorQ15(2), 0x4000);

    // The reverse one-shot start past the end sets the frame count.
    fields.reverseOneShotStart = 1200;
    fields.reverseOneShotEnd = 300;
    // Compressed and always reverse. This test writes no PCM image, and the views still answer
    // from the record.
    fields.flags = 0x20 | 0x04;
    Import(*bank, 1, fields);
    EXPECT_EQ(bank->GetSample(1)->GetMutableSampleDataSource()->GetNumSampleFrames(), 1200u);
    // Below the reverse start this time, so it is kept as recorded.
    EXPECT_EQ(bank->GetSample(1)->GetReverseOneShotEndOffsetSampleFrames(), 300);
    EXPECT_EQ(bank->GetSample(1)->GetMutableSampleDataSource()->GetCompressionType(), 1);
    EXPECT_TRUE(bank->GetSample(1)->GetAlwaysReverse());
    EXPECT_FALSE(bank->GetSample(1)->GetOneShot());
}

TEST_F(LegacyBank, KeyZoneRecordsAnswerTheViews)
{
    auto bank = MakeBank(1, 3, 2);
    KeyZoneRecordFields fields;
    fields.sampleIndex = 1;
    fields.channelSelect = 2;
    fields.topKey = 72;
    fields.originalKey = 66;
    fields.flags = 1;
    // In tenths of a cent, 12 * 10 - 4 = 116.
    fields.tune = 12;
    fields.fineTune = -4;
    fields.level0 = 50;
    fields.level1 = -99;
    // 32 steps above the centre of 64, out of 63: 50.79 percent.
    fields.pan = 96;
    // In the order of the views: filter cutoff, resonance, attack, decay, drive, low boost.
    const int8_t parameters[6] = {99, -99, 1, -1, 48, 0};
    std::copy(std::begin(parameters), std::end(parameters), fields.parameters);
    MultiSampleKeyZoneBrisvane* zone = bank->GetKeyZone(0);
    zone->ImportBrisvaneRecord(KeyZoneRecord(fields), *bank);
    zone->SetBottomKey(60);

    EXPECT_EQ(zone->GetSample(), bank->GetSample(1));
    EXPECT_EQ(zone->GetTuneTenthsOfCents(), 116);
    EXPECT_EQ(zone->GetOriginalKey(), 66);
    EXPECT_EQ(zone->GetTopKey(), 72);
    EXPECT_EQ(zone->GetBottomKey(), 60);
    EXPECT_TRUE(zone->GetFixedPitch());
    EXPECT_FLOAT_EQ(zone->GetRelativeLevelPercent(0), 50.5f);
    EXPECT_EQ(zone->GetRelativeLevel(0), 50); // 50.5 to even
    EXPECT_EQ(zone->GetRelativeLevel(1), -100);
    // A channel that doesn't exist answers as channel 0.
    EXPECT_EQ(zone->GetRelativeLevel(7), 50);
    EXPECT_NEAR(zone->GetRelativePanPercent(), 50.79f, 0.005f);
    EXPECT_EQ(zone->GetRelativePan(), 51);
    EXPECT_EQ(zone->GetRelativeFilterCutoff(), 100);
    EXPECT_EQ(zone->GetRelativeResonance(), -100);
    EXPECT_EQ(zone->GetRelativeAttack(), 1);
    EXPECT_EQ(zone->GetRelativeDecay(), -1);
    EXPECT_EQ(zone->GetRelativeDrive(), 48); // 48.5 to even
    EXPECT_EQ(zone->GetRelativeLowBoost(), 0);
    EXPECT_EQ(zone->GetChannelSelect(), 2);
    EXPECT_TRUE(zone->HasRelativeSettings());

    // A sample index outside the bank gives no sample; a select byte above 2 reads 0.
    fields.sampleIndex = 2;
    fields.channelSelect = 3;
    bank->GetKeyZone(1)->ImportBrisvaneRecord(KeyZoneRecord(fields), *bank);
    EXPECT_EQ(bank->GetKeyZone(1)->GetSample(), nullptr);
    EXPECT_EQ(bank->GetKeyZone(1)->GetChannelSelect(), 0);
    fields.channelSelect = 1;
    bank->GetKeyZone(1)->ImportBrisvaneRecord(KeyZoneRecord(fields), *bank);
    EXPECT_EQ(bank->GetKeyZone(1)->GetChannelSelect(), 1);

    // The multisample's zones are the bank's from its first.
    MultiSampleBrisvane* multi = bank->GetBrisvaneMultiSample(0);
    // First zone 1, two zones, valid start offsets 3. The multisample thus covers the bank's zones
    // 1 and 2.
    multi->ImportBrisvaneRecord(MultiSampleRecord(1, 2, 3, "Pad"));
    EXPECT_EQ(multi->GetNumKeyZones(), 2);
    EXPECT_EQ(multi->GetValidStartOffsets(), 3);
    EXPECT_EQ(multi->GetZone(0), bank->GetKeyZone(1));
    EXPECT_EQ(multi->GetBrisvaneMultiSampleKeyZone(1), bank->GetKeyZone(2));
    EXPECT_EQ(multi->GetZone(2), nullptr);
    // The bank has a zone before this multisample's first, but it must not be reachable through
    // it.
    EXPECT_EQ(multi->GetZone(-1), nullptr);
    EXPECT_TRUE(multi->IsMetadataCompletelyLoaded());
    EXPECT_EQ(bank->GetMultiSample(0), multi);
    EXPECT_EQ(bank->GetMultiSample(1), nullptr);
    multi->ImportBrisvaneRecord(MultiSampleRecord(1, 2, -1, "Pad"));
    // The signed byte -1 is answered as an unsigned one.
    EXPECT_EQ(multi->GetValidStartOffsets(), 255);
}

TEST_F(LegacyBank, PercentConversions)
{
    // The result is value * 100 / 99 to one decimal: 25 gives 25.25 and so 25.3, and 50 gives
    // 50.5.
    const struct
    {
        int value;
        float percent;
    } levels[] = {{99, 100.0f}, {-99, -100.0f}, {50, 50.5f},  {0, 0.0f},
                  {1, 1.0f},    {25, 25.3f},    {-25, -25.3f}};
    for (const auto& c : levels)
        EXPECT_FLOAT_EQ(Convert99ToPercent(c.value), c.percent) << c.value;
    // The centre is 64, with 64 steps below and 63 above. So 63 is -100 / 64 = -1.5625, while 96
    // is 32 * 100 / 63. Unlike the levels, these aren't rounded to a decimal.
    const struct
    {
        int value;
        float percent;
    } pans[] = {{64, 0.0f}, {0, -100.0f}, {127, 100.0f}, {32, -50.0f}, {96, 3200.0f / 63.0f}, {63, -1.5625f}};
    for (const auto& c : pans)
        EXPECT_FLOAT_EQ(ConvertPanToPercent(c.value), c.percent) << c.value;
}

TEST_F(LegacyBank, MultiSampleNamesLoseTheirPaddingAndChannelSuffix)
{
    // Trailing whitespace, hyphens and underscores go, and so does one -L or -R in capitals. The
    // suffix has to end the name, apart from whitespace: "Bass-L-" loses its last hyphen and keeps
    // the -L.
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"Grand-L     ", "Grand"},
        {"Grand-R\t\r\n", "Grand"},
        {"Strings__", "Strings"},
        {"Bass-L-", "Bass-L"},
        {"Organ - _ ", "Organ"},
        {"-L", "-L"}, // two characters only
        {"X-L", "X"}, // more than two
        {"Pad-l", "Pad-l"},
        {"---", ""},
        {std::string("Choir\0\0", 7), std::string("Choir\0\0", 7)}, // zero bytes stop the trim
        {"Brass\x80  ", "Brass\x80"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MultiSampleBrisvane::GetMultiSampleName(c.in), c.out) << c.in;

    // The name needs no bank, so a multisample on its own will do.
    MultiSampleBrisvane multi;
    multi.ImportBrisvaneRecord(MultiSampleRecord(0, 0, 0, "Piano-L"));
    EXPECT_EQ(multi.GetMultiSampleName(), "Piano");
    // Padded with zero bytes instead of spaces. They stop the trim, so the whole field of 24
    // characters comes back, -L included.
    multi.ImportBrisvaneRecord(MultiSampleRecord(0, 0, 0, "Piano-L", '\0'));
    // The length is given because a view made from the literal alone would end at the first zero
    // byte.
    EXPECT_EQ(multi.GetMultiSampleName(), std::string_view("Piano-L\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24));
    EXPECT_EQ(multi.GetMultiSampleName().size(), 24u);
}

TEST_F(LegacyBank, SharedDataIsFollowedOneLevelOnly)
{
    auto bank = MakeBank(0, 0, 6);
    SampleRecordFields own;
    own.end = 500;
    // Sample 3 starts out with 500 frames of its own.
    Import(*bank, 3, own);

    SampleRecordFields sharing;
    sharing.end = 1000;
    sharing.sharedDataIndex = 3;
    // The sharer reaches to frame 1000, so the frame count of the shared data must grow from 500
    // to 1000.
    Import(*bank, 2, sharing);
    EXPECT_TRUE(bank->GetSample(2)->ReferencesOtherSampleData());
    EXPECT_EQ(bank->GetSample(2)->GetMutableSampleDataSource(),
              bank->GetSample(3)->GetMutableSampleDataSource());
    EXPECT_EQ(bank->GetSample(3)->GetMutableSampleDataSource()->GetNumSampleFrames(), 1000u);
    // A shorter sharer does not shrink the data.
    sharing.end = 200;
    Import(*bank, 4, sharing);
    EXPECT_EQ(bank->GetSample(3)->GetMutableSampleDataSource()->GetNumSampleFrames(), 1000u);

    // Outside the bank, itself, a sample that references another: own data.
    for (uint16_t index : {uint16_t{6}, uint16_t{0xFFFE}, uint16_t{1}, uint16_t{2}})
    {
        SCOPED_TRACE(index);
        sharing.sharedDataIndex = index;
        Import(*bank, 1, sharing);
        EXPECT_FALSE(bank->GetSample(1)->ReferencesOtherSampleData());
        // The 200 frames come from the sample's own end, which shows that it fell back to its own
        // data.
        EXPECT_EQ(bank->GetSample(1)->GetMutableSampleDataSource()->GetNumSampleFrames(), 200u);
    }

    // A cycle: each plays its own data, and nothing recurses.
    sharing.sharedDataIndex = 5;
    // Sample 5 still has its own data at this point, so the link is accepted. The import of sample
    // 5 below closes the cycle, and then both links must be gone.
    Import(*bank, 0, sharing);
    EXPECT_TRUE(bank->GetSample(0)->ReferencesOtherSampleData());
    sharing.sharedDataIndex = 0;
    Import(*bank, 5, sharing);
    for (int s : {0, 5})
    {
        const SampleBrisvane* sample = bank->GetBrisvaneSample(s);
        EXPECT_FALSE(sample->ReferencesOtherSampleData());
        EXPECT_EQ(sample->GetSharedSample(), nullptr);
    }

    // Shrinking the bank drops the links into the samples that are gone.
    KeyZoneRecordFields zone;
    // Sample 3 is linked twice, by this zone and by sample 2, and the shrink to three samples
    // removes it.
    zone.sampleIndex = 3;
    bank->ResizeBank(0, 1, 6);
    bank->GetKeyZone(0)->ImportBrisvaneRecord(KeyZoneRecord(zone), *bank);
    ASSERT_EQ(bank->GetKeyZone(0)->GetSample(), bank->GetSample(3));
    bank->ResizeBank(0, 1, 3);
    EXPECT_EQ(bank->GetKeyZone(0)->GetSample(), nullptr);
    EXPECT_FALSE(bank->GetSample(2)->ReferencesOtherSampleData());
    // Sample 2 stays and keeps its record, whose end is 1000. Just its link is dropped.
    EXPECT_EQ(bank->GetSample(2)->GetEndOffsetSampleFrames(), 999);
    bank->ResizeBank(0, 1, 8);
    // The samples gained by growing again are new ones. An end of 0 reads -1, being one less than
    // the end.
    EXPECT_EQ(bank->GetSample(7)->GetEndOffsetSampleFrames(), -1);
    EXPECT_EQ(bank->GetSample(7)->GetMutableSampleDataSource()->GetNumChannels(), 0);
}

// A resize is made before and freed after the slice is held off: applying it
// keeps the elements that stay where they are, takes in the ones made
// beforehand, and leaves the ones let go in the resize.
TEST_F(LegacyBank, AResizeIsPreparedAndRetiredAroundASwapThatKeepsWhatStays)
{
    auto bank = MakeBank(2, 3, 4);
    // Pointers taken before the resize. Whoever holds one, such as a key zone, must find the same
    // object afterwards.
    const SampleBase* keptSample = bank->GetSample(1);
    const MultiSampleBase* keptMultiSample = bank->GetMultiSample(1);

    SampleBankBrisvane::Resize grow = bank->PrepareResize(3, 5, 6);
    EXPECT_EQ(bank->GetNumSamples(), 4) << "preparing changes nothing";
    // The resize has a table of the new size, in which index 5 is an element the bank doesn't have
    // yet.
    const SampleBrisvane* made = grow.samples[5].get();
    ASSERT_NE(made, nullptr);
    bank->ApplyResize(grow);
    EXPECT_EQ(bank->GetNumMultiSamples(), 3);
    EXPECT_EQ(bank->GetNumKeyZones(), 5);
    EXPECT_EQ(bank->GetNumSamples(), 6);
    EXPECT_EQ(bank->GetSample(1), keptSample);
    EXPECT_EQ(bank->GetMultiSample(1), keptMultiSample);
    // The bank takes over the very object prepared, so nothing has to be created while the resize
    // is applied.
    EXPECT_EQ(bank->GetBrisvaneSample(5), made);
    EXPECT_EQ(bank->GetSample(5)->GetEndOffsetSampleFrames(), -1) << "a new sample starts empty";

    SampleBankBrisvane::Resize shrink = bank->PrepareResize(1, 1, 2);
    bank->ApplyResize(shrink);
    EXPECT_EQ(bank->GetNumSamples(), 2);
    EXPECT_EQ(bank->GetSample(1), keptSample);
    // The resize now holds the bank's former table of six, and the elements let go are freed along
    // with it.
    ASSERT_EQ(shrink.samples.size(), 6u);
    EXPECT_EQ(shrink.samples[5].get(), made) << "what was let go waits in the resize";

    // The tables' memory grows with every section.
    EXPECT_GT(SampleBankBrisvane::GetTableBytes(0, 0, 2), SampleBankBrisvane::GetTableBytes(0, 0, 1));
    EXPECT_GT(SampleBankBrisvane::GetTableBytes(0, 2, 0), SampleBankBrisvane::GetTableBytes(0, 1, 0));
    EXPECT_GT(SampleBankBrisvane::GetTableBytes(2, 0, 0), SampleBankBrisvane::GetTableBytes(1, 0, 0));
}

TEST_F(LegacyBank, StartOffsetsRegisterStartCaches)
{
    // One record and the byte ranges it must register, with both ends included. Frames are two
    // bytes here. Once the 64-byte file header is added, a paged range ends on a multiple of 8192:
    // 57279 + 1 + 64 = 57344 = 7 * 8192.
    struct Case
    {
        const char* what;
        uint32_t start0, start7, end;
        uint8_t flags;
        std::vector<std::pair<uint32_t, uint32_t>> caches;
    } cases[] = {
        // 20,000 frames before the end: 8192 frames, paged (the other
        // starts are 0).
        {"long", 20000, 0, 40000, 0, {{40000, 57279}, {0, 24511}}},
        {"long, from RAM", 20000, 0, 40000, 0x80, {{0, 79999}}},
        // Within 8192 frames of the end: exactly to the end.
        {"short", 15000, 0, 20000, 0, {{0, 39999}}},
        {"short, start 7", 15000, 18000, 20000, 0, {{0, 39999}}},
        {"end 0", 0, 0, 0, 0, {}},
        {"always reverse", 100, 0, 20000, 0x04, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto bank = MakeBank(0, 0, 1);
        SampleRecordFields fields;
        fields.end = c.end;
        fields.flags = c.flags;
        fields.starts[0] = c.start0;
        fields.starts[7] = c.start7;
        // A reverse start past the end would raise the frame count, so the sample with end 0 must
        // not have one.
        fields.reverseOneShotStart = c.end == 0 ? 0 : 19000;
        Import(*bank, 0, fields);
        const SampleDataSourceBase* source = bank->GetSample(0)->GetMutableSampleDataSource();
        // The loop below indexes the caches by the expected count, so a wrong count ends the test.
        ASSERT_EQ(source->GetNumStartCaches(), static_cast<int>(c.caches.size()));
        for (std::size_t i = 0; i < c.caches.size(); ++i)
        {
            EXPECT_EQ(source->GetStartCache(static_cast<int>(i))->GetFirstByte(), c.caches[i].first);
            EXPECT_EQ(source->GetStartCache(static_cast<int>(i))->GetLastByte(), c.caches[i].second);
        }
        // Registering again widens nothing and adds nothing.
        bank->GetBrisvaneSample(0)->AddAllStartOffsetsToCache(false);
        EXPECT_EQ(source->GetNumStartCaches(), static_cast<int>(c.caches.size()));
    }

    // A start past the end registers nothing for that start; the starts
    // of 0 register theirs.
    auto bank = MakeBank(0, 0, 1);
    SampleRecordFields fields;
    fields.end = 1000;
    // Past the end of 1000. The one cache expected comes from the starts at 0 and runs to the end:
    // 1000 * 2 - 1 = 1999.
    fields.starts[0] = 5000;
    Import(*bank, 0, fields);
    const SampleDataSourceBase* source = bank->GetSample(0)->GetMutableSampleDataSource();
    ASSERT_EQ(source->GetNumStartCaches(), 1);
    EXPECT_EQ(source->GetStartCache(0)->GetFirstByte(), 0u);
    EXPECT_EQ(source->GetStartCache(0)->GetLastByte(), 1999u);

    // A sharer registers its starts with the data it plays.
    bank = MakeBank(0, 0, 2);
    fields.starts[0] = 0;
    Import(*bank, 0, fields);
    fields.sharedDataIndex = 0;
    // All nine starts are the same, so the sharer adds a single cache.
    std::fill(std::begin(fields.starts), std::end(fields.starts), 3000u);
    fields.end = 5000;
    Import(*bank, 1, fields);
    const SampleDataSourceBase* shared = bank->GetSample(0)->GetMutableSampleDataSource();
    EXPECT_EQ(bank->GetSample(1)->GetMutableSampleDataSource(), shared);
    ASSERT_EQ(shared->GetNumStartCaches(), 2);
    // 3000 * 2 = 6000. Fewer than 8192 frames are left, so the cache stops at the sharer's end:
    // 5000 * 2 - 1 = 9999.
    EXPECT_EQ(shared->GetStartCache(1)->GetFirstByte(), 6000u);
    EXPECT_EQ(shared->GetStartCache(1)->GetLastByte(), 9999u);
}

// An import prepared apart registers, once taken over, the caches the
// direct registration makes from the same state, loaded caches that widen
// read again; the taking over touches no heap.
TEST_F(LegacyBank, APreparedImportTakesOverTheCachesTheDirectRegistrationMakes)
{
    BankPcmTests::PcmHeap();
    // One import into one of the three samples. Starts that aren't listed keep the default of the
    // record fields.
    struct Step
    {
        int sample;
        uint32_t end;
        // Pairs of a start index and its frame.
        std::vector<std::pair<int, uint32_t>> starts;
        uint8_t flags = 0;
        uint16_t shared = 0xFFFF;
        // The caches of the sample's data are loaded before the import.
        bool loadFirst = false;
    };
    // The steps run in order on the same two banks, so a later step meets the caches left by the
    // earlier ones.
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"starts apart", {{0, 40000, {{0, 20000}, {5, 15000}, {7, 30000}}}}},
        {"again, wider and loaded",
         {{0, 40000, {{0, 1000}}}, {0, 60000, {{0, 1000}, {3, 5000}, {6, 50000}}, 0, 0xFFFF, true}}},
        {"sharers widen and add to the data they play",
         {{0, 20000, {}},
          {1, 30000, {{0, 12000}, {1, 12000}}, 0, 0, true},
          {2, 30000, {{0, 25000}, {4, 13000}}, 0, 0, true}}},
        {"from RAM, then always reverse",
         {{0, 40000, {{0, 20000}}, 0x80}, {0, 40000, {{0, 20000}}, 0x04, 0xFFFF, true}}},
        {"end 0", {{0, 0, {{0, 100}}}}},
    };
    // The largest end used is 60000 frames, or 120000 bytes, so the image covers the ranges with
    // room for paging.
    const std::vector<uint8_t> image = PatternBytes(200000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both banks have the same number and so the same PCM file, which is why the image is
        // written once.
        auto planned = MakeBank(0, 0, 3);
        auto direct = MakeBank(0, 0, 3);
        WriteBankPcmImage(*planned, 0, image);
        for (const Step& step : c.steps)
        {
            SampleRecordFields fields;
            fields.end = step.end;
            fields.flags = step.flags;
            fields.sharedDataIndex = step.shared;
            for (const auto& [index, frame] : step.starts)
                fields.starts[index] = frame;
            const Brisvane::Sample record = SampleRecord(fields);
            for (SampleBankBrisvane* bank : {planned.get(), direct.get()})
            {
                SampleBrisvane* sample = bank->GetBrisvaneSample(step.sample);
                if (step.loadFirst)
                {
                    // The caches belong to the data, so for a sharer they are found at the sample
                    // it plays.
                    const SampleBase* owner = step.shared != 0xFFFF ? bank->GetSample(step.shared) : sample;
                    const SampleDataSourceBase* source = owner->GetMutableSampleDataSource();
                    for (int i = 0; i < source->GetNumStartCaches(); ++i)
                        source->GetStartCache(i)->Reload();
                }
                // Prepared after the reload, so that the plan is made from caches that are already
                // loaded.
                SampleBrisvane::PreparedImport prepared = sample->PrepareImport(record, *bank);
                if (bank == direct.get())
                {
                    // No plan: the direct registration.
                    prepared.starts = {};
                    sample->ApplyImport(prepared, *bank);
                    continue;
                }
                // The count covers ApplyImport alone. Preparing may allocate as it likes.
                StartCountingHeapCalls();
                sample->ApplyImport(prepared, *bank);
                EXPECT_EQ(StopCountingHeapCalls(), 0) << "step of sample " << step.sample;
            }
        }
        for (int s = 0; s < 3; ++s)
        {
            SCOPED_TRACE(s);
            const SampleDataSourceBase* got = planned->GetSample(s)->GetMutableSampleDataSource();
            const SampleDataSourceBase* want = direct->GetSample(s)->GetMutableSampleDataSource();
            ASSERT_EQ(got->GetNumStartCaches(), want->GetNumStartCaches());
            for (int i = 0; i < got->GetNumStartCaches(); ++i)
            {
                const SampleStartCache& a = *got->GetStartCache(i);
                const SampleStartCache& b = *want->GetStartCache(i);
                // A cache made apart must end up pointing to the source that now holds it.
                EXPECT_EQ(a.GetSampleDataSource(), got);
                EXPECT_EQ(a.GetFirstByte(), b.GetFirstByte()) << i;
                EXPECT_EQ(a.GetLastByte(), b.GetLastByte()) << i;
                // Equal states here mean that the planned cache is loaded whenever the direct one
                // is, which the comparison of the data below relies on.
                EXPECT_EQ(a.GetStatus(), b.GetStatus()) << i;
                if (b.IsLoaded())
                {
                    ASSERT_NE(a.GetData(), nullptr);
                    // These samples begin at offset 0 of the image, so a cache's first byte is an
                    // index into it.
                    EXPECT_EQ(std::memcmp(a.GetData(), image.data() + a.GetFirstByte(), a.GetSizeBytes()), 0)
                        << "cache " << i << " holds the widened range";
                }
            }
        }
    }
}

// Polls once a millisecond and gives up after ten seconds, so a cache that never loads fails the
// test instead of hanging it. The steady clock keeps the limit independent of changes to the
// system time.
bool WaitUntilCacheLoaded(const SampleStartCache& cache)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cache.IsLoaded())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Thread::Sleep(1);
    }
    return true;
}

TEST_F(LegacyBank, SuggestingLoadsTheStartsANoteUsesFirst)
{
    BankPcmTests::PcmHeap();
    // The loads requested below are carried out by this loader, so it must be running first.
    BackgroundLoader::GetInstance()->Initialize();
    auto bank = MakeBank(0, 0, 1);
    // 40000 frames of two bytes.
    WriteBankPcmImage(*bank, 0, PatternBytes(80000));
    SampleRecordFields fields;
    fields.end = 40000;
    fields.starts[5] = 15000;
    fields.starts[7] = 30000; // legato
    Import(*bank, 0, fields);
    SampleBrisvane* sample = bank->GetBrisvaneSample(0);
    const SampleDataSourceBase* source = sample->GetMutableSampleDataSource();
    // In the order of the starts: cache 0 for the starts at 0, cache 1 for start 5, cache 2 for
    // the legato start.
    ASSERT_EQ(source->GetNumStartCaches(), 3);
    EXPECT_FALSE(source->GetStartCache(0)->IsLoaded());

    // The normal start and the legato start; additional start 5 is not asked for.
    sample->AddAllStartOffsetsToCache(true);
    ASSERT_EQ(source->GetNumStartCaches(), 3);
    EXPECT_TRUE(WaitUntilCacheLoaded(*source->GetStartCache(0)));
    EXPECT_TRUE(WaitUntilCacheLoaded(*source->GetStartCache(2)));
    // Looked at after the two waits, when the loader has finished both caches that were asked for.
    EXPECT_FALSE(source->GetStartCache(1)->IsLoaded());
    EXPECT_TRUE(sample->IsDataLoadedForStart(kStartIndexLegato));
    EXPECT_FALSE(sample->IsDataLoadedForStart(5));
}

// Decoder states against the separate Python decoder, for a compressed
// stereo sample read from a PCM image file of the bank.
class LegacyDecoderStates : public LegacyBank
{
  protected:
    // Not 0, so that a decode that ignored the record's data offset would give other states.
    static constexpr uint32_t kDataOffset = 300;

    void SetUp() override
    {
        bank = MakeBank(0, 0, 2);
        std::mt19937 random(1083);
        // 1000 frames, with one byte for each of the two channels.
        data.resize(kDataOffset + 2 * 1000);
        for (uint8_t& byte : data)
            byte = static_cast<uint8_t>(random());
        // File index 2, which the record below has to name as well.
        WriteBankPcmImage(*bank, 2, data);
        fields.flags = 0x20;
        fields.channels = 2;
        fields.bytesPerSample = 1;
        fields.starts[1] = 100;
        fields.starts[2] = 250;
        fields.end = 1000;
        fields.dataOffset = kDataOffset;
        fields.pcmFileIndex = 2;
        fields.coefficients[0][0] = 30000;
        // Goes through an unsigned word in the record and is read back as signed.
        fields.coefficients[0][1] = static_cast<uint16_t>(-14000);
        fields.coefficients[1][0] = 16384;
        fields.coefficients[1][1] = 8000;
    }

    // channel, start offset -> the two words
    std::map<std::pair<int, int>, std::pair<int32_t, int32_t>> PythonStates(const std::vector<int>& offsets)
    {
        // The data begins after the 64-byte file header and the record's data offset, at byte 364.
        // The channel count and the coefficients repeat those of SetUp and must be changed
        // together with them. The quotes keep paths with spaces in one piece.
        std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                              "/wr57c_decode.py' '" + bank->GetPcmFilePath(2) + "' " +
                              std::to_string(64 + kDataOffset) + " 2 30000 -14000 16384 8000";
        for (int offset : offsets)
            command += " " + std::to_string(offset);
        int status = -1;
        std::istringstream lines(RunCommand(command, &status));
        EXPECT_EQ(status, 0);
        std::map<std::pair<int, int>, std::pair<int32_t, int32_t>> states;
        int channel = 0, offset = 0;
        int64_t w0 = 0, w1 = 0;
        // Each line holds a channel, an offset and two words. They are read as 64-bit numbers and
        // then narrowed to 32 bits, and the first line that doesn't parse ends the loop.
        while (lines >> channel >> offset >> w0 >> w1)
            states[{channel, offset}] = {static_cast<int32_t>(w0), static_cast<int32_t>(w1)};
        return states;
    }

    std::unique_ptr<SampleBankBrisvane> bank;
    std::vector<uint8_t> data;
    // The record shared by the tests, which change single fields of it and import it again.
    SampleRecordFields fields;
};

TEST_F(LegacyDecoderStates, StatesAtEachStartOffsetOfBothChannels)
{
    Import(*bank, 0, fields);
    const auto expected = PythonStates({100, 250});
    // Two offsets for each of two channels. If the decoder gave fewer, the lookups below would
    // throw.
    ASSERT_EQ(expected.size(), 4u);
    const SampleBrisvane* sample = bank->GetBrisvaneSample(0);
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE(channel);
        const struct
        {
            int startIndex, offset;
        } starts[] = {{1, 100}, {2, 250}};
        for (const auto& start : starts)
        {
            const auto [w0, w1] = expected.at({channel, start.offset});
            EXPECT_EQ(sample->GetDecompressorStateWord(start.startIndex, channel, 0), w0);
            EXPECT_EQ(sample->GetDecompressorStateWord(start.startIndex, channel, 1), w1);
            int16_t s0 = 0, s1 = 0;
            sample->GetStartOffsetMuLawDecompressorState(start.startIndex, channel, s0, s1);
            // The 16-bit view is the upper half of the 32-bit word.
            EXPECT_EQ(s0, static_cast<int16_t>(w0 >> 16));
            EXPECT_EQ(s1, static_cast<int16_t>(w1 >> 16));
            // Makes sure that the match isn't merely one zero with another.
            EXPECT_NE(w0, 0);
        }
        // These starts are at frame 0, where nothing has been decoded yet, so their states are
        // zero.
        for (int k : {0, 3, 4, 5, 6, 7, 8})
        {
            EXPECT_EQ(sample->GetDecompressorStateWord(k, channel, 0), 0) << k;
            EXPECT_EQ(sample->GetDecompressorStateWord(k, channel, 1), 0) << k;
        }
    }

    // One start offset at 1: the first output and the zeroed ring.
    fields.starts[1] = 1;
    fields.starts[2] = 0;
    // The loop-only start at the same frame must get the same state as additional start 1.
    fields.starts[8] = 1;
    Import(*bank, 1, fields);
    const auto first = PythonStates({1});
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int k : {1, 8})
        {
            EXPECT_EQ(bank->GetBrisvaneSample(1)->GetDecompressorStateWord(k, channel, 0),
                      first.at({channel, 1}).first);
            // After a single frame there is no earlier output, so the second word is still 0.
            EXPECT_EQ(bank->GetBrisvaneSample(1)->GetDecompressorStateWord(k, channel, 1), 0);
        }
    }
}

TEST_F(LegacyDecoderStates, AShortOrMissingFileLeavesTheStates)
{
    Import(*bank, 0, fields);
    SampleBrisvane* sample = bank->GetBrisvaneSample(0);
    // The state of channel 1 at frame 250, which is start 2 of the record.
    const int32_t before = sample->GetDecompressorStateWord(2, 1, 0);
    ASSERT_NE(before, 0);

    // Offsets past the data, including ones whose byte count is far beyond
    // any file: nothing is read or allocated, the states stay.
    for (uint32_t start : {2000u, 0x7FFFFFFFu})
    {
        fields.starts[2] = start;
        Import(*bank, 0, fields);
        EXPECT_EQ(sample->GetDecompressorStateWord(2, 1, 0), before);
    }
    // Offsets from 2^31 count as negative: the decode stops at the largest other.
    fields.starts[2] = 0x80000000u;
    // The largest valid offset is now 250, at start 1, so that start must get the state which
    // start 2 had at the same frame.
    fields.starts[1] = 250;
    Import(*bank, 0, fields);
    EXPECT_EQ(sample->GetDecompressorStateWord(1, 1, 0), before);

    // No file with this index is written. Sample 1 is imported for the first time here, so its
    // states are still zero and must stay so.
    fields.pcmFileIndex = 9;
    fields.starts[1] = 100;
    bank->GetBrisvaneSample(1)->ImportBrisvaneRecord(SampleRecord(fields), *bank);
    EXPECT_EQ(bank->GetBrisvaneSample(1)->GetDecompressorStateWord(1, 0, 0), 0);
}

TEST_F(LegacyDecoderStates, ASharerDecodesTheDataItPlays)
{
    Import(*bank, 0, fields);
    // The record sets neither compression nor coefficients. Those must come from sample 0, whose
    // data is played.
    SampleRecordFields sharer;
    sharer.sharedDataIndex = 0;
    // The same frame as start 2 of sample 0, so the two states must be equal although the start
    // indexes differ.
    sharer.starts[4] = 250;
    sharer.end = 1000;
    Import(*bank, 1, sharer);
    const SampleBrisvane* sample = bank->GetBrisvaneSample(1);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ(sample->GetDecompressorStateWord(4, channel, 0),
                  bank->GetBrisvaneSample(0)->GetDecompressorStateWord(2, channel, 0));
        EXPECT_EQ(sample->GetDecompressorStateWord(4, channel, 1),
                  bank->GetBrisvaneSample(0)->GetDecompressorStateWord(2, channel, 1));
    }
}
} // namespace
} // namespace Quorvane
