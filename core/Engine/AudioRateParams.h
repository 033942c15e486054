#pragma once

// The block of parameters the DSP reads every audio tick, and the status it
// writes back. Everything here is shared with the DSP program: fixed-width
// fields only, no pointers, every offset checked below. Little-endian.

#include "Engine/IndexLinkedList.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
constexpr int kMaxVoiceModels = 10;
constexpr int kMaxEffectAlgorithms = 88;
constexpr int kNumVoices = 128;
constexpr int kNumPatchSlots = 40;
constexpr int kNumMixerChannels = 16;
constexpr int kNumEffectSlots = 36;
constexpr int kNumPerformanceSlots = 2;

// The numbers by which the DSP knows a synthesis engine or an effect; each
// model and algorithm reports its own. 0 marks an unused table entry.
using VoiceModelType = uint32_t;
using EffectAlgorithmType = uint32_t;

// What the blocks need of a registered voice model; the voice-model
// registry's models implement it.
class VoiceModelBlockInfo
{
  public:
    virtual ~VoiceModelBlockInfo() = default;
    virtual VoiceModelType GetVoiceModelType() const = 0;
    // Bytes the model uses in each voice block, from byte 32.
    virtual unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const = 0;
};

struct VoiceModelWorkList
{
    struct Item
    {
        int16_t previous;
        int16_t next;
        uint16_t voiceBlockSize; // the model's voice-specific block size
        IndexLinkedList::Head voices;
    };
    static_assert(sizeof(Item) == 10);
};

struct VoiceAudioRateParams
{
    int16_t previous;
    int16_t next;
    uint8_t framework[4];
    uint64_t serial;
    int32_t timeStamp;
    uint8_t performanceSlot;
    uint8_t mixerChannel;
    int16_t patchSlot;
    uint8_t flag;
    uint8_t frameworkTail[7];
    uint8_t modelArea[280];
};
static_assert(sizeof(VoiceAudioRateParams) == 312);
static_assert(offsetof(VoiceAudioRateParams, serial) == 8);
static_assert(offsetof(VoiceAudioRateParams, timeStamp) == 16);
static_assert(offsetof(VoiceAudioRateParams, performanceSlot) == 20);
static_assert(offsetof(VoiceAudioRateParams, mixerChannel) == 21);
static_assert(offsetof(VoiceAudioRateParams, patchSlot) == 22);
static_assert(offsetof(VoiceAudioRateParams, flag) == 24);
static_assert(offsetof(VoiceAudioRateParams, modelArea) == 32);

struct PatchAudioRateParams
{
    int16_t previous;
    int16_t next;
    uint32_t activationCount;
    uint16_t voiceModelIndex;
    uint8_t performanceSlot;
    uint8_t mixerChannel;
    uint16_t patchBlockSize;
    uint8_t padding14[2];
    int32_t updateTick; // the tick of the patch's last processing
    uint8_t padding20[4];
    uint8_t patchArea[720];
    uint64_t field744;
};
static_assert(sizeof(PatchAudioRateParams) == 752);
static_assert(offsetof(PatchAudioRateParams, activationCount) == 4);
static_assert(offsetof(PatchAudioRateParams, voiceModelIndex) == 8);
static_assert(offsetof(PatchAudioRateParams, performanceSlot) == 10);
static_assert(offsetof(PatchAudioRateParams, mixerChannel) == 11);
static_assert(offsetof(PatchAudioRateParams, patchBlockSize) == 12);
static_assert(offsetof(PatchAudioRateParams, updateTick) == 16);
static_assert(offsetof(PatchAudioRateParams, patchArea) == 24);
static_assert(offsetof(PatchAudioRateParams, field744) == 744);

// The mixer's lists are {first, last} heads with {next, previous} links.
struct MixerChannelList
{
    int16_t first;
    int16_t last;
};

// Where a channel's signal goes: the three-byte mixer signal code (type,
// index, signal time) and the four Q14 pan coefficients. All zero when unused.
struct MixerChannelOutputPath
{
    uint8_t signal[3];
    uint8_t reserved;
    int16_t panCoefficients[4];
};
static_assert(sizeof(MixerChannelOutputPath) == 12);

struct MixerChannelAudioRateParams
{
    static constexpr int kNumOutputPaths = 5; // the main path, then sends 1 to 4
    static constexpr int kEqLength = 72;

