/*
 * Checks how a flat sample bank is read, looked up and validated, from the first byte of its
 * buffer to the start caches of its sources. Tests put a bank together with TestBankBuilder, or
 * with flatc from JSON, wrap the bytes in a SampleBankFlat and compare what its samples, zones and
 * sources return with worked values. The cases go from the raw format (identifier, verifier,
 * defaults) through note lookup and unit conversion to file naming and validation. The bank's file
 * paths lie under a temporary data root, so data files have to be written there before a bank can
 * validate. The last test also depends on order, because it installs an engine-wide sound library
 * partway through.
 */
#include "Bank/PCM/SampleBankFlat.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/SampleStartCache.h"

#include "Database/SoundLibrary.h"
#include "FlatBankTestSupport.h"
#include "Object/SoundLibraryBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace Quorvane
{
namespace
{
using namespace Testing;

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// search in the caller rather than as an error here.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes every data file the bank names, so that validation sees them.
void WriteDataFiles(const SampleBankFlat& bank)
{
    // The loop runs over handle entries, not samples, so it also writes files for indices that no
    // sample uses. Validation asks for each of those too.
    for (int i = 0; i < bank.GetNumPcmFileHandles(); ++i)
        WriteFile(bank.GetPcmFilePath(static_cast<uint32_t>(i)), std::vector<uint8_t>(64 + 4096));
}

// GoogleTest builds a new fixture for each test, so each one starts with its own data root. Banks
// are locals of the test bodies and are therefore gone before the root is.
class FlatBank : public ::testing::Test
{
  protected:
    // Hands the bytes straight to the bank without a file or SampleBankManager, so nothing is
    // verified on the way in. The caller keeps its vector and can build several banks from the
    // same bytes.
    std::unique_ptr<SampleBankFlat> Make(const std::vector<uint8_t>& bytes)
    {
        return std::make_unique<SampleBankFlat>(ToBuffer(bytes));
    }
    // Bank folders and data files resolve below this root, so it has to exist before a test asks
    // for a path or writes a file.
    TempDataRoot root;
};

// The JSON leaves out nearly every field, so the values checked below are the schema's defaults as
// they come through the accessors. The third sample sets a start and an end to show how the end is
// converted.
TEST_F(FlatBank, ABankWrittenByFlatcFromJsonReadsWithTheDefaults)
{
    const std::string json = root.Path() + "/bank.json";
    std::ofstream(json) << R"({
      "bank_number": 5, "vendor_name": "Tavu",
      "multi_samples": [ { "key_zones": [ { "sample_reference": {}, "top_key": 127 } ] } ],
      "samples": [
        { "data_location_type": "SampleDataSource", "data_location": {} },
        { "data_location_type": "SampleReference", "data_location": {} },
        { "data_location_type": "SampleDataSource", "data_location": {},
          "normal_start_offset_sample_frames": 10, "end_offset_sample_frames": 500 }
      ] })";
    int status = 0;
    // flatc takes the schema before the data and names its output after the input, so bank.json
    // becomes bank.bin in the directory given with -o.
    RunCommand(std::string(QUORVANE_FLATC) + " -b -o " + root.Path() + " " + QUORVANE_BANK_SCHEMA + " " +
                   json,
               &status);
    ASSERT_EQ(status, 0);

    SampleBankBuffer buffer = SampleBankManager::OpenAndReadBank(root.Path() + "/bank.bin", true);
    ASSERT_FALSE(buffer.IsEmpty());
    // FlatBuffers reads scalars in place, so the start of the buffer has to be aligned for the
    // fields inside it to be aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % SampleBankBuffer::kAlignment, 0u);
    // The buffer moves into the bank here, which is why its emptiness and address are checked
    // first.
    SampleBankFlat bank(std::move(buffer));
    ASSERT_EQ(bank.GetNumSamples(), 3);
    EXPECT_EQ(bank.GetBankName(), "");

    SampleBase* own = bank.GetSample(0);
    const SampleDataSourceBase* source = own->GetMutableSampleDataSource();
    EXPECT_FALSE(own->ReferencesOtherSampleData());
    EXPECT_EQ(source->GetNumChannels(), 1);
    EXPECT_EQ(source->GetSampleSizeBytes(), 1);
    EXPECT_EQ(source->GetCompressionType(), 0);
    EXPECT_EQ(source->GetFileHeaderSizeBytes(), 64);
    // With no end in the file, both the end and the reverse start that is taken from it read as
    // -1.
    EXPECT_EQ(own->GetEndOffsetSampleFrames(), -1);
    EXPECT_EQ(own->GetReverseOneShotStartOffsetSampleFrames(), -1);

    // A reference without an index plays sample 0.
    SampleBase* referencing = bank.GetSample(1);
    EXPECT_TRUE(referencing->ReferencesOtherSampleData());
    // A referencing sample has no source of its own; it hands out the very object that belongs to
    // the sample it refers to.
    EXPECT_EQ(referencing->GetMutableSampleDataSource(), source);

    SampleBase* ended = bank.GetSample(2);
    // The file stores the end as one past the last frame and the accessor gives the last frame
    // itself: 500 becomes 499. Played in reverse, the sample starts at that 499 and ends at the
    // normal start, 10.
    EXPECT_EQ(ended->GetEndOffsetSampleFrames(), 499);
    EXPECT_EQ(ended->GetReverseOneShotStartOffsetSampleFrames(), 499);
    EXPECT_EQ(ended->GetReverseOneShotEndOffsetSampleFrames(), 10);
    // The length counts frames 0 to 499 inclusive, so it is not shortened by the normal start of
    // 10.
    EXPECT_EQ(ended->GetLoopLengthSampleFrames(), 500);

    MultiSampleKeyZoneBase* zone = bank.GetMultiSample(0)->GetZone(0);
    EXPECT_FALSE(zone->HasRelativeSettings());
    EXPECT_EQ(zone->GetRelativeLevel(0), 0);
    EXPECT_EQ(zone->GetRelativePan(), 0);
    EXPECT_EQ(zone->GetChannelSelect(), 0);
    EXPECT_EQ(zone->GetSample(), own);
}

