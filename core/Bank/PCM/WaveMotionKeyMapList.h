#pragma once

#include <cstdint>

namespace Quorvane
{
// Which sounds of a wave-motion file to play for a pitch and a velocity: per
// list (note-on, release) the mapped keys in ascending order, and per key
// its velocity nodes in ascending order. Built on the loader's thread; the
// look-up runs on the sub-rate thread and allocates nothing.
class WaveMotionKeyMapList
{
  public:
    struct VelocityNode
    {
        int velocity; // 1-127
        int sound;    // index into the sound maps
        uint8_t enabled;
        VelocityNode* previous;
        VelocityNode* next;
    };

    struct KeyEntry
    {
        int key; // 0-127
        int numNodes;
        int numEnabledNodes;
        VelocityNode* first;
        VelocityNode* last;
        KeyEntry* previous;
        KeyEntry* next;
    };

    // The keys and sounds around a pitch and velocity, for crossfading: -1
    // is none.
    struct RectSoundInfo
    {
        int32_t lowerKey;
        int32_t upperKey;
        int32_t lowerKeyLowerVelocitySound;
        int32_t lowerKeyUpperVelocitySound;
        int32_t upperKeyLowerVelocitySound;
        int32_t upperKeyUpperVelocitySound;
        float keyWeight;
        float lowerKeyVelocityWeight;
        float upperKeyVelocityWeight;
    };

    WaveMotionKeyMapList() = default;
    ~WaveMotionKeyMapList();
    WaveMotionKeyMapList(const WaveMotionKeyMapList&) = delete;
    WaveMotionKeyMapList& operator=(const WaveMotionKeyMapList&) = delete;

    // Adds a node, or sets an existing node's enabled flag (its sound stays).
    // False for a negative sound, a key outside 0-127, a velocity outside
    // 1-127 or a flag that is already so.
    bool SetData(int sound, int key, int velocity, bool noteOnList, bool enabled);
    void ClearAll();

    // pitch: Q16 semitones from note 69.
    void GetRectSoundInfo(RectSoundInfo& info, int32_t pitch, int velocity, bool noteOnList) const;

    int GetNumKeyEntries(bool noteOnList) const { return ListFor(noteOnList).count; }
    int GetNumNodes() const { return mNumNodes; }
    const KeyEntry* GetFirstKeyEntry(bool noteOnList) const { return ListFor(noteOnList).first; }

  private:
    struct List
    {
        KeyEntry* first = nullptr;
        KeyEntry* last = nullptr;
        int count = 0;
    };

    List& ListFor(bool noteOnList) { return noteOnList ? mNoteOn : mRelease; }
    const List& ListFor(bool noteOnList) const { return noteOnList ? mNoteOn : mRelease; }
    static void Clear(List& list);

    List mNoteOn;
    List mRelease;
    int mNumNodes = 0;
};
} // namespace Quorvane
