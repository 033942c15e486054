// A legacy bank written as the tables of a flat bank buffer, one element at
// a time into the caller's builder.
#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Util/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace Quorvane
{
namespace FB = TavuFlatSampleBank;

// Serialises bottom-up: each key zone is finished first and leaves only its offset, then the name
// and the zone vector, and the multisample table comes last. FlatBuffers doesn't allow a string,
// vector or table to be started while another table is open, so this order must stay.
flatbuffers::Offset<FB::MultiSample> MultiSampleBrisvane::Store(flatbuffers::FlatBufferBuilder& builder) const
{
    std::vector<flatbuffers::Offset<FB::KeyZone>> zones;
    for (int i = 0; i < GetNumKeyZones(); ++i)
    {
        // An index without a zone is skipped, not written as an empty entry, so the stored vector
        // can be shorter than GetNumKeyZones() and later zones move up.
        if (const MultiSampleKeyZoneBrisvane* zone = GetBrisvaneMultiSampleKeyZone(i))
            zones.push_back(zone->Store(builder));
    }
    // The record's name bytes came from a peer: FlatBuffers strings are UTF-8.
    const std::string name = Utf8Text::MakeValid(GetMultiSampleName());
    const auto nameOffset = builder.CreateString(name);
    const auto zoneVector = builder.CreateVector(zones);
    return FB::CreateMultiSample(builder, nameOffset, zoneVector, mRecord.ValidStartOffsets());
}

flatbuffers::Offset<FB::KeyZone>
MultiSampleKeyZoneBrisvane::Store(flatbuffers::FlatBufferBuilder& builder) const
{
    // GetChannelSelect() has already turned select bytes above 2 into 0, so the cast to the enum
    // only sees 0 to 2.
    const auto reference = FB::CreateSampleReference(builder, mRecord.SampleIndex(),
                                                     static_cast<FB::ChannelSelect>(GetChannelSelect()));
    // The length of the vector tells which levels are set: both zero gives an empty vector, 25 and
    // 0 give {25}, 0 and 25 give {0, 25}. The first level is kept even at zero when the second is
    // set, because position identifies the channel.
    std::vector<float> levels;
    if (mLevel0 != 0.0f || mLevel1 != 0.0f)
    {
        levels.push_back(mLevel0);
        if (mLevel1 != 0.0f)
            levels.push_back(mLevel1);
    }
    const auto levelVector = builder.CreateVector(levels);
    // Stays null when the pan and all six parameters are zero; the field is then left out of the
    // zone table.
    flatbuffers::Offset<FB::RelativeParameters> relative;
    if (mPan != 0.0f ||
        std::any_of(std::begin(mParameters), std::end(mParameters), [](float v) { return v != 0.0f; }))
        relative = FB::CreateRelativeParameters(builder, mPan, mParameters[0], mParameters[1], mParameters[2],
                                                mParameters[3], mParameters[4], mParameters[5]);
    FB::KeyZoneBuilder zone(builder);
    zone.add_sample_reference(reference);
    // Only the low byte of the key is kept, as the field is a signed 8-bit value.
    zone.add_bottom_key(static_cast<int8_t>(mBottomKey & 0xFF));
    zone.add_top_key(static_cast<int8_t>(mRecord.TopKey()));
    zone.add_original_key(static_cast<int8_t>(mRecord.OriginalKey()));
    zone.add_fixed_pitch(mRecord.FixedPitch());
    // From tenths of cents to cents: a Tune of 5 and a FineTune of 3 make 53 tenths, stored as
    // 5.3.
    zone.add_tune_cents(static_cast<float>(GetTuneTenthsOfCents()) / 10.0f);
    zone.add_relative_level(levelVector);
    if (!relative.IsNull())
        zone.add_relative_parameters(relative);
    return zone.Finish();
}

// Builds the decoder state of one start index from its two words per channel. A null result means
// there is nothing to store, and Store then omits the field. With force a table is made even from
// zeros, which callers need when the result becomes an element of a vector, where FlatBuffers
// accepts no null offset.
flatbuffers::Offset<FB::StereoFilterState>
SampleBrisvane::StoreStereoFilterState(flatbuffers::FlatBufferBuilder& builder, int startIndex,
                                       bool force) const
{
    auto words = [this, startIndex](int channel)
    {
        return std::pair(GetDecompressorStateWord(startIndex, channel, 0),
                         GetDecompressorStateWord(startIndex, channel, 1));
    };
    const auto [left0, left1] = words(0);
    const auto [right0, right1] = words(1);
    const bool rightSet = right0 != 0 || right1 != 0;
    if (!force && left0 == 0 && left1 == 0 && !rightSet)
        return 0;
    // The left channel is always written, even as zeros when only the right one is set, so that
    // the right state stays the second element.
    std::vector<flatbuffers::Offset<FB::FilterState>> channels = {
        FB::CreateFilterState(builder, left0, left1)};
    if (rightSet)
        channels.push_back(FB::CreateFilterState(builder, right0, right1));
    return FB::CreateStereoFilterState(builder, builder.CreateVector(channels));
}

flatbuffers::Offset<FB::Sample> SampleBrisvane::Store(flatbuffers::FlatBufferBuilder& builder) const
{
    // End is exclusive: with an end of 1000 the last playable frame is 999, and starts beyond that
    // are pulled back to it.
    const uint32_t end = mRecord.End();
    const uint32_t last = end - 1;

    FB::SampleDataLocation locationType = FB::SampleDataLocation::SampleDataSource;
    flatbuffers::Offset<void> location;
    // A sample that plays another's data stores just that sample's index; otherwise its own data
    // source is written in full. Union() erases the type, so locationType has to be set to match
    // in each branch.
    if (GetSharedSample() != nullptr)
    {
        locationType = FB::SampleDataLocation::SampleReference;
        location = FB::CreateSampleReference(builder, mRecord.SharedDataIndex()).Union();
    }
    else
    {
        location = mDataSource.Convert(builder).Union();
    }

    // Additional starts 1..6, limited to the last frame; trailing zeros and
    // trailing repeats of the value before are not kept.
    std::vector<uint32_t> additional;
    for (int k = kStartIndexFirstAdditional; k <= kStartIndexLastAdditional; ++k)
        additional.push_back(std::min(mRecord.StartOffset(k), last));
    // Zeros go first, then repeats. With an end of 1000, the starts 500, 900, 2000, 0, 0, 0 are
    // limited to 500, 900, 999, 0, 0, 0 and stored as 500, 900, 999; 500 followed by five times
    // 900 becomes 500, 900. Zeros before a nonzero start remain, since an entry's position is its
    // start index less one.
    while (!additional.empty() && additional.back() == 0)
        additional.pop_back();
    while (additional.size() > 1 && additional.back() == additional[additional.size() - 2])
        additional.pop_back();

    const auto normalState = StoreStereoFilterState(builder, kStartIndexNormal, false);
    const auto loopOnlyState = StoreStereoFilterState(builder, kStartIndexLoopOnly, false);
    const auto legatoState = StoreStereoFilterState(builder, kStartIndexLegato, false);
    std::vector<flatbuffers::Offset<FB::StereoFilterState>> additionalStates;
    // One state per kept start, forced so that both vectors have the same length and element j of
    // each belongs to start index j + 1.
    for (std::size_t j = 0; j < additional.size(); ++j)
        additionalStates.push_back(StoreStereoFilterState(builder, static_cast<int>(j) + 1, true));
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<FB::StereoFilterState>>>
        additionalStateVector;
    flatbuffers::Offset<flatbuffers::Vector<uint32_t>> additionalVector;
    if (!additional.empty())
    {
        additionalStateVector = builder.CreateVector(additionalStates);
        additionalVector = builder.CreateVector(additional);
    }
    FB::MuLawDecompressorStateBuilder state(builder);
    if (!normalState.IsNull())
        state.add_normal_start_offset_filter_state(normalState);
    if (!loopOnlyState.IsNull())
        state.add_loop_only_start_offset_filter_state(loopOnlyState);
    if (!legatoState.IsNull())
        state.add_legato_start_offset_filter_state(legatoState);
    if (!additionalStateVector.IsNull())
        state.add_additional_start_offset_filter_states(additionalStateVector);
    const auto stateOffset = state.Finish();

    const uint32_t loopOnly = mRecord.StartOffset(kStartIndexLoopOnly);
    const uint32_t legato = mRecord.StartOffset(kStartIndexLegato);
    const uint32_t reverseStart = mRecord.ReverseOneShotStart();

    FB::SampleBuilder sample(builder);
    sample.add_data_location_type(locationType);
    sample.add_data_location(location);
    sample.add_loop_tune_cents(static_cast<float>(GetLoopTuneTenthsOfCents()) / 10.0f);
    sample.add_boost_12db(GetBoost12dB());
    sample.add_one_shot(GetOneShot());
    sample.add_always_reverse(GetAlwaysReverse());
    sample.add_play_from_ram(GetPlayFromRAM());
    sample.add_normal_start_offset_sample_frames(std::min(mRecord.StartOffset(kStartIndexNormal), last));
    sample.add_loop_start_offset_sample_frames(std::min(mRecord.LoopStart(), last));
    // Stored as the exclusive end, one more than GetEndOffsetSampleFrames() returns.
    sample.add_end_offset_sample_frames(end);
    // Unlike the normal start, these two are dropped instead of limited when they lie at or past
    // the end. A legato start equal to the loop-only start is also left out: with both at 400 only
    // the loop-only field is written.
    if (loopOnly != 0 && loopOnly < end)
        sample.add_loop_only_start_offset_sample_frames(loopOnly);
    if (legato != 0 && legato != loopOnly && legato < end)
        sample.add_legato_start_offset_sample_frames(legato);
    sample.add_reverse_one_shot_start_offset_sample_frames(reverseStart);
    // Reverse playback runs downwards, so its end may not lie above its start: a start of 800 with
    // an end of 900 stores 800. A zero start stores no end.
    if (reverseStart != 0)
        sample.add_reverse_one_shot_end_offset_sample_frames(
            std::min(mRecord.ReverseOneShotEnd(), reverseStart));
    if (!additionalVector.IsNull())
        sample.add_additional_start_offset_sample_frames(additionalVector);
    sample.add_mu_law_decompressor_state(stateOffset);
    return sample.Finish();
}

// Writes the source from the record, except for the frame count, which is the one set through
// SetNumSampleFrames, and the start caches, which are those registered at the time of the call.
flatbuffers::Offset<FB::SampleDataSource>
SampleDataSourceBrisvane::Convert(flatbuffers::FlatBufferBuilder& builder) const
{
    const bool compressed = GetCompressionType() == 1;
    std::vector<flatbuffers::Offset<FB::CompressionCoefficients>> coefficients;
    if (compressed)
    {
        // Any channel count other than 2 is treated as one channel here.
        const int channels = mRecord->NumChannels() == 2 ? 2 : 1;
        for (int channel = 0; channel < channels; ++channel)
        {
            const std::vector<int32_t> pair = {mRecord->Coefficient(channel, 0),
                                               mRecord->Coefficient(channel, 1)};
            // The factor is fixed point with 29 fractional bits: 2^29 becomes 1.0 and 2^28 becomes
            // 0.5.
            const float factor = static_cast<float>(mRecord->NormalizationFactor(channel)) * 0x1p-29f;
            coefficients.push_back(
                FB::CreateCompressionCoefficients(builder, builder.CreateVector(pair), factor));
        }
    }
    // Linear data still gets a coefficient vector, an empty one.
    const auto coefficientVector = builder.CreateVector(coefficients);

    std::vector<flatbuffers::Offset<FB::SampleStartCache>> caches;
    for (int i = 0; i < GetNumStartCaches(); ++i)
    {
        const SampleStartCache* cache = GetStartCache(i);
        // Only the position of each cache is stored, not the PCM it holds.
        caches.push_back(FB::CreateSampleStartCache(builder, cache->GetPreloadOffsetBytes(),
                                                    cache->GetFirstByte(), cache->GetLastByte()));
    }
    const auto cacheVector = builder.CreateVector(caches);
    const auto extraCacheVector =
        builder.CreateVector(std::vector<flatbuffers::Offset<FB::SampleStartCache>>());
    // Semitones relative to 48 kHz: 12 * log2(48000) is about 186.609, so 48000 gives 0, 24000
    // gives -12 and 96000 gives 12. It's computed from the sample rate and doesn't use mBasePitch.
    const float basePitch = 12.0f * std::log2(static_cast<float>(mRecord->SampleRate())) - 186.60896f;

    FB::SampleDataSourceBuilder source(builder);
    source.add_pcm_file_index(static_cast<int8_t>(mRecord->PcmFileIndex() & 0xFF));
    source.add_file_offset_bytes(mRecord->DataOffsetBytes());
    source.add_num_sample_frames(mNumSampleFrames);
    source.add_sample_rate(mRecord->SampleRate());
    source.add_sample_size_bytes(mRecord->BytesPerSample());
    source.add_num_channels(mRecord->NumChannels());
    source.add_compression(compressed ? FB::Compression::MuLaw : FB::Compression::Linear);
    source.add_compression_coefficients(coefficientVector);
    source.add_encryption(FB::Encryption::None);
    source.add_base_pitch(basePitch);
    source.add_sample_start_caches(cacheVector);
    source.add_extra_sample_start_caches(extraCacheVector);
    return source.Finish();
}
} // namespace Quorvane
