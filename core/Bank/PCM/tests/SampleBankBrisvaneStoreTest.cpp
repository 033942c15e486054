/*
 * Fills a legacy bank from made-up records, stores it as a FlatBuffers bank and checks what was
 * written. The fixture's import helpers fill the bank, and Finish serializes it into the fixture's
 * byte vector, verifies it and returns the root table, which points into those bytes. Two tests
 * read the tables directly against hand-worked values. The third generates a bank from a fixed
 * seed, passes the file through flatc and Python, then opens the same bytes as a SampleBankFlat
 * and compares it with the legacy bank view by view.
 */
#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "Bank/PCM/SampleBankFlat.h"
#include "Bank/PCM/SampleStartCache.h"
#include "BrisvaneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace Quorvane
{
namespace
{
using namespace Testing;

// The bank written as the upload service saves it: multisamples, then
// samples, into one builder.
std::vector<uint8_t> StoreLegacyBank(const SampleBankBrisvane& bank)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    std::vector<flatbuffers::Offset<FB::MultiSample>> multiSamples;
    // FlatBuffers can't build one table inside another, so each child is finished here and only
    // its offset is kept for the vectors below.
    for (int m = 0; m < bank.GetNumMultiSamples(); ++m)
        multiSamples.push_back(bank.GetBrisvaneMultiSample(m)->Store(builder));
    std::vector<flatbuffers::Offset<FB::Sample>> samples;
    for (int s = 0; s < bank.GetNumSamples(); ++s)
        samples.push_back(bank.GetBrisvaneSample(s)->Store(builder));
    // Strings and vectors must also be complete before CreateBank starts the bank's own table.
    const auto vendor = builder.CreateString("Tavu");
    const auto name = builder.CreateString(std::string(bank.GetBankName()));
    const auto multiVector = builder.CreateVector(multiSamples);
    const auto sampleVector = builder.CreateVector(samples);
    FB::FinishBankBuffer(
        builder, FB::CreateBank(builder, 0, bank.GetBankNumber(), vendor, name, multiVector, sampleVector));
    // The bytes are copied out because the builder frees its buffer when this function returns.
    return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// Turns an absent vector into an empty one, so callers that care about the difference must test
// the pointer themselves.
std::vector<uint32_t> ToVector(const flatbuffers::Vector<uint32_t>* values)
{
    return values != nullptr ? std::vector<uint32_t>(values->begin(), values->end())
                             : std::vector<uint32_t>();
}

class LegacyConversion : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        bank = std::make_unique<SampleBankBrisvane>(9);
        bank->SetBankName("Uploaded");
    }
    // The bank is passed along because a record can name another sample of it by index. A sample
    // that is shared has to be imported before its sharer.
    void ImportSample(int index, const SampleRecordFields& fields)
    {
        bank->GetBrisvaneSample(index)->ImportBrisvaneRecord(SampleRecord(fields), *bank);
    }
    void ImportZone(int index, const KeyZoneRecordFields& fields)
    {
        bank->GetKeyZone(index)->ImportBrisvaneRecord(KeyZoneRecord(fields), *bank);
    }
    // Stores the bank as it is now. The returned table points into the bytes member, so it is
    // valid until the next call or the end of the test. The check is an EXPECT because gtest's
    // ASSERT macros can't be used in a function that returns a value.
    const FB::Bank* Finish()
    {
        bytes = StoreLegacyBank(*bank);
        EXPECT_TRUE(SampleBankFlat::VerifyBuffer(bytes.data(), bytes.size()));
        return FB::GetBank(bytes.data());
    }

    // Members are destroyed in reverse order, so the bank goes before the data root.
    TempDataRoot root;
    std::unique_ptr<SampleBankBrisvane> bank;
    std::vector<uint8_t> bytes;
};

