/*
 * Turns big-endian bank records into samples, key zones and multisamples, which the bank owns in
 * three tables. Import and resize both come in two steps: the prepare step reads, decodes and
 * allocates, the apply step installs the result in the live objects. Zones reach their samples,
 * and samples the one whose data they play, through plain pointers found by index in the bank, so
 * a resize has to look them up again. A sample playing another's data decodes from and registers
 * caches on that other data source, but with its own start offsets. For compressed data the import
 * also stores the decoder state at the start offsets, so that playback can begin there.
 */
#include "Bank/PCM/SampleBankBrisvane.h"

#include "Bank/PCM/WR57CDecoder.h"
#include "Util/FixedPoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
constexpr int kStartOffsets = Brisvane::Sample::kNumStartOffsets;

// A fixed ASCII set, so the result does not depend on the locale and a negative char needs no
// cast, as std::isspace would.
bool IsAsciiWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNameSeparator(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '-' || c == '_';
}

// A read-only descriptor, closed on every way out.
class ReadOnlyFile
{
  public:
    // A failed open leaves a negative descriptor, which Size reports as -1 and the destructor
    // skips.
    explicit ReadOnlyFile(const std::string& path) : mFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // -1 when the file did not open.
    int64_t Size() const
    {
        struct stat st = {};
        if (mFd < 0 || ::fstat(mFd, &st) != 0)
            return -1;
        return static_cast<int64_t>(st.st_size);
    }
    // True only when every byte arrived.
    bool ReadAt(int64_t position, uint8_t* into, std::size_t count) const
    {
        // pread may deliver fewer bytes than asked, so the loop goes on from where the last call
        // ended until the count is used up.
        while (count > 0)
        {
            const ssize_t got = ::pread(mFd, into, count, static_cast<off_t>(position));
            // 0 is the end of the file and a negative value an error. Either way the buffer may
            // already be partly filled.
            if (got <= 0)
                return false;
            into += got;
            position += got;
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

  private:
    int mFd;
};
} // namespace

float Convert99ToPercent(int value)
{
    // Scales 0..99 to 0..100 percent, rounded to tenths: 99 gives 1000 / 10 = 100.0, 50 gives
    // 505.05, rounded to 505, so 50.5. Negative values scale alike: -99 gives -100.0.
    return std::nearbyint(static_cast<float>(value * 1000) / 99.0f) / 10.0f;
}

float ConvertPanToPercent(int value)
{
    // 64 is the centre. There are 64 steps below it but 63 above, so the two sides need different
    // slopes to reach full scale: 0 gives -64 * 100 / 64 = -100, 32 gives -50, 127 gives 63 * 100
    // / 63 = 100.
    if (value == 64)
        return 0.0f;
    if (value < 64)
        return -static_cast<float>(64 - value) * 100.0f * 0.015625f;
    return static_cast<float>((value - 64) * 100) / 63.0f;
}

// --- SampleDataSourceBrisvane ---------------------------------------------------------

const Brisvane::Sample SampleDataSourceBrisvane::kEmptyRecord = {};

SampleDataSourceBrisvane::~SampleDataSourceBrisvane()
{
    // Has to happen here, not in the base destructor: by then the overrides of this class that a
    // running load calls are no longer reachable.
    DestroyStartCaches();
}

void SampleDataSourceBrisvane::Initialize(SampleBankBase* bank, const Brisvane::Sample* record)
{
    SetBank(bank);
    // With the empty record standing in for null, the getters can read through mRecord without a
    // test. The record is pointed at, not copied, so it must outlive its use here. Frame count and
    // base pitch are not touched.
    mRecord = record != nullptr ? record : &kEmptyRecord;
}

void SampleDataSourceBrisvane::GetMuLawCoefficients(int channel, int16_t& c0, int16_t& c1) const
{
    c0 = static_cast<int16_t>(mRecord->Coefficient(channel, 0));
    c1 = static_cast<int16_t>(mRecord->Coefficient(channel, 1));
}

int16_t SampleDataSourceBrisvane::GetNormalizationFactorQ15(int channel) const
{
    // Keeps the upper half of the 32-bit factor: 0x40000000 becomes 0x4000, which is 0.5 in Q15.
    return static_cast<int16_t>(static_cast<int32_t>(mRecord->NormalizationFactor(channel)) >> 16);
}

// --- SampleBrisvane -------------------------------------------------------------------

SampleBrisvane::SampleBrisvane()
{
    // The source points at this object's own record, so a record assigned later shows through it
    // at once. It also means that the sample must stay at its address; the bank holds its samples
    // by unique_ptr.
    mDataSource.Initialize(nullptr, &mRecord);
}

SampleBrisvane::~SampleBrisvane() = default;

// The chain test is made at every call, not when linking, because the other sample may get a link
// of its own later. From then on this one falls back to its own data.
SampleBrisvane* SampleBrisvane::GetSharedSample() const
{
    // A sample that plays yet another sample's data is no source: a chain
    // (or a cycle) of references is never followed.
    if (mSharedSample == nullptr || mSharedSample->mSharedSample != nullptr)
        return nullptr;
    return mSharedSample;
}

SampleDataSourceBrisvane* SampleBrisvane::GetResolvedDataSource() const
{
    const SampleBrisvane* shared = GetSharedSample();
    // Falls back to the sample's own source, so the result is never null and callers dereference
    // it directly.
    return shared != nullptr ? &shared->mDataSource : &mDataSource;
}

SampleDataSourceBase* SampleBrisvane::GetMutableSampleDataSource() const
{
    return GetResolvedDataSource();
}

void SampleBrisvane::LinkSharedSample(const SampleBankBrisvane& bank)
{
    // An index beyond the bank's samples gives null from the bank, and a reference to itself is
    // dropped; in both cases the sample plays its own data.
    const uint16_t index = mRecord.SharedDataIndex();
    SampleBrisvane* shared = index != Brisvane::Sample::kOwnData ? bank.GetBrisvaneSample(index) : nullptr;
    mSharedSample = shared != this ? shared : nullptr;
}

// Both import steps in one go, for a caller with no need to keep the file reading apart from the
// change to the live sample.
void SampleBrisvane::ImportBrisvaneRecord(const Brisvane::Sample& record, SampleBankBrisvane& bank)
{
    PreparedImport prepared = PrepareImport(record, bank);
    ApplyImport(prepared, bank);
}

// Answers from a record not yet installed what GetSharedSample will answer after LinkSharedSample
// has run on it. The two must apply the same conditions, or the plan would be made for one data
// source and committed to another.
const SampleBrisvane* SampleBrisvane::FindSharedSample(const Brisvane::Sample& record,
                                                       const SampleBankBrisvane& bank) const
{
    const uint16_t index = record.SharedDataIndex();
    const SampleBrisvane* shared =
        index != Brisvane::Sample::kOwnData ? bank.GetBrisvaneSample(index) : nullptr;
    if (shared == this || shared == nullptr || shared->mSharedSample != nullptr)
        return nullptr;
    return shared;
}

// Does the slow part of the import, file reads and cache preparation, and leaves this sample's
// record, link and decoder states alone until ApplyImport.
SampleBrisvane::PreparedImport SampleBrisvane::PrepareImport(const Brisvane::Sample& record,
                                                             const SampleBankBrisvane& bank) const
{
    PreparedImport prepared;
    prepared.record = record;
    // Converts the copy; the caller's record stays big-endian. ApplyImport installs this copy as
    // it is and must not convert it again.
    prepared.record.ConvertFromBigEndian();
    const SampleBrisvane* shared = FindSharedSample(prepared.record, bank);
    // Coefficients, channel count, file index and data offset come from the sample that owns the
    // data, the start offsets from the new record.
    const Brisvane::Sample& data = shared != nullptr ? shared->mRecord : prepared.record;
    if (data.HasFlag(Brisvane::Sample::kFlagCompressed))
    {
        prepared.decoded[0] = DecodeStartStates(prepared.record, data, 0, bank, prepared.states[0]);
        if (data.NumChannels() == 2)
            prepared.decoded[1] = DecodeStartStates(prepared.record, data, 1, bank, prepared.states[1]);
    }

    // The caches are planned for the data source as ApplyImport leaves it.
    const uint32_t frames = std::max(prepared.record.End(), prepared.record.ReverseOneShotStart());
    SampleDataSourceBrisvane& target = shared != nullptr ? shared->mDataSource : mDataSource;
    SampleDataSourceBase::DataGeometry geometry;
    geometry.headerBytes = SampleDataSourceBrisvane::kFileHeaderSizeBytes;
    geometry.offsetBytes = data.DataOffsetBytes();
    geometry.frameBytes = static_cast<int64_t>(data.NumChannels()) * data.BytesPerSample();
    // Foresees the frame count ApplyImport will leave: a shared source with 5000 frames grows to
    // 8000 if this record reaches that far, but does not shrink. A change to one place needs the
    // same change in the other, since the planned ranges are limited by this count.
    geometry.numFrames =
        shared != nullptr ? std::max(shared->mDataSource.GetNumSampleFrames(), frames) : int64_t{frames};
    target.BeginStartCachePlan(prepared.starts, geometry, bank.GetPcmFilePath(data.PcmFileIndex()));
    ForEachStartCacheRange(
        prepared.record, [&prepared](int64_t start, int64_t end, bool reverse, bool exactRange)
        { SampleDataSourceBase::PlanStartOffsetForCache(prepared.starts, start, end, reverse, exactRange); });
    target.PrepareStartCachePlan(prepared.starts);
    return prepared;
}

// Order matters: the record comes first because the frame count, link and pitch are read from it,
// and the link must be set before GetResolvedDataSource picks the source that the cache plan is
// committed to.
void SampleBrisvane::ApplyImport(PreparedImport& prepared, SampleBankBrisvane& bank)
{
    mRecord = prepared.record;
    mDataSource.Initialize(&bank, &mRecord);

    // The reverse one-shot may start beyond the normal end, so the larger of the two counts: end
    // 1000 and reverse start 1200 give 1200 frames.
    const uint32_t frames = std::max(mRecord.End(), mRecord.ReverseOneShotStart());
    mDataSource.SetNumSampleFrames(frames);
    LinkSharedSample(bank);
    if (SampleBrisvane* shared = GetSharedSample())
    {
        // Widened only, as the sample that owns the data may itself reach further than this one.
        if (shared->mDataSource.GetNumSampleFrames() < frames)
            shared->mDataSource.SetNumSampleFrames(frames);
    }
    mDataSource.SetBasePitch(SampleDataSourceBase::CalculateBasePitch(mRecord.SampleRate()));

    for (int channel = 0; channel < kNumChannels; ++channel)
    {
        // A channel that was not decoded keeps the state words it had.
        if (prepared.decoded[channel])
            std::copy(&prepared.states[channel][0][0], &prepared.states[channel][0][0] + kStartOffsets * 2,
                      &mDecompressorStates[channel][0][0]);
    }
    SampleDataSourceBrisvane& target = *GetResolvedDataSource();
    // The plan is refused when the source's caches changed after it was begun. The ranges are then
    // registered directly, which allocates and reads at this point instead of beforehand.
    if (!target.CommitStartCachePlan(prepared.starts))
        RegisterStartOffsets(target);
}

// Works out one channel's start states again from the installed record. They are decoded into a
// local table first, so a failure leaves the present states standing.
void SampleBrisvane::PrepareDecompressorState(int channel, const SampleBankBrisvane& bank)
{
    const Brisvane::Sample& data = GetResolvedDataSource()->GetRecord();
    // Measured against the data actually played: for mono data, channel 1 is turned away even if
    // this sample's own record says stereo.
    if (channel < 0 || channel >= std::min<int>(data.NumChannels(), kNumChannels))
        return;
    int32_t states[kStartOffsets][2] = {};
    if (DecodeStartStates(mRecord, data, channel, bank, states))
        std::copy(&states[0][0], &states[0][0] + kStartOffsets * 2, &mDecompressorStates[channel][0][0]);
}

// The decoder builds on its earlier outputs, so a start in mid-sample needs the two outputs before
// it. One pass from frame 0 to the furthest start offset collects them for all start indices.
// states is written on success only.
bool SampleBrisvane::DecodeStartStates(const Brisvane::Sample& starts, const Brisvane::Sample& data,
                                       int channel, const SampleBankBrisvane& bank,
                                       int32_t (&states)[kStartOffsets][2])
{
    const int channels = data.NumChannels();
    if (channel < 0 || channel >= std::min(channels, kNumChannels))
        return false;
    const int16_t coefficients[2] = {static_cast<int16_t>(data.Coefficient(channel, 0)),
                                     static_cast<int16_t>(data.Coefficient(channel, 1))};

    // The start offsets to stop at, in decoding order.
    struct Target
    {
        int64_t offset;
        int startIndex;
    } targets[kStartOffsets];
    int numTargets = 0;
    int64_t decodeFrames = 0;
    for (int k = 0; k < kStartOffsets; ++k)
    {
        // Read as signed: an offset of 0x80000000 or more turns negative and is skipped below, as
        // is 0, which has no earlier output. Such entries keep zero states.
        const auto offset = static_cast<int64_t>(static_cast<int32_t>(starts.StartOffset(k)));
        decodeFrames = std::max(decodeFrames, offset);
        if (offset <= 0)
            continue;
        // Nine at most: kept in order as they come.
        int at = numTargets++;
        // Insertion sort by offset: 500, 0, 200 at indices 0, 1, 2 leave the targets {200, 2},
        // {500, 0}. Equal offsets stay in index order.
        for (; at > 0 && targets[at - 1].offset > offset; --at)
            targets[at] = targets[at - 1];
        targets[at] = {offset, k};
    }

    // The bytes are bounded by the file before anything is read: the
    // offsets come from outside.
    const ReadOnlyFile file(bank.GetPcmFilePath(data.PcmFileIndex()));
    const int64_t fileSize = file.Size();
    const int64_t first =
        SampleDataSourceBrisvane::kFileHeaderSizeBytes + static_cast<int64_t>(data.DataOffsetBytes());
    // Compressed data has one byte per channel and frame: stereo up to frame 40000 takes 80000
    // bytes. The sum is made in 64 bits, so large offsets cannot wrap past the size check.
    const int64_t bytes = channels * decodeFrames;
    if (fileSize < 0 || first + bytes > fileSize)
        return false;

    // Results gather here so that a read failing halfway leaves the caller's states unchanged.
    int32_t decoded[kStartOffsets][2] = {};
    int32_t ring[3] = {};
    int32_t probe[kWR57CProbeWords] = {};
    // Bounds the buffer however far the offsets lie: 40000 frames are read as 32768 and then 7232.
    // The ring lives outside the loop, so decoding runs on across the chunk border.
    constexpr int64_t kChunkFrames = 32768;
    std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min(decodeFrames, kChunkFrames) * channels));
    int next = 0;
    for (int64_t begin = 0; begin < decodeFrames; begin += kChunkFrames)
    {
        const int64_t frames = std::min(kChunkFrames, decodeFrames - begin);
        if (!file.ReadAt(first + begin * channels, chunk.data(), static_cast<std::size_t>(frames * channels)))
            return false;
        for (int64_t i = 0; i < frames; ++i)
        {
            const int64_t position = begin + i;
            // Channels are interleaved, so frame i of this channel lies at channel + i * channels.
            // The cast to int8_t extends the sign: byte 0xFF becomes -1.
            int32_t sample = static_cast<int8_t>(chunk[static_cast<std::size_t>(channel + i * channels)]);
            // The position counts from the start of the data, not of the chunk. It fits an int
            // because it stays below the largest offset, itself a signed 32-bit value.
            WR57C_TGLocalDecode(&sample, coefficients, 2, ring, 1, static_cast<int>(position), probe);
            // The last output before the start offset and the one before it.
            while (next < numTargets && targets[next].offset == position + 1)
            {
                // The ring is filled downward: positions 0, 1, 2, 3 use slots 2, 1, 0, 2. The
                // output before the newest is therefore one slot up: at position 3 the newest is
                // in slot 2 and position 2's in slot (2 + 1) % 3 = 0.
                const int newest = 2 - static_cast<int>(position % 3);
                decoded[targets[next].startIndex][0] = ring[newest];
                decoded[targets[next].startIndex][1] = ring[(newest + 1) % 3];
                // Several start indices may share one offset, so the loop goes on until the next
                // target lies further ahead. As the targets ascend and positions rise by one, none
                // is passed over.
                ++next;
            }
        }
    }
    std::copy(&decoded[0][0], &decoded[0][0] + kStartOffsets * 2, &states[0][0]);
    return true;
}