    int16_t next;
    int16_t previous;
    uint32_t activationCount; // raised at every allocation, never reset
    uint8_t active;
    uint8_t performanceSlot;
    uint8_t stolen;
    uint8_t reserved11;
    int8_t insertEffectSlots[4]; // -1 (255) = none
    uint8_t insertEffectTail[4]; // the rest of the rack's insert-effect record
    uint8_t eq[kEqLength];
    MixerChannelOutputPath outputPaths[kNumOutputPaths];
    int32_t transitionGain; // Q31

    // Freed: inactive, every path silent, no insert effect. The list links
    // stay; the performance rebuilds its list.
    void Deactivate();
};
static_assert(sizeof(MixerChannelAudioRateParams) == 156);
static_assert(offsetof(MixerChannelAudioRateParams, activationCount) == 4);
static_assert(offsetof(MixerChannelAudioRateParams, active) == 8);
static_assert(offsetof(MixerChannelAudioRateParams, performanceSlot) == 9);
static_assert(offsetof(MixerChannelAudioRateParams, stolen) == 10);
static_assert(offsetof(MixerChannelAudioRateParams, insertEffectSlots) == 12);
static_assert(offsetof(MixerChannelAudioRateParams, eq) == 20);
static_assert(offsetof(MixerChannelAudioRateParams, outputPaths) == 92);
static_assert(offsetof(MixerChannelAudioRateParams, transitionGain) == 152);

struct MixerAudioRateParams
{
    int32_t timeStamp;
    MixerChannelList lists[2];
    MixerChannelAudioRateParams channels[kNumMixerChannels];
};
static_assert(sizeof(MixerAudioRateParams) == 2508);
static_assert(offsetof(MixerAudioRateParams, lists) == 4);
static_assert(offsetof(MixerAudioRateParams, channels) == 12);

struct StereoInputOutputSignalMeterAudioRateParams
{
    uint16_t words[4]; // input L, input R, output L, output R
};
static_assert(sizeof(StereoInputOutputSignalMeterAudioRateParams) == 8);

// One of the 36 effect-slot records the DSP renders effects from.
struct EffectSlotAudioRateParams
{
    uint32_t activationCounter; // +1 per completed activation; echoed by the status
    int32_t timeStamp;          // audio tick of the image being written
    uint8_t configured;         // 1 once an effect writes the record
    uint8_t rackPosition;       // 255 = no insert holds the slot
    uint16_t algorithmIndex;    // registry index of the effect's algorithm
    uint16_t blockSize;         // bytes of the effect block, wet/dry header included
    uint8_t enabled;
    uint8_t padding15;
    uint32_t enableChangeCounter; // +1 whenever `enabled` changes value
    StereoInputOutputSignalMeterAudioRateParams ioMeter;
    uint8_t padding28[4];
    uint8_t block[296]; // wet gain (Q31) at 0, dry gain (Q31) at 4, then the algorithm's fields
};
static_assert(sizeof(EffectSlotAudioRateParams) == 328);
static_assert(offsetof(EffectSlotAudioRateParams, timeStamp) == 4);
static_assert(offsetof(EffectSlotAudioRateParams, configured) == 8);
static_assert(offsetof(EffectSlotAudioRateParams, rackPosition) == 9);
static_assert(offsetof(EffectSlotAudioRateParams, algorithmIndex) == 10);
static_assert(offsetof(EffectSlotAudioRateParams, blockSize) == 12);
static_assert(offsetof(EffectSlotAudioRateParams, enabled) == 14);
static_assert(offsetof(EffectSlotAudioRateParams, enableChangeCounter) == 16);
static_assert(offsetof(EffectSlotAudioRateParams, ioMeter) == 20);
static_assert(offsetof(EffectSlotAudioRateParams, block) == 32);

// An audio output channel of the performance.
struct PerformanceSubBlockAudioRateParams
{
    int8_t effectSlots[4]; // pre-fader insert effects, -1 (255) = none
    uint8_t effectTail[4]; // the rest of the pre-fader insert-effect record
    uint8_t eq[72];
    int16_t gain;              // Q14, 16384 = unity
    int8_t moreEffectSlots[4]; // post-fader insert effects
    uint8_t tail[2];
};
static_assert(sizeof(PerformanceSubBlockAudioRateParams) == 88);
static_assert(offsetof(PerformanceSubBlockAudioRateParams, eq) == 8);
static_assert(offsetof(PerformanceSubBlockAudioRateParams, gain) == 80);
static_assert(offsetof(PerformanceSubBlockAudioRateParams, moreEffectSlots) == 82);

