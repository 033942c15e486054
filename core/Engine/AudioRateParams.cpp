#include "Engine/AudioRateParams.h"

#include "Engine/AudioTick.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace Quorvane
{
namespace
{
template <typename T> uint8_t* Bytes(T& block)
{
    return reinterpret_cast<uint8_t*>(&block);
}

template <typename T> const uint8_t* Bytes(const T& block)
{
    return reinterpret_cast<const uint8_t*>(&block);
}

void Zero(uint8_t* block, size_t from, size_t to)
{
    std::memset(block + from, 0, to - from + 1);
}

void Fill(uint8_t* block, size_t from, size_t to)
{
    std::memset(block + from, 0xFF, to - from + 1);
}

void Put32(uint8_t* block, size_t offset, uint32_t value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

// Unity gain group of the mixer and performance blocks: {1, Q30 one, 0, 0}.
void PutGainGroup(uint8_t* block, size_t offset)
{
    Put32(block, offset, 1);
    Put32(block, offset + 4, 0x40000000);
    Put32(block, offset + 8, 0);
    Put32(block, offset + 12, 0);
}

// The transfer moves many runs of a few dozen to a few hundred bytes. When
// the compiler can bound a run's length it inlines the copy as a string move
// whose start-up costs more than the run itself; hiding the length keeps the
// library's vector copy.
inline void CopyRun(uint8_t* to, const uint8_t* from, size_t length)
{
    asm("" : "+r"(length));
    std::memcpy(to, from, length);
}

template <typename T> void Copy(T& target, const T& source, size_t from, size_t length)
{
    CopyRun(Bytes(target) + from, Bytes(source) + from, length);
}

// The records' headers are runs of a fixed few bytes, which the compiler
// moves in registers; a call would cost more than the move.
template <size_t Length, typename T> void CopyHeader(T& target, const T& source, size_t from)
{
    static_assert(Length <= 32);
    std::memcpy(Bytes(target) + from, Bytes(source) + from, Length);
}

// Variable areas move in whole 8-byte units of their declared size, never
// beyond the area itself.
size_t InEightByteUnits(unsigned size, size_t areaLength)
{
    return std::min<size_t>((static_cast<size_t>(size) + 7) & ~size_t{7}, areaLength);
}

bool InRange(int index, int count)
{
    return index >= 0 && index < count;
}
} // namespace

void AudioRateParams::Initialize()
{
    workList = {-1, -1};
    for (auto& item : workListItems)
    {
        item.previous = -1;
        item.next = -1;
        item.voiceBlockSize = 0;
        item.voices = {-1, -1};
    }
    voiceCount = 0;

    for (auto& voice : voices)
    {
        uint8_t* b = Bytes(voice);
        voice.previous = -1;
        voice.next = -1;
        Zero(b, 8, 19);
        b[20] = 0xFF;
        b[21] = 0xFF;
        voice.patchSlot = -1;
        b[24] = 0;
    }

    for (auto& patch : patches)
    {
        uint8_t* b = Bytes(patch);
        patch.previous = -1;
        patch.next = -1;
        Zero(b, 4, 9);
        b[10] = 0xFF;
        b[11] = 0xFF;
        Zero(b, 12, 13);
        Zero(b, 16, 19);
        Zero(b, 24, 751);
    }
    activePatches = {-1, -1};

    mixer.timeStamp = 0;
    Fill(Bytes(mixer), 4, 11);
    for (auto& channel : mixer.channels)
    {
        uint8_t* b = Bytes(channel);
        channel.next = -1;
        channel.previous = -1;
        Zero(b, 4, 8);
        b[10] = 0;
        Fill(b, 12, 15);
        Zero(b, 16, 20);
        Put32(b, 24, 0x7FFFFFFF);
        PutGainGroup(b, 28);
        PutGainGroup(b, 44);
        PutGainGroup(b, 60);
        // Bytes 95, 107, 119, 131 and 143 belong to the mixer alone.
        for (size_t i = 76; i < sizeof channel; ++i)
            if (i != 95 && i != 107 && i != 119 && i != 131 && i != 143)
                b[i] = 0;
    }

    for (auto& slot : effectSlots)
    {
        uint8_t* b = Bytes(slot);
        Zero(b, 0, 8);
        b[9] = 0xFF;
        Zero(b, 10, 11);
        slot.blockSize = 8;
        b[14] = 0;
        Zero(b, 16, 27);
        Zero(b, 32, 327);
    }

    for (auto& performance : performances)
    {
        uint8_t* b = Bytes(performance);
        Zero(b, 0, 5);
        Zero(b, 8, 29);
        for (auto& sub : performance.subBlocks)
        {
            uint8_t* s = Bytes(sub);
            Fill(s, 0, 3);
            Zero(s, 4, 8);
            Put32(s, 12, 0x7FFFFFFF);
            PutGainGroup(s, 16);
            PutGainGroup(s, 32);
            PutGainGroup(s, 48);
            Zero(s, 64, 81);
            Fill(s, 82, 85);
        }
    }

    mainOutput.active = 0;
    mainOutput.masterGain = 0x7FFFFFFF;

    debug.busyLoopEnable = 0;
    debug.dspBusyLoopSize = 0;
    debug.cpuBusyLoopSize = 0;
    debug.mcbsp1Output = 0;
    debug.mcbsp4Output = 0;
    debug.outputFrequency = 997;
    debug.outputGain = 0x7FFFFFFF;
    tick = 0;
    voiceSerialCounter = 0;
}

[[gnu::always_inline]] inline void AudioRateParams::TransferEffectSlot(const AudioRateParams& source,
                                                                       int slot)
{
    if (!InRange(slot, kNumEffectSlots))
        return;
    EffectSlotAudioRateParams& to = effectSlots[slot];
    const EffectSlotAudioRateParams& from = source.effectSlots[slot];
    // Equal stamps also make a record reached twice move only once.
    if (to.timeStamp == from.timeStamp)
        return;
    CopyHeader<15>(to, from, 0);
    CopyHeader<12>(to, from, 16);
    Copy(to, from, 32, InEightByteUnits(from.blockSize, sizeof from.block));
}

[[gnu::always_inline]] inline void AudioRateParams::TransferEffectSlots(const AudioRateParams& source,
                                                                        const int8_t (&slots)[4])
{
    // Most groups hold no effect: one word tells.
    uint32_t all;
    std::memcpy(&all, slots, sizeof all);
    if (all == 0xFFFFFFFF)
        return;
    // Unrolled: a loop over four costs more than the checks themselves.
    TransferEffectSlot(source, slots[0]);
    TransferEffectSlot(source, slots[1]);
    TransferEffectSlot(source, slots[2]);
    TransferEffectSlot(source, slots[3]);
}

AudioRateParams& AudioRateParams::operator=(const AudioRateParams& source)
{
    if (this == &source)
        return *this;

    // 1. The work-list head and the voice count.
    workList = source.workList;
    voiceCount = source.voiceCount;

    // 2. The work list's items and their voices, walked from the last. The
    // walks are bounded so that a broken list cannot hang the slice.
    int item = source.workList.last;
    for (int guard = 0; InRange(item, kMaxVoiceModels) && guard < kMaxVoiceModels; ++guard)
    {
        const VoiceModelWorkList::Item& fromItem = source.workListItems[item];
        workListItems[item] = fromItem;
        const size_t areaLength =
            InEightByteUnits(fromItem.voiceBlockSize, sizeof(VoiceAudioRateParams::modelArea));
        int voice = fromItem.voices.last;
        for (int g = 0; InRange(voice, kNumVoices) && g < kNumVoices; ++g)
        {
            VoiceAudioRateParams& to = voices[voice];
            const VoiceAudioRateParams& from = source.voices[voice];
            to.previous = from.previous;
            to.next = from.next;
            // Bytes 8 to 31 and the model area from byte 32 are one run.
            if (to.timeStamp != from.timeStamp)
                Copy(to, from, 8, 24 + areaLength);
            voice = from.previous;
        }
        item = fromItem.previous;
    }

    // 3. Active patch slots; they have no time stamp.
    int slot = source.activePatches.last;
    for (int guard = 0; InRange(slot, kNumPatchSlots) && guard < kNumPatchSlots; ++guard)
    {
        PatchAudioRateParams& to = patches[slot];
        const PatchAudioRateParams& from = source.patches[slot];
        CopyHeader<20>(to, from, 0);
        Copy(to, from, 24, InEightByteUnits(from.patchBlockSize, sizeof from.patchArea));
        slot = from.previous;
    }

    // 4. The active patch list head.
    activePatches = source.activePatches;

    // 5. The mixer's channels, only when any mixer field changed, and 6. their
    // insert effects, whatever the mixer's stamp.
    const bool mixerChanged = mixer.timeStamp != source.mixer.timeStamp;
    if (mixerChanged)
    {
        mixer.timeStamp = source.mixer.timeStamp;
        mixer.lists[0] = source.mixer.lists[0];
        mixer.lists[1] = source.mixer.lists[1];
    }
    uint32_t listed = 0;
    for (const MixerChannelList& list : source.mixer.lists)
    {
        int channel = list.first;
        for (int g = 0; InRange(channel, kNumMixerChannels) && g < kNumMixerChannels; ++g)
        {
            const MixerChannelAudioRateParams& from = source.mixer.channels[channel];
            listed |= 1u << channel;
            TransferEffectSlots(source, from.insertEffectSlots);
            channel = from.next;
        }
    }
    // The listed channels in runs of consecutive indices, one copy each: the
    // channels are allocated lowest first, so the runs are few.
    constexpr size_t channelsAt = offsetof(AudioRateParams, mixer) + offsetof(MixerAudioRateParams, channels);
    constexpr size_t channelLength = sizeof(MixerChannelAudioRateParams);
    while (mixerChanged && listed != 0)
    {
        const int first = std::countr_zero(listed);
        const int count = std::countr_one(listed >> first);
        Copy(*this, source, channelsAt + static_cast<size_t>(first) * channelLength,
             static_cast<size_t>(count) * channelLength);
        listed &= ~(((uint32_t{1} << count) - 1) << first);
    }

    // 7. The performance blocks, 8. the main output, the debug fields and the
    // tick: one run from the first performance block to the tick. Then the
    // effects of the performances' sub-blocks.
    constexpr size_t tailFrom = offsetof(AudioRateParams, performances);
    constexpr size_t tailTo = offsetof(AudioRateParams, tick) + sizeof tick;
    static_assert(offsetof(AudioRateParams, mainOutput) == tailFrom + sizeof performances &&
                  offsetof(AudioRateParams, debug) ==
                      offsetof(AudioRateParams, mainOutput) + sizeof mainOutput &&
                  offsetof(AudioRateParams, tick) == offsetof(AudioRateParams, debug) + sizeof debug);
    Copy(*this, source, tailFrom, tailTo - tailFrom);
    for (const PerformanceAudioRateParams& from : source.performances)
    {
        if (from.subBlocksInUse == 0)
            continue;
        const int count = std::clamp<int>(from.subBlockCount, 0, 2);
        for (int s = 0; s < count; ++s)
        {
            TransferEffectSlots(source, from.subBlocks[s].effectSlots);
            TransferEffectSlots(source, from.subBlocks[s].moreEffectSlots);
        }
    }
    voiceSerialCounter = source.voiceSerialCounter;
    return *this;
}

void MutableAudioRateParams::SynchronizeToAudioTick()
{
    tick = AudioTick::sCurrent;
}

bool MutableAudioRateParams::SetDebugParameter(const char* name, int32_t value)
{
    if (name == nullptr)
        return false;
    const std::string_view which(name);
    if (which == "Enable Busy Loop")
        debug.busyLoopEnable = value == 1 ? 1 : 0;
    else if (which == "DSP Busy Loop Size")
        debug.dspBusyLoopSize = value;
    else if (which == "CPU Busy Loop Size")
        debug.cpuBusyLoopSize = value;
    else if (which == "McBSP1 Output")
        debug.mcbsp1Output = static_cast<uint8_t>(value);
    else if (which == "McBSP4 Output")
        debug.mcbsp4Output = static_cast<uint8_t>(value);
    else if (which == "Output Frequency")
        debug.outputFrequency = value;
    else if (which == "Output Gain")
        debug.outputGain = value;
    else
        return false;
    return true;
}

IndexLinkedList::List<VoiceModelWorkList::Item> MutableAudioRateParams::WorkList()
{
    return {workList, workListItems, kMaxVoiceModels};
}

IndexLinkedList::List<VoiceAudioRateParams> MutableAudioRateParams::VoicesOf(int voiceModelIndex)
{
    return {workListItems[voiceModelIndex].voices, voices, kNumVoices};
}

IndexLinkedList::List<PatchAudioRateParams> MutableAudioRateParams::ActivePatches()
{
    return {activePatches, patches, kNumPatchSlots};
}

bool MutableAudioRateParams::AddVoice(const VoiceBlockRequest& request)
{
    if (!InRange(request.voiceIndex, kNumVoices) || !InRange(request.voiceModelIndex, kMaxVoiceModels))
        return false;
    VoiceModelWorkList::Item& item = workListItems[request.voiceModelIndex];
    VoiceAudioRateParams& voice = voices[request.voiceIndex];
    ++voiceSerialCounter;
    voice.serial = voiceSerialCounter;
    voice.timeStamp = tick;
    voice.performanceSlot = request.performanceSlot;
    voice.mixerChannel = request.mixerChannel;
    voice.patchSlot =
        static_cast<int16_t>(InRange(request.patchSlot, kNumPatchSlots) ? request.patchSlot : -1);
    voice.flag = 0;
    if (item.voices.last == -1)
    {
        item.voiceBlockSize = request.voiceBlockSize;
        WorkList().Append(request.voiceModelIndex);
    }
    VoicesOf(request.voiceModelIndex).Append(request.voiceIndex);
    ++voiceCount;
    return true;
}

bool MutableAudioRateParams::RemoveVoice(int voiceIndex, int voiceModelIndex)
{
    if (!InRange(voiceIndex, kNumVoices) || !InRange(voiceModelIndex, kMaxVoiceModels))
        return false;
    if (!VoicesOf(voiceModelIndex).Remove(voiceIndex))
        return false;
    --voiceCount;
    if (workListItems[voiceModelIndex].voices.last == -1)
        WorkList().Remove(voiceModelIndex);
    return true;
}

void MutableAudioRateParams::ActivatePatchSlot(int slot, int voiceModelIndex, int performanceSlot,
                                               int mixerChannel, unsigned patchBlockSize)
{
    if (slot < 0 || slot >= kNumPatchSlots || ActivePatches().IsMember(slot))
        return;
    PatchAudioRateParams& patch = patches[slot];
    ++patch.activationCount;
    patch.voiceModelIndex = static_cast<uint16_t>(voiceModelIndex);
    patch.performanceSlot = static_cast<uint8_t>(performanceSlot);
    patch.mixerChannel = static_cast<uint8_t>(mixerChannel);
    patch.patchBlockSize = static_cast<uint16_t>(patchBlockSize);
    ActivePatches().Append(slot);
}

void MutableAudioRateParams::DeactivatePatchSlot(int slot)
{
    if (slot < 0 || !ActivePatches().Remove(slot))
        return;
    PatchAudioRateParams& patch = patches[slot];
    patch.voiceModelIndex = 0;
    patch.patchBlockSize = 0;
    patch.performanceSlot = 0xFF;
    patch.mixerChannel = 0xFF;
}

void MixerChannelAudioRateParams::Deactivate()
{
    active = 0;
    for (MixerChannelOutputPath& path : outputPaths)
    {
        std::memset(path.signal, 0, sizeof path.signal);
        std::memset(path.panCoefficients, 0, sizeof path.panCoefficients);
    }
    std::memset(insertEffectSlots, 0xFF, sizeof insertEffectSlots);
}

} // namespace Quorvane
