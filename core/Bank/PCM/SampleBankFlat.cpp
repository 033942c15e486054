/*
 * Serves a sample bank directly from its FlatBuffers data: the bank owns the raw buffer, and its
 * multisample, zone and sample objects hold pointers to tables inside it, so their getters decode
 * fields on demand. The bank constructor verifies the buffer, allocates the object arrays and
 * links zones to samples and samples to the samples they reference. ValidateBank then checks what
 * the verifier cannot, such as index targets, byte ranges and data files, while FindFileMismatch
 * explains a file problem in words. Start caches are built either during construction or later by
 * PreloadSampleCache, depending on a decision the constructor takes once.
 */
#include "Bank/PCM/SampleBankFlat.h"

#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/MonolithicPcmFile.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Object/ProgressItem.h"
#include "Object/SoundLibraryBase.h"
#include "Storage/BinaryFile.h"
#include "Util/DynamicHeap.h"
#include "Util/FixedPoint.h"

#include <sys/stat.h>

#include <boost/function.hpp>

#include <algorithm>
#include <cstring>
#include <new>

namespace Quorvane
{
namespace FB = TavuFlatSampleBank;

namespace
{
// stat follows symbolic links, so a link to a regular file passes, while a directory or a dangling
// link does not.
bool IsRegularFile(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// FlatBuffers returns a null pointer for a vector that was not written, so an absent list counts
// as an empty one here and the loops over it simply do not run.
template <class T> std::size_t SizeOf(const flatbuffers::Vector<T>* vector)
{
    return vector != nullptr ? vector->size() : 0;
}

// The list may hold fewer entries than the caller has channels. Asking for channel 1 of a list
// with one entry gives null, which the caller turns into a zero state.
const FB::FilterState* GetFilterState(const FB::StereoFilterState* stereo, int channel)
{
    if (stereo == nullptr || channel < 0)
        return nullptr;
    const auto* states = stereo->channel_filter_states();
    if (states == nullptr || static_cast<std::size_t>(channel) >= states->size())
        return nullptr;
    return states->Get(static_cast<flatbuffers::uoffset_t>(channel));
}

// Uses the same bounds rule as GetFilterState and also accepts a null table, so the coefficient
// getters can pass mTable without testing it first.
const FB::CompressionCoefficients* GetCoefficients(const FB::SampleDataSource* table, int channel)
{
    if (table == nullptr || channel < 0)
        return nullptr;
    const auto* list = table->compression_coefficients();
    if (list == nullptr || static_cast<std::size_t>(channel) >= list->size())
        return nullptr;
    return list->Get(static_cast<flatbuffers::uoffset_t>(channel));
}
} // namespace

// --- SampleBankBuffer -----------------------------------------------------------------

SampleBankBuffer::SampleBankBuffer(std::size_t size)
{
    // A zero size allocates nothing and leaves the buffer empty; VerifyBuffer later turns such a
    // buffer down because its data pointer is null.
    if (size == 0)
        return;
    // A failed allocation ends in the same empty state instead of an exception, so the creator has
    // to look at the data pointer or size to learn whether the memory was obtained.
    try
    {
        mData = static_cast<uint8_t*>(SystemDynamicHeap::GetInstance()->Allocate(size, kAlignment));
        mSize = mData != nullptr ? size : 0;
    }
    catch (const std::bad_alloc&)
    {
        mData = nullptr;
        mSize = 0;
    }
}

// Delegates the allocation, then copies only if it succeeded. The caller keeps ownership of data,
// which must have at least size readable bytes.
SampleBankBuffer::SampleBankBuffer(const void* data, std::size_t size) : SampleBankBuffer(size)
{
    if (mData != nullptr)
        std::memcpy(mData, data, size);
}

SampleBankBuffer::~SampleBankBuffer()
{
    Release();
}

// The heap block changes owner without moving, so pointers into it stay valid. The verified flag
// travels with the bytes and spares the new owner a second verification; the source is emptied so
// that its destructor does not free the block.
SampleBankBuffer::SampleBankBuffer(SampleBankBuffer&& other) noexcept
    : mData(other.mData), mSize(other.mSize), mVerified(other.mVerified)
{
    other.mData = nullptr;
    other.mSize = 0;
    other.mVerified = false;
}

SampleBankBuffer& SampleBankBuffer::operator=(SampleBankBuffer&& other) noexcept
{
    // Without this test a self-move would free the block in Release and then carry on with an
    // empty buffer.
    if (this != &other)
    {
        Release();
        mData = other.mData;
        mSize = other.mSize;
        mVerified = other.mVerified;
        other.mData = nullptr;
        other.mSize = 0;
        other.mVerified = false;
    }
    return *this;
}

// Clears the fields after freeing, so a repeated call does nothing. The verified flag is dropped
// too, because it describes the bytes that have just gone.
void SampleBankBuffer::Release()
{
    if (mData != nullptr)
        SystemDynamicHeap::GetInstance()->Free(mData);
    mData = nullptr;
    mSize = 0;
    mVerified = false;
}

// --- SampleDataSourceFlat -------------------------------------------------------------

SampleDataSourceFlat::~SampleDataSourceFlat()
{
    // The caches were constructed with this object's address, so they are destroyed while the
    // derived part still exists instead of being left to the base destructor.
    DestroyStartCaches();
}

void SampleDataSourceFlat::Initialize(SampleBankBase* bank, const FB::SampleDataSource* table)
{
    SetBank(bank);
    mTable = table;
}

// With a block, each cache is pointed at its own bytes inside it; the block still belongs to the
// bank, which frees it. With null, the caches are created without preloaded data. Caches are
// appended, so a second call on the same source would add them again: the bank calls this from its
// constructor or from PreloadSampleCache, never from both for one source.
void SampleDataSourceFlat::InitializeSampleStartCache(uint8_t* preloadedBlock)
{
    const auto* caches = mTable != nullptr ? mTable->sample_start_caches() : nullptr;
    if (caches == nullptr)
        return;
    for (const FB::SampleStartCache* cache : *caches)
    {
        if (cache == nullptr)
            continue;
        if (preloadedBlock != nullptr)
            AppendStartCache(
                std::make_unique<SampleStartCache>(this, cache->first_byte(), cache->last_byte(),
                                                   preloadedBlock + cache->preload_offset_bytes()));
        else
            AppendStartCache(
                std::make_unique<SampleStartCache>(this, cache->first_byte(), cache->last_byte(), false));
    }
}

int SampleDataSourceFlat::GetPcmFileIndex() const
{
    return mTable != nullptr ? mTable->pcm_file_index() : 0;
}

uint32_t SampleDataSourceFlat::GetFileOffsetBytes() const
{
    return mTable != nullptr ? mTable->file_offset_bytes() : 0;
}

uint32_t SampleDataSourceFlat::GetNumSampleFrames() const
{
    return mTable != nullptr ? mTable->num_sample_frames() : 0;
}

// Without a table, the channel count and the sample size both fall back to 1 instead of 0, which
// keeps a frame size computed from them from being zero.
int SampleDataSourceFlat::GetNumChannels() const
{
    return mTable != nullptr ? mTable->num_channels() : 1;
}

int SampleDataSourceFlat::GetSampleSizeBytes() const
{
    return mTable != nullptr ? mTable->sample_size_bytes() : 1;
}

// Converts to fixed point with 16 fractional bits: a stored 60.5 becomes 60.5 * 65536 = 3964928.
int32_t SampleDataSourceFlat::GetBasePitch() const
{
    return mTable != nullptr ? SaturatingFloatToInt32(mTable->base_pitch() * 65536.0f) : 0;
}

int SampleDataSourceFlat::GetCompressionType() const
{
    return mTable != nullptr && mTable->compression() == FB::Compression::MuLaw ? 1 : 0;
}

// Both outputs are zeroed first, so a missing table, a channel out of range or a list that does
// not hold exactly two values yields 0, 0 and not a half-filled pair.
void SampleDataSourceFlat::GetMuLawCoefficients(int channel, int16_t& c0, int16_t& c1) const
{
    c0 = 0;
    c1 = 0;
    const FB::CompressionCoefficients* entry = GetCoefficients(mTable, channel);
    const auto* values = entry != nullptr ? entry->coefficients() : nullptr;
    if (values == nullptr || values->size() != 2)
        return;
    c0 = static_cast<int16_t>(values->Get(0));
    c1 = static_cast<int16_t>(values->Get(1));
}

int16_t SampleDataSourceFlat::GetNormalizationFactorQ15(int channel) const
{
    const FB::CompressionCoefficients* entry = GetCoefficients(mTable, channel);
    if (entry == nullptr)
        return 0;
    return SaturateToInt16(SaturatingFloatToInt32(entry->normalization_factor() * 8192.0f));
}

// --- SampleFlat -----------------------------------------------------------------------

SampleDataSourceBase* SampleFlat::GetMutableSampleDataSource() const
{
    // Follows a reference for one step only; ValidateIndices rejects banks where the target is
    // itself a reference. If the reference index was out of range, the pointer is null and the
    // sample's own source is returned, which has no table and therefore answers with defaults.
    if (mReferencedSample != nullptr)
        return &mReferencedSample->mDataSource;
    return &mDataSource;
}

int SampleFlat::GetLoopTuneTenthsOfCents() const
{
    return mTable != nullptr ? SaturatingFloatToInt32(mTable->loop_tune_cents() * 10.0f) : 0;
}

bool SampleFlat::GetOneShot() const
{
    return mTable != nullptr && mTable->one_shot();
}

bool SampleFlat::GetAlwaysReverse() const
{
    return mTable != nullptr && mTable->always_reverse();
}

bool SampleFlat::GetBoost12dB() const
{
    return mTable != nullptr && mTable->boost_12db();
}

bool SampleFlat::GetPlayFromRAM() const
{
    return mTable != nullptr && mTable->play_from_ram();
}

uint32_t SampleFlat::GetStartOffsetSampleFrames(int startIndex) const
{
    if (mTable == nullptr)
        return 0;
    switch (startIndex)
    {
    case kStartIndexNormal:
        return mTable->normal_start_offset_sample_frames();
    case kStartIndexLegato:
        return mTable->legato_start_offset_sample_frames();
    case kStartIndexLoopOnly:
        return mTable->loop_only_start_offset_sample_frames();
    default:
        break;
    }
    // Start indices outside the additional range give 0, the same answer as for a missing table,
    // so a caller cannot tell an unknown index from a start at the first frame.
    if (startIndex < kStartIndexFirstAdditional || startIndex > kStartIndexLastAdditional)
        return 0;
    const auto* additional = mTable->additional_start_offset_sample_frames();
    // The additional list is addressed by the start index less one.
    // GetStartOffsetMuLawDecompressorState uses the same mapping, and the two must stay in step or
    // a start point would be decoded with the filter state of another.
    const auto element = static_cast<flatbuffers::uoffset_t>(startIndex - 1);
    if (additional == nullptr || element >= additional->size())
        return 0;
    return additional->Get(element);
}

// The table stores the end as one past the last frame, while callers get the last frame itself:
// 1000 becomes 999. A stored 0 becomes -1, which is why the result is signed and 64 bits wide.
int64_t SampleFlat::GetEndOffsetSampleFrames() const
{
    const uint32_t end = mTable != nullptr ? mTable->end_offset_sample_frames() : 0;
    return static_cast<int64_t>(end) - 1;
}

uint32_t SampleFlat::GetLoopStartOffsetSampleFrames() const
{
    return mTable != nullptr ? mTable->loop_start_offset_sample_frames() : 0;
}

// A stored 0 means that no separate reverse start was given, and playback then starts from the
// normal last frame. Other values are exclusive like the normal end, so 800 is returned as 799.
int64_t SampleFlat::GetReverseOneShotStartOffsetSampleFrames() const
{
    const uint32_t stored = mTable != nullptr ? mTable->reverse_one_shot_start_offset_sample_frames() : 0;
    if (stored != 0)
        return static_cast<int64_t>(stored) - 1;
    return GetEndOffsetSampleFrames();
}

// Falls back to the normal start offset when 0 is stored. Unlike the reverse start, this value is
// returned unchanged, without subtracting one.
int64_t SampleFlat::GetReverseOneShotEndOffsetSampleFrames() const
{
    const uint32_t stored = mTable != nullptr ? mTable->reverse_one_shot_end_offset_sample_frames() : 0;
    if (stored != 0)
        return stored;
    return GetStartOffsetSampleFrames(kStartIndexNormal);
}

void SampleFlat::GetStartOffsetMuLawDecompressorState(int startIndex, int channel, int16_t& s0,
                                                      int16_t& s1) const
{
    // Zeros are the answer for each early return below, so a bank without stored filter states
    // makes the decompressor begin from a cleared state.
    s0 = 0;
    s1 = 0;
    const FB::MuLawDecompressorState* state =
        mTable != nullptr ? mTable->mu_law_decompressor_state() : nullptr;
    if (state == nullptr)
        return;
    const FB::StereoFilterState* stereo = nullptr;
    switch (startIndex)
    {
    case kStartIndexNormal:
        stereo = state->normal_start_offset_filter_state();
        break;
    case kStartIndexLegato:
        stereo = state->legato_start_offset_filter_state();
        break;
    case kStartIndexLoopOnly:
        stereo = state->loop_only_start_offset_filter_state();
        break;
    default:
        if (startIndex >= kStartIndexFirstAdditional && startIndex <= kStartIndexLastAdditional)
        {
            const auto* list = state->additional_start_offset_filter_states();
            const auto element = static_cast<flatbuffers::uoffset_t>(startIndex - 1);
            if (list != nullptr && element < list->size())
                stereo = list->Get(element);
        }
        break;
    }
    const FB::FilterState* filter = GetFilterState(stereo, channel);
    if (filter == nullptr)
        return;
    // Keeps the upper 16 bits of each 32-bit state word: 0x12345678 gives 0x1234.
    s0 = static_cast<int16_t>(filter->state_word_0() >> 16);
    s1 = static_cast<int16_t>(filter->state_word_1() >> 16);
}

// --- MultiSampleKeyZoneFlat -----------------------------------------------------------

int MultiSampleKeyZoneFlat::GetTuneTenthsOfCents() const
{
    return mTable != nullptr ? RoundHalfAwayInt32(mTable->tune_cents() * 10.0f) : 0;
}

int MultiSampleKeyZoneFlat::GetOriginalKey() const
{
    return mTable != nullptr ? mTable->original_key() : 0;
}

int MultiSampleKeyZoneFlat::GetBottomKey() const
{
    return mTable != nullptr ? mTable->bottom_key() : 0;
}

int MultiSampleKeyZoneFlat::GetTopKey() const
{
    return mTable != nullptr ? mTable->top_key() : 0;
}

bool MultiSampleKeyZoneFlat::GetFixedPitch() const
{
    return mTable != nullptr && mTable->fixed_pitch();
}

// A channel without an entry has a relative level of 0, the same as one that stores 0.
int MultiSampleKeyZoneFlat::GetRelativeLevel(int channel) const
{
    const auto* levels = mTable != nullptr ? mTable->relative_level() : nullptr;
    if (levels == nullptr || channel < 0 || static_cast<std::size_t>(channel) >= levels->size())
        return 0;
    return RoundHalfAwayInt32(levels->Get(static_cast<flatbuffers::uoffset_t>(channel)));
}

// Generates one getter per field. All share the rule that a zone without a parameter table reports
// 0; HasRelativeSettings is the way to tell that case from stored zeros.
#define QUORVANE_RELATIVE_PARAMETER(Getter, field)                                                           \
    int MultiSampleKeyZoneFlat::Getter() const                                                               \
    {                                                                                                        \
        const FB::RelativeParameters* relative =                                                             \
            mTable != nullptr ? mTable->relative_parameters() : nullptr;                                     \
        return relative != nullptr ? RoundHalfAwayInt32(relative->field()) : 0;                              \
    }

QUORVANE_RELATIVE_PARAMETER(GetRelativePan, pan)
QUORVANE_RELATIVE_PARAMETER(GetRelativeFilterCutoff, filter_cutoff)
QUORVANE_RELATIVE_PARAMETER(GetRelativeResonance, resonance)
QUORVANE_RELATIVE_PARAMETER(GetRelativeAttack, attack)
QUORVANE_RELATIVE_PARAMETER(GetRelativeDecay, decay)
QUORVANE_RELATIVE_PARAMETER(GetRelativeDrive, drive)
QUORVANE_RELATIVE_PARAMETER(GetRelativeLowBoost, low_boost)

#undef QUORVANE_RELATIVE_PARAMETER

int MultiSampleKeyZoneFlat::GetChannelSelect() const
{
    const FB::SampleReference* reference = mTable != nullptr ? mTable->sample_reference() : nullptr;
    return reference != nullptr ? static_cast<int>(reference->channel_select()) : 0;
}

bool MultiSampleKeyZoneFlat::HasRelativeSettings() const
{
    return mTable != nullptr && mTable->relative_parameters() != nullptr;
}

// --- MultiSampleFlat ------------------------------------------------------------------

std::string_view MultiSampleFlat::GetMultiSampleName() const
{
    const flatbuffers::String* name = mTable != nullptr ? mTable->name() : nullptr;
    return name != nullptr ? std::string_view(name->c_str(), name->size()) : std::string_view();
}

MultiSampleKeyZoneBase* MultiSampleFlat::GetZone(int index) const
{
    if (index < 0 || index >= mNumZones)
        return nullptr;
    return &mZones[index];
}

int MultiSampleFlat::GetValidStartOffsets() const
{
    return mTable != nullptr ? mTable->valid_start_offsets() : 0;
}

// --- SampleBankFlat -------------------------------------------------------------------

bool SampleBankFlat::HasBankIdentifier(const void* data, std::size_t size)
{
    return data != nullptr && size >= 8 && std::memcmp(static_cast<const char*>(data) + 4, "TBnk", 4) == 0;
}

bool SampleBankFlat::VerifyBuffer(const void* data, std::size_t size)
{
    // These cheap tests come first, so a file of another kind is turned down before the verifier
    // walks its tables.
    if (!HasBankIdentifier(data, size) || size >= FLATBUFFERS_MAX_BUFFER_SIZE)
        return false;
    flatbuffers::Verifier::Options options;
    options.max_depth = kVerifierMaxDepth;
    options.max_tables = kVerifierMaxTables;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data), size, options);
    if (!FB::VerifyBankBuffer(verifier))
        return false;
    // The library lets unknown union types pass for newer writers; no writer
    // of this format has any.
    const FB::Bank* bank = FB::GetBank(data);
    if (const auto* samples = bank->samples())
    {
        for (const FB::Sample* sample : *samples)
        {
            // Type 0, a sample with no location at all, still passes here; ValidateIndices rejects
            // it later, because it is neither a data source nor a reference.
            if (static_cast<uint8_t>(sample->data_location_type()) > 2)
                return false;
        }
    }
    return true;
}