// One common effect LFO's rate and reset gate.
struct CommonFxLfoAudioRateParams
{
    int32_t frequencyCoefficient;
    int32_t resetGate; // 0x7FFFFFFF while the reset source is above its threshold
};
static_assert(sizeof(CommonFxLfoAudioRateParams) == 8);

struct PerformanceAudioRateParams
{
    static constexpr int kNumCommonFxLfos = 2;

    uint32_t echoWord;      // the activation counter, echoed by the status
    uint8_t subBlocksInUse; // active: non-zero when the sub-blocks are in use
    uint8_t stolen;
    uint8_t padding6[2];
    int32_t level; // Q31
    CommonFxLfoAudioRateParams commonFxLfos[kNumCommonFxLfos];
    uint8_t inputChannelCount;
    int8_t subBlockCount; // the output channel count
    uint8_t inputChannels[2];
    PerformanceSubBlockAudioRateParams subBlocks[2];
};
static_assert(sizeof(PerformanceAudioRateParams) == 208);
static_assert(offsetof(PerformanceAudioRateParams, subBlocksInUse) == 4);
static_assert(offsetof(PerformanceAudioRateParams, level) == 8);
static_assert(offsetof(PerformanceAudioRateParams, commonFxLfos) == 12);
static_assert(offsetof(PerformanceAudioRateParams, inputChannelCount) == 28);
static_assert(offsetof(PerformanceAudioRateParams, subBlockCount) == 29);
static_assert(offsetof(PerformanceAudioRateParams, subBlocks) == 32);

struct MainOutputAudioRateParams
{
    uint8_t active;
    uint8_t padding1[3];
    int32_t masterGain;      // Q31, 0x7FFFFFFF = full volume
    uint8_t components[552]; // laid out by the product's main output
};
static_assert(sizeof(MainOutputAudioRateParams) == 560);

struct AudioRateDebugParams
{
    uint8_t busyLoopEnable;
    uint8_t padding1[3];
    int32_t dspBusyLoopSize;
    int32_t cpuBusyLoopSize;
    uint8_t mcbsp1Output;
    uint8_t mcbsp4Output;
    uint8_t padding14[2];
    int32_t outputFrequency;
    int32_t outputGain;
};
static_assert(sizeof(AudioRateDebugParams) == 24);

struct AudioRateParams
{
    IndexLinkedList::Head workList;
    VoiceModelWorkList::Item workListItems[kMaxVoiceModels];
    int32_t voiceCount;
    uint8_t padding108[4];
    VoiceAudioRateParams voices[kNumVoices];
    PatchAudioRateParams patches[kNumPatchSlots];
    IndexLinkedList::Head activePatches;
    MixerAudioRateParams mixer;
    EffectSlotAudioRateParams effectSlots[kNumEffectSlots];
    PerformanceAudioRateParams performances[kNumPerformanceSlots];
    MainOutputAudioRateParams mainOutput;
    AudioRateDebugParams debug;
    int32_t tick;
    uint8_t padding85452[4];
    uint64_t voiceSerialCounter;

    // The initial values of every field the DSP relies on; other bytes keep
    // what the memory held.
    void Initialize();

    // The transfer into a ring block: only what the DSP reaches through the
    // lists, and bodies only when their time stamp changed. See the .cpp.
    AudioRateParams& operator=(const AudioRateParams& source);

    AudioRateParams() = default;
    AudioRateParams(const AudioRateParams&) = delete;

  private:
    void TransferEffectSlot(const AudioRateParams& source, int slot);
    void TransferEffectSlots(const AudioRateParams& source, const int8_t (&slots)[4]);
};
static_assert(sizeof(AudioRateParams) == 85464);
static_assert(offsetof(AudioRateParams, workListItems) == 4);
static_assert(offsetof(AudioRateParams, voiceCount) == 104);
static_assert(offsetof(AudioRateParams, voices) == 112);
static_assert(offsetof(AudioRateParams, patches) == 40048);
static_assert(offsetof(AudioRateParams, activePatches) == 70128);
static_assert(offsetof(AudioRateParams, mixer) == 70132);
static_assert(offsetof(AudioRateParams, mixer) + offsetof(MixerAudioRateParams, channels) == 70144);
static_assert(offsetof(AudioRateParams, effectSlots) == 72640);
static_assert(offsetof(AudioRateParams, performances) == 84448);
static_assert(offsetof(AudioRateParams, mainOutput) == 84864);
static_assert(offsetof(AudioRateParams, debug) == 85424);
static_assert(offsetof(AudioRateParams, debug) + offsetof(AudioRateDebugParams, dspBusyLoopSize) == 85428);
static_assert(offsetof(AudioRateParams, debug) + offsetof(AudioRateDebugParams, cpuBusyLoopSize) == 85432);
static_assert(offsetof(AudioRateParams, debug) + offsetof(AudioRateDebugParams, mcbsp1Output) == 85436);
static_assert(offsetof(AudioRateParams, debug) + offsetof(AudioRateDebugParams, outputFrequency) == 85440);
static_assert(offsetof(AudioRateParams, debug) + offsetof(AudioRateDebugParams, outputGain) == 85444);
static_assert(offsetof(AudioRateParams, tick) == 85448);
static_assert(offsetof(AudioRateParams, voiceSerialCounter) == 85456);

