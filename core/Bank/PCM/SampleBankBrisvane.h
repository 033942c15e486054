#pragma once

#include "Bank/PCM/BrisvaneRecords.h"
#include "Bank/PCM/SampleBankBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace flatbuffers
{
class FlatBufferBuilder;
template <typename T> struct Offset;
} // namespace flatbuffers

namespace TavuFlatSampleBank
{
struct MultiSample;
struct KeyZone;
struct Sample;
struct SampleDataSource;
struct StereoFilterState;
} // namespace TavuFlatSampleBank

namespace Quorvane
{
class SampleBankBrisvane;
class SampleBrisvane;

// Key-zone percentages of the legacy records, in single precision.
float Convert99ToPercent(int value);
float ConvertPanToPercent(int value);

// The data of a legacy sample: where it lies in its PCM image file, read
// from its sample's record.
class SampleDataSourceBrisvane : public SampleDataSourceBase
{
  public:
    static constexpr int kFileHeaderSizeBytes = 64;

    SampleDataSourceBrisvane() = default;
    ~SampleDataSourceBrisvane() override;

    void Initialize(SampleBankBase* bank, const Brisvane::Sample* record);
    void SetNumSampleFrames(uint32_t frames) { mNumSampleFrames = frames; }
    void SetBasePitch(int32_t pitch) { mBasePitch = pitch; }
    void DropStartCaches() { DestroyStartCaches(); }
    void TakeStartCaches(std::vector<std::unique_ptr<SampleStartCache>>& into)
    {
        SampleDataSourceBase::TakeStartCaches(into);
    }
    const Brisvane::Sample& GetRecord() const { return *mRecord; }

    int GetFileHeaderSizeBytes() const override { return kFileHeaderSizeBytes; }
    int GetPcmFileIndex() const override { return mRecord->PcmFileIndex(); }
    uint32_t GetFileOffsetBytes() const override { return mRecord->DataOffsetBytes(); }
    uint32_t GetNumSampleFrames() const override { return mNumSampleFrames; }
    int GetNumChannels() const override { return mRecord->NumChannels(); }
    int GetSampleSizeBytes() const override { return mRecord->BytesPerSample(); }
    int32_t GetBasePitch() const override { return mBasePitch; }
    int GetCompressionType() const override
    {
        return mRecord->HasFlag(Brisvane::Sample::kFlagCompressed) ? 1 : 0;
    }
    void GetMuLawCoefficients(int channel, int16_t& c0, int16_t& c1) const override;
    int16_t GetNormalizationFactorQ15(int channel) const override;

    flatbuffers::Offset<TavuFlatSampleBank::SampleDataSource>
    Convert(flatbuffers::FlatBufferBuilder& builder) const;

  private:
    static const Brisvane::Sample kEmptyRecord;

    const Brisvane::Sample* mRecord = &kEmptyRecord;
    uint32_t mNumSampleFrames = 0;
    int32_t mBasePitch = 0;
};

class SampleBrisvane : public SampleBase
{
  public:
    static constexpr int kNumChannels = 2;

    SampleBrisvane();
    ~SampleBrisvane() override;
    SampleBrisvane(const SampleBrisvane&) = delete;
    SampleBrisvane& operator=(const SampleBrisvane&) = delete;

    // Takes a big-endian record: frame count, shared data, base pitch,
    // decoder start states and start caches follow from it.
    void ImportBrisvaneRecord(const Brisvane::Sample& record, SampleBankBrisvane& bank);
    // The same in two steps, so that the decoding of a deep start (which
    // reads and decodes all the PCM before it) runs while the slice plays
    // on: PrepareImport reads the PCM and keeps what it decoded, and makes
    // the start caches the record registers; ApplyImport, with the slice
    // held off, only takes it over.
    struct PreparedImport
    {
        Brisvane::Sample record = {};
        int32_t states[kNumChannels][Brisvane::Sample::kNumStartOffsets][2] = {};
        // A channel not decoded keeps the states it had.
        bool decoded[kNumChannels] = {};
        // After ApplyImport, what it let go, to be freed after the hold.
        SampleDataSourceBase::StartCachePlan starts;
    };
    PreparedImport PrepareImport(const Brisvane::Sample& record, const SampleBankBrisvane& bank) const;
    void ApplyImport(PreparedImport& prepared, SampleBankBrisvane& bank);
    // The decoder states of the channel at every start offset, decoded
    // from the start of the PCM data. A file that is missing or too short
    // leaves them as they were.
    void PrepareDecompressorState(int channel, const SampleBankBrisvane& bank);
    // Registers every start offset with the start caches and, with suggest,
    // asks for the PCM of the starts a note uses first.
    void AddAllStartOffsetsToCache(bool suggest);
    // Its own data source's caches; a new sample section makes them again.
    void DropStartCaches() { mDataSource.DropStartCaches(); }
    // The same, the caches handed out to be destroyed by the taker.
    void TakeStartCaches(std::vector<std::unique_ptr<SampleStartCache>>& into)
    {
        mDataSource.TakeStartCaches(into);
    }

