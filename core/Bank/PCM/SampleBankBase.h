#pragma once

#include "Bank/PCM/SampleStartCache.h"
#include "Engine/PoolObject.h"
#include "Engine/StreamedSampleSource.h"
#include "Object/TavuUuid.h"
#include "Util/SystemHeapObject.h"

#include <Poco/Path.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Quorvane
{
class ProgressItem;
class SampleBankBase;
class SampleBase;
class SampleStartCache;

// Start indices of a sample's start offsets.
enum SampleStartIndex : int
{
    kStartIndexNormal = 0,
    kStartIndexFirstAdditional = 1,
    kStartIndexLastAdditional = 6,
    kStartIndexLegato = 7,
    kStartIndexLoopOnly = 8,
};

// Where one sample's PCM data lies: which data file of its bank, from which
// byte, in which format. Streaming reads through it.
class SampleDataSourceBase : public StreamedSampleSource
{
  public:
    explicit SampleDataSourceBase(SampleBankBase* bank = nullptr);
    ~SampleDataSourceBase() override;
    SampleDataSourceBase(const SampleDataSourceBase&) = delete;
    SampleDataSourceBase& operator=(const SampleDataSourceBase&) = delete;

    virtual int GetFileHeaderSizeBytes() const = 0;
    virtual int GetPcmFileIndex() const { return 0; }
    virtual uint32_t GetFileOffsetBytes() const = 0;
    virtual uint32_t GetNumSampleFrames() const = 0;
    int GetNumChannels() const override = 0;
    virtual int GetSampleSizeBytes() const = 0;
    // Q16 semitones relative to 48 kHz.
    virtual int32_t GetBasePitch() const = 0;
    // 0 linear, 1 mu-law.
    int GetCompressionType() const override = 0;
    virtual void GetMuLawCoefficients(int channel, int16_t& c0, int16_t& c1) const = 0;
    virtual int16_t GetNormalizationFactorQ15(int channel) const = 0;

    // Byte position of a frame within the data area of the data file.
    int64_t GetFilePositionForSampleFrame(int64_t frame) const;
    int64_t GetAbsoluteFilePositionForSampleFrame(int64_t frame) const;
    std::string GetFilePath() const;
    // The bank's handle of the data file, opening it when it is not open.
    int GetFileHandle() const override;

    // Q16 semitones relative to 48 kHz of data recorded at the rate.
    static int32_t CalculateBasePitch(uint32_t sampleRate);
    // What the DSP calls a byte of the PCM heap: the pool's DSP base plus
    // the byte's offset in the pool; 0 for a pointer outside the pool.
    static uint32_t GetDspAddressOfPcmData(const void* data);

    SampleBankBase* GetBank() const { return mBank; }
    void SetBank(SampleBankBase* bank) { mBank = bank; }
    int GetNumStartCaches() const { return static_cast<int>(mStartCaches.size()); }
    SampleStartCache* GetStartCache(int index) const { return mStartCaches[index].get(); }

    // Start caches by start frame. Reversed playback is never served from a
    // start cache: reverse true always finds none.
    SampleStartCache* GetStartCacheContainingStartOffsetSampleFrames(int64_t frame, bool reverse) const;
    bool IsDataLoadedForStartOffset(int64_t frame, bool reverse) const;
    void SuggestPcmForStartOffset(int64_t frame, bool reverse) const;
    // False when no cache covers the frame.
    bool UsePcmForStartOffset(int64_t frame, bool reverse, PoolLoader::LoadPriority priority,
                              PoolObject::LoadStatusListener* listener) const;
    void ReleasePcmForStartOffset(int64_t frame, bool reverse, bool immediately) const;
    // The frame's bytes in a loaded cache and the whole frames from there to
    // the cache's end; null when the cache holds no data.
    const uint8_t* GetSampleDataForStartOffset(const SampleStartCache* cache, int64_t frame,
                                               int& framesAvailable) const;
    const uint8_t* GetSampleDataForStartOffset(int64_t frame, bool reverse, int& framesAvailable) const;
    // Registers a cache range of at most 8192 frames from startFrame (or
    // exactly the frames given), its end rounded up to the data file's
    // 8192-byte page but not past the data; an overlapping cache is widened.
    void DoAddStartOffsetForCache(int64_t startFrame, int64_t endFrame, bool reverse, bool exactRange);

    // Where the data lies, as the cache ranges are reckoned.
    struct DataGeometry
    {
        int64_t headerBytes = 0;
        int64_t offsetBytes = 0;
        int64_t frameBytes = 0;
        int64_t numFrames = 0;
    };
    DataGeometry GetDataGeometry() const;
    // The bytes DoAddStartOffsetForCache registers for these frames in data
    // of that geometry; false for none.
    static bool GetStartCacheRange(const DataGeometry& geometry, int64_t startFrame, int64_t endFrame,
                                   bool reverse, bool exactRange, uint32_t& firstByte, uint32_t& lastByte);

    // The same registration in steps, so that whatever it makes, grows or
    // reads is done while the slice plays on and, with the slice held off,
    // CommitStartCachePlan only widens ranges and moves pointers. The plan
    // reckons with the geometry the source will have at the commit.
    struct StartCachePlan
    {
        struct Range
        {
            uint32_t first;
            uint32_t last;
            bool operator==(const Range&) const = default;
        };
        SampleDataSourceBase* source = nullptr;
        DataGeometry geometry;
        std::string path;
        // The source's ranges when the plan began; the same as the
        // registration widens them, then those of the caches it adds.
        std::vector<Range> found;
        std::vector<Range> ranges;
        std::vector<std::unique_ptr<SampleStartCache>> added;
        // By found cache: its widened range read again when it is loaded.
        std::vector<SampleStartCache::PreparedReload> reloads;
        // The source's next table; after the commit, its old one.
        std::vector<std::unique_ptr<SampleStartCache>> table;
    };
    void BeginStartCachePlan(StartCachePlan& plan, const DataGeometry& geometry, std::string path);
    static void PlanStartOffsetForCache(StartCachePlan& plan, int64_t startFrame, int64_t endFrame,
                                        bool reverse, bool exactRange);
    void PrepareStartCachePlan(StartCachePlan& plan) const;
    // False, the source left as it was, when its caches are no longer
    // those the plan began from.
    bool CommitStartCachePlan(StartCachePlan& plan);

    // What the streaming layer asks.
    int GetFileHeaderSize() const final { return GetFileHeaderSizeBytes(); }
    int GetFilePositionOfFrame(int frame) const final
    {
        return static_cast<int>(GetFilePositionForSampleFrame(frame));
    }
    int GetBytesPerSample() const final { return GetSampleSizeBytes(); }

  protected:
    void AppendStartCache(std::unique_ptr<SampleStartCache> cache);
    // A cache's load reads through this source's overrides: each concrete
    // source destroys its caches (stopping their loads) in its own destructor.
    void DestroyStartCaches();
    // The caches leave the source; whoever takes them destroys them.
    void TakeStartCaches(std::vector<std::unique_ptr<SampleStartCache>>& into);

  private:
    SampleBankBase* mBank;
    std::vector<std::unique_ptr<SampleStartCache>> mStartCaches;
};

class SampleBase
{
  public:
    virtual ~SampleBase() = default;

    virtual bool ReferencesOtherSampleData() const = 0;
    virtual SampleDataSourceBase* GetMutableSampleDataSource() const = 0;
    virtual bool IsMetadataCompletelyLoaded() const = 0;
    virtual int GetLoopTuneTenthsOfCents() const = 0;
    virtual bool GetOneShot() const = 0;
    virtual bool GetAlwaysReverse() const = 0;
    virtual bool GetBoost12dB() const = 0;
    virtual bool GetPlayFromRAM() const = 0;
    virtual uint32_t GetStartOffsetSampleFrames(int startIndex) const = 0;
    // The last frame; -1 when none is given.
    virtual int64_t GetEndOffsetSampleFrames() const = 0;
    virtual uint32_t GetLoopStartOffsetSampleFrames() const = 0;
    virtual int64_t GetReverseOneShotStartOffsetSampleFrames() const = 0;
    virtual int64_t GetReverseOneShotEndOffsetSampleFrames() const = 0;
    // The mu-law decoder's two state words at a start offset.
    virtual void GetStartOffsetMuLawDecompressorState(int startIndex, int channel, int16_t& s0,
                                                      int16_t& s1) const = 0;

    // Q16 semitones; 0 without a data source.
    int32_t GetTuneOffset(int originalKey, int tuneTenthsOfCents) const;
    int64_t GetLoopLengthSampleFrames() const;

    // The start caches a note may start from: the reverse one-shot start
    // (reversed), the end of an always-reversed sample (reversed), or the
    // start index and a different alternate index.
    bool IsDataLoadedForStart(int startIndex) const;
    bool IsDataLoadedForReverseOneShot() const;
    bool IsDataLoadedForReverseLoop() const;
    void SuggestPcmForStart(int startIndex, int alternateIndex, bool reverseOneShot) const;
    // Priority 2; true when every cache asked for was found.
    bool UsePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot,
                        PoolObject::LoadStatusListener* listener) const;
    void ReleasePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot, bool immediately) const;

  private:
    template <class F>
    bool ForEachStartFrame(int startIndex, int alternateIndex, bool reverseOneShot, F operation) const;
};