// The opposite direction to the previous test: bytes from the builder have to make sense to flatc
// under the same schema. This keeps the builder honest, since the other tests rest on its output.
TEST_F(FlatBank, ABankTheCodeBuildsDecodesWithFlatc)
{
    TestBankBuilder builder;
    builder.AddSourceSample({.frames = 1000, .caches = {{0, 999}}});
    builder.AddSimpleMultiSample();
    const std::string file = root.Path() + "/built.bnk";
    WriteFile(file, builder.Finish(7));
    int status = 0;
    // The "--" separates the schema from the binary to decode. Strict JSON puts quotes round the
    // field names, and the searches below include those quotes.
    RunCommand(std::string(QUORVANE_FLATC) + " --raw-binary -t --strict-json -o " + root.Path() + " " +
                   QUORVANE_BANK_SCHEMA + " -- " + file,
               &status);
    ASSERT_EQ(status, 0);
    const std::string json = ReadText(root.Path() + "/built.json");
    EXPECT_NE(json.find("\"bank_number\": 7"), std::string::npos) << json;
    EXPECT_NE(json.find("\"vendor_name\": \"Tavu\""), std::string::npos);
    EXPECT_NE(json.find("\"data_location_type\": \"SampleDataSource\""), std::string::npos);
    EXPECT_NE(json.find("\"last_byte\": 999"), std::string::npos);
}

// Writes the union's type and its value separately, so that they can disagree. The value is always
// a SampleReference table, whatever the type says, and the type may lie outside the enum.
std::vector<uint8_t> SampleWithLocationType(uint8_t type, bool withValue)
{
    TestBankBuilder builder;
    // FlatBuffers cannot nest tables while building, so the reference has to be finished before
    // the sample's builder is opened.
    auto reference = FB::CreateSampleReference(builder.fbb, 0);
    FB::SampleBuilder sample(builder.fbb);
    sample.add_data_location_type(static_cast<FB::SampleDataLocation>(type));
    if (withValue)
        sample.add_data_location(reference.Union());
    builder.samples.push_back(sample.Finish());
    builder.AddSimpleMultiSample();
    return builder.Finish();
}