// On failed verification the constructor returns with mRoot still unset, and ValidateBank reports
// such a bank as invalid. A buffer that arrives already marked as verified is not walked again.
SampleBankFlat::SampleBankFlat(SampleBankBuffer buffer) : mBuffer(std::move(buffer))
{
    if (!mBuffer.IsVerified())
        mBuffer.SetVerified(VerifyBuffer(mBuffer.GetData(), mBuffer.GetSize()));
    if (!mBuffer.IsVerified())
        return;

    mRoot = FB::GetBank(mBuffer.GetData());
    const flatbuffers::String* vendor = mRoot->vendor_name();
    const int vendorIndex =
        vendor != nullptr ? TavuUuid::GetVendorIdentifier(vendor->c_str()) : TavuUuid::VendorUnknown;
    // The bank number is cut to its low 16 bits, so 65537 would become 1.
    Initialize(static_cast<uint16_t>(mRoot->bank_number() & 0xFFFF), static_cast<uint16_t>(vendorIndex));

    const auto* multiSamples = mRoot->multi_samples();
    const auto* samples = mRoot->samples();
    mNumMultiSamples = static_cast<int>(SizeOf(multiSamples));
    mNumSamples = static_cast<int>(SizeOf(samples));
    // Both arrays get their final size before linking starts and are not resized afterwards, so
    // the &mSamples[index] addresses stored in zones and referencing samples remain valid. At this
    // point the samples have no tables yet; taking their addresses does not need them.
    mMultiSamples = std::make_unique<MultiSampleFlat[]>(static_cast<std::size_t>(mNumMultiSamples));
    mSamples = std::make_unique<SampleFlat[]>(static_cast<std::size_t>(mNumSamples));

    for (int m = 0; m < mNumMultiSamples; ++m)
    {
        MultiSampleFlat& multiSample = mMultiSamples[m];
        multiSample.mTable = multiSamples->Get(static_cast<flatbuffers::uoffset_t>(m));
        multiSample.mBank = this;
        const auto* zones = multiSample.mTable->key_zones();
        multiSample.mNumZones = static_cast<int>(SizeOf(zones));
        multiSample.mZones =
            std::make_unique<MultiSampleKeyZoneFlat[]>(static_cast<std::size_t>(multiSample.mNumZones));
        for (int z = 0; z < multiSample.mNumZones; ++z)
        {
            MultiSampleKeyZoneFlat& zone = multiSample.mZones[z];
            zone.mTable = zones->Get(static_cast<flatbuffers::uoffset_t>(z));
            const FB::SampleReference* reference = zone.mTable->sample_reference();
            // A zone without its reference has no sample, as one whose index is out of range.
            const int index = reference != nullptr ? reference->sample_index() : mNumSamples;
            zone.SetSample(index < mNumSamples ? &mSamples[index] : nullptr);
        }
    }

    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    const bool preload =
        library != nullptr && library->GetCollectionPreload(GetCollectionUuid().ToPocoUuid());
    // Settles who builds the start caches. If the collection asks for preloading and the cache
    // file exists, the loop below builds none and PreloadSampleCache does it later; otherwise the
    // loop creates them without preloaded data.
    mStartCachesPreloadable = preload && IsRegularFile(GetPcmFilePath(kStartCacheFileIndex));

    for (int s = 0; s < mNumSamples; ++s)
    {
        SampleFlat& sample = mSamples[s];
        sample.mTable = samples->Get(static_cast<flatbuffers::uoffset_t>(s));
        if (const FB::SampleDataSource* source = sample.mTable->data_location_as_SampleDataSource())
        {
            sample.mDataSource.Initialize(this, source);
            if (!mStartCachesPreloadable)
                sample.mDataSource.InitializeSampleStartCache(nullptr);
        }
        else
        {
            // A sample without data of its own still gets an initialized source, but with a null
            // table. It serves as the fallback when the reference cannot be resolved.
            sample.mDataSource.Initialize(this, nullptr);
            if (const FB::SampleReference* reference = sample.mTable->data_location_as_SampleReference())
            {
                const int index = reference->sample_index();
                sample.mReferencedSample = index < mNumSamples ? &mSamples[index] : nullptr;
            }
        }
    }

    // The handle count is the highest file index in use plus one, and at least 1: samples using
    // files 0 and 2 give 3 handles. This needs a loop of its own, because a reference may name a
    // later sample whose source had no table during the previous loop.
    int files = 1;
    for (int s = 0; s < mNumSamples; ++s)
    {
        const int index = mSamples[s].GetMutableSampleDataSource()->GetPcmFileIndex();
        if (index >= 0 && index <= kMaxPcmFileIndex)
            files = std::max(files, index + 1);
    }
    ResizePcmFileHandles(files);
}