class MultiSampleKeyZoneBase
{
  public:
    explicit MultiSampleKeyZoneBase(SampleBase* sample = nullptr) : mSample(sample) {}
    virtual ~MultiSampleKeyZoneBase() = default;

    virtual int GetTuneTenthsOfCents() const = 0;
    virtual int GetOriginalKey() const = 0;
    virtual int GetBottomKey() const = 0;
    virtual int GetTopKey() const = 0;
    virtual bool GetFixedPitch() const = 0;
    // Whole percent.
    virtual int GetRelativeLevel(int channel) const = 0;
    virtual int GetRelativePan() const = 0;
    virtual int GetRelativeFilterCutoff() const = 0;
    virtual int GetRelativeResonance() const = 0;
    virtual int GetRelativeAttack() const = 0;
    virtual int GetRelativeDecay() const = 0;
    virtual int GetRelativeDrive() const = 0;
    virtual int GetRelativeLowBoost() const = 0;
    // 0 original, 1 left, 2 right.
    virtual int GetChannelSelect() const = 0;
    virtual bool HasRelativeSettings() const = 0;

    // May be none: callers test for it.
    SampleBase* GetSample() const { return mSample; }
    // Q16 semitones; 0 without a sample.
    int32_t GetTuneOffset() const;

  protected:
    void SetSample(SampleBase* sample) { mSample = sample; }

