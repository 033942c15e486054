#pragma once

#include "Bank/PCM/SampleBankBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace TavuFlatSampleBank
{
struct Bank;
struct MultiSample;
struct KeyZone;
struct Sample;
struct SampleDataSource;
} // namespace TavuFlatSampleBank

namespace Quorvane
{
class SampleBankFlat;
class SampleFlat;

// The bytes of a flat bank file, in the system heap, aligned to 8 so that
// the tables are read with aligned loads (and the verifier accepts them).
class SampleBankBuffer
{
  public:
    static constexpr std::size_t kAlignment = 8;

    SampleBankBuffer() = default;
    // Empty when the heap cannot supply the bytes.
    explicit SampleBankBuffer(std::size_t size);
    SampleBankBuffer(const void* data, std::size_t size);
    ~SampleBankBuffer();
    SampleBankBuffer(SampleBankBuffer&& other) noexcept;
    SampleBankBuffer& operator=(SampleBankBuffer&& other) noexcept;
    SampleBankBuffer(const SampleBankBuffer&) = delete;
    SampleBankBuffer& operator=(const SampleBankBuffer&) = delete;

    uint8_t* GetData() const { return mData; }
    std::size_t GetSize() const { return mSize; }
    bool IsEmpty() const { return mData == nullptr; }
    // Set once the structure has passed the verifier.
    bool IsVerified() const { return mVerified; }
    void SetVerified(bool verified) { mVerified = verified; }

  private:
    void Release();

    uint8_t* mData = nullptr;
    std::size_t mSize = 0;
    bool mVerified = false;
};

class SampleDataSourceFlat : public SampleDataSourceBase
{
  public:
    static constexpr int kFileHeaderSizeBytes = 64;

    SampleDataSourceFlat() = default;
    ~SampleDataSourceFlat() override;

    void Initialize(SampleBankBase* bank, const TavuFlatSampleBank::SampleDataSource* table);
    const TavuFlatSampleBank::SampleDataSource* GetTable() const { return mTable; }
    // One cache per start-cache entry of the table, in list order: with the
    // bank's preloaded block, permanent caches over it; without, ordinary ones.
    void InitializeSampleStartCache(uint8_t* preloadedBlock);

    int GetFileHeaderSizeBytes() const override { return kFileHeaderSizeBytes; }
    int GetPcmFileIndex() const override;
    uint32_t GetFileOffsetBytes() const override;
    uint32_t GetNumSampleFrames() const override;
    int GetNumChannels() const override;
    int GetSampleSizeBytes() const override;
    int32_t GetBasePitch() const override;
    int GetCompressionType() const override;
    void GetMuLawCoefficients(int channel, int16_t& c0, int16_t& c1) const override;
    int16_t GetNormalizationFactorQ15(int channel) const override;

  private:
    const TavuFlatSampleBank::SampleDataSource* mTable = nullptr;
};

class SampleFlat : public SampleBase
{
  public:
    SampleFlat() = default;

    const TavuFlatSampleBank::Sample* GetTable() const { return mTable; }
    SampleFlat* GetReferencedSample() const { return mReferencedSample; }

    bool ReferencesOtherSampleData() const override { return mReferencedSample != nullptr; }
    // The referenced sample's own source, else this sample's: one level only.
    SampleDataSourceBase* GetMutableSampleDataSource() const override;
    bool IsMetadataCompletelyLoaded() const override { return true; }
    int GetLoopTuneTenthsOfCents() const override;
    bool GetOneShot() const override;
    bool GetAlwaysReverse() const override;
    bool GetBoost12dB() const override;
    bool GetPlayFromRAM() const override;
    uint32_t GetStartOffsetSampleFrames(int startIndex) const override;
    int64_t GetEndOffsetSampleFrames() const override;
    uint32_t GetLoopStartOffsetSampleFrames() const override;
    int64_t GetReverseOneShotStartOffsetSampleFrames() const override;
    int64_t GetReverseOneShotEndOffsetSampleFrames() const override;
    void GetStartOffsetMuLawDecompressorState(int startIndex, int channel, int16_t& s0,
                                              int16_t& s1) const override;

  private:
    friend class SampleBankFlat;

    const TavuFlatSampleBank::Sample* mTable = nullptr;
    SampleFlat* mReferencedSample = nullptr;
    // Mutable: start caches and file handles change on a read-only view.
    mutable SampleDataSourceFlat mDataSource;
};

class MultiSampleKeyZoneFlat : public MultiSampleKeyZoneBase
{
  public:
    MultiSampleKeyZoneFlat() = default;

    const TavuFlatSampleBank::KeyZone* GetTable() const { return mTable; }

