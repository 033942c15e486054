#pragma once

// Which bytes of a parameter block a ring transfer moves, by the transfer's
// rules and apart from its code.

#include "Engine/AudioRateParams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quorvane::Testing
{
// The bytes a transfer must move, worked out from the rules independently of
// the transfer itself: every list member's bytes, bodies only where the stamp
// in the target differs. Without a target, every body a list reaches: the
// bytes of a ring block the DSP reads.
inline std::vector<bool> BytesToMove(const AudioRateParams& source, const AudioRateParams* target)
{
    std::vector<bool> moves(sizeof(AudioRateParams), false);
    auto mark = [&](const void* at, size_t length)
    {
        const size_t from =
            static_cast<size_t>(static_cast<const uint8_t*>(at) - reinterpret_cast<const uint8_t*>(&source));
        for (size_t i = 0; i < length; ++i)
            moves[from + i] = true;
    };
    auto units = [](unsigned size, size_t area) { return std::min<size_t>((size + 7) / 8 * 8, area); };
    auto effect = [&](int slot)
    {
        const EffectSlotAudioRateParams& e = source.effectSlots[slot];
        if (target != nullptr && e.timeStamp == target->effectSlots[slot].timeStamp)
            return;
        mark(&e, 15);
        mark(reinterpret_cast<const uint8_t*>(&e) + 16, 12);
        mark(e.block, units(e.blockSize, sizeof e.block));
    };
    mark(&source.workList, 4);
    mark(&source.voiceCount, 4);
    for (int item = source.workList.last; item != -1; item = source.workListItems[item].previous)
    {
        const auto& i = source.workListItems[item];
        mark(&i, sizeof i);
        for (int v = i.voices.last; v != -1; v = source.voices[v].previous)
        {
            const VoiceAudioRateParams& voice = source.voices[v];
            mark(&voice, 4);
            if (target == nullptr || voice.timeStamp != target->voices[v].timeStamp)
            {
                mark(reinterpret_cast<const uint8_t*>(&voice) + 8, 24);
                mark(voice.modelArea, units(i.voiceBlockSize, sizeof voice.modelArea));
            }
        }
    }
    for (int p = source.activePatches.last; p != -1; p = source.patches[p].previous)
    {
        const PatchAudioRateParams& patch = source.patches[p];
        mark(&patch, 20);
        mark(patch.patchArea, units(patch.patchBlockSize, sizeof patch.patchArea));
    }
    mark(&source.activePatches, 4);
    if (target == nullptr || source.mixer.timeStamp != target->mixer.timeStamp)
    {
        mark(&source.mixer, 12);
        for (const auto& list : source.mixer.lists)
            for (int c = list.first; c != -1; c = source.mixer.channels[c].next)
                mark(&source.mixer.channels[c], sizeof(MixerChannelAudioRateParams));
    }
    for (const auto& list : source.mixer.lists)
        for (int c = list.first; c != -1; c = source.mixer.channels[c].next)
            for (int8_t e : source.mixer.channels[c].insertEffectSlots)
                if (e != -1)
                    effect(e);
    for (const auto& performance : source.performances)
    {
        mark(&performance, sizeof performance);
        if (performance.subBlocksInUse != 0)
            for (int s = 0; s < std::clamp<int>(performance.subBlockCount, 0, 2); ++s)
            {
                for (int8_t e : performance.subBlocks[s].effectSlots)
                    if (e != -1)
                        effect(e);
                for (int8_t e : performance.subBlocks[s].moreEffectSlots)
                    if (e != -1)
                        effect(e);
            }
    }
    mark(&source.mainOutput, sizeof source.mainOutput + sizeof source.debug + 4);
    mark(&source.voiceSerialCounter, 8);
    return moves;
}
} // namespace Quorvane::Testing