  private:
    SampleBase* mSample;
};

class MultiSampleBase
{
  public:
    virtual ~MultiSampleBase() = default;

    virtual std::string_view GetMultiSampleName() const = 0;
    virtual int GetNumKeyZones() const = 0;
    virtual MultiSampleKeyZoneBase* GetZone(int index) const = 0;
    virtual MultiSampleKeyZoneBase* GetZoneUnchecked(int index) const { return GetZone(index); }
    virtual MultiSampleKeyZoneBase* GetMutableZone(int index) const { return GetZone(index); }
    virtual bool IsMetadataCompletelyLoaded() const = 0;
    // How many alternative start offsets the samples carry (loop only,
    // legato, additional 1, 2, ... in that order).
    virtual int GetValidStartOffsets() const { return 0; }

    // The zone that plays the note: searched outward from a zone guessed
    // from the note, so that a keyboard-wide map needs few comparisons.
    MultiSampleKeyZoneBase* GetZoneForNote(int note) const;
    MultiSampleKeyZoneBase* FindForwardZoneForNote(int note, int first, int last) const;
    MultiSampleKeyZoneBase* FindBackwardZoneForNote(int note, int first, int last) const;

    // Zones without a sample are left out of these three.
    bool IsReverseLooping() const;
    bool HasReverseSamples() const;
    bool HasStereoSamples() const;
    bool HasValidAdditionalStartOffset(int startIndex) const;