SampleBankFlat::~SampleBankFlat()
{
    if (mPreloadedStartCache != nullptr)
    {
        // Asks for the heap without creating it, so tearing down a bank late does not bring a new
        // heap into being; if there is none, the pointer is just dropped.
        if (PcmDynamicHeap* heap = PcmDynamicHeap::GetInstanceWithoutCreating())
            heap->Free(mPreloadedStartCache);
        mPreloadedStartCache = nullptr;
    }
    // Samples (with their caches) before the multisamples that point at them.
    mSamples.reset();
    mMultiSamples.reset();
}

std::string_view SampleBankFlat::GetBankName() const
{
    const flatbuffers::String* name = mRoot != nullptr ? mRoot->bank_name() : nullptr;
    return name != nullptr ? std::string_view(name->c_str(), name->size()) : std::string_view();
}

MultiSampleBase* SampleBankFlat::GetMultiSample(int index) const
{
    if (index < 0 || index >= mNumMultiSamples)
        return nullptr;
    return &mMultiSamples[index];
}

SampleBase* SampleBankFlat::GetSample(int index) const
{
    return GetSampleFlat(index);
}

SampleFlat* SampleBankFlat::GetSampleFlat(int index) const
{
    if (index < 0 || index >= mNumSamples)
        return nullptr;
    return &mSamples[index];
}

