/*
 * Keeps one sorted list of keys for note-on and one for release, each key with its own sorted
 * velocity nodes, and finds the sounds around a pitch and velocity. SetData inserts in order, and
 * the look-up relies on this to stop at the first key or velocity above the wanted one. Disabled
 * nodes stay linked and are passed over. The lists own their entries and nodes until ClearAll, and
 * nothing here locks, so they must not change during a look-up.
 */
#include "Bank/PCM/WaveMotionKeyMapList.h"

#include <algorithm>

namespace Quorvane
{
namespace WaveMotionKeyMapListDetail
{
using VelocityNode = WaveMotionKeyMapList::VelocityNode;
using KeyEntry = WaveMotionKeyMapList::KeyEntry;

// The enabled nodes of one key around velocity position v (integer part iv).
struct VelocityBracket
{
    const VelocityNode* low = nullptr;
    const VelocityNode* high = nullptr;
    float weight = 0.0f;
};

// Finds the nearest enabled nodes at or below iv and above it. With nodes at 40 and 80, v = 60
// gives both and a weight of (60 - 40) / (80 - 40) = 0.5. Above the last node high stays null and
// the weight 0.
VelocityBracket FindVelocityBracket(const KeyEntry* entry, float v, int iv)
{
    VelocityBracket bracket;
    if (entry == nullptr)
        return bracket;
    for (const VelocityNode* node = entry->first; node != nullptr; node = node->next)
    {
        if (node->enabled == 0)
            continue;
        if (node->velocity <= iv)
        {
            bracket.low = node;
        }
        else
        {
            bracket.high = node;
            break;
        }
    }
    if (bracket.high != nullptr)
    {
        const float high = static_cast<float>(bracket.high->velocity);
        // With no softer node the weight runs up from velocity 0: v = 20 below a node at 80 gives
        // 0.25.
        if (bracket.low == nullptr)
            bracket.weight = v / high;
        else if (bracket.low->velocity != bracket.high->velocity)
            bracket.weight = (v - static_cast<float>(bracket.low->velocity)) /
                             (high - static_cast<float>(bracket.low->velocity));
    }
    return bracket;
}

int SoundOf(const VelocityNode* node)
{
    return node != nullptr ? node->sound : -1;
}

int SoundOf(const VelocityNode* preferred, const VelocityNode* fallback)
{
    return SoundOf(preferred != nullptr ? preferred : fallback);
}
} // namespace WaveMotionKeyMapListDetail

WaveMotionKeyMapList::~WaveMotionKeyMapList()
{
    ClearAll();
}

bool WaveMotionKeyMapList::SetData(int sound, int key, int velocity, bool noteOnList, bool enabled)
{
    if (sound < 0 || key < 0 || key > 127 || velocity < 1 || velocity > 127)
        return false;
    const uint8_t flag = enabled ? 1 : 0;
    List& list = ListFor(noteOnList);

    // After this walk the new key belongs between after and entry; either may be null at an end of
    // the list, and then the list's own first or last pointer is updated instead.
    KeyEntry* after = nullptr; // the last entry below key
    KeyEntry* entry = list.first;
    while (entry != nullptr && entry->key < key)
    {
        after = entry;
        entry = entry->next;
    }
    if (entry == nullptr || entry->key != key)
    {
        auto* node = new VelocityNode{velocity, sound, flag, nullptr, nullptr};
        auto* created = new KeyEntry{key, 1, flag, node, node, after, entry};
        (after != nullptr ? after->next : list.first) = created;
        (entry != nullptr ? entry->previous : list.last) = created;
        ++list.count;
        ++mNumNodes;
        return true;
    }

    VelocityNode* below = nullptr;
    VelocityNode* node = entry->first;
    while (node != nullptr && node->velocity < velocity)
    {
        below = node;
        node = node->next;
    }
    // Only the flag can change here; the sound passed in is ignored. The enabled count must follow
    // it, since the look-up skips a key whose count is 0.
    if (node != nullptr && node->velocity == velocity)
    {
        if (node->enabled == flag)
            return false;
        node->enabled = flag;
        entry->numEnabledNodes += enabled ? 1 : -1;
        return true;
    }
    auto* created = new VelocityNode{velocity, sound, flag, below, node};
    (below != nullptr ? below->next : entry->first) = created;
    (node != nullptr ? node->previous : entry->last) = created;
    ++entry->numNodes;
    entry->numEnabledNodes += flag;
    ++mNumNodes;
    return true;
}

void WaveMotionKeyMapList::Clear(List& list)
{
    KeyEntry* entry = list.first;
    while (entry != nullptr)
    {
        VelocityNode* node = entry->first;
        while (node != nullptr)
        {
            // The link is read before the node that holds it is deleted.
            VelocityNode* next = node->next;
            delete node;
            node = next;
        }
        KeyEntry* next = entry->next;
        delete entry;
        entry = next;
    }
    // Resetting the pointers makes another Clear harmless. mNumNodes covers both lists, so
    // ClearAll resets it instead.
    list = List{};
}

void WaveMotionKeyMapList::ClearAll()
{
    Clear(mNoteOn);
    Clear(mRelease);
    mNumNodes = 0;
}

void WaveMotionKeyMapList::GetRectSoundInfo(RectSoundInfo& info, int32_t pitch, int velocity,
                                            bool noteOnList) const
{
    // A pitch of -9 x 65536 gives key 60. The clamp also keeps the value non-negative, so the
    // integer cast below rounds down.
    const float k = std::clamp(static_cast<float>(pitch) / 65536.0f + 69.0f, 0.0f, 127.0f);
    // Not 0: a weight v / high velocity keeps a trace of the softest sound.
    const float v = std::clamp(static_cast<float>(velocity), 0.127f, 127.0f);
    const int ik = static_cast<int>(k);
    const int iv = static_cast<int>(v);

    const KeyEntry* lower = nullptr;
    const KeyEntry* upper = nullptr;
    // A key equal to ik counts as the lower one. With keys 48, 60 and 72 enabled, k = 64.5 gives
    // lower 60 and upper 72.
    for (const KeyEntry* entry = ListFor(noteOnList).first; entry != nullptr; entry = entry->next)
    {
        if (entry->numEnabledNodes == 0)
            continue;
        if (entry->key <= ik)
        {
            lower = entry;
        }
        else
        {
            upper = entry;
            break;
        }
    }

    const auto low = WaveMotionKeyMapListDetail::FindVelocityBracket(lower, v, iv);
    const auto high = WaveMotionKeyMapListDetail::FindVelocityBracket(upper, v, iv);
    info.lowerKey = lower != nullptr ? lower->key : (upper != nullptr ? upper->key : -1);
    info.upperKey = upper != nullptr ? upper->key : -1;
    // A missing node falls back to the other key's node of the same side.
    info.lowerKeyLowerVelocitySound = WaveMotionKeyMapListDetail::SoundOf(low.low, high.low);
    info.lowerKeyUpperVelocitySound = WaveMotionKeyMapListDetail::SoundOf(low.high, high.high);
    info.upperKeyLowerVelocitySound = WaveMotionKeyMapListDetail::SoundOf(high.low, low.low);
    info.upperKeyUpperVelocitySound = WaveMotionKeyMapListDetail::SoundOf(high.high, low.high);
    // The key weight is either 0 or 1 and takes no fraction from the pitch. An empty list gives 1,
    // with both keys and the four sounds at -1.
    info.keyWeight = lower != nullptr ? 0.0f : 1.0f;
    // Taken from the upper key when there is no lower one, to match the sounds that were borrowed
    // from it.
    info.lowerKeyVelocityWeight = lower != nullptr ? low.weight : high.weight;
    info.upperKeyVelocityWeight = high.weight;
}
} // namespace Quorvane