// The one list of ranges behind both the prepared plan and the direct registration, so that the
// two ways ask for the same caches.
template <class Add> void SampleBrisvane::ForEachStartCacheRange(const Brisvane::Sample& record, Add add)
{
    const int64_t last = static_cast<int64_t>(record.End()) - 1;
    // Short samples and those played from RAM are registered whole. With start 500, an end of 8000
    // gives 7999 - 500 = 7499, so exact; an end of 10000 gives 9499, so just the beginning is
    // cached. The normal start decides for the other starts too.
    const bool exactRange = last - static_cast<int64_t>(record.StartOffset(kStartIndexNormal)) <= 8192 ||
                            record.HasFlag(Brisvane::Sample::kFlagPlayFromRAM);
    if (record.HasFlag(Brisvane::Sample::kFlagAlwaysReverse))
    {
        // An always reversed sample has no forward starts, so its single range runs from the loop
        // start to the last frame.
        add(record.LoopStart(), last, true, exactRange);
        return;
    }
    for (int k = 0; k < kStartOffsets; ++k)
        add(record.StartOffset(k), last, false, exactRange);
    // A reverse one-shot plays downward from its start to its end. The smaller value comes first
    // so that the range is not inverted: end 900 with start 700 gives 700 to 700.
    add(std::min(record.ReverseOneShotEnd(), record.ReverseOneShotStart()), record.ReverseOneShotStart(),
        true, exactRange);
}