// Checks the links and ranges that are well-formed to the verifier but unusable. It reads mTable
// of each sample, so it relies on a constructor that ran to its end.
bool SampleBankFlat::ValidateIndices() const
{
    for (int m = 0; m < mNumMultiSamples; ++m)
    {
        const MultiSampleFlat& multiSample = mMultiSamples[m];
        for (int z = 0; z < multiSample.mNumZones; ++z)
        {
            const MultiSampleKeyZoneFlat& zone = multiSample.mZones[z];
            if (zone.GetSample() == nullptr)
                return false;
        }
    }
    for (int s = 0; s < mNumSamples; ++s)
    {
        const SampleFlat& sample = mSamples[s];
        const FB::SampleDataSource* own = sample.mTable->data_location_as_SampleDataSource();
        if (own == nullptr)
        {
            // A reference must name a sample that holds its data itself: a
            // longer chain would hand out a source without a table, and
            // chains may loop.
            if (sample.mTable->data_location_as_SampleReference() == nullptr ||
                sample.mReferencedSample == nullptr ||
                sample.mReferencedSample->mTable->data_location_as_SampleDataSource() == nullptr)
                return false;
            continue;
        }
        if (own->pcm_file_index() < 0)
            return false;
        // Frames are addressed as multiples of the frame size, and a frame
        // of 0 bytes would divide by 0.
        if (own->num_channels() < 1 || own->num_channels() > 2 || own->sample_size_bytes() < 1)
            return false;
        // Computed in 64 bits, since the cast on the first factor widens the whole product. With
        // offset 100, 50 frames, 2 channels and 2 bytes per sample, the data ends at 100 + 200 =
        // 300. Cache ranges include their last byte, so 299 is the highest that passes, and a
        // sample with no frames can have no cache.
        const uint64_t dataBegin = own->file_offset_bytes();
        const uint64_t dataEnd = dataBegin + static_cast<uint64_t>(own->num_sample_frames()) *
                                                 own->num_channels() * own->sample_size_bytes();
        if (const auto* caches = own->sample_start_caches())
        {
            for (const FB::SampleStartCache* cache : *caches)
            {
                if (cache->first_byte() > cache->last_byte() || cache->first_byte() < dataBegin ||
                    cache->last_byte() >= dataEnd)
                    return false;
            }
        }
    }
    return true;
}