TEST_F(FlatBank, TheVerifierAcceptsOnlyWellFormedBanksWithKnownLocationTypes)
{
    TestBankBuilder builder;
    builder.AddSourceSample();
    builder.AddSimpleMultiSample();
    const std::vector<uint8_t> good = builder.Finish();

    // A FlatBuffer starts with a 4-byte root offset followed by a 4-byte identifier. Overwriting
    // bytes 4 to 7 leaves the rest well formed, so a refusal can only come from the identifier.
    std::vector<uint8_t> otherId = good;
    std::memcpy(otherId.data() + 4, "TBnX", 4);
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 12);
    // Seven bytes is one short of the root offset plus the identifier, the least that can be
    // looked at.
    const std::vector<uint8_t> tooShort(good.begin(), good.begin() + 7);

    // Type 0 is the union's "none", for which a stray value is not looked at, so it passes with or
    // without one. Type 2 is the last known member; 3 and 255 name nothing, and a reader could not
    // tell which table they point to.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool bank;
    } cases[] = {
        {"valid", good, true},
        {"shorter than 8 bytes", tooShort, false},
        {"another identifier", otherId, false},
        {"truncated", truncated, false},
        {"type 0 without value", SampleWithLocationType(0, false), true},
        {"type 0 with a value", SampleWithLocationType(0, true), true},
        {"type 2", SampleWithLocationType(2, true), true},
        {"type 3", SampleWithLocationType(3, true), false},
        {"type 255", SampleWithLocationType(255, true), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The direct check and the verified read from disk have to agree on each case, so the same
        // bytes go through both.
        EXPECT_EQ(SampleBankFlat::VerifyBuffer(c.bytes.data(), c.bytes.size()), c.bank);
        const std::string path = root.Path() + "/case";
        WriteFile(path, c.bytes);
        EXPECT_EQ(!SampleBankManager::OpenAndReadBank(path, true).IsEmpty(), c.bank);
    }
    // Without verification only the identifier and the length are checked.
    WriteFile(root.Path() + "/short", tooShort);
    EXPECT_TRUE(SampleBankManager::OpenAndReadBank(root.Path() + "/short", false).IsEmpty());
    WriteFile(root.Path() + "/other", otherId);
    EXPECT_TRUE(SampleBankManager::OpenAndReadBank(root.Path() + "/other", false).IsEmpty());
    EXPECT_TRUE(SampleBankManager::OpenAndReadBank(root.Path() + "/missing", false).IsEmpty());

    // An unverified buffer that fails is an empty bank, which validation refuses.
    SampleBankFlat broken(ToBuffer(truncated));
    // Lookups on such a bank give null and the counts are 0, so loops over its samples simply do
    // not run.
    EXPECT_EQ(broken.GetNumSamples(), 0);
    EXPECT_EQ(broken.GetMultiSample(0), nullptr);
    EXPECT_FALSE(broken.ValidateBank());
}

TEST_F(FlatBank, ZonesAreFoundFromTheGuessOutward)
{
    // The pairs are bottom and top key, both inclusive. Note 59 belongs to zone 0 and note 60 to
    // zone 1, while 45 falls in the gap between 40 and 50 and finds nothing. Note 65 lies in both
    // overlapping zones, so its answer depends on where the search begins. Notes below the first
    // zone, above the last, or in an empty list also find nothing.
    struct Case
    {
        std::vector<std::pair<int, int>> zones;
        int note;
        int zone; // -1: none
    } cases[] = {
        {{{0, 59}, {60, 127}}, 60, 1}, // guess 0 fails the top key, found forwards
        {{{0, 59}, {60, 127}}, 59, 0},           {{{0, 59}, {60, 127}}, -1, -1},
        {{{0, 40}, {50, 127}}, 45, -1}, // a gap
        {{{0, 70}, {60, 127}}, 65, 0},  // overlap: nearest the guess
        {{{10, 20}, {30, 40}, {50, 60}}, 15, 0}, {{{10, 20}, {30, 40}, {50, 60}}, 127, -1},
        {{{10, 20}, {30, 40}, {50, 60}}, 5, -1}, {{}, 60, -1},
    };
    for (const Case& c : cases)
    {
        TestBankBuilder builder;
        builder.AddSourceSample();
        std::vector<flatbuffers::Offset<FB::KeyZone>> zones;
        for (auto [bottom, top] : c.zones)
            zones.push_back(builder.Zone(bottom, top, 0));
        builder.AddMultiSample(zones);
        auto bank = Make(builder.Finish());
        MultiSampleBase* multiSample = bank->GetMultiSample(0);
        // Zones are compared by address, so GetZone and GetZoneForNote have to hand out the same
        // object for the same zone.
        MultiSampleKeyZoneBase* expected = c.zone >= 0 ? multiSample->GetZone(c.zone) : nullptr;
        EXPECT_EQ(multiSample->GetZoneForNote(c.note), expected) << "note " << c.note;
    }

    // One zone per note is the tightest layout: being off by one in either direction would return
    // a neighbour, for any of the 128 notes.
    TestBankBuilder builder;
    builder.AddSourceSample();
    std::vector<flatbuffers::Offset<FB::KeyZone>> zones;
    for (int note = 0; note < 128; ++note)
        zones.push_back(builder.Zone(note, note, 0));
    builder.AddMultiSample(zones);
    auto bank = Make(builder.Finish());
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ(bank->GetMultiSample(0)->GetZoneForNote(note), bank->GetMultiSample(0)->GetZone(note));
}