// Registers this sample's ranges on the given source, which may belong to the sample whose data it
// shares.
void SampleBrisvane::RegisterStartOffsets(SampleDataSourceBrisvane& source) const
{
    ForEachStartCacheRange(mRecord, [&source](int64_t start, int64_t end, bool reverse, bool exactRange)
                           { source.DoAddStartOffsetForCache(start, end, reverse, exactRange); });
}

void SampleBrisvane::AddAllStartOffsetsToCache(bool suggest)
{
    SampleDataSourceBrisvane& source = *GetResolvedDataSource();
    RegisterStartOffsets(source);
    if (!suggest)
        return;
    if (GetAlwaysReverse())
    {
        source.SuggestPcmForStartOffset(mRecord.LoopStart(), true);
        return;
    }
    const uint32_t normal = mRecord.StartOffset(kStartIndexNormal);
    source.SuggestPcmForStartOffset(normal, false);
    // A start equal to the normal one has been suggested already. The additional starts are
    // registered above but not suggested here.
    for (int k : {kStartIndexLegato, kStartIndexLoopOnly})
    {
        if (mRecord.StartOffset(k) != normal)
            source.SuggestPcmForStartOffset(mRecord.StartOffset(k), false);
    }
}

int SampleBrisvane::GetLoopTuneTenthsOfCents() const
{
    // Coarse steps count ten tenths of a cent: a tune of 12 with a fine tune of 3 gives 123, or
    // 12.3 cents.
    return mRecord.LoopTune() * 10 + mRecord.LoopFineTune();
}