// Tests cache ranges against the preloaded block, where ValidateIndices tests them against the
// sample's own data. Keeping this check ahead of InitializeSampleStartCache is what guarantees
// that each cache pointer and its length stay inside the block.
bool SampleBankFlat::PreloadRangesFit(uint64_t blockBytes) const
{
    for (int s = 0; s < mNumSamples; ++s)
    {
        const FB::SampleDataSource* own = mSamples[s].mTable->data_location_as_SampleDataSource();
        const auto* caches = own != nullptr ? own->sample_start_caches() : nullptr;
        if (caches == nullptr)
            continue;
        for (const FB::SampleStartCache* cache : *caches)
        {
            // Both ends are inclusive: bytes 1000 to 1999 are 1000 bytes, and at preload offset
            // 500 they need a block of 1500. If the ends are reversed the subtraction wraps, but
            // the first half of the next test rejects that range anyway.
            const uint64_t size = static_cast<uint64_t>(cache->last_byte()) - cache->first_byte() + 1;
            if (cache->last_byte() < cache->first_byte() || cache->preload_offset_bytes() + size > blockBytes)
                return false;
        }
    }
    return true;
}

// Returns 0 when the file cannot be opened or read. Passed on to PreloadRangesFit, a 0 fails a
// bank that has start caches and passes one that has none.
uint32_t SampleBankFlat::GetPreloadSampleCacheSizeBytes() const
{
    BinaryFileRead file;
    uint32_t size = 0;
    if (!file.Open(GetPcmFilePath(kStartCacheFileIndex).c_str()) ||
        !file.Seek(MonolithicPcmFile::kDataSizePosition, DataStreamReadBase::FromStart) ||
        !file.Read(&size, sizeof size))
        return 0;
    return size;
}