TEST_F(LegacyConversion, SampleTablesKeepTheRecordsRules)
{
    bank->ResizeBank(0, 0, 6);
    struct Case
    {
        // Starts 1 to 6 of the record, in order.
        std::vector<uint32_t> additional;
        // The vector expected in the table. Trailing zeros go first, then repeats of the last
        // value: 100, 200, 200, 200, 0, 0 becomes 100, 200. Leading zeros stay, because a start is
        // found by its position: 0, 0, 300 keeps 300 as start 3.
        std::vector<uint32_t> written;
    } starts[] = {
        {{100, 200, 200, 200, 0, 0}, {100, 200}},
        {{0, 0, 300, 0, 0, 0}, {0, 0, 300}},
        {{0, 0, 0, 0, 0, 0}, {}},
        {{1500, 5, 0, 0, 0, 0}, {999, 5}}, // beyond the last frame: the last frame
    };
    // The cases fill samples 0 to 3. Samples 4 and 5 are made separately below.
    for (int s = 0; s < 4; ++s)
    {
        SampleRecordFields fields;
        // The record's start 0 is the normal start, so additional start k sits at k - 1 in the
        // case's list.
        for (int k = 1; k <= 6; ++k)
            fields.starts[k] = starts[s].additional[static_cast<std::size_t>(k - 1)];
        // Half of 48000 Hz, to give sample 1 a base pitch one octave down.
        fields.sampleRate = s == 1 ? 24000 : 48000;
        ImportSample(s, fields);
    }
    SampleRecordFields fields;
    fields.starts[0] = 5000; // past the end
    // The loop start equals the end, which is one frame too far, so it is stored as 999.
    fields.loopStart = 1000;
    fields.starts[7] = 500; // legato equal to loop only
    fields.starts[8] = 500;
    fields.reverseOneShotStart = 800;
    // The end lies above the start of 800. A reverse one-shot plays downwards, so the stored end
    // is held at 800.
    fields.reverseOneShotEnd = 900;
    fields.loopTune = -5;
    fields.loopFineTune = 3;
    // In order: one-shot, always reverse, 12 dB boost, play from RAM.
    fields.flags = 0x02 | 0x04 | 0x08 | 0x80;
    ImportSample(4, fields);
    SampleRecordFields sharing;
    // Sample 2 is already imported and has its own data, so this sample becomes a reference to it.
    sharing.sharedDataIndex = 2;
    sharing.starts[7] = 600;
    sharing.starts[8] = 1000; // loop only at the end: not written
    ImportSample(5, sharing);

    const FB::Bank* flat = Finish();
    // Stops the test here on a wrong count, since the Get calls below index up to 5.
    ASSERT_EQ(flat->samples()->size(), 6u);
    for (int s = 0; s < 4; ++s)
    {
        SCOPED_TRACE(s);
        const FB::Sample* sample = flat->samples()->Get(s);
        EXPECT_EQ(ToVector(sample->additional_start_offset_sample_frames()), starts[s].written);
        // With nothing to write the vector is left out altogether, not stored empty. ToVector
        // hides that difference, so the pointer is tested too.
        EXPECT_EQ(sample->additional_start_offset_sample_frames() == nullptr, starts[s].written.empty());
        // Uncompressed: a state table without fields, no coefficients.
        const FB::MuLawDecompressorState* state = sample->mu_law_decompressor_state();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->normal_start_offset_filter_state(), nullptr);
        EXPECT_EQ(state->legato_start_offset_filter_state(), nullptr);
        EXPECT_EQ(state->loop_only_start_offset_filter_state(), nullptr);
        // Forced, one per additional start, zero states included.
        const auto* additionalStates = state->additional_start_offset_filter_states();
        // The states run parallel to the written starts, so the first case has two and the
        // all-zero case none.
        EXPECT_EQ(additionalStates != nullptr ? additionalStates->size() : 0u, starts[s].written.size());
        const FB::SampleDataSource* source = sample->data_location_as_SampleDataSource();
        ASSERT_NE(source, nullptr);
        // Unlike the additional starts, these vectors are present even when empty, so the pointer
        // must not be null and the size must be 0.
        ASSERT_NE(source->compression_coefficients(), nullptr);
        EXPECT_EQ(source->compression_coefficients()->size(), 0u);
        ASSERT_NE(source->extra_sample_start_caches(), nullptr);
        EXPECT_EQ(source->extra_sample_start_caches()->size(), 0u);
        EXPECT_EQ(source->compression(), FB::Compression::Linear);
    }
    // The stored pitch is in semitones relative to 48000 Hz: 12 * log2(24000 / 48000) = -12.
    EXPECT_EQ(flat->samples()->Get(0)->data_location_as_SampleDataSource()->base_pitch(), 0.0f);
    EXPECT_EQ(flat->samples()->Get(1)->data_location_as_SampleDataSource()->base_pitch(), -12.0f);

    const FB::Sample* limited = flat->samples()->Get(4);
    // The frame count is 1000, so 5000 is limited to the last frame, 999.
    EXPECT_EQ(limited->normal_start_offset_sample_frames(), 999u);
    EXPECT_EQ(limited->loop_start_offset_sample_frames(), 999u);
    // The table holds the end as one past the last frame, while the GetEndOffsetSampleFrames view
    // answers the last frame itself.
    EXPECT_EQ(limited->end_offset_sample_frames(), 1000u);
    EXPECT_EQ(limited->loop_only_start_offset_sample_frames(), 500u);
    // The legato start equals the loop-only start of 500, so just the latter is written and this
    // field reads its default.
    EXPECT_EQ(limited->legato_start_offset_sample_frames(), 0u);
    EXPECT_EQ(limited->reverse_one_shot_start_offset_sample_frames(), 800u);
    EXPECT_EQ(limited->reverse_one_shot_end_offset_sample_frames(), 800u);
    // The two tunes add up as cents and tenths of a cent: -5 + 0.3 = -4.7.
    EXPECT_FLOAT_EQ(limited->loop_tune_cents(), -4.7f);
    EXPECT_TRUE(limited->one_shot());
    EXPECT_TRUE(limited->always_reverse());
    EXPECT_TRUE(limited->boost_12db());
    EXPECT_TRUE(limited->play_from_ram());

    const FB::Sample* reference = flat->samples()->Get(5);
    // The union accessor below returns null for any other type, so a wrong type has to end the
    // test.
    ASSERT_EQ(reference->data_location_type(), FB::SampleDataLocation::SampleReference);
    EXPECT_EQ(reference->data_location_as_SampleReference()->sample_index(), 2);
    EXPECT_EQ(reference->data_location_as_SampleReference()->channel_select(), FB::ChannelSelect::Original);
    // 600 differs from the loop-only start and lies before the end, so it is written. The
    // loop-only start of 1000 equals the end and reads 0.
    EXPECT_EQ(reference->legato_start_offset_sample_frames(), 600u);
    EXPECT_EQ(reference->loop_only_start_offset_sample_frames(), 0u);
    EXPECT_EQ(reference->reverse_one_shot_start_offset_sample_frames(), 0u);
    EXPECT_EQ(reference->reverse_one_shot_end_offset_sample_frames(), 0u);
}