    int GetTuneTenthsOfCents() const override;
    int GetOriginalKey() const override;
    int GetBottomKey() const override;
    int GetTopKey() const override;
    bool GetFixedPitch() const override;
    int GetRelativeLevel(int channel) const override;
    int GetRelativePan() const override;
    int GetRelativeFilterCutoff() const override;
    int GetRelativeResonance() const override;
    int GetRelativeAttack() const override;
    int GetRelativeDecay() const override;
    int GetRelativeDrive() const override;
    int GetRelativeLowBoost() const override;
    int GetChannelSelect() const override;
    bool HasRelativeSettings() const override;

  private:
    friend class SampleBankFlat;

    const TavuFlatSampleBank::KeyZone* mTable = nullptr;
};

class MultiSampleFlat : public MultiSampleBase
{
  public:
    MultiSampleFlat() = default;

    const TavuFlatSampleBank::MultiSample* GetTable() const { return mTable; }
    SampleBankFlat* GetBank() const { return mBank; }

    std::string_view GetMultiSampleName() const override;
    int GetNumKeyZones() const override { return mNumZones; }
    MultiSampleKeyZoneBase* GetZone(int index) const override;
    MultiSampleKeyZoneBase* GetZoneUnchecked(int index) const override { return &mZones[index]; }
    bool IsMetadataCompletelyLoaded() const override { return true; }
    int GetValidStartOffsets() const override;

  private:
    friend class SampleBankFlat;

    const TavuFlatSampleBank::MultiSample* mTable = nullptr;
    SampleBankFlat* mBank = nullptr;
    std::unique_ptr<MultiSampleKeyZoneFlat[]> mZones;
    int mNumZones = 0;
};

// A bank read in place from a flat bank buffer. The views are made once
// here; nothing is copied out of the buffer.
class SampleBankFlat : public SampleBankBase
{
  public:
    static constexpr int kVerifierMaxDepth = 64;
    static constexpr int kVerifierMaxTables = 1000000;

    // A buffer that has not passed the verifier is verified here; one that
    // fails gives an empty bank, which ValidateBank refuses.
    explicit SampleBankFlat(SampleBankBuffer buffer);
    ~SampleBankFlat() override;

    std::string_view GetBankName() const override;
    int GetNumMultiSamples() const override { return mNumMultiSamples; }
    int GetNumSamples() const override { return mNumSamples; }
    MultiSampleBase* GetMultiSample(int index) const override;
    SampleBase* GetSample(int index) const override;
    bool IsSampleCachePreloaded() const override { return mStartCachePreloaded; }
    // The size word at byte 60 of the start-cache file; 0 when unreadable.
    uint32_t GetPreloadSampleCacheSizeBytes() const override;
    // Reads the whole start-cache file into one PCM block (only when the
    // constructor found the caches preloadable).
    bool PreloadSampleCache(ProgressItem* progress) override;

    // Every index in range, every sample ending in a data source of its own
    // in at most one step, cache ranges inside their data (and, for a bank
    // that preloads, inside the start-cache file's block), data files 0 to
    // 127 and each of them present.
    bool ValidateBank() const;
    // What keeps the bank's data files from serving its samples (a file
    // missing, or holding less data than a sample needs), "" when they do.
    std::string FindFileMismatch() const;

    const TavuFlatSampleBank::Bank* GetRoot() const { return mRoot; }
    const SampleBankBuffer& GetBuffer() const { return mBuffer; }
    bool AreStartCachesPreloadable() const { return mStartCachesPreloadable; }
    SampleFlat* GetSampleFlat(int index) const;

    // The structural check of a bank from outside: identifier "TBnk",
    // depth 64, at most 1,000,000 tables, and data locations of type 0,
    // 1 or 2 only.
    static bool VerifyBuffer(const void* data, std::size_t size);
    // Bytes 4 to 7 are "TBnk".
    static bool HasBankIdentifier(const void* data, std::size_t size);

  private:
    bool ValidateIndices() const;
    // Every preloaded range inside the block of the given size.
    bool PreloadRangesFit(uint64_t blockBytes) const;

    SampleBankBuffer mBuffer;
    const TavuFlatSampleBank::Bank* mRoot = nullptr;
    std::unique_ptr<MultiSampleFlat[]> mMultiSamples;
    std::unique_ptr<SampleFlat[]> mSamples;
    int mNumMultiSamples = 0;
    int mNumSamples = 0;
    // PCM heap; none until preloaded.
    uint8_t* mPreloadedStartCache = nullptr;
    bool mStartCachePreloaded = false;
    bool mStartCachesPreloadable = false;
};
} // namespace Quorvane