// Pitches are semitones in 16.16 fixed point, measured from 48000 Hz. Doubling the rate adds an
// octave, so 96000 gives 12 * 65536 = 786432. Likewise 22050 is an octave below 44100: -96146 -
// 786432 = -882578.
TEST(SampleDataSource, BasePitchOfARate)
{
    const std::pair<uint32_t, int32_t> cases[] = {
        {22050, -882578}, {30000, -533257}, {31250, -486942}, {32000, -460033}, {35000, -358361},
        {40000, -206859}, {42000, -151502}, {44100, -96146},  {48000, 0},       {96000, 786432},
    };
    for (auto [rate, pitch] : cases)
        EXPECT_EQ(SampleDataSourceBase::CalculateBasePitch(rate), pitch) << rate;
}

// One sample and one zone carry nearly every optional field, with values chosen so that rounding,
// truncation and out-of-range indices each show a different result. Tables are finished before the
// builder that refers to them is opened, which explains the order of the steps.
TEST_F(FlatBank, AccessorsConvertAsTheFormatSays)
{
    TestBankBuilder builder;
    auto& fbb = builder.fbb;
    // Sample 0: mu-law stereo with every optional table.
    auto twoCoefficients = fbb.CreateVector(std::vector<int32_t>{-1200, 3400});
    // A coefficient set has to hold exactly two values. This one has three, so channel 1 reads
    // back as two zeros, although its normalization factor is still used.
    auto threeCoefficients = fbb.CreateVector(std::vector<int32_t>{1, 2, 3});
    std::vector<flatbuffers::Offset<FB::CompressionCoefficients>> coefficients = {
        FB::CreateCompressionCoefficients(fbb, twoCoefficients, 1.5f),
        FB::CreateCompressionCoefficients(fbb, threeCoefficients, 0.7f)};
    auto coefficientVector = fbb.CreateVector(coefficients);
    FB::SampleDataSourceBuilder source(fbb);
    source.add_num_channels(2);
    source.add_sample_size_bytes(1);
    source.add_compression(FB::Compression::MuLaw);
    source.add_compression_coefficients(coefficientVector);
    source.add_base_pitch(-1.5f);
    source.add_file_offset_bytes(100);
    auto sourceOffset = source.Finish();

    // Filter words sit in the upper 16 bits of a 32-bit value and the accessor returns that half.
    // For word 10 the first channel holds 10 and 11, the second 12 and -10; the negative one
    // survives exactly because its lower half is zero.
    auto filterStates = [&](int32_t word)
    {
        std::vector<flatbuffers::Offset<FB::FilterState>> states = {
            FB::CreateFilterState(fbb, word << 16, (word + 1) << 16),
            FB::CreateFilterState(fbb, (word + 2) << 16, -(word << 16))};
        return FB::CreateStereoFilterState(fbb, fbb.CreateVector(states));
    };
    auto normal = filterStates(10);
    auto loopOnly = filterStates(20);
    auto legato = filterStates(30);
    // One additional state is given against two additional offsets, so start index 1 has a decoder
    // state and index 2 has none.
    std::vector<flatbuffers::Offset<FB::StereoFilterState>> additional = {filterStates(40)};
    auto additionalVector = fbb.CreateVector(additional);
    auto decoder = FB::CreateMuLawDecompressorState(fbb, normal, loopOnly, legato, additionalVector);
    auto offsets = fbb.CreateVector(std::vector<uint32_t>{111, 222});
    FB::SampleBuilder sample(fbb);
    sample.add_data_location_type(FB::SampleDataLocation::SampleDataSource);
    sample.add_data_location(sourceOffset.Union());
    sample.add_normal_start_offset_sample_frames(5);
    sample.add_legato_start_offset_sample_frames(7);
    sample.add_loop_only_start_offset_sample_frames(8);
    sample.add_additional_start_offset_sample_frames(offsets);
    sample.add_loop_tune_cents(-1.29f);
    sample.add_always_reverse(true);
    sample.add_boost_12db(true);
    sample.add_mu_law_decompressor_state(decoder);
    builder.samples.push_back(sample.Finish());

    auto levels = fbb.CreateVector(std::vector<float>{49.5f, -49.5f});
    // Relative parameters are rounded to whole numbers with halves going away from zero: 10.4
    // becomes 10, -10.5 becomes -11 and 99.5 becomes 100.
    auto relative = FB::CreateRelativeParameters(fbb, 10.4f, -10.5f, 0, 0, 0, 0, 99.5f);
    auto reference = FB::CreateSampleReference(fbb, 0, FB::ChannelSelect::Right);
    FB::KeyZoneBuilder zone(fbb);
    zone.add_sample_reference(reference);
    zone.add_top_key(127);
    zone.add_original_key(60);
    zone.add_tune_cents(1.25f);
    zone.add_relative_level(levels);
    zone.add_relative_parameters(relative);
    builder.AddMultiSample({zone.Finish()}, 4, "Strings");
    auto bank = Make(builder.Finish());

    EXPECT_EQ(bank->GetBankName(), "Test Bank");
    EXPECT_EQ(bank->GetMultiSample(1), nullptr);
    EXPECT_EQ(bank->GetMultiSample(-1), nullptr);
    EXPECT_EQ(bank->GetSample(1), nullptr);
    MultiSampleBase* multiSample = bank->GetMultiSample(0);
    EXPECT_EQ(multiSample->GetMultiSampleName(), "Strings");
    EXPECT_EQ(multiSample->GetValidStartOffsets(), 4);
    EXPECT_EQ(multiSample->GetZone(1), nullptr);

    MultiSampleKeyZoneBase* keyZone = multiSample->GetZone(0);
    EXPECT_EQ(keyZone->GetTuneTenthsOfCents(), 13); // 12.5 rounds away from zero
    EXPECT_EQ(keyZone->GetRelativeLevel(0), 50);
    EXPECT_EQ(keyZone->GetRelativeLevel(1), -50);
    // Only two levels were stored; an index past them reads as 0, the same as a zone without
    // levels.
    EXPECT_EQ(keyZone->GetRelativeLevel(2), 0);
    EXPECT_EQ(keyZone->GetRelativePan(), 10);
    EXPECT_EQ(keyZone->GetRelativeFilterCutoff(), -11);
    EXPECT_EQ(keyZone->GetRelativeLowBoost(), 100);
    EXPECT_EQ(keyZone->GetChannelSelect(), 2);
    EXPECT_TRUE(keyZone->HasRelativeSettings());

    SampleBase* s = bank->GetSample(0);
    EXPECT_EQ(s->GetLoopTuneTenthsOfCents(), -12); // -12.9 truncates
    EXPECT_TRUE(s->GetAlwaysReverse());
    EXPECT_TRUE(s->GetBoost12dB());
    EXPECT_FALSE(s->GetOneShot());
    // Index 0 is the normal start, 7 the legato start and 8 the loop-only start, while 1 to 6 look
    // into the additional list. Two offsets were given, so 1 and 2 find 111 and 222, and 3 and 6
    // give 0, as do 9 and -1 outside the range.
    const std::pair<int, uint32_t> starts[] = {{0, 5}, {1, 111}, {2, 222}, {3, 0}, {6, 0},
                                               {7, 7}, {8, 8},   {9, 0},   {-1, 0}};
    for (auto [index, frames] : starts)
        EXPECT_EQ(s->GetStartOffsetSampleFrames(index), frames) << index;

    // The indices mean the same as for the start offsets. Index 7 on channel 1 reads the legato
    // state built from 30, so 32 and -30. An index without a state, or a third channel, gives
    // zeros.
    const struct
    {
        int index, channel;
        int16_t s0, s1;
    } states[] = {{0, 0, 10, 11}, {0, 1, 12, -10}, {8, 0, 20, 21}, {7, 1, 32, -30},
                  {1, 0, 40, 41}, {2, 0, 0, 0},    {0, 2, 0, 0}};
    for (const auto& state : states)
    {
        // Starting from -99 shows that the call writes zeros when there is no state, rather than
        // leaving its outputs alone.
        int16_t s0 = -99;
        int16_t s1 = -99;
        s->GetStartOffsetMuLawDecompressorState(state.index, state.channel, s0, s1);
        EXPECT_EQ(s0, state.s0) << state.index << "/" << state.channel;
        EXPECT_EQ(s1, state.s1) << state.index << "/" << state.channel;
    }

    SampleDataSourceBase* data = s->GetMutableSampleDataSource();
    EXPECT_EQ(data->GetCompressionType(), 1);
    // -1.5 semitones * 65536 = -98304. The base pitch stored in the file is used here, not one
    // worked out from a sample rate.
    EXPECT_EQ(data->GetBasePitch(), -98304);
    int16_t c0 = 0;
    int16_t c1 = 0;
    data->GetMuLawCoefficients(0, c0, c1);
    EXPECT_EQ(c0, -1200);
    EXPECT_EQ(c1, 3400);
    data->GetMuLawCoefficients(1, c0, c1); // three values: none
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(c1, 0);
    // The factor is scaled by 8192 and cut to an integer: 1.5 gives 12288, and 0.7 gives 5734.4,
    // so 5734. A channel without an entry gives 0.
    EXPECT_EQ(data->GetNormalizationFactorQ15(0), 12288);
    EXPECT_EQ(data->GetNormalizationFactorQ15(1), 5734);
    EXPECT_EQ(data->GetNormalizationFactorQ15(2), 0);
    // Frame 10 of a two-channel, one-byte source lies 20 bytes past the source's offset of 100.
    // The absolute position adds the 64-byte file header: 120 + 64 = 184.
    EXPECT_EQ(data->GetFilePositionForSampleFrame(10), 120);
    EXPECT_EQ(data->GetAbsoluteFilePositionForSampleFrame(10), 184);
    // base pitch -1.5 semitones, 9 semitones up from key 60, 1.3 cents
    EXPECT_EQ(keyZone->GetTuneOffset(), -98304 + 9 * 65536 + 13 * 65536 / 1000);

    // No zone or multisample setting asks for reverse here; both answers come from the
    // always-reverse flag of the sample that the zone plays.
    EXPECT_TRUE(multiSample->IsReverseLooping());
    EXPECT_TRUE(multiSample->HasReverseSamples());
}