// Succeeds at most once per bank. Each failing path leaves the block pointer null and the
// preloaded flag unset, so a later call may try again.
bool SampleBankFlat::PreloadSampleCache(ProgressItem* progress)
{
    if (!mStartCachesPreloadable || mStartCachePreloaded || mPreloadedStartCache != nullptr)
        return false;
    BinaryFileRead file;
    uint32_t size = 0;
    // The upper limit exists because the size is passed on as an int below. The ranges are checked
    // before memory is taken, so a block too small for its caches costs no allocation.
    if (!file.Open(GetPcmFilePath(kStartCacheFileIndex).c_str()) ||
        !file.Seek(MonolithicPcmFile::kDataSizePosition, DataStreamReadBase::FromStart) ||
        !file.Read(&size, sizeof size) || size > INT32_MAX || !PreloadRangesFit(size))
        return false;
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    if (heap == nullptr || !heap->IsInitialized())
        return false;
    try
    {
        mPreloadedStartCache = static_cast<uint8_t*>(heap->Allocate(size, 4));
    }
    catch (const std::bad_alloc&)
    {
        mPreloadedStartCache = nullptr;
    }
    if (mPreloadedStartCache == nullptr)
        return false;
    boost::function<void(int)> report;
    // Without a progress item the function object stays empty and is passed on like that.
    if (progress != nullptr)
        report = [progress](int bytes) { progress->IncrementCurrentProgressValue(bytes); };
    if (!PoolObject::ReadFileToSharedMemoryWithProgress(file, reinterpret_cast<char*>(mPreloadedStartCache),
                                                        static_cast<int>(size), report, nullptr))
    {
        heap->Free(mPreloadedStartCache);
        mPreloadedStartCache = nullptr;
        return false;
    }
    for (int s = 0; s < mNumSamples; ++s)
    {
        SampleFlat& sample = mSamples[s];
        // Samples that use another sample's data are skipped: they share that sample's source,
        // which gets its caches when its owner's turn comes.
        if (!sample.ReferencesOtherSampleData())
            sample.mDataSource.InitializeSampleStartCache(mPreloadedStartCache);
    }
    mStartCachePreloaded = true;
    return true;
}