int64_t SampleBrisvane::GetReverseOneShotEndOffsetSampleFrames() const
{
    // Held at or below the start, matching the range registered for the reverse one-shot.
    return std::min(mRecord.ReverseOneShotEnd(), mRecord.ReverseOneShotStart());
}

int32_t SampleBrisvane::GetDecompressorStateWord(int startIndex, int channel, int word) const
{
    // Indices out of range read as 0, the same state as a start at frame 0.
    if (startIndex < 0 || startIndex >= kStartOffsets || channel < 0 || channel >= kNumChannels || word < 0 ||
        word > 1)
        return 0;
    return mDecompressorStates[channel][startIndex][word];
}

void SampleBrisvane::GetStartOffsetMuLawDecompressorState(int startIndex, int channel, int16_t& s0,
                                                          int16_t& s1) const
{
    // The decoder's words are 32 bits wide and the upper half is handed on: 0x12345678 becomes
    // 0x1234. Word 0 is the last output before the start, word 1 the one before that.
    s0 = static_cast<int16_t>(GetDecompressorStateWord(startIndex, channel, 0) >> 16);
    s1 = static_cast<int16_t>(GetDecompressorStateWord(startIndex, channel, 1) >> 16);
}

// --- MultiSampleKeyZoneBrisvane -------------------------------------------------------