TEST_F(FlatBank, StereoCountsOnlyWhereTheZonePlaysBothChannels)
{
    // A two-channel sample is not enough. A zone that picks its left or right channel plays just
    // one, so the multisample does not count as stereo.
    const struct
    {
        uint8_t channels;
        FB::ChannelSelect select;
        bool stereo;
    } cases[] = {
        {2, FB::ChannelSelect::Original, true},
        {2, FB::ChannelSelect::Left, false},
        {2, FB::ChannelSelect::Right, false},
        {1, FB::ChannelSelect::Original, false},
    };
    for (const auto& c : cases)
    {
        TestBankBuilder builder;
        builder.AddSourceSample({.channels = c.channels});
        builder.AddMultiSample({builder.Zone(0, 127, 0, c.select)});
        auto bank = Make(builder.Finish());
        EXPECT_EQ(bank->GetMultiSample(0)->HasStereoSamples(), c.stereo);
    }
}

// The count makes start indices valid in the order 0, 8, 7, 1, 2 and so on, not in numeric order.
// Index 0 is valid even with a count of 0, a count of 1 adds 8, and a count of 2 adds 7. From
// there an index i from 1 to 6 needs a count of at least i + 2: with 4, index 2 is valid and 3 is
// not.
TEST_F(FlatBank, AdditionalStartOffsetsFollowTheValidCount)
{
    const struct
    {
        int valid, index;
        bool result;
    } cases[] = {
        {0, 0, true},  {0, 7, false}, {0, 8, false}, {0, 1, false}, {1, 8, true},
        {1, 7, false}, {2, 7, true},  {2, 1, false}, {3, 1, true},  {3, 2, false},
        {4, 2, true},  {4, 3, false}, {8, 6, true},  {8, 7, true},
    };
    for (const auto& c : cases)
    {
        TestBankBuilder builder;
        builder.AddSourceSample();
        builder.AddMultiSample({builder.Zone(0, 127, 0)}, static_cast<int8_t>(c.valid));
        auto bank = Make(builder.Finish());
        EXPECT_EQ(bank->GetMultiSample(0)->HasValidAdditionalStartOffset(c.index), c.result)
            << "V " << c.valid << " index " << c.index;
    }
}