    const Brisvane::Sample& GetRecord() const { return mRecord; }
    // The sample whose data this one plays, when that sample holds its own
    // data: references are followed one level only.
    SampleBrisvane* GetSharedSample() const;
    // Decoder state word 0 or 1 of a start index (0..8) and channel (0, 1).
    int32_t GetDecompressorStateWord(int startIndex, int channel, int word) const;
    // Points the shared data at the bank's sample of the record's index
    // (none for own data or an index outside the bank).
    void LinkSharedSample(const SampleBankBrisvane& bank);

    bool ReferencesOtherSampleData() const override { return GetSharedSample() != nullptr; }
    SampleDataSourceBase* GetMutableSampleDataSource() const override;
    bool IsMetadataCompletelyLoaded() const override { return true; }
    int GetLoopTuneTenthsOfCents() const override;
    bool GetOneShot() const override { return mRecord.HasFlag(Brisvane::Sample::kFlagOneShot); }
    bool GetAlwaysReverse() const override { return mRecord.HasFlag(Brisvane::Sample::kFlagAlwaysReverse); }
    bool GetBoost12dB() const override { return mRecord.HasFlag(Brisvane::Sample::kFlagBoost12dB); }
    bool GetPlayFromRAM() const override { return mRecord.HasFlag(Brisvane::Sample::kFlagPlayFromRAM); }
    uint32_t GetStartOffsetSampleFrames(int startIndex) const override
    {
        return mRecord.StartOffset(startIndex);
    }
    int64_t GetEndOffsetSampleFrames() const override { return static_cast<int64_t>(mRecord.End()) - 1; }
    uint32_t GetLoopStartOffsetSampleFrames() const override { return mRecord.LoopStart(); }
    int64_t GetReverseOneShotStartOffsetSampleFrames() const override
    {
        return mRecord.ReverseOneShotStart();
    }
    int64_t GetReverseOneShotEndOffsetSampleFrames() const override;
    void GetStartOffsetMuLawDecompressorState(int startIndex, int channel, int16_t& s0,
                                              int16_t& s1) const override;

    flatbuffers::Offset<TavuFlatSampleBank::Sample> Store(flatbuffers::FlatBufferBuilder& builder) const;
    // 0 without force when every word of the start index is 0.
    flatbuffers::Offset<TavuFlatSampleBank::StereoFilterState>
    StoreStereoFilterState(flatbuffers::FlatBufferBuilder& builder, int startIndex, bool force) const;

  private:
    friend class SampleBankBrisvane;

    SampleDataSourceBrisvane* GetResolvedDataSource() const;
    // The sample whose data a record of this sample would play, as
    // LinkSharedSample and GetSharedSample would find it.
    const SampleBrisvane* FindSharedSample(const Brisvane::Sample& record,
                                           const SampleBankBrisvane& bank) const;
    // The channel's decoder states at the start offsets of starts, decoded
    // from the PCM data the record data says; false when the file is missing
    // or too short.
    static bool DecodeStartStates(const Brisvane::Sample& starts, const Brisvane::Sample& data, int channel,
                                  const SampleBankBrisvane& bank,
                                  int32_t (&states)[Brisvane::Sample::kNumStartOffsets][2]);
    // The start frames that get a cache, and the frames that are suggested.
    void RegisterStartOffsets(SampleDataSourceBrisvane& source) const;
    // Calls add(start, end, reverse, exactRange) for each cache range a
    // sample of the record registers.
    template <class Add> static void ForEachStartCacheRange(const Brisvane::Sample& record, Add add);

    Brisvane::Sample mRecord = {};
    mutable SampleDataSourceBrisvane mDataSource;
    SampleBrisvane* mSharedSample = nullptr;
    // [channel][start index][word]
    int32_t mDecompressorStates[kNumChannels][Brisvane::Sample::kNumStartOffsets][2] = {};
};

class MultiSampleKeyZoneBrisvane : public MultiSampleKeyZoneBase
{
  public:
    MultiSampleKeyZoneBrisvane() = default;

    void ImportBrisvaneRecord(const Brisvane::KeyZone& record, const SampleBankBrisvane& bank);
    // Points at the bank's sample of the record's index, none when outside.
    void LinkSample(const SampleBankBrisvane& bank);
    const Brisvane::KeyZone& GetRecord() const { return mRecord; }
    void SetBottomKey(int key) { mBottomKey = key; }

    // Percent.
    float GetRelativeLevelPercent(int channel) const { return channel == 1 ? mLevel1 : mLevel0; }
    float GetRelativePanPercent() const { return mPan; }
    // Cutoff, resonance, attack, decay, drive, low boost.
    float GetRelativeParameterPercent(int index) const { return mParameters[index]; }

    int GetTuneTenthsOfCents() const override { return mRecord.Tune() * 10 + mRecord.FineTune(); }
    int GetOriginalKey() const override { return mRecord.OriginalKey(); }
    int GetBottomKey() const override { return mBottomKey; }
    int GetTopKey() const override { return mRecord.TopKey(); }
    bool GetFixedPitch() const override { return mRecord.FixedPitch(); }
    int GetRelativeLevel(int channel) const override;
    int GetRelativePan() const override;
    int GetRelativeFilterCutoff() const override;
    int GetRelativeResonance() const override;
    int GetRelativeAttack() const override;
    int GetRelativeDecay() const override;
    int GetRelativeDrive() const override;
    int GetRelativeLowBoost() const override;
    // A select byte above 2 reads as 0.
    int GetChannelSelect() const override;
    bool HasRelativeSettings() const override { return true; }