void MultiSampleKeyZoneBrisvane::LinkSample(const SampleBankBrisvane& bank)
{
    // An index outside the bank's samples gives null, which leaves the zone without a sample.
    SetSample(bank.GetBrisvaneSample(mRecord.SampleIndex()));
}

void MultiSampleKeyZoneBrisvane::ImportBrisvaneRecord(const Brisvane::KeyZone& record,
                                                      const SampleBankBrisvane& bank)
{
    mRecord = record;
    // Must come before LinkSample, which takes the sample index from the converted record.
    mRecord.ConvertFromBigEndian();
    LinkSample(bank);
    mLevel0 = Convert99ToPercent(mRecord.SignedByte(Brisvane::KeyZone::kRelativeLevel0));
    mLevel1 = Convert99ToPercent(mRecord.SignedByte(Brisvane::KeyZone::kRelativeLevel1));
    // The pan byte is centred on 64, not on 0, so unlike the levels it is not read as signed.
    mPan = ConvertPanToPercent(mRecord.bytes[Brisvane::KeyZone::kRelativePan]);
    for (int i = 0; i < Brisvane::KeyZone::kNumRelativeParameters; ++i)
        mParameters[i] = Convert99ToPercent(mRecord.SignedByte(Brisvane::KeyZone::kRelativeParameters + i));
}