TEST_F(FlatBank, FilesAreNamedFromTheBankUuid)
{
    TestBankBuilder builder;
    builder.AddSourceSample();
    builder.AddSimpleMultiSample();
    // Only the low 16 bits of the bank number go into names and keys, so 0x10005 reads as 5
    // throughout.
    auto bank = Make(builder.Finish(0x10005));
    const std::string folder = root.Collections() + "/Sample/00-0005";
    EXPECT_EQ(bank->GetFolder(), folder);
    // The numbers are written low byte first: 0500 is bank 5 and 03000000 is file 3. The
    // start-cache file takes its index from the top of the range, 0xfffffffe, which appears as
    // feffffff and cannot meet a data file's index.
    EXPECT_EQ(bank->GetPcmFilePath(3), folder + "/54617675-0000-0000-0004-050003000000");
    EXPECT_EQ(bank->GetPcmFilePath(SampleBankBase::kStartCacheFileIndex),
              folder + "/54617675-0000-0000-0004-0500feffffff");
    EXPECT_EQ(bank->GetBankKey(), 5u);
    EXPECT_EQ(bank->GetCollectionUuid().toString(), "54617675-0000-0000-0001-0500ffffffff");

    // The folder's prefix comes from the vendor: 00 for the builder's usual one, 01 for JEX, and
    // FF for a name that is not recognised.
    const std::pair<const char*, std::string> vendors[] = {{"JEX", "01-0005"}, {"Other", "FF-0005"}};
    for (const auto& [vendor, name] : vendors)
    {
        TestBankBuilder other;
        other.AddSourceSample();
        other.AddSimpleMultiSample();
        auto otherBank = Make(other.Finish(5, vendor));
        EXPECT_EQ(otherBank->GetFolder(), root.Collections() + "/Sample/" + name);
    }
}