TEST_F(LegacyConversion, KeyZoneAndMultiSampleTables)
{
    bank->ResizeBank(1, 4, 1);
    ImportSample(0, SampleRecordFields());
    // The arguments are the first zone, the zone count, the valid start offsets and the name. The
    // name loses its trailing spaces first, which leaves the -R at the end to be dropped as well.
    bank->GetBrisvaneMultiSample(0)->ImportBrisvaneRecord(MultiSampleRecord(0, 4, -2, "Warm Pad-R  "));
    struct Case
    {
        int8_t level0, level1;
        // The levels expected in the table. A value v becomes v * 100 / 99 to one decimal, so 25
        // gives 25.3. A trailing zero is dropped, but a zero in front stays to hold the place of
        // channel 0.
        std::vector<float> levels;
        uint8_t pan;
        int8_t parameter;
        // Whether the table of relative parameters is written. Pan or a parameter away from
        // neutral calls for it. Levels alone don't, as the second case shows.
        bool relative;
    } cases[] = {
        {0, 0, {}, 64, 0, false},
        {0, 25, {0.0f, 25.3f}, 64, 0, false},
        {25, 0, {25.3f}, 65, 0, true},
        {-99, 50, {-100.0f, 50.5f}, 64, 3, true},
    };
    for (int z = 0; z < 4; ++z)
    {
        KeyZoneRecordFields fields;
        fields.level0 = cases[z].level0;
        fields.level1 = cases[z].level1;
        fields.pan = cases[z].pan;
        // Index 5 is the low boost.
        fields.parameters[5] = cases[z].parameter;
        fields.tune = 12;
        fields.fineTune = -4;
        // Four zones of 30 keys, with the top keys 29, 59, 89 and 119.
        fields.topKey = static_cast<uint8_t>(30 * z + 29);
        fields.originalKey = 60;
        fields.flags = z == 3 ? 1 : 0;
        // Runs from 0 to 3. The value 3 names no channel and is stored as Original.
        fields.channelSelect = static_cast<uint8_t>(z);
        ImportZone(z, fields);
        // The bottom key is set apart from the record. For zone 0 the value doesn't fit in a byte,
        // and its low byte, 0, is what the table holds.
        bank->GetKeyZone(z)->SetBottomKey(z == 0 ? 0x100 : 30 * z);
    }

    const FB::Bank* flat = Finish();
    const FB::MultiSample* multi = flat->multi_samples()->Get(0);
    EXPECT_EQ(multi->name()->str(), "Warm Pad");
    // The table keeps the sign, whereas the legacy view GetValidStartOffsets answers the same byte
    // as 0 to 255.
    EXPECT_EQ(multi->valid_start_offsets(), -2);
    ASSERT_EQ(multi->key_zones()->size(), 4u);
    const FB::ChannelSelect selects[] = {FB::ChannelSelect::Original, FB::ChannelSelect::Left,
                                         FB::ChannelSelect::Right, FB::ChannelSelect::Original};
    for (int z = 0; z < 4; ++z)
    {
        SCOPED_TRACE(z);
        const FB::KeyZone* zone = multi->key_zones()->Get(z);
        // The level vector is present even for the first case, where it has no elements.
        ASSERT_NE(zone->relative_level(), nullptr);
        EXPECT_EQ(std::vector<float>(zone->relative_level()->begin(), zone->relative_level()->end()),
                  cases[z].levels);
        EXPECT_EQ(zone->relative_parameters() != nullptr, cases[z].relative);
        EXPECT_EQ(zone->sample_reference()->sample_index(), 0);
        EXPECT_EQ(zone->sample_reference()->channel_select(), selects[z]);
        EXPECT_EQ(zone->bottom_key(), z == 0 ? 0 : 30 * z);
        EXPECT_EQ(zone->top_key(), 30 * z + 29);
        EXPECT_EQ(zone->original_key(), 60);
        EXPECT_EQ(zone->fixed_pitch(), z == 3);
        // 12 cents and -4 tenths: 12 - 0.4 = 11.6.
        EXPECT_FLOAT_EQ(zone->tune_cents(), 11.6f);
    }
    // Pan 64 is the centre and there are 63 steps above it, so 65 is 1 / 63 of the way, about 1.59
    // percent.
    EXPECT_FLOAT_EQ(multi->key_zones()->Get(2)->relative_parameters()->pan(), 100.0f / 63.0f);
    EXPECT_FLOAT_EQ(multi->key_zones()->Get(3)->relative_parameters()->low_boost(), 3.0f);
}