// The import keeps tenths of a percent, such as 50.5 for a stored 50; the integer getters round
// them to whole percent on each call.
int MultiSampleKeyZoneBrisvane::GetRelativeLevel(int channel) const
{
    return RoundToEvenInt32(GetRelativeLevelPercent(channel));
}

int MultiSampleKeyZoneBrisvane::GetRelativePan() const
{
    return RoundToEvenInt32(mPan);
}

// From here on the getters read mParameters in record order: cutoff 0, resonance 1, attack 2,
// decay 3, drive 4, low boost 5.
int MultiSampleKeyZoneBrisvane::GetRelativeFilterCutoff() const
{
    return RoundToEvenInt32(mParameters[0]);
}

int MultiSampleKeyZoneBrisvane::GetRelativeResonance() const
{
    return RoundToEvenInt32(mParameters[1]);
}

int MultiSampleKeyZoneBrisvane::GetRelativeAttack() const
{
    return RoundToEvenInt32(mParameters[2]);
}

int MultiSampleKeyZoneBrisvane::GetRelativeDecay() const
{
    return RoundToEvenInt32(mParameters[3]);
}

int MultiSampleKeyZoneBrisvane::GetRelativeDrive() const
{
    return RoundToEvenInt32(mParameters[4]);
}

int MultiSampleKeyZoneBrisvane::GetRelativeLowBoost() const
{
    return RoundToEvenInt32(mParameters[5]);
}

int MultiSampleKeyZoneBrisvane::GetChannelSelect() const
{
    const uint8_t select = mRecord.ChannelSelect();
    // Values above 2 have no meaning here and count as 0, the original channels.
    return select <= 2 ? select : 0;
}

// --- MultiSampleBrisvane --------------------------------------------------------------