// The handle list is as long as the highest file index plus one. Files 0 and 3 therefore give four
// entries, with 1 and 2 present though unused, and each entry is -1 because building a bank opens
// nothing.
TEST_F(FlatBank, FileHandleEntriesCoverEveryPlayedDataFile)
{
    TestBankBuilder builder;
    builder.AddSourceSample({.fileIndex = 0});
    builder.AddSourceSample({.fileIndex = 3});
    builder.AddReferenceSample(1);
    builder.AddSimpleMultiSample();
    auto bank = Make(builder.Finish());
    EXPECT_EQ(bank->GetNumPcmFileHandles(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bank->GetPcmFileHandle(i), -1);
    // Sample 2 refers to sample 1, so index and path are those of sample 1's source.
    EXPECT_EQ(bank->GetSample(2)->GetMutableSampleDataSource()->GetPcmFileIndex(), 3);
    EXPECT_EQ(bank->GetSample(2)->GetMutableSampleDataSource()->GetFilePath(), bank->GetPcmFilePath(3));

    EXPECT_FALSE(bank->ValidateBank()); // no data files yet
    WriteDataFiles(*bank);
    EXPECT_TRUE(bank->ValidateBank());
    std::filesystem::remove(bank->GetPcmFilePath(2));
    EXPECT_FALSE(bank->ValidateBank()); // every file 0..n-1, used or not
}

TEST_F(FlatBank, ValidationRefusesBadIndicesChainsAndRanges)
{
    using Build = void (*)(TestBankBuilder&);
    // The builders are lambdas without captures, so they convert to plain function pointers and
    // can work only on the builder passed to them.
    const struct
    {
        const char* name;
        Build build;
        bool valid;
    } cases[] = {
        {"plain",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample();
             b.AddSimpleMultiSample();
         },
         true},
        {"reference one level",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample();
             b.AddReferenceSample(0);
             // The zone plays sample 1, which takes its data from sample 0. One step of reference
             // is the most that is allowed.
             b.AddMultiSample({b.Zone(0, 127, 1)});
         },
         true},
        {"no multisample", [](TestBankBuilder& b) { b.AddSourceSample(); }, false},
        {"no sample", [](TestBankBuilder& b) { b.AddSimpleMultiSample(); }, false},
        {"zone index out of range",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample();
             b.AddMultiSample({b.Zone(0, 127, 1)});
         },
         false},
        {"zone without reference",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample();
             // A zero offset leaves the sample reference out of the table, which differs from a
             // reference that is present but has no index.
             std::vector<flatbuffers::Offset<FB::KeyZone>> zones = {FB::CreateKeyZone(b.fbb, 0, 0, 127)};
             b.AddMultiSample(zones);
         },
         false},
        {"reference out of range",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample();
             b.AddReferenceSample(9);
             b.AddSimpleMultiSample();
         },
         false},
        {"reference to a reference",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample();
             b.AddReferenceSample(0);
             // Sample 2 leads to 1 and then to 0, one step too many even though the chain ends at
             // real data.
             b.AddReferenceSample(1);
             b.AddSimpleMultiSample();
         },
         false},
        {"self reference",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample();
             // Sample 0 is the source, so this sample is itself number 1 and points to itself.
             b.AddReferenceSample(1);
             b.AddSimpleMultiSample();
         },
         false},
        {"loop",
         [](TestBankBuilder& b)
         {
             b.AddReferenceSample(1);
             b.AddReferenceSample(0);
             b.AddSimpleMultiSample();
         },
         false},
        {"no data location",
         [](TestBankBuilder& b)
         {
             // A sample created without arguments has neither a location type nor a location.
             b.samples.push_back(FB::CreateSample(b.fbb));
             b.AddSimpleMultiSample();
         },
         false},
        {"file index 127",
         [](TestBankBuilder& b)
         {
             // 127 is the last data file a bank will open, so the handle list reaches its full 128
             // entries here.
             b.AddSourceSample({.fileIndex = 127});
             b.AddSimpleMultiSample();
         },
         true},
        {"negative file index",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample({.fileIndex = -1});
             b.AddSimpleMultiSample();
         },
         false},
        {"no channels",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample({.channels = 0});
             b.AddSimpleMultiSample();
         },
         false},
        {"cache inside the data",
         [](TestBankBuilder& b)
         {
             // Ten frames of two bytes from offset 100 fill bytes 100 to 119. Both ends of a cache
             // are inclusive, so 100 to 119 covers all of it and 110 to 110 is a cache of one
             // byte.
             b.AddSourceSample({.offset = 100, .frames = 10, .bytes = 2, .caches = {{100, 119}, {110, 110}}});
             b.AddSimpleMultiSample();
         },
         true},
        {"cache first after last",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample({.offset = 100, .frames = 10, .bytes = 2, .caches = {{110, 109}}});
             b.AddSimpleMultiSample();
         },
         false},
        {"cache past the data",
         [](TestBankBuilder& b)
         {
             // Byte 120 is the first one past the data, so this range is too long by a single
             // byte.
             b.AddSourceSample({.offset = 100, .frames = 10, .bytes = 2, .caches = {{100, 120}}});
             b.AddSimpleMultiSample();
         },
         false},
        {"cache before the data",
         [](TestBankBuilder& b)
         {
             b.AddSourceSample({.offset = 100, .frames = 10, .bytes = 2, .caches = {{99, 110}}});
             b.AddSimpleMultiSample();
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBankBuilder builder;
        c.build(builder);
        auto bank = Make(builder.Finish());
        // With the data files in place, a refusal has to come from the bank's contents and not
        // from a missing file.
        WriteDataFiles(*bank);
        EXPECT_EQ(bank->ValidateBank(), c.valid);
        // Whatever the bank, every sample hands out a source.
        for (int s = 0; s < bank->GetNumSamples(); ++s)
            EXPECT_NE(bank->GetSample(s)->GetMutableSampleDataSource(), nullptr);
    }
}