    flatbuffers::Offset<TavuFlatSampleBank::KeyZone> Store(flatbuffers::FlatBufferBuilder& builder) const;

  private:
    Brisvane::KeyZone mRecord = {};
    int32_t mBottomKey = 0;
    float mLevel0 = 0.0f;
    float mLevel1 = 0.0f;
    float mPan = 0.0f;
    float mParameters[Brisvane::KeyZone::kNumRelativeParameters] = {};
};

class MultiSampleBrisvane : public MultiSampleBase
{
  public:
    explicit MultiSampleBrisvane(SampleBankBrisvane* bank = nullptr) : mBank(bank) {}

    // Takes a big-endian record.
    void ImportBrisvaneRecord(const Brisvane::MultiSample& record);
    const Brisvane::MultiSample& GetRecord() const { return mRecord; }
    SampleBankBrisvane* GetBank() const { return mBank; }
    void SetBank(SampleBankBrisvane* bank) { mBank = bank; }

    // A legacy name without its trailing padding, its "-L" or "-R" and its
    // trailing separators.
    static std::string GetMultiSampleName(std::string_view name);
    // The rule on the record's 24 name bytes, zero bytes included.
    std::string_view GetMultiSampleName() const override;
    int GetNumKeyZones() const override { return mRecord.NumKeyZones(); }
    MultiSampleKeyZoneBase* GetZone(int index) const override { return GetBrisvaneMultiSampleKeyZone(index); }
    MultiSampleKeyZoneBrisvane* GetBrisvaneMultiSampleKeyZone(int index) const;
    bool IsMetadataCompletelyLoaded() const override { return true; }
    int GetValidStartOffsets() const override { return static_cast<uint8_t>(mRecord.ValidStartOffsets()); }

    flatbuffers::Offset<TavuFlatSampleBank::MultiSample> Store(flatbuffers::FlatBufferBuilder& builder) const;

  private:
    // How much of the name the rule keeps: always a prefix.
    static std::size_t NormalizedNameLength(std::string_view name);

    Brisvane::MultiSample mRecord = {};
    SampleBankBrisvane* mBank;
};

// A legacy bank as it is uploaded: its records are the views, so it plays
// while the upload fills it.
class SampleBankBrisvane : public SampleBankBase
{
  public:
    explicit SampleBankBrisvane(uint16_t collectionIndex);
    ~SampleBankBrisvane() override;

    // Elements past the new sizes are deleted; new ones start zeroed.
    void ResizeBank(int numMultiSamples, int numKeyZones, int numSamples);
    // The same in two steps, so that what a resize makes and frees is made
    // and freed while the slice runs: PrepareResize builds the new tables
    // with the elements to add; ApplyResize, with the slice held off, moves
    // the kept elements over and swaps the tables (pointer moves only);
    // what it let go stays in the resize, to be freed after the hold.
    struct Resize
    {
        std::vector<std::unique_ptr<MultiSampleBrisvane>> multiSamples;
        std::vector<std::unique_ptr<MultiSampleKeyZoneBrisvane>> keyZones;
        std::vector<std::unique_ptr<SampleBrisvane>> samples;
    };
    Resize PrepareResize(int numMultiSamples, int numKeyZones, int numSamples);
    void ApplyResize(Resize& resize);
    // The memory the tables of a bank of these sizes take.
    static uint64_t GetTableBytes(uint64_t numMultiSamples, uint64_t numKeyZones, uint64_t numSamples);
    void SetBankName(std::string name) { mBankName = std::move(name); }
    // Pointer moves only: the old name leaves in name.
    void SwapBankName(std::string& name) { mBankName.swap(name); }

    std::string_view GetBankName() const override { return mBankName; }
    int GetNumMultiSamples() const override { return static_cast<int>(mMultiSamples.size()); }
    int GetNumSamples() const override { return static_cast<int>(mSamples.size()); }
    int GetNumKeyZones() const { return static_cast<int>(mKeyZones.size()); }
    MultiSampleBase* GetMultiSample(int index) const override { return GetBrisvaneMultiSample(index); }
    SampleBase* GetSample(int index) const override { return GetBrisvaneSample(index); }
    bool IsSampleCachePreloaded() const override { return false; }

    MultiSampleBrisvane* GetBrisvaneMultiSample(int index) const;
    MultiSampleKeyZoneBrisvane* GetKeyZone(int index) const;
    SampleBrisvane* GetBrisvaneSample(int index) const;

  private:
    std::string mBankName;
    std::vector<std::unique_ptr<MultiSampleBrisvane>> mMultiSamples;
    std::vector<std::unique_ptr<MultiSampleKeyZoneBrisvane>> mKeyZones;
    std::vector<std::unique_ptr<SampleBrisvane>> mSamples;
};
} // namespace Quorvane
