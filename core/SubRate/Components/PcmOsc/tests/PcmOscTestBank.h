/*
 * Builds one sample bank in memory as a FlatBuffer, writes a patterned data file for it, registers
 * it and loads its start caches, so that a test can pick a sample by enum value. The constructor
 * works in that order; the destructor releases the caches and then deletes the bank. The samples
 * read from three start offsets in one file and differ in format, loop and direction. The
 * background loader and PCM heap that SampleComponentEnvironment sets up must be ready first.
 */
#pragma once

// One flat bank for the PCM oscillator's tests, registered with the bank
// manager, its data file written and every start cache loaded.

#include "SubRate/Components/PcmOsc/tests/PcmOscTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane::Testing
{
namespace PcmOscBank
{
constexpr uint16_t kBankNumber = 52;
// Multisamples, one zone each over every key (original key 60).
enum : int
{
    // Each value is both a sample index and a multisample index, so the sample() calls in the
    // constructor must follow this order.
    ShortMono = 0,   // 1000 frames, 16-bit, all in its start cache, looping from 0
    Streamed = 1,    // 100000 frames, 16-bit, 4096 in memory, loop from 20000
    StereoMuLaw = 2, // 1000 frames, 8-bit mu-law stereo, the zone plays the right channel, one-shot
    FixedPitch = 3,  // ShortMono's data at a fixed pitch
    Reversed = 4,    // ShortMono's data, always reversed
    // Unlike StereoMuLaw this one loops, from frame 0, instead of playing as a one-shot.
    StereoBoth = 5,  // StereoMuLaw's data, both channels
    OneShot = 6,     // ShortMono's data as a one-shot
    // Damper noises need 8-bit mu-law stereo: each of these lacks one.
    MonoMuLaw = 7,
    Stereo16BitMuLaw = 8,
    StereoLinear = 9,
    // 60000 frames, 16-bit stereo, 4096 in memory, loop from 20000; the zone
    // plays the right channel.
    StreamedRight = 10,
    Count
};
// Byte offsets into the data file. The samples at offset 0 use at most 4000 bytes, and the
// streamed data from 4096 ends at 244096 at most (60000 stereo frames of 4 bytes), so the ranges
// don't overlap.
constexpr uint32_t kStreamedOffset = 4096;
constexpr uint32_t kStereoOffset = 300000;
} // namespace PcmOscBank

class PcmOscTestBank
{
  public:
    PcmOscTestBank()
    {
        namespace FB = TavuFlatSampleBank;
        TestBankBuilder b;
        auto& fbb = b.fbb;
        auto source = [&](uint32_t offset, uint32_t frames, uint8_t channels, uint8_t bytes,
                          uint32_t cacheBytes, bool muLaw)
        {
            // The cache's last byte is inclusive: Streamed's 8192 bytes from 4096 end at 12287 and
            // hold 4096 frames of 2 bytes.
            std::vector<flatbuffers::Offset<FB::SampleStartCache>> caches{
                FB::CreateSampleStartCache(fbb, 0, offset, offset + cacheBytes - 1)};
            auto cacheVector = fbb.CreateVector(caches);
            std::vector<flatbuffers::Offset<FB::CompressionCoefficients>> coefficients;
            // The two sets differ, so a reader that takes the wrong one gets other numbers. A
            // linear source gets an empty vector.
            if (muLaw)
            {
                coefficients.push_back(
                    FB::CreateCompressionCoefficients(fbb, fbb.CreateVector<int>({11, 12}), 0.5f));
                coefficients.push_back(
                    FB::CreateCompressionCoefficients(fbb, fbb.CreateVector<int>({21, 22}), 0.25f));
            }
            auto coefficientVector = fbb.CreateVector(coefficients);
            // Nothing else can be created in the builder while a table is open, so the vectors
            // above are finished first.
            FB::SampleDataSourceBuilder s(fbb);
            s.add_file_offset_bytes(offset);
            s.add_num_sample_frames(frames);
            s.add_sample_rate(48000);
            s.add_sample_size_bytes(bytes);
            s.add_num_channels(channels);
            s.add_compression(muLaw ? FB::Compression::MuLaw : FB::Compression::Linear);
            s.add_compression_coefficients(coefficientVector);
            s.add_sample_start_caches(cacheVector);
            return s.Finish();
        };
        auto sample = [&](flatbuffers::Offset<FB::SampleDataSource> data, uint32_t end, uint32_t loop,
                          bool oneShot, bool reverse, bool withState)
        {
            flatbuffers::Offset<FB::MuLawDecompressorState> state;
            if (withState)
            {
                std::vector<flatbuffers::Offset<FB::FilterState>> channels{
                    FB::CreateFilterState(fbb, 101 << 16, 102 << 16),
                    FB::CreateFilterState(fbb, 201 << 16, 202 << 16)};
                state = FB::CreateMuLawDecompressorState(
                    fbb, FB::CreateStereoFilterState(fbb, fbb.CreateVector(channels)));
            }
            FB::SampleBuilder s(fbb);
            s.add_data_location_type(FB::SampleDataLocation::SampleDataSource);
            s.add_data_location(data.Union());
            s.add_end_offset_sample_frames(end);
            s.add_loop_start_offset_sample_frames(loop);
            s.add_one_shot(oneShot);
            s.add_always_reverse(reverse);
            if (withState)
                s.add_mu_law_decompressor_state(state);
            b.samples.push_back(s.Finish());
        };
        // Samples in multisample order; the variants read their model's data.
        sample(source(0, 1000, 1, 2, 2000, false), 1000, 0, false, false, false);
        sample(source(PcmOscBank::kStreamedOffset, 100000, 1, 2, 8192, false), 100000, 20000, false, false,
               false);
        sample(source(PcmOscBank::kStereoOffset, 1000, 2, 1, 2000, true), 1000, 0, true, false, true);
        sample(source(0, 1000, 1, 2, 2000, false), 1000, 0, false, false, false);
        sample(source(0, 1000, 1, 2, 2000, false), 1000, 0, false, true, false);
        sample(source(PcmOscBank::kStereoOffset, 1000, 2, 1, 2000, true), 1000, 0, false, false, true);
        sample(source(0, 1000, 1, 2, 2000, false), 1000, 0, true, false, false);
        // This and the next two each break one condition: one channel, then two bytes per sample,
        // then linear data. All three still carry a decompressor state, so its absence isn't what
        // sets them apart.
        sample(source(0, 1000, 1, 1, 1000, true), 1000, 0, true, false, true);
        sample(source(0, 1000, 2, 2, 4000, true), 1000, 0, true, false, true);
        sample(source(PcmOscBank::kStereoOffset, 1000, 2, 1, 2000, false), 1000, 0, true, false, true);
        sample(source(PcmOscBank::kStreamedOffset, 60000, 2, 2, 16384, false), 60000, 20000, false, false,
               false);
        for (int i = 0; i < PcmOscBank::Count; ++i)
        {
            auto reference = FB::CreateSampleReference(
                fbb, static_cast<uint16_t>(i),
                i == PcmOscBank::StereoMuLaw || i == PcmOscBank::StreamedRight ? FB::ChannelSelect::Right
                                                                               : FB::ChannelSelect::Original);
            auto levels = fbb.CreateVector<float>({0.0f, -50.0f});
            FB::KeyZoneBuilder zone(fbb);
            zone.add_sample_reference(reference);
            zone.add_bottom_key(0);
            zone.add_top_key(127);
            zone.add_original_key(60);
            zone.add_fixed_pitch(i == PcmOscBank::FixedPitch);
            zone.add_relative_level(levels);
            b.AddMultiSample({zone.Finish()});
        }
        auto bank = std::make_unique<SampleBankFlat>(ToBuffer(b.Finish(PcmOscBank::kBankNumber)));
        // The file must exist before the caches below ask for their data. It reaches 4096 bytes
        // past kStereoOffset, enough for the 2000 bytes of stereo data there.
        WritePcmDataFile(bank->GetPcmFilePath(0), PatternBytes(PcmOscBank::kStereoOffset + 4096));
        // Kept as a plain pointer because the next line moves ownership away; it must not be used
        // after DeleteBank.
        flat = bank.get();
        SampleBankManager::GetInstance()->AddBank(PcmOscBank::kBankNumber, std::move(bank));
        for (int i = 0; i < flat->GetNumSamples(); ++i)
        {
            SampleStartCache* cache = Cache(i);
            // The load finishes in the background, so poll for it, up to 2000 sleeps of 1 ms per
            // sample. A timeout marks the test as failed, but construction goes on.
            cache->UsePcm(PoolLoader::LoadPriority2, nullptr);
            EXPECT_TRUE(WaitForLoadedCache(*cache)) << "sample " << i;
        }
    }
    // Gives back each UsePcm of the constructor while the bank still exists, since the caches are
    // reached through it.
    ~PcmOscTestBank()
    {
        for (int i = 0; i < flat->GetNumSamples(); ++i)
            Cache(i)->ReleasePcm(false);
        SampleBankManager::GetInstance()->DeleteBank(PcmOscBank::kBankNumber, nullptr);
    }
    // A copy would release the caches and delete the bank a second time.
    PcmOscTestBank(const PcmOscTestBank&) = delete;
    PcmOscTestBank& operator=(const PcmOscTestBank&) = delete;

    static Poco::UUID MultiSampleUuid(int index)
    {
        return TavuUuid(0, TavuUuid::KindMultiSample, PcmOscBank::kBankNumber, index).ToPocoUuid();
    }
    // Each sample is built with a single start cache, hence index 0.
    SampleStartCache* Cache(int sample) const
    {
        return flat->GetSample(sample)->GetMutableSampleDataSource()->GetStartCache(0);
    }
    SampleDataSourceBase* Source(int sample) const
    {
        return flat->GetSample(sample)->GetMutableSampleDataSource();
    }

    // Constructed before the constructor's body and destroyed after the destructor's, so it is
    // there for the bank's whole life.
    TempDataRoot root;
    SampleBankFlat* flat = nullptr;
};
} // namespace Quorvane::Testing