// Returns an empty string if the files hold enough data, otherwise a phrase about the first
// problem found, worded to follow a mention of the bank.
std::string SampleBankFlat::FindFileMismatch() const
{
    // The largest end of the data any sample reads, by data file.
    std::vector<uint64_t> needed(static_cast<std::size_t>(GetNumPcmFileHandles()), 0);
    std::vector<int> neededBy(needed.size(), -1);
    for (int s = 0; s < mNumSamples; ++s)
    {
        const FB::SampleDataSource* own = mSamples[s].mTable->data_location_as_SampleDataSource();
        if (own == nullptr || own->pcm_file_index() < 0 ||
            static_cast<std::size_t>(own->pcm_file_index()) >= needed.size())
            continue;
        const uint64_t end = own->file_offset_bytes() + static_cast<uint64_t>(own->num_sample_frames()) *
                                                            own->num_channels() * own->sample_size_bytes();
        const auto index = static_cast<std::size_t>(own->pcm_file_index());
        // The strict comparison means that, of several samples with the same largest end, the
        // first one is named in the message.
        if (end > needed[index])
        {
            needed[index] = end;
            neededBy[index] = s;
        }
    }
    for (std::size_t i = 0; i < needed.size(); ++i)
    {
        const std::string path = GetPcmFilePath(static_cast<uint32_t>(i));
        struct stat st = {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return "its data file " + path + " is missing";
        // A file that no sample reads from has to exist, but its header and size are not examined.
        if (needed[i] == 0)
            continue;
        BinaryFileRead file;
        uint32_t size = 0;
        if (!file.Open(path.c_str()) ||
            !file.Seek(MonolithicPcmFile::kDataSizePosition, DataStreamReadBase::FromStart) ||
            !file.Read(&size, sizeof size))
            return "its data file " + path + " has no data header";
        // Trusts neither number alone: a header claiming 5000 bytes in a file with 4000 after its
        // header counts as 4000. A file no longer than its header counts as 0, which avoids a
        // negative difference.
        const uint64_t held =
            std::min<uint64_t>(size, static_cast<uint64_t>(st.st_size) > MonolithicPcmFile::kHeaderSizeBytes
                                         ? st.st_size - MonolithicPcmFile::kHeaderSizeBytes
                                         : 0);
        if (held < needed[i])
            return "its data file " + path + " holds " + std::to_string(held) +
                   " bytes of data where sample " + std::to_string(neededBy[i]) + " needs " +
                   std::to_string(needed[i]);
    }
    return std::string();
}

// Runs from memory checks to disk checks, and the null root test must stay first because the later
// steps read tables. It confirms that the data files exist but does not compare their sizes with
// what the samples need; FindFileMismatch does that.
bool SampleBankFlat::ValidateBank() const
{
    if (mRoot == nullptr || mNumMultiSamples < 1 || mNumSamples < 1)
        return false;
    if (!ValidateIndices())
        return false;
    if (mStartCachesPreloadable && !PreloadRangesFit(GetPreloadSampleCacheSizeBytes()))
        return false;
    for (int i = 0; i < GetNumPcmFileHandles(); ++i)
    {
        if (!IsRegularFile(GetPcmFilePath(static_cast<uint32_t>(i))))
            return false;
    }
    return true;
}
} // namespace Quorvane