void MultiSampleBrisvane::ImportBrisvaneRecord(const Brisvane::MultiSample& record)
{
    mRecord = record;
    mRecord.ConvertFromBigEndian();
}

// Finds how much of a name is left without its stereo suffix and trailing separators, so that the
// left and right halves of a pair get the same name: "Piano -L  " and "Piano -R" both give 5,
// "Piano".
std::size_t MultiSampleBrisvane::NormalizedNameLength(std::string_view name)
{
    std::size_t length = name.size();
    // Trailing blanks go first, or the suffix test below would not find the suffix at the end.
    while (length > 0 && IsAsciiWhiteSpace(name[length - 1]))
        --length;
    // At least one character must precede the suffix: "A-L" becomes "A", while a name of just "-L"
    // is kept whole.
    if (length > 2 && name[length - 2] == '-' && (name[length - 1] == 'L' || name[length - 1] == 'R'))
        length -= 2;
    // Takes off what joined the suffix to the name, "Strings_-R" to "Strings", but also separators
    // of a name without a suffix. A name made up of separators alone ends up empty.
    while (length > 0 && IsNameSeparator(name[length - 1]))
        --length;
    return length;
}

std::string MultiSampleBrisvane::GetMultiSampleName(std::string_view name)
{
    return std::string(name.substr(0, NormalizedNameLength(name)));
}

// The view points into the record: it holds as long as this multisample does and shows other text
// once a new record is imported.
std::string_view MultiSampleBrisvane::GetMultiSampleName() const
{
    const std::string_view name(mRecord.Name(), Brisvane::MultiSample::kNameBytes);
    return name.substr(0, NormalizedNameLength(name));
}

MultiSampleKeyZoneBrisvane* MultiSampleBrisvane::GetBrisvaneMultiSampleKeyZone(int index) const
{
    if (mBank == nullptr || index < 0)
        return nullptr;
    // Zones lie in one table for the whole bank: with a first zone of 40, index 2 is zone 42. The
    // upper limit tested is that of the bank's table.
    return mBank->GetKeyZone(mRecord.FirstKeyZone() + index);
}

// --- SampleBankBrisvane ---------------------------------------------------------------

SampleBankBrisvane::SampleBankBrisvane(uint16_t collectionIndex)
{
    // The collection index serves as the bank number, under vendor index 0.
    Initialize(collectionIndex, 0);
}

SampleBankBrisvane::~SampleBankBrisvane()
{
    // The zones point at samples; the samples' caches go with the samples.
    mMultiSamples.clear();
    mKeyZones.clear();
    mSamples.clear();
}

// Changes the sizes in one go. Entries below both the old and the new size survive with their
// contents.
void SampleBankBrisvane::ResizeBank(int numMultiSamples, int numKeyZones, int numSamples)
{
    Resize resize = PrepareResize(numMultiSamples, numKeyZones, numSamples);
    ApplyResize(resize);
}

namespace
{
// A table of `size` entries whose entries from the table's present size on
// are made here; the others are filled when the resize is applied.
template <class T, class Make>
std::vector<std::unique_ptr<T>> PreparedTable(std::size_t present, int size, const Make& make)
{
    // Growing from 3 to 5 leaves slots 0 to 2 empty for the kept entries and makes 3 and 4.
    // Shrinking makes nothing, and a negative size counts as 0.
    std::vector<std::unique_ptr<T>> table(static_cast<std::size_t>(std::max(size, 0)));
    for (std::size_t i = present; i < table.size(); ++i)
        table[i] = make();
    return table;
}

// The kept entries move into the prepared table, which becomes the bank's;
// the prepared one then holds what was let go. An entry still empty (the
// bank shrank since the table was prepared) is made here.
template <class T, class Make>
void SwapInTable(std::vector<std::unique_ptr<T>>& table, std::vector<std::unique_ptr<T>>& prepared,
                 const Make& make)
{
    // Just the owning pointers change tables. The kept objects stay at their addresses, so
    // pointers to them remain valid.
    const std::size_t kept = std::min(table.size(), prepared.size());
    for (std::size_t i = 0; i < kept; ++i)
        prepared[i].swap(table[i]);
    for (auto& entry : prepared)
        if (entry == nullptr)
            entry = make();
    table.swap(prepared);
}
} // namespace