// What starting a voice puts into its block; the voice framework fills it
// from the voice, its patch, its sounding track and its voice model.
struct VoiceBlockRequest
{
    int voiceIndex;
    int voiceModelIndex;
    uint16_t voiceBlockSize; // the model's voice-specific block size
    uint8_t performanceSlot;
    uint8_t mixerChannel;
    int patchSlot; // -1 when the patch is not active
};

// The working block's interface for the lists the DSP walks.
struct MutableAudioRateParams : AudioRateParams
{
    void SynchronizeToAudioTick();

    // Whoever changes a voice block, an effect record or the mixer renews
    // its stamp: the transfer skips bodies whose stamp the ring block holds.
    void TouchAudioRateParamsTimeStamp(VoiceAudioRateParams& voice) const { voice.timeStamp = tick; }
    void TouchEffectSlotAudioRateParamsTimeStamp(EffectSlotAudioRateParams* record) const
    {
        record->timeStamp = tick;
    }
    void TouchMixerAudioRateParamsTimeStamp() { mixer.timeStamp = tick; }

    // The engineering switches by their parameter names ("Enable Busy Loop",
    // "DSP Busy Loop Size", "CPU Busy Loop Size", "McBSP1 Output", "McBSP4
    // Output", "Output Frequency", "Output Gain" as a Q31 gain). False for
    // any other name.
    bool SetDebugParameter(const char* name, int32_t value);

    // False when an index is out of range (nothing changes then).
    bool AddVoice(const VoiceBlockRequest& voice);
    bool RemoveVoice(int voiceIndex, int voiceModelIndex);
    void ActivatePatchSlot(int slot, int voiceModelIndex, int performanceSlot, int mixerChannel,
                           unsigned patchBlockSize);
    void DeactivatePatchSlot(int slot);

    IndexLinkedList::List<VoiceModelWorkList::Item> WorkList();
    IndexLinkedList::List<VoiceAudioRateParams> VoicesOf(int voiceModelIndex);
    IndexLinkedList::List<PatchAudioRateParams> ActivePatches();
};
static_assert(sizeof(MutableAudioRateParams) == sizeof(AudioRateParams));

// ---- What the DSP writes back ----

// A voice's record in the status block: the stamp of the voice block the DSP
// last rendered (bytes 8..15 of that block), its cost and 16 level words,
// then what the voice model reads back from byte 48. No implicit padding.
struct VoiceAudioRateStatus
{
    uint64_t serial;
    uint32_t cost;
    uint16_t levels[16];
    uint8_t padding44[4];
    uint8_t modelStatus[16];

    // The largest of the 16 level words.
    uint16_t GetVoiceLevelEstimateQ15() const
    {
        uint16_t largest = 0;
        for (uint16_t level : levels)
            largest = level > largest ? level : largest;
        return largest;
    }
};
static_assert(sizeof(VoiceAudioRateStatus) == 64);
static_assert(offsetof(VoiceAudioRateStatus, cost) == 8);
static_assert(offsetof(VoiceAudioRateStatus, levels) == 12);
static_assert(offsetof(VoiceAudioRateStatus, modelStatus) == 48);

struct PatchAudioRateStatus
{
    uint32_t activationCount; // echo of the patch block's activation count
    uint8_t body[116];
};
static_assert(sizeof(PatchAudioRateStatus) == 120);

struct MixerChannelAudioRateStatus
{
    uint32_t activationCount;
    uint8_t body[16];
};
static_assert(sizeof(MixerChannelAudioRateStatus) == 20);

struct StereoInputOutputSignalMeterAudioRateStatus
{
    struct Entry
    {
        uint16_t word;
        int16_t peakLevel; // 8192 = unity
    };
    Entry entries[4]; // input L, input R, output L, output R
};
static_assert(sizeof(StereoInputOutputSignalMeterAudioRateStatus) == 16);