    // The sample operations over the sample of every key zone (zones
    // without a sample are skipped). UsePcmForStart is true only when every
    // zone has a sample and every cache was found.
    void SuggestPcmForStart(int startIndex, int alternateIndex, bool reverseOneShot) const;
    bool UsePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot,
                        PoolObject::LoadStatusListener* listener) const;
    void ReleasePcmForStart(int startIndex, int alternateIndex, bool reverseOneShot, bool immediately) const;
};

// A sample bank: its multisamples and samples, its folder and the handles
// of its data files on the streaming device.
class SampleBankBase : public SystemHeapObject
{
  public:
    static constexpr uint32_t kStartCacheFileIndex = 0xFFFFFFFE;
    // Data files 0 to 127: the stored index is a signed byte.
    static constexpr int kMaxPcmFileIndex = 127;

    SampleBankBase();
    virtual ~SampleBankBase();
    SampleBankBase(const SampleBankBase&) = delete;
    SampleBankBase& operator=(const SampleBankBase&) = delete;

    virtual std::string_view GetBankName() const = 0;
    virtual int GetNumMultiSamples() const = 0;
    virtual int GetNumSamples() const = 0;
    virtual MultiSampleBase* GetMultiSample(int index) const = 0;
    virtual SampleBase* GetSample(int index) const = 0;
    virtual bool IsSampleCachePreloaded() const { return false; }
    // The bytes a whole-bank preload of the start caches takes; 0 for a
    // bank that cannot preload.
    virtual uint32_t GetPreloadSampleCacheSizeBytes() const { return 0; }
    virtual bool PreloadSampleCache(ProgressItem* /*progress*/) { return false; }

    void Initialize(uint16_t bankNumber, uint16_t vendorIndex);
    std::string GetPcmFilePath(uint32_t fileIndex) const;
    // The handle, or -1 when the file cannot be opened or the index is
    // outside 0..127.
    int OpenPcmFile(int fileIndex);
    void ClosePcmFile(int fileIndex);
    // The data file opened anew for contents rewritten in place: the new
    // handle is made and the old one closed while the slice plays on; only
    // the swap of the two holds it off.
    void ReopenPcmFile(int fileIndex);

    const TavuUuid& GetBankUuid() const { return mBankUuid; }
    // Kind 1, index 0xFFFFFFFF: the collection the bank belongs to.
    TavuUuid GetCollectionUuid() const;
    const std::string& GetFolder() const { return mFolder; }
    uint16_t GetBankNumber() const { return mBankUuid.GetCollectionId(); }
    uint16_t GetVendorIndex() const { return static_cast<uint16_t>(mBankUuid.GetVendorCode()); }
    // vendor index << 16 | bank number
    uint32_t GetBankKey() const;

    int GetNumPcmFileHandles() const { return static_cast<int>(mPcmFileHandles.size()); }
    // -1 when the index is outside the list or the file is not open.
    int GetPcmFileHandle(int fileIndex) const;
    void SetPcmFileHandle(int fileIndex, int handle);

    // The engine's data root; the fallback serves programs and tests
    // without an engine.
    static std::string GetDataRoot();
    static void SetFallbackDataRoot(const std::string& root);
    // The "Collections" folder every bank lies in: the engine's sound
    // library's, or the one the library of the data root would have.
    static Poco::Path GetCollectionsFolder();

  protected:
    void ResizePcmFileHandles(int count);

  private:
    // The handle list grown to hold the index, made while the slice runs;
    // empty when it holds it already.
    std::vector<int32_t> PrepareGrownPcmFileHandles(int fileIndex) const;
    // With the slice held off: the grown list takes the handles and is
    // swapped in, the old one left in grown.
    void SwapInPcmFileHandles(std::vector<int32_t>& grown);

    TavuUuid mBankUuid;
    std::string mFolder;
    std::vector<int32_t> mPcmFileHandles;
};
} // namespace Quorvane
