#pragma once

#include "Bank/PCM/WaveMotionKeyMapList.h"
#include "Engine/DynamicObjectPool.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/FunctionFwd.h"
#include "Util/Singleton.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace Quorvane
{
class BinaryFileRead;

// The records of a ".wmss" file (little-endian, unaligned fields), read in
// place with memcpy.
namespace WmssFile
{
template <class T> T ReadField(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

struct KeyMap
{
    unsigned char bytes[8];

    int Key() const { return ReadField<int8_t>(bytes + 0); }
    int NumNoteOnSounds() const { return ReadField<int8_t>(bytes + 1); }
    int NumReleaseSounds() const { return ReadField<int8_t>(bytes + 2); }
    int FirstNoteOnSound() const { return ReadField<uint16_t>(bytes + 3); }
    int FirstReleaseSound() const { return ReadField<uint16_t>(bytes + 5); }
};
static_assert(sizeof(KeyMap) == 8);

struct SoundMap
{
    unsigned char bytes[86];

    int VelocityPoint() const { return ReadField<int8_t>(bytes + 33); }
    // Steps of 0.5 dB.
    int LevelTrim() const { return ReadField<int8_t>(bytes + 35); }
    // Percent.
    int ReleaseAmount() const { return ReadField<int8_t>(bytes + 36); }
    // Fewer than 2: no harmonic part.
    int32_t NumFrames() const { return ReadField<int32_t>(bytes + 37); }
    // In the frame list and the frame area alike.
    int32_t FirstFrame() const { return ReadField<int32_t>(bytes + 41); }
    // 0 and -1: no noise.
    int32_t NoiseLength() const { return ReadField<int32_t>(bytes + 61); }
    int32_t FirstNoiseSample() const { return ReadField<int32_t>(bytes + 65); }
    // 65535 is 1.0.
    int NoiseLevel() const { return ReadField<uint16_t>(bytes + 70); }
    int HarmonicLevel() const { return ReadField<uint16_t>(bytes + 72); }
};
static_assert(sizeof(SoundMap) == 86);

struct FrameList
{
    unsigned char bytes[10];

    // On the sound's time axis, in the oscillator's frame-position units.
    int32_t StartPosition() const { return ReadField<int32_t>(bytes + 0); }
};
static_assert(sizeof(FrameList) == 10);
} // namespace WmssFile

// One single-cycle frame of 513 16-bit values, read by the DSP only.
struct WaveMotionFrameData
{
    int16_t values[513];
};
static_assert(sizeof(WaveMotionFrameData) == 1026);

// The wave-motion data of one electric-piano model type (its pool id): the
// key map and sound maps in ordinary memory, the frame and noise areas in
// the PCM heap, where the DSP reads them. Loaded on the background loader;
// the sub-rate thread reads it only once loaded and while it holds a use.
class WaveMotionData : public PoolObject
{
  public:
    using Progress = boost::function<void(int)>;

    explicit WaveMotionData(const char* name = "Pool Object");
    ~WaveMotionData() override;

    Status DoBackgroundLoad(bool* cancel) override;
    // The data file's size; 0 when it cannot be opened.
    int GetSizeToLoadBytes() const override;

    // Loaded, LoadFailed, or NotLoaded when cancelled; anything but Loaded
    // leaves nothing allocated. One caller at a time reads the file (the
    // preload and the background loader may both ask at start-up); a caller
    // that finds the data loaded by another takes it as it is. A PCM heap that stays short after evicting
    // suggestions throws std::bad_alloc, also with nothing left allocated.
    Status LoadWaveMotionData(const Progress& progress, bool* cancel);
    // Reads a whole file; false (with nothing left allocated) on a short
    // read, a wrong tag, a count the file cannot hold, or a cancel.
    bool ParseFile(BinaryFileRead& reader, const Progress& progress, bool* cancel);
    void Unload();
    // Runs that reach past the numSoundMaps sound maps are skipped.
    void BuildKeyMapList(const WmssFile::KeyMap* keyMaps, int numKeyMaps, const WmssFile::SoundMap* soundMaps,
                         int numSoundMaps);

    const WaveMotionKeyMapList& GetKeyMapList() const { return mKeyMapList; }
    WaveMotionKeyMapList& GetKeyMapList() { return mKeyMapList; }
    const WmssFile::SoundMap* GetSoundMaps() const { return mSoundMaps.get(); }
    const WmssFile::FrameList* GetFrameList() const { return mFrameList.get(); }
    const WaveMotionFrameData* GetFrameData() const { return mFrameData; }
    const int16_t* GetNoiseData() const { return mNoiseData; }
    int GetNumSoundMaps() const { return mNumSoundMaps; }
    int32_t GetNumFrames() const { return mNumFrames; }
    int32_t GetNumNoiseSamples() const { return mNumNoiseSamples; }
    int GetNumBlocks() const { return mNumBlocks; }
    // B x F frames and B x N samples.
    int GetFrameDataBytes() const { return mFrameDataBytes; }
    int GetNoiseDataBytes() const { return mNoiseDataBytes; }

  private:
    bool ReadFileContents(BinaryFileRead& reader, const Progress& progress, bool* cancel);
    void FreePcmAreas();

    // Held for a whole load; mLoaded is true from a successful load to the
    // next Unload.
    std::mutex mLoadMutex;
    bool mLoaded = false;
    WaveMotionKeyMapList mKeyMapList;
    std::unique_ptr<WmssFile::SoundMap[]> mSoundMaps;
    std::unique_ptr<WmssFile::FrameList[]> mFrameList;
    WaveMotionFrameData* mFrameData = nullptr;
    int16_t* mNoiseData = nullptr;
    int mNumSoundMaps = 0;
    int32_t mNumFrames = 0;
    int32_t mNumNoiseSamples = 0;
    int mNumBlocks = 0;
    int mFrameDataBytes = 0;
    int mNoiseDataBytes = 0;
};

// The wave-motion data of the six model types, keyed by model type, from
// the data root's "WaveMotion" folder.
class WaveMotionDataPool : public DynamicObjectPool<WaveMotionData>,
                           public DeletedAtShutdown,
                           public Singleton<WaveMotionDataPool, true>
{
  public:
    static constexpr const char* kPoolName = "WaveMotionData Pool";
    static constexpr const char* kFolderName = "WaveMotion";

    using Singleton<WaveMotionDataPool, true>::GetInstance;

    // The engine's data root; once, during engine initialisation.
    void Initialize();
    void Initialize(const std::string& dataRoot);
    // A model type outside the table gives model 0's file.
    std::string GetFileNameForData(int64_t id) const;

  private:
    friend class Singleton<WaveMotionDataPool, true>;
    WaveMotionDataPool() : DynamicObjectPool(kPoolName) {}

    mutable std::mutex mFolderMutex;
    std::string mFolder;
};
} // namespace Quorvane