// Builds new entries while the bank's own tables stay as they are, so that ApplyResize has little
// left to allocate.
SampleBankBrisvane::Resize SampleBankBrisvane::PrepareResize(int numMultiSamples, int numKeyZones,
                                                             int numSamples)
{
    auto makeMultiSample = [this] { return std::make_unique<MultiSampleBrisvane>(this); };
    auto makeZone = [] { return std::make_unique<MultiSampleKeyZoneBrisvane>(); };
    auto makeSample = [this]
    {
        auto sample = std::make_unique<SampleBrisvane>();
        // The sample's constructor sets no bank, so its data source is tied to this one here.
        sample->mDataSource.Initialize(this, &sample->mRecord);
        return sample;
    };
    Resize resize;
    resize.multiSamples =
        PreparedTable<MultiSampleBrisvane>(mMultiSamples.size(), numMultiSamples, makeMultiSample);
    resize.keyZones = PreparedTable<MultiSampleKeyZoneBrisvane>(mKeyZones.size(), numKeyZones, makeZone);
    resize.samples = PreparedTable<SampleBrisvane>(mSamples.size(), numSamples, makeSample);
    return resize;
}

// All three tables are swapped before any relinking, because the links are looked up by index in
// the new tables. Dropped entries live on in the Resize until its holder destroys it.
void SampleBankBrisvane::ApplyResize(Resize& resize)
{
    SwapInTable(mMultiSamples, resize.multiSamples,
                [this] { return std::make_unique<MultiSampleBrisvane>(this); });
    SwapInTable(mKeyZones, resize.keyZones, [] { return std::make_unique<MultiSampleKeyZoneBrisvane>(); });
    SwapInTable(mSamples, resize.samples,
                [this]
                {
                    auto sample = std::make_unique<SampleBrisvane>();
                    sample->mDataSource.Initialize(this, &sample->mRecord);
                    return sample;
                });
    // Links into samples that are gone fall away; the others stay.
    for (auto& zone : mKeyZones)
    {
        // The lookup by the record's index gives the same sample again, or null if it was cut off.
        // Zones without a sample are passed over, even if their index is now in range.
        if (zone->GetSample() != nullptr)
            zone->LinkSample(*this);
    }
    for (auto& sample : mSamples)
    {
        if (sample->mSharedSample != nullptr)
            sample->LinkSharedSample(*this);
    }
}

// Counts the objects and their pointers in the tables. What the objects allocate themselves, such
// as start caches, is not included.
uint64_t SampleBankBrisvane::GetTableBytes(uint64_t numMultiSamples, uint64_t numKeyZones,
                                           uint64_t numSamples)
{
    constexpr uint64_t kEntry = sizeof(void*);
    return numMultiSamples * (sizeof(MultiSampleBrisvane) + kEntry) +
           numKeyZones * (sizeof(MultiSampleKeyZoneBrisvane) + kEntry) +
           numSamples * (sizeof(SampleBrisvane) + kEntry);
}

MultiSampleBrisvane* SampleBankBrisvane::GetBrisvaneMultiSample(int index) const
{
    if (index < 0 || index >= GetNumMultiSamples())
        return nullptr;
    return mMultiSamples[static_cast<std::size_t>(index)].get();
}

MultiSampleKeyZoneBrisvane* SampleBankBrisvane::GetKeyZone(int index) const
{
    if (index < 0 || index >= GetNumKeyZones())
        return nullptr;
    return mKeyZones[static_cast<std::size_t>(index)].get();
}

// Record indices are passed in unchecked by the linking code, which relies on null for one outside
// the table.
SampleBrisvane* SampleBankBrisvane::GetBrisvaneSample(int index) const
{
    if (index < 0 || index >= GetNumSamples())
        return nullptr;
    return mSamples[static_cast<std::size_t>(index)].get();
}
} // namespace Quorvane