// A bank can leave its start caches to a preload file only when the library marks its collection
// for preload and the start-cache file exists. The three banks below, built from the same bytes,
// meet neither condition, then the first, then both.
TEST_F(FlatBank, StartCachesAreMadeUnlessThePreloadFileServesThem)
{
    TestBankBuilder builder;
    builder.AddSourceSample({.frames = 1000, .caches = {{0, 99}, {200, 299}}});
    builder.AddReferenceSample(0);
    builder.AddSimpleMultiSample();
    const std::vector<uint8_t> bytes = builder.Finish();

    {
        auto bank = Make(bytes); // no library: not preloadable
        EXPECT_FALSE(bank->AreStartCachesPreloadable());
        SampleDataSourceBase* source = bank->GetSample(0)->GetMutableSampleDataSource();
        ASSERT_EQ(source->GetNumStartCaches(), 2);
        EXPECT_EQ(source->GetStartCache(1)->GetFirstByte(), 200u);
        EXPECT_EQ(source->GetStartCache(1)->GetLastByte(), 299u);
        EXPECT_FALSE(source->GetStartCache(1)->IsReversed());
        EXPECT_EQ(source->GetStartCache(0)->GetSampleDataSource(), source);
    }

    // This has to equal the uuid that the bank works out for itself, or the preload mark set below
    // would belong to another collection.
    const TavuUuid collection(0, TavuUuid::KindSample, 5, TavuUuid::CollectionIndex);
    // The store on a root of its own, with the collection installed and marked.
    const std::string libraryRoot = root.Path() + "/Internal/";
    std::filesystem::create_directories(libraryRoot + "Collections/Sample/00-0005");
    SoundLibrary library(Poco::Path(libraryRoot), nullptr);
    // The library is installed through a static setter, not passed to a bank, so the check without
    // a library has to come before this line.
    SoundLibraryBase::SetEngineSoundLibrary(&library);
    library.SetCollectionPreload(collection, true);
    {
        auto bank = Make(bytes); // set to preload, but no start-cache file
        EXPECT_FALSE(bank->AreStartCachesPreloadable());
        EXPECT_EQ(bank->GetSample(0)->GetMutableSampleDataSource()->GetNumStartCaches(), 2);
        // The path comes from the bank in this block, so the file is written here; the next bank
        // is then built with the file already present.
        WriteFile(bank->GetPcmFilePath(SampleBankBase::kStartCacheFileIndex), std::vector<uint8_t>(64));
    }
    auto bank = Make(bytes);
    EXPECT_TRUE(bank->AreStartCachesPreloadable());
    // No caches are created for the source, since the preload file is to serve them. The last
    // check keeps two states apart: the bank may be preloaded, but nothing has loaded it yet.
    EXPECT_EQ(bank->GetSample(0)->GetMutableSampleDataSource()->GetNumStartCaches(), 0);
    EXPECT_FALSE(bank->IsSampleCachePreloaded());
}
} // namespace
} // namespace Quorvane