// The DSP's answer for one effect slot.
struct EffectSlotAudioRateStatus
{
    uint32_t activationCounter; // echo of the record's; the status counts only while they match
    uint16_t algorithmIndex;    // the algorithm the DSP ran
    uint8_t valid;              // nonzero when the fields from byte 8 are valid
    uint8_t padding7;
    uint32_t enableChangeCounter; // the record's counter the DSP has acted on
    StereoInputOutputSignalMeterAudioRateStatus ioMeter;
    uint8_t padding28[4];
    uint8_t algorithmStatus[24]; // meaning set by each algorithm
};
static_assert(sizeof(EffectSlotAudioRateStatus) == 56);
static_assert(offsetof(EffectSlotAudioRateStatus, algorithmIndex) == 4);
static_assert(offsetof(EffectSlotAudioRateStatus, valid) == 6);
static_assert(offsetof(EffectSlotAudioRateStatus, enableChangeCounter) == 8);
static_assert(offsetof(EffectSlotAudioRateStatus, ioMeter) == 12);
static_assert(offsetof(EffectSlotAudioRateStatus, algorithmStatus) == 32);

struct PerformanceAudioRateStatus
{
    uint32_t echoWord;
    uint8_t body[40];
};
static_assert(sizeof(PerformanceAudioRateStatus) == 44);

struct AudioRateStatus
{
    VoiceAudioRateStatus voices[kNumVoices];
    PatchAudioRateStatus patches[kNumPatchSlots];
    MixerChannelAudioRateStatus mixerChannels[kNumMixerChannels];
    EffectSlotAudioRateStatus effectSlots[kNumEffectSlots];
    PerformanceAudioRateStatus performances[kNumPerformanceSlots];
    uint8_t mainOutput[64]; // valid when its first byte is not 0
    int32_t dspTick;
    uint32_t dspTotalCycles;
    uint32_t dspVoiceCycles;
    uint8_t padding[12];
};
static_assert(sizeof(AudioRateStatus) == 15504);
static_assert(offsetof(AudioRateStatus, patches) == 8192);
static_assert(offsetof(AudioRateStatus, mixerChannels) == 12992);
static_assert(offsetof(AudioRateStatus, effectSlots) == 13312);
static_assert(offsetof(AudioRateStatus, performances) == 15328);
static_assert(offsetof(AudioRateStatus, mainOutput) == 15416);
static_assert(offsetof(AudioRateStatus, dspTick) == 15480);
static_assert(offsetof(AudioRateStatus, dspTotalCycles) == 15484);
static_assert(offsetof(AudioRateStatus, dspVoiceCycles) == 15488);

// The shared parameter area, written by the host.
struct DspSharedMem
{
    uint32_t voiceModelTypes[kMaxVoiceModels];
    uint32_t effectAlgorithmTypes[kMaxEffectAlgorithms];
    uint8_t writeCounter;
    uint8_t padding393[7];
    AudioRateParams ring[4];
    uint8_t statusReadCounter;
    uint8_t padding342257[7];
};
static_assert(sizeof(DspSharedMem) == 342264);
static_assert(offsetof(DspSharedMem, effectAlgorithmTypes) == 40);
static_assert(offsetof(DspSharedMem, writeCounter) == 392);
static_assert(offsetof(DspSharedMem, ring) == 400);
static_assert(offsetof(DspSharedMem, statusReadCounter) == 342256);

// The DSP status area, read only for the host.
struct DspStatusMem
{
    uint32_t dspPll;
    uint32_t mpuPll;
    uint8_t padding8[20];
    uint16_t l1pCacheKiB;
    uint16_t l1dCacheKiB;
    uint16_t l2CacheKiB;
    uint8_t padding34[710];
    uint8_t statusWriteCounter;
    uint8_t padding745[7];
    AudioRateStatus blocks[2];
    uint8_t consumedCounter;
    uint8_t padding31761[6759];
};
static_assert(sizeof(DspStatusMem) == 38520);
static_assert(offsetof(DspStatusMem, l1pCacheKiB) == 28);
static_assert(offsetof(DspStatusMem, l2CacheKiB) == 32);
static_assert(offsetof(DspStatusMem, statusWriteCounter) == 744);
static_assert(offsetof(DspStatusMem, blocks) == 752);
static_assert(offsetof(DspStatusMem, consumedCounter) == 31760);

} // namespace Quorvane