// A generated bank, stored, checked by flatc and read back as a flat bank:
// every view answers as the legacy bank did, except where the conversion
// or the flat readers change the value on purpose.
TEST_F(LegacyConversion, AGeneratedBankReadsBackAsAFlatBank)
{
    constexpr int kSamples = 24;
    constexpr int kMultiSamples = 3;
    constexpr int kZonesEach = 4;
    bank->ResizeBank(kMultiSamples, kMultiSamples * kZonesEach, kSamples);
    // The seed is fixed, and the standard defines the sequence of mt19937, so a failure can be
    // repeated. The order of the calls below is part of the bank: one more draw changes what
    // follows it.
    std::mt19937 random(8122);
    // Gives 0 to n - 1, so n must not be 0.
    auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };

    // Compressed stereo samples decode their states from this file.
    std::vector<uint8_t> codes(40000);
    for (uint8_t& code : codes)
        code = static_cast<uint8_t>(random());
    // Has to be written before the imports, because importing a compressed sample decodes its
    // states from this file.
    WriteBankPcmImage(*bank, 0, codes);

    const uint32_t rates[] = {22050, 24000, 32000, 44100, 48000, 96000};
    for (int s = 0; s < kSamples; ++s)
    {
        SampleRecordFields f;
        f.sampleRate = rates[below(6)];
        f.loopTune = static_cast<int8_t>(below(200) - 100);
        f.loopFineTune = static_cast<int8_t>(below(20) - 10);
        // The mask lets through one-shot, always reverse, boost and play from RAM. Always reverse
        // is cleared again below.
        f.flags = static_cast<uint8_t>(random() & 0x8E);
        // Two samples in three are compressed, with two channels of one byte each.
        const bool compressed = s % 3 != 2;
        if (compressed)
            f.flags |= 0x20;
        f.flags &= static_cast<uint8_t>(~0x04); // reversed samples register no starts
        f.channels = compressed ? 2 : static_cast<uint8_t>(1 + below(2));
        f.bytesPerSample = compressed ? 1 : 2;
        f.end = 2000 + below(8000);
        // About a quarter of the starts are 0 and the others reach up to 499 frames past the end,
        // so that dropping and limiting both occur.
        for (int k = 0; k < 9; ++k)
            f.starts[k] = below(4) == 0 ? 0 : below(f.end + 500);
        // Random values would seldom be equal, so every fourth sample is made to have a legato
        // start that isn't written.
        if (s % 4 == 0)
            f.starts[7] = f.starts[8];
        f.loopStart = below(f.end);
        f.reverseOneShotStart = below(3) == 0 ? 0 : below(f.end + 100);
        f.reverseOneShotEnd = below(f.end);
        f.dataOffset = compressed ? below(1000) : below(1u << 20);
        // File 0 is the one written above, so the compressed samples must point to it.
        f.pcmFileIndex = compressed ? 0 : static_cast<uint16_t>(below(3));
        for (int c = 0; c < 2; ++c)
        {
            f.coefficients[c][0] = static_cast<uint16_t>(random());
            f.coefficients[c][1] = static_cast<uint16_t>(random());
            // The factor sits in the upper 16 bits. Keeping it below 0x8000 leaves it positive
            // when read as a signed word.
            f.normalization[c] = below(0x8000) << 16; // gains below 4.0
        }
        // Samples 18 to 23 share the data of one of the first six, which are imported by then and
        // have their own data. 0xFFFF means the sample shares nothing.
        f.sharedDataIndex = s >= 18 ? static_cast<uint16_t>(below(6)) : 0xFFFF;
        ImportSample(s, f);
    }
    for (int m = 0; m < kMultiSamples; ++m)
    {
        bank->GetBrisvaneMultiSample(m)->ImportBrisvaneRecord(MultiSampleRecord(
            static_cast<uint16_t>(m * kZonesEach), kZonesEach, static_cast<int8_t>(below(8)),
            "Multi " + std::to_string(m) + (m == 1 ? "-L" : "")));
        // Each zone covers 32 keys, so four of them fill 0 to 127.
        for (int z = 0; z < kZonesEach; ++z)
        {
            KeyZoneRecordFields f;
            f.sampleIndex = static_cast<uint16_t>(below(kSamples));
            f.channelSelect = static_cast<uint8_t>(below(4));
            f.topKey = static_cast<uint8_t>(32 * z + 31);
            f.originalKey = static_cast<uint8_t>(below(128));
            f.flags = static_cast<uint8_t>(below(2));
            f.tune = static_cast<int16_t>(below(400) - 200);
            f.fineTune = static_cast<int8_t>(below(20) - 10);
            f.level0 = below(3) == 0 ? 0 : static_cast<int8_t>(below(199) - 99);
            f.level1 = below(3) == 0 ? 0 : static_cast<int8_t>(below(199) - 99);
            f.pan = below(2) == 0 ? 64 : static_cast<uint8_t>(below(128));
            for (int8_t& parameter : f.parameters)
                parameter = below(3) != 0 ? 0 : static_cast<int8_t>(below(199) - 99);
            const int index = m * kZonesEach + z;
            ImportZone(index, f);
            bank->GetKeyZone(index)->SetBottomKey(32 * z);
        }
    }
    // Where the start-cache file will hold them.
    uint32_t preload = 0;
    for (int s = 0; s < kSamples; ++s)
    {
        const SampleDataSourceBase* source = bank->GetSample(s)->GetMutableSampleDataSource();
        // A sharer's source is the one of the sample it plays. Counting it again would move caches
        // that already have their offset.
        if (bank->GetSample(s)->ReferencesOtherSampleData())
            continue;
        for (int i = 0; i < source->GetNumStartCaches(); ++i)
        {
            source->GetStartCache(i)->SetPreloadOffsetBytes(preload);
            preload += source->GetStartCache(i)->GetSizeBytes();
        }
    }

    // This local hides the fixture's member of the same name, which is why the paths below go
    // through this->root.
    const FB::Bank* root = Finish();
    ASSERT_NE(root, nullptr);

    // flatc reads it as the schema says.
    const std::string binary = this->root.Path() + "/bank.bin";
    WriteFile(binary, bytes);
    int status = -1;
    // Strict JSON puts quotes around the field names, which Python's json module needs. The file
    // names after the double dash are data to convert, not schemas.
    RunCommand(std::string(QUORVANE_FLATC) + " --raw-binary -t --strict-json -o " + this->root.Path() + " " +
                   QUORVANE_BANK_SCHEMA + " -- " + binary + " 2>&1",
               &status);
    // Without the converted file the Python step has nothing to read.
    ASSERT_EQ(status, 0);
    const std::string check =
        std::string("'") + QUORVANE_PYTHON + "' -c 'import json,sys; d=json.load(open(sys.argv[1])); " +
        "print(len(d[\"samples\"]), d[\"bank_name\"], d[\"multi_samples\"][1][\"name\"])' " +
        this->root.Path() + "/bank.json";
    EXPECT_EQ(RunCommand(check, &status), "24 Uploaded Multi 1\n");
    EXPECT_EQ(status, 0);

    SampleBankFlat flat(ToBuffer(bytes));
    ASSERT_EQ(flat.GetNumSamples(), kSamples);
    ASSERT_EQ(flat.GetNumMultiSamples(), kMultiSamples);
    EXPECT_EQ(flat.GetBankName(), bank->GetBankName());
    EXPECT_EQ(flat.GetBankKey(), bank->GetBankKey());
    EXPECT_EQ(flat.GetPcmFilePath(1), bank->GetPcmFilePath(1));

    for (int s = 0; s < kSamples; ++s)
    {
        SCOPED_TRACE("sample " + std::to_string(s));
        const SampleBrisvane& legacy = *bank->GetBrisvaneSample(s);
        const SampleBase& read = *flat.GetSample(s);
        // The imported record supplies the values as they came in. The expectations below apply
        // the rules of the conversion to it.
        const Brisvane::Sample& record = legacy.GetRecord();
        // The end is at least 2000 here, so the subtraction can't wrap.
        const uint32_t last = record.End() - 1;
        ASSERT_EQ(read.ReferencesOtherSampleData(), legacy.ReferencesOtherSampleData());
        EXPECT_EQ(read.GetLoopTuneTenthsOfCents(), legacy.GetLoopTuneTenthsOfCents());
        EXPECT_EQ(read.GetOneShot(), legacy.GetOneShot());
        EXPECT_EQ(read.GetAlwaysReverse(), legacy.GetAlwaysReverse());
        EXPECT_EQ(read.GetBoost12dB(), legacy.GetBoost12dB());
        EXPECT_EQ(read.GetPlayFromRAM(), legacy.GetPlayFromRAM());
        EXPECT_EQ(read.GetEndOffsetSampleFrames(), legacy.GetEndOffsetSampleFrames());
        EXPECT_EQ(read.GetLoopStartOffsetSampleFrames(),
                  std::min(legacy.GetLoopStartOffsetSampleFrames(), last));

        // Starts: limited to the last frame, trailing repeats dropped, a
        // legato equal to loop only and starts at the end not written.
        std::vector<uint32_t> additional;
        for (int k = 1; k <= 6; ++k)
            additional.push_back(std::min(record.StartOffset(k), last));
        // The zeros must go before the repeats: 5, 5, 0, 0 becomes 5, 5 and then 5. The other way
        // round, the repeated 5 would be left standing.
        while (!additional.empty() && additional.back() == 0)
            additional.pop_back();
        while (additional.size() > 1 && additional.back() == additional[additional.size() - 2])
            additional.pop_back();
        const uint32_t loopOnly = record.StartOffset(8) < record.End() ? record.StartOffset(8) : 0;
        // The two starts are compared as recorded, before any limit is applied.
        const uint32_t legato =
            record.StartOffset(7) != record.StartOffset(8) && record.StartOffset(7) < record.End()
                ? record.StartOffset(7)
                : 0;
        EXPECT_EQ(read.GetStartOffsetSampleFrames(0), std::min(record.StartOffset(0), last));
        for (int k = 1; k <= 6; ++k)
        {
            const auto j = static_cast<std::size_t>(k - 1);
            // A start that was dropped reads 0, even where it repeated the last one written.
            EXPECT_EQ(read.GetStartOffsetSampleFrames(k), j < additional.size() ? additional[j] : 0u) << k;
        }
        EXPECT_EQ(read.GetStartOffsetSampleFrames(7), legato);
        EXPECT_EQ(read.GetStartOffsetSampleFrames(8), loopOnly);

        // The flat start of a reverse one-shot counts one less; its end
        // falls back to the normal start when not written.
        const uint32_t reverseStart = record.ReverseOneShotStart();
        // A recorded start of 801 reads 800. A start of 0 means none was set, and the view then
        // answers the last frame.
        EXPECT_EQ(read.GetReverseOneShotStartOffsetSampleFrames(),
                  reverseStart != 0 ? reverseStart - 1 : legacy.GetEndOffsetSampleFrames());
        const int64_t reverseEnd = legacy.GetReverseOneShotEndOffsetSampleFrames();
        EXPECT_EQ(read.GetReverseOneShotEndOffsetSampleFrames(),
                  reverseStart != 0 && reverseEnd != 0 ? reverseEnd : read.GetStartOffsetSampleFrames(0));

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int k = 0; k < 9; ++k)
            {
                // The normal, legato and loop-only states are compared whatever their start reads.
                // An additional start that was dropped has lost its state too and reads 0.
                const bool kept = k == 0 || k >= 7 || static_cast<std::size_t>(k - 1) < additional.size();
                int16_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
                legacy.GetStartOffsetMuLawDecompressorState(k, channel, a0, a1);
                read.GetStartOffsetMuLawDecompressorState(k, channel, b0, b1);
                EXPECT_EQ(b0, kept ? a0 : 0) << k << " " << channel;
                EXPECT_EQ(b1, kept ? a1 : 0) << k << " " << channel;
            }
        }

        const SampleDataSourceBase& legacySource = *legacy.GetMutableSampleDataSource();
        const SampleDataSourceBase& readSource = *read.GetMutableSampleDataSource();
        EXPECT_EQ(readSource.GetPcmFileIndex(), legacySource.GetPcmFileIndex());
        EXPECT_EQ(readSource.GetFileOffsetBytes(), legacySource.GetFileOffsetBytes());
        EXPECT_EQ(readSource.GetNumSampleFrames(), legacySource.GetNumSampleFrames());
        EXPECT_EQ(readSource.GetNumChannels(), legacySource.GetNumChannels());
        EXPECT_EQ(readSource.GetSampleSizeBytes(), legacySource.GetSampleSizeBytes());
        EXPECT_EQ(readSource.GetBasePitch(), legacySource.GetBasePitch());
        EXPECT_EQ(readSource.GetCompressionType(), legacySource.GetCompressionType());
        // Coefficients are written for compressed data only, so there is nothing to compare for
        // the others.
        if (legacySource.GetCompressionType() == 1)
        {
            for (int channel = 0; channel < legacySource.GetNumChannels(); ++channel)
            {
                int16_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
                legacySource.GetMuLawCoefficients(channel, a0, a1);
                readSource.GetMuLawCoefficients(channel, b0, b1);
                EXPECT_EQ(b0, a0);
                EXPECT_EQ(b1, a1);
                EXPECT_EQ(readSource.GetNormalizationFactorQ15(channel),
                          legacySource.GetNormalizationFactorQ15(channel));
            }
        }
        ASSERT_EQ(readSource.GetNumStartCaches(), legacySource.GetNumStartCaches());
        for (int i = 0; i < legacySource.GetNumStartCaches(); ++i)
        {
            EXPECT_EQ(readSource.GetStartCache(i)->GetFirstByte(),
                      legacySource.GetStartCache(i)->GetFirstByte());
            EXPECT_EQ(readSource.GetStartCache(i)->GetLastByte(),
                      legacySource.GetStartCache(i)->GetLastByte());
        }
        // A reference table holds no caches of its own. The preload offsets are taken from the
        // stored table itself.
        if (!legacy.ReferencesOtherSampleData())
        {
            const auto* caches =
                root->samples()->Get(s)->data_location_as_SampleDataSource()->sample_start_caches();
            for (int i = 0; i < legacySource.GetNumStartCaches(); ++i)
                EXPECT_EQ(caches->Get(i)->preload_offset_bytes(),
                          legacySource.GetStartCache(i)->GetPreloadOffsetBytes());
        }
    }

    for (int m = 0; m < kMultiSamples; ++m)
    {
        SCOPED_TRACE("multisample " + std::to_string(m));
        const MultiSampleBase& legacy = *bank->GetMultiSample(m);
        const MultiSampleBase& read = *flat.GetMultiSample(m);
        EXPECT_EQ(read.GetMultiSampleName(), legacy.GetMultiSampleName());
        EXPECT_EQ(read.GetValidStartOffsets(), legacy.GetValidStartOffsets());
        ASSERT_EQ(read.GetNumKeyZones(), legacy.GetNumKeyZones());
        for (int z = 0; z < legacy.GetNumKeyZones(); ++z)
        {
            SCOPED_TRACE(z);
            // The zones of a legacy bank are of this type. The cast gives access to the record and
            // to the percentages before rounding.
            const auto& a = static_cast<const MultiSampleKeyZoneBrisvane&>(*legacy.GetZone(z));
            const MultiSampleKeyZoneBase& b = *read.GetZone(z);
            // The pointers are compared, so the zone must lead to the flat bank's own sample of
            // the same index.
            EXPECT_EQ(b.GetSample(), flat.GetSample(a.GetRecord().SampleIndex()));
            EXPECT_EQ(b.GetTuneTenthsOfCents(), a.GetTuneTenthsOfCents());
            EXPECT_EQ(b.GetOriginalKey(), a.GetOriginalKey());
            EXPECT_EQ(b.GetBottomKey(), a.GetBottomKey());
            EXPECT_EQ(b.GetTopKey(), a.GetTopKey());
            EXPECT_EQ(b.GetFixedPitch(), a.GetFixedPitch());
            EXPECT_EQ(b.GetChannelSelect(), a.GetChannelSelect());
            // The flat readers round halves away from zero, the legacy ones to even.
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ(b.GetRelativeLevel(channel), std::lround(a.GetRelativeLevelPercent(channel)));
            EXPECT_EQ(b.GetRelativePan(), std::lround(a.GetRelativePanPercent()));
            EXPECT_EQ(b.GetRelativeFilterCutoff(), std::lround(a.GetRelativeParameterPercent(0)));
            EXPECT_EQ(b.GetRelativeResonance(), std::lround(a.GetRelativeParameterPercent(1)));
            EXPECT_EQ(b.GetRelativeAttack(), std::lround(a.GetRelativeParameterPercent(2)));
            EXPECT_EQ(b.GetRelativeDecay(), std::lround(a.GetRelativeParameterPercent(3)));
            EXPECT_EQ(b.GetRelativeDrive(), std::lround(a.GetRelativeParameterPercent(4)));
            EXPECT_EQ(b.GetRelativeLowBoost(), std::lround(a.GetRelativeParameterPercent(5)));
            // Levels are left out on purpose, since they don't count as relative settings.
            bool anyRelative = a.GetRelativePanPercent() != 0.0f;
            for (int i = 0; i < 6; ++i)
                anyRelative = anyRelative || a.GetRelativeParameterPercent(i) != 0.0f;
            EXPECT_EQ(b.HasRelativeSettings(), anyRelative);
        }
    }
}
} // namespace
} // namespace Quorvane
