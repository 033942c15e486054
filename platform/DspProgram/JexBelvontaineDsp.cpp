// Stand-in for the DSP program. It renders nothing; it keeps the host's side
// of the protocol honest: once per 64-sample frame at 48 kHz it takes the next
// block of the parameter ring, answers with a status block and notifies the
// host with its tick, and it counts every protocol violation it sees. What
// the host waits for of the rendering it plays on as far as the host sees
// it: the organs' releases, the sample players' positions and the electric
// piano's release noises, so that released voices end, and the acoustic
// piano's voice levels, from which the host starts a key's release sample.
//
// The layout below is the DSP's own view of the shared windows.

#include "platform/DspProgram/DspProgramStats.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>

namespace
{
using namespace Quorvane::Platform;

constexpr uint64_t kParameterAreaBase = 0x8E300000;
constexpr size_t kParameterAreaLength = 342264;
constexpr uint64_t kStatusAreaBase = 0x8E4E0000;
constexpr size_t kStatusAreaLength = 38520;

constexpr size_t kWriteCounter = 392;
constexpr size_t kRingStart = 400;
constexpr size_t kBlockLength = 85464;
constexpr size_t kBlockWorkList = 0;
constexpr size_t kBlockWorkListItems = 4;
constexpr size_t kWorkListItemLength = 10;
constexpr size_t kBlockVoiceCount = 104;
constexpr size_t kBlockVoices = 112;
constexpr size_t kVoiceLength = 312;
constexpr int kNumVoices = 128;
constexpr int kNumVoiceModels = 10;
constexpr size_t kBlockPatches = 40048;
constexpr size_t kPatchLength = 752;
constexpr size_t kBlockMixerChannels = 70144;
constexpr size_t kChannelLength = 156;
constexpr size_t kBlockEffects = 72640;
constexpr size_t kEffectLength = 328;
constexpr size_t kBlockPerformances = 84448;
constexpr size_t kPerformanceLength = 208;
constexpr size_t kBlockMainOutput = 84864;
constexpr size_t kBlockTick = 85448;
constexpr size_t kMainOutputEffect = 8; // in the main output's block and its status
// The electric piano's patch holds two effect records of its own, answered
// like slot records inside its patch status.
constexpr uint32_t kVoiceModelTypeRQ1 = 4;
constexpr size_t kPatchVoiceModelIndex = 8;
constexpr size_t kRQ1PatchEffects[2] = {80, 408};
constexpr size_t kRQ1PatchEffectStatus[2] = {8, 64};

constexpr size_t kStatusWriteCounter = 744;
constexpr size_t kStatusBlocks = 752;
constexpr size_t kStatusLength = 15504;
constexpr size_t kConsumedCounter = 31760;
constexpr size_t kStatusPatches = 8192;
constexpr size_t kStatusChannels = 12992;
constexpr size_t kStatusEffects = 13312;
constexpr size_t kStatusPerformances = 15328;
constexpr size_t kStatusMainOutput = 15416;
constexpr size_t kStatusTick = 15480;
constexpr size_t kStatusTotalCycles = 15484;
constexpr size_t kStatusVoiceCycles = 15488;

constexpr size_t kStatusVoices = 0;

// The tonewheel organ (voice-model type 3): its rotary block in the patch
// block and the status the host reads back at byte 8 of the patch record;
// each voice's gate ramp step, negative once its key is up.
constexpr uint32_t kOrganModelType = 3;
constexpr size_t kOrganRotaryHorn = 204 + 12;
constexpr size_t kOrganRotaryRotor = 204 + 32;
constexpr size_t kOrganRotaryStatus = 8;
constexpr size_t kOrganVoiceGateStep = 32 + 40;
// Ticks from a falling gate until the organ voice reports its release done.
constexpr int kOrganReleaseTicks = 4;
// The ZR-1 combo organ (voice-model type 9): each voice's key gate, 0 once
// its key is up; the release ends as the tonewheel organ's does.
constexpr uint32_t kComboCompactModelType = 9;
constexpr size_t kComboCompactVoiceGate = 32;
// The transistor combo organ (type 8) gates each key with voice byte 32;
// a fast fade (bytes 34 and 35, quick release or steal) also ends it.
constexpr uint32_t kJexOrganModelType = 8;
constexpr size_t kJexOrganVoiceGate = 32;
constexpr size_t kJexOrganVoiceFastFade = 34;
constexpr int kFrameSamples = 64;

// The sample players of the PCM synthesizer (type 1, two layers) and the
// acoustic piano (type 5: piano, resonance, note release, mechanical noise):
// each a PCM oscillator block in the voice block, whose play position the
// DSP reports in the 32-bit words of the model status, in the same order.
constexpr uint32_t kPcmSynthModelType = 1;
constexpr uint32_t kPianoModelType = 5;
constexpr int kMaxSamplePlayers = 4;
constexpr size_t kPcmSynthPlayers[] = {32, 180};
constexpr size_t kPianoPlayers[] = {32, 88, 144, 200};
constexpr size_t kPcmOscAddress = 16; // -1: silent
constexpr size_t kPcmOscSampleLength = 28;
constexpr size_t kPcmOscLoopLength = 32; // 0: a one-shot
constexpr size_t kPcmOscRate = 36;       // Q26
constexpr size_t kPcmOscLevels = 48;     // left, right, Q15
// What scales the piano's players: the voice amp's fade level (Q15), the
// current level word (amp envelope times the voice's level, Q15) over the
// struck string and its resonance, and the resonance's scale (Q30). The
// release noises are leveled by the host at the key release and only fade.
constexpr size_t kPianoFadeLevel = 260;
constexpr size_t kPianoCurrentLevel = 282;
constexpr size_t kPianoResonanceScale = 284;
constexpr int kVoiceLevelWords = 16;
// The electric piano (type 4): its note-on byte falls at the release, when
// its two noise players (offset, sample count) turn to the release noise,
// played at the noise frequency scale (Q24); once both have played out the
// voice has finished sounding.
constexpr size_t kElectricPianoNoteOn = 32;
constexpr size_t kElectricPianoNoiseScale = 32 + 44;
constexpr size_t kElectricPianoNoisePlayers[2] = {32 + 52, 32 + 64};

// One turning element: its rate eases toward the target by the block's
// smoothing step each sample; its angle integrates the rate.
struct OrganRotaryElement
{
    int32_t targetRate = 0;
    int32_t smoothingStep = 0;
    int64_t rate = 0;     // 2^-43 revolution per sample
    uint64_t phase43 = 0; // 2^-43 revolution

    void Run()
    {
        for (int i = 0; i < kFrameSamples; ++i)
        {
            rate += ((targetRate - rate) * smoothingStep) >> 31;
            phase43 += static_cast<uint64_t>(rate);
        }
    }
    int32_t Angle() const { return static_cast<int32_t>(static_cast<uint32_t>(phase43 >> 11)); }
};

struct OrganPatch
{
    bool organ = false;
    uint32_t activation = 0;
    OrganRotaryElement horn;
    OrganRotaryElement rotor;
};

struct OrganVoice
{
    uint64_t serial = 0;
    int releaseTicks = -1; // counting down once the gate fell
    bool released = false;
};

// One PCM oscillator as the DSP plays it: from the start frame at its rate,
// a one-shot stopping at its end, a loop going round (the position counts on).
struct SamplePlayer
{
    int32_t address = -1;
    uint32_t sampleLength = 0;
    uint32_t loopLength = 0;
    int32_t rate = 0;
    int16_t level[2] = {};
    uint64_t position26 = 0; // frames, Q26

    void Take(const uint8_t* block)
    {
        int32_t now;
        std::memcpy(&now, block + kPcmOscAddress, 4);
        // A new sample starts from its first frame.
        if (now != address)
            position26 = 0;
        address = now;
        std::memcpy(&sampleLength, block + kPcmOscSampleLength, 4);
        std::memcpy(&loopLength, block + kPcmOscLoopLength, 4);
        std::memcpy(&rate, block + kPcmOscRate, 4);
        std::memcpy(level, block + kPcmOscLevels, sizeof level);
    }
    void Run()
    {
        if (address == -1)
            return;
        position26 += static_cast<uint64_t>(rate > 0 ? rate : 0) * kFrameSamples;
        const uint64_t end = uint64_t{sampleLength} << 26;
        if (loopLength == 0 && position26 > end)
            position26 = end;
    }
    uint32_t Position() const { return address == -1 ? 0 : static_cast<uint32_t>(position26 >> 26); }
    bool Sounding() const
    {
        return address != -1 && (loopLength != 0 || position26 < (uint64_t{sampleLength} << 26));
    }
    // The peak of the player's output for full-scale data, Q15.
    int32_t Amplitude() const
    {
        if (!Sounding())
            return 0;
        const int32_t left = level[0] < 0 ? -int32_t{level[0]} : level[0];
        const int32_t right = level[1] < 0 ? -int32_t{level[1]} : level[1];
        return left > right ? left : right;
    }
};

struct SampleVoice
{
    uint64_t serial = 0;
    int players = 0;
    SamplePlayer player[kMaxSamplePlayers];
    // The gain after each player (Q15), when the model's voice is leveled.
    bool leveled = false;
    int32_t gain[kMaxSamplePlayers] = {};
    // The voice's output peak at the start and at the end of the frame.
    int32_t levelBefore = 0;
    int32_t level = 0;

    void Run()
    {
        for (int p = 0; p < players; ++p)
            player[p].Run();
        if (!leveled)
            return;
        int64_t sum = 0;
        for (int p = 0; p < players; ++p)
            sum += (int64_t{player[p].Amplitude()} * gain[p]) >> 15;
        levelBefore = level;
        level = static_cast<int32_t>(sum < 32767 ? sum : 32767);
    }
    // The gains ramp across the frame: word k is the peak of its k-th
    // sixteenth.
    uint16_t LevelWord(int k) const
    {
        return static_cast<uint16_t>(levelBefore + (level - levelBefore) * (k + 1) / kVoiceLevelWords);
    }
};

struct ElectricPianoVoice
{
    uint64_t serial = 0;
    bool released = false;
    uint32_t noiseScale = 0; // Q24
    int32_t noiseOffset[2] = {-1, -1};
    int32_t noiseCount[2] = {-1, -1};
    uint64_t noisePosition24[2] = {};
    bool finished = false;

    void Run()
    {
        if (!released || finished)
            return;
        bool done = true;
        for (int n = 0; n < 2; ++n)
        {
            if (noiseOffset[n] == -1 || noiseCount[n] <= 0)
                continue;
            noisePosition24[n] += uint64_t{noiseScale} * kFrameSamples;
            if (noisePosition24[n] < uint64_t(static_cast<uint32_t>(noiseCount[n])) << 24)
                done = false;
        }
        finished = done;
    }
};

// A voice's record in the status block: the stamp of the voice block
// rendered (bytes 8 to 15 of it), the voice's cost and its 16 level words;
// the voice model's status from byte 48.
struct __attribute__((packed)) VoiceStatusRecord
{
    uint64_t serial;
    uint32_t cost;
    uint16_t levels[16];
    uint8_t padding44[4];
    uint8_t modelStatus[16];
};
static_assert(sizeof(VoiceStatusRecord) == 64);
static_assert(offsetof(VoiceStatusRecord, cost) == 8);
static_assert(offsetof(VoiceStatusRecord, levels) == 12);
static_assert(offsetof(VoiceStatusRecord, modelStatus) == 48);

constexpr int64_t kFrameNanoseconds_x3 = 4000000; // 64 / 48000 s = 4000000 / 3 ns

uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

int16_t Load16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The serial a voice's words carry: a new one starts the voice anew.
uint64_t VoiceSerial(const uint8_t* params)
{
    uint64_t serial;
    std::memcpy(&serial, params + 8, 8);
    return serial;
}

// What the DSP keeps of the last block it took, to answer it in the status.
struct Echoes
{
    uint32_t patches[40] = {};
    // The two records of each electric-piano patch: activation counter,
    // algorithm index, enable-change counter.
    bool rq1Patches[40] = {};
    uint32_t rq1Effects[40][2] = {};
    uint16_t rq1EffectIndices[40][2] = {};
    uint32_t rq1EffectEnableCounters[40][2] = {};
    uint32_t channels[16] = {};
    uint32_t effects[36] = {};
    // The algorithm index and enable-change counter of each effect record,
    // acted on as soon as the record arrives.
    uint16_t effectIndices[36] = {};
    uint32_t effectEnableCounters[36] = {};
    uint32_t performances[2] = {};
    uint8_t mainOutputActive = 0;
    // The main output's own effect record (the valve drive) at its byte 8,
    // answered like a slot record from byte 8 of its status.
    uint32_t mainOutputEffect = 0;
    uint16_t mainOutputEffectIndex = 0;
    uint32_t mainOutputEffectEnableCounter = 0;
    int32_t voiceCount = 0;
    // The stamp of each voice listed in the work lists; 0 for the others.
    uint64_t voiceSerials[kNumVoices] = {};
};

class DspStandIn
{
  public:
    DspStandIn(const uint8_t* parameters, uint8_t* status, DspProgramStats* stats, int link, bool playVoices)
        : mParameters(parameters), mStatus(status), mStats(stats), mLink(link), mPlayVoices(playVoices)
    {
        // Clock and cache report read once by the host at start-up.
        Store32(mStatus + 0, 0x0102080C); // DSP PLL: 520 MHz
        Store32(mStatus + 4, 0x0102D00C); // MPU PLL: 720 MHz
        const uint16_t caches[3] = {32, 32, 64};
        std::memcpy(mStatus + 28, caches, sizeof caches);
    }

    void Tick()
    {
        ++mTick;
        TakeBlock();
        WriteStatus();
        __atomic_store_n(&mStats->ticks, mTick, __ATOMIC_RELEASE);
        if (!mMuted)
        {
            Send(DspLinkMessage::Notify, mTick);
            __atomic_add_fetch(&mStats->notifications, 1, __ATOMIC_RELEASE);
        }
    }

    void Send(DspLinkMessage kind, uint32_t value)
    {
        const DspLinkRecord record{static_cast<uint32_t>(kind), value};
        ::send(mLink, &record, sizeof record, MSG_NOSIGNAL);
    }

    // Returns false when the program must end.
    bool Handle(const DspLinkRecord& record)
    {
        switch (static_cast<DspLinkMessage>(record.kind))
        {
        case DspLinkMessage::RunTicks:
            for (uint32_t i = 0; i < record.value && !mStalled; ++i)
                Tick();
            Send(DspLinkMessage::Done, record.value);
            return true;
        case DspLinkMessage::Stall:
            mStalled = record.value != 0;
            return true;
        case DspLinkMessage::Mute:
            mMuted = record.value != 0;
            return true;
        case DspLinkMessage::Quit:
            return false;
        case DspLinkMessage::GainReduction:
            mReduction.slot = static_cast<int>(record.value & 0xFF);
            mReduction.level[(record.value >> 8) & 1] = static_cast<uint16_t>(record.value >> 16);
            return true;
        case DspLinkMessage::VoiceLevel:
            mVoiceLevels[record.value & 0x7F][(record.value >> 7) & 0x0F] =
                static_cast<uint16_t>(record.value >> 16);
            return true;
        case DspLinkMessage::VoiceCost:
            mVoiceCost = record.value;
            return true;
        case DspLinkMessage::VoiceModelStatus:
            mVoiceModelStatus[record.value & 0x7F][(record.value >> 7) & 0x07] =
                static_cast<uint16_t>(record.value >> 16);
            return true;
        case DspLinkMessage::PlayVoices:
            mPlayVoices = record.value != 0;
            return true;
        case DspLinkMessage::PatchStatus:
            if ((record.value & 0x3F) < 40 && ((record.value >> 6) & 0x3F) < 58)
                mPatchStatus[record.value & 0x3F][(record.value >> 6) & 0x3F] =
                    static_cast<uint16_t>(record.value >> 16);
            return true;
        default:
            return true;
        }
    }

    bool Stalled() const { return mStalled; }

  private:
    void TakeBlock()
    {
        const uint8_t written = __atomic_load_n(mParameters + kWriteCounter, __ATOMIC_ACQUIRE);
        const uint8_t consumed = mStatus[kConsumedCounter];
        const uint8_t pending = static_cast<uint8_t>(written - consumed);
        if (pending > 4)
            __atomic_add_fetch(&mStats->overruns, 1, __ATOMIC_RELEASE);
        if (pending == 0)
        {
            __atomic_add_fetch(&mStats->underruns, 1, __ATOMIC_RELEASE);
            return;
        }
        const uint8_t* block = mParameters + kRingStart + (consumed % 4) * kBlockLength;
        const int32_t tick = static_cast<int32_t>(Load32(block + kBlockTick));
        if (mHaveBlock)
        {
            const int32_t step =
                static_cast<int32_t>(static_cast<uint32_t>(tick) - static_cast<uint32_t>(mLastTick));
            if (step <= 0)
                __atomic_add_fetch(&mStats->outOfOrder, 1, __ATOMIC_RELEASE);
            else if (step > 1)
                __atomic_add_fetch(&mStats->tickGaps, 1, __ATOMIC_RELEASE);
        }
        mHaveBlock = true;
        mLastTick = tick;
        // Everything needed from the block is read before it is handed back.
        for (size_t p = 0; p < 40; ++p)
        {
            const uint8_t* patch = block + kBlockPatches + p * kPatchLength;
            mEchoes.patches[p] = Load32(patch + 4);
            uint16_t model = 0;
            std::memcpy(&model, patch + kPatchVoiceModelIndex, 2);
            mEchoes.rq1Patches[p] =
                model < kNumVoiceModels && Load32(mParameters + 4 * model) == kVoiceModelTypeRQ1;
            for (size_t e = 0; e < 2 && mEchoes.rq1Patches[p]; ++e)
            {
                const uint8_t* record = patch + kRQ1PatchEffects[e];
                mEchoes.rq1Effects[p][e] = Load32(record);
                std::memcpy(&mEchoes.rq1EffectIndices[p][e], record + 10, 2);
                mEchoes.rq1EffectEnableCounters[p][e] = Load32(record + 16);
            }
        }
        for (size_t c = 0; c < 16; ++c)
            mEchoes.channels[c] = Load32(block + kBlockMixerChannels + c * kChannelLength + 4);
        for (size_t e = 0; e < 36; ++e)
        {
            const uint8_t* record = block + kBlockEffects + e * kEffectLength;
            mEchoes.effects[e] = Load32(record);
            std::memcpy(&mEchoes.effectIndices[e], record + 10, 2);
            mEchoes.effectEnableCounters[e] = Load32(record + 16);
        }
        for (size_t k = 0; k < 2; ++k)
            mEchoes.performances[k] = Load32(block + kBlockPerformances + k * kPerformanceLength);
        mEchoes.mainOutputActive = block[kBlockMainOutput];
        const uint8_t* mainOutputRecord = block + kBlockMainOutput + kMainOutputEffect;
        mEchoes.mainOutputEffect = Load32(mainOutputRecord);
        std::memcpy(&mEchoes.mainOutputEffectIndex, mainOutputRecord + 10, 2);
        mEchoes.mainOutputEffectEnableCounter = Load32(mainOutputRecord + 16);
        mEchoes.voiceCount = static_cast<int32_t>(Load32(block + kBlockVoiceCount));
        TakeVoiceSerials(block);
        TakeOrganPatches(block);
        __atomic_store_n(&mStats->lastBlockTick, static_cast<int64_t>(tick), __ATOMIC_RELEASE);
        __atomic_store_n(mStatus + kConsumedCounter, static_cast<uint8_t>(consumed + 1), __ATOMIC_RELEASE);
        __atomic_add_fetch(&mStats->blocksConsumed, 1, __ATOMIC_RELEASE);
    }

    // The voices the DSP renders are those of the models' work lists; the
    // walks are bounded so that a broken list cannot hang the DSP.
    void TakeVoiceSerials(const uint8_t* block)
    {
        std::memset(mEchoes.voiceSerials, 0, sizeof mEchoes.voiceSerials);
        int model = Load16(block + kBlockWorkList + 2);
        for (int m = 0; m < kNumVoiceModels && model >= 0 && model < kNumVoiceModels; ++m)
        {
            const uint8_t* item =
                block + kBlockWorkListItems + static_cast<size_t>(model) * kWorkListItemLength;
            const bool organ = ModelTypeOf(model) == kOrganModelType;
            const bool comboCompact = ModelTypeOf(model) == kComboCompactModelType;
            const bool jexOrgan = ModelTypeOf(model) == kJexOrganModelType;
            const uint32_t type = ModelTypeOf(model);
            int voice = Load16(item + 8);
            for (int v = 0; v < kNumVoices && voice >= 0 && voice < kNumVoices; ++v)
            {
                const uint8_t* params = block + kBlockVoices + static_cast<size_t>(voice) * kVoiceLength;
                std::memcpy(&mEchoes.voiceSerials[voice], params + 8, 8);
                if (organ)
                    TakeOrganVoice(voice, params);
                if (comboCompact)
                    TakeComboCompactVoice(voice, params);
                if (jexOrgan)
                    TakeJexOrganVoice(voice, params);
                if (type == kPcmSynthModelType)
                    TakeSampleVoice(voice, params, kPcmSynthPlayers);
                if (type == kPianoModelType)
                    TakePianoVoice(voice, params);
                if (type == kVoiceModelTypeRQ1)
                    TakeElectricPianoVoice(voice, params);
                voice = Load16(params + 2);
            }
            model = Load16(item + 2);
        }
    }

    uint32_t ModelTypeOf(int index) const
    {
        return index >= 0 && index < kNumVoiceModels ? Load32(mParameters + 4 * static_cast<size_t>(index))
                                                     : 0;
    }

    void TakeOrganVoice(int voice, const uint8_t* params)
    {
        OrganVoice& organ = mOrganVoices[voice];
        const uint64_t serial = VoiceSerial(params);
        if (serial != organ.serial)
            organ = OrganVoice{serial};
        if (organ.releaseTicks < 0 && static_cast<int32_t>(Load32(params + kOrganVoiceGateStep)) < 0)
            organ.releaseTicks = kOrganReleaseTicks;
    }

    void TakeComboCompactVoice(int voice, const uint8_t* params)
    {
        OrganVoice& organ = mOrganVoices[voice];
        const uint64_t serial = VoiceSerial(params);
        if (serial != organ.serial)
            organ = OrganVoice{serial};
        if (organ.releaseTicks < 0 && params[kComboCompactVoiceGate] == 0)
            organ.releaseTicks = kOrganReleaseTicks;
    }

    void TakeJexOrganVoice(int voice, const uint8_t* params)
    {
        OrganVoice& organ = mOrganVoices[voice];
        const uint64_t serial = VoiceSerial(params);
        if (serial != organ.serial)
            organ = OrganVoice{serial};
        const bool fading = Load16(params + kJexOrganVoiceFastFade) != 0;
        if (organ.releaseTicks < 0 && (params[kJexOrganVoiceGate] == 0 || fading))
            organ.releaseTicks = kOrganReleaseTicks;
    }

    template <size_t N> void TakeSampleVoice(int voice, const uint8_t* params, const size_t (&players)[N])
    {
        static_assert(N <= kMaxSamplePlayers);
        SampleVoice& sample = mSampleVoices[voice];
        const uint64_t serial = VoiceSerial(params);
        if (serial != sample.serial)
        {
            sample = SampleVoice{};
            sample.serial = serial;
            sample.players = static_cast<int>(N);
        }
        for (size_t p = 0; p < N; ++p)
            sample.player[p].Take(params + players[p]);
    }

    void TakePianoVoice(int voice, const uint8_t* params)
    {
        TakeSampleVoice(voice, params, kPianoPlayers);
        SampleVoice& sample = mSampleVoices[voice];
        const int32_t fade = Load16(params + kPianoFadeLevel) > 0 ? Load16(params + kPianoFadeLevel) : 0;
        const int32_t current =
            Load16(params + kPianoCurrentLevel) > 0 ? Load16(params + kPianoCurrentLevel) : 0;
        const auto scale = static_cast<int64_t>(static_cast<int32_t>(Load32(params + kPianoResonanceScale)));
        const int32_t struck = (current * fade) >> 15;
        sample.leveled = true;
        sample.gain[0] = struck;
        sample.gain[1] = static_cast<int32_t>((struck * (scale > 0 ? scale : 0)) >> 30);
        sample.gain[2] = fade;
        sample.gain[3] = fade;
    }

    void TakeElectricPianoVoice(int voice, const uint8_t* params)
    {
        ElectricPianoVoice& piano = mElectricPianoVoices[voice];
        const uint64_t serial = VoiceSerial(params);
        if (serial != piano.serial)
        {
            piano = ElectricPianoVoice{};
            piano.serial = serial;
        }
        if (!piano.released && params[kElectricPianoNoteOn] == 0)
        {
            piano.released = true;
            piano.noisePosition24[0] = piano.noisePosition24[1] = 0;
        }
        piano.noiseScale = Load32(params + kElectricPianoNoiseScale);
        for (int n = 0; n < 2; ++n)
        {
            piano.noiseOffset[n] = static_cast<int32_t>(Load32(params + kElectricPianoNoisePlayers[n]));
            piano.noiseCount[n] = static_cast<int32_t>(Load32(params + kElectricPianoNoisePlayers[n] + 4));
        }
    }

    // The voices rendered this tick play on by a frame.
    void RunSampleVoices()
    {
        for (int v = 0; v < kNumVoices; ++v)
        {
            const uint64_t serial = mEchoes.voiceSerials[v];
            if (serial == 0)
                continue;
            if (SampleVoice& sample = mSampleVoices[v]; sample.serial == serial)
                sample.Run();
            if (ElectricPianoVoice& piano = mElectricPianoVoices[v]; piano.serial == serial)
                piano.Run();
        }
    }

    void TakeOrganPatches(const uint8_t* block)
    {
        for (size_t p = 0; p < 40; ++p)
        {
            const uint8_t* patch = block + kBlockPatches + p * kPatchLength;
            OrganPatch& organ = mOrganPatches[p];
            uint16_t index;
            std::memcpy(&index, patch + kPatchVoiceModelIndex, 2);
            const uint32_t activation = Load32(patch + 4);
            const bool isOrgan = activation != 0 && ModelTypeOf(index) == kOrganModelType;
            if (!isOrgan || activation != organ.activation)
                organ = OrganPatch{};
            organ.organ = isOrgan;
            organ.activation = activation;
            if (!isOrgan)
                continue;
            organ.horn.targetRate = static_cast<int32_t>(Load32(patch + kOrganRotaryHorn));
            organ.horn.smoothingStep = static_cast<int32_t>(Load32(patch + kOrganRotaryHorn + 4));
            organ.rotor.targetRate = static_cast<int32_t>(Load32(patch + kOrganRotaryRotor));
            organ.rotor.smoothingStep = static_cast<int32_t>(Load32(patch + kOrganRotaryRotor + 4));
        }
    }

    // The organ's rendering as far as the host can see it: the rotary turns
    // and released keys finish a few ticks after their gate fell.
    void RunOrgans()
    {
        for (OrganPatch& organ : mOrganPatches)
            if (organ.organ)
            {
                organ.horn.Run();
                organ.rotor.Run();
            }
        for (int v = 0; v < kNumVoices; ++v)
        {
            OrganVoice& organ = mOrganVoices[v];
            if (mEchoes.voiceSerials[v] == 0 || mEchoes.voiceSerials[v] != organ.serial)
                continue;
            if (organ.releaseTicks > 0)
                --organ.releaseTicks;
            if (organ.releaseTicks == 0)
                organ.released = true;
        }
    }

    void WriteVoiceStatus(uint8_t* block)
    {
        for (int v = 0; v < kNumVoices; ++v)
        {
            VoiceStatusRecord record{};
            record.serial = mEchoes.voiceSerials[v];
            record.cost = mVoiceCost;
            std::memcpy(record.levels, mVoiceLevels[v], sizeof record.levels);
            std::memcpy(record.modelStatus, mVoiceModelStatus[v], sizeof record.modelStatus);
            if (mOrganVoices[v].released && mOrganVoices[v].serial == record.serial && record.serial != 0)
                record.modelStatus[0] = 1;
            if (mPlayVoices && record.serial != 0)
            {
                const SampleVoice& sample = mSampleVoices[v];
                for (int p = 0; sample.serial == record.serial && p < sample.players; ++p)
                {
                    const uint32_t position = sample.player[p].Position();
                    std::memcpy(record.modelStatus + 4 * p, &position, 4);
                }
                for (int k = 0; sample.serial == record.serial && sample.leveled && k < kVoiceLevelWords; ++k)
                    record.levels[k] = sample.LevelWord(k);
                const ElectricPianoVoice& piano = mElectricPianoVoices[v];
                if (piano.serial == record.serial && piano.finished)
                    record.modelStatus[0] = 1;
            }
            std::memcpy(block + kStatusVoices + static_cast<size_t>(v) * sizeof record, &record,
                        sizeof record);
        }
    }

    void WriteStatus()
    {
        const uint8_t count = mStatus[kStatusWriteCounter];
        uint8_t* block = mStatus + kStatusBlocks + (count % 2) * kStatusLength;
        RunOrgans();
        RunSampleVoices();
        WriteVoiceStatus(block);
        for (size_t p = 0; p < 40; ++p)
        {
            Store32(block + kStatusPatches + p * 120, mEchoes.patches[p]);
            std::memcpy(block + kStatusPatches + p * 120 + 4, mPatchStatus[p], sizeof mPatchStatus[p]);
            for (size_t e = 0; e < 2 && mEchoes.rq1Patches[p]; ++e)
            {
                uint8_t* status = block + kStatusPatches + p * 120 + kRQ1PatchEffectStatus[e];
                Store32(status, mEchoes.rq1Effects[p][e]);
                std::memcpy(status + 4, &mEchoes.rq1EffectIndices[p][e], 2);
                status[6] = 1;
                Store32(status + 8, mEchoes.rq1EffectEnableCounters[p][e]);
            }
            if (mOrganPatches[p].organ)
            {
                const OrganPatch& organ = mOrganPatches[p];
                const int32_t words[4] = {static_cast<int32_t>(organ.horn.rate), organ.horn.Angle(),
                                          static_cast<int32_t>(organ.rotor.rate), organ.rotor.Angle()};
                std::memcpy(block + kStatusPatches + p * 120 + kOrganRotaryStatus, words, sizeof words);
            }
        }
        for (size_t c = 0; c < 16; ++c)
            Store32(block + kStatusChannels + c * 20, mEchoes.channels[c]);
        for (size_t e = 0; e < 36; ++e)
        {
            uint8_t* status = block + kStatusEffects + e * 56;
            Store32(status, mEchoes.effects[e]);
            std::memcpy(status + 4, &mEchoes.effectIndices[e], 2);
            status[6] = 1;
            Store32(status + 8, mEchoes.effectEnableCounters[e]);
            if (static_cast<int>(e) == mReduction.slot)
            {
                // A dynamics effect's report: a counter and a reduction per channel.
                const uint16_t counter = static_cast<uint16_t>(mTick);
                const uint16_t words[4] = {counter, mReduction.level[0],
                                           static_cast<uint16_t>(counter ^ 0xFFFF), mReduction.level[1]};
                std::memcpy(status + 32, words, sizeof words);
            }
        }
        for (size_t k = 0; k < 2; ++k)
            Store32(block + kStatusPerformances + k * 44, mEchoes.performances[k]);
        block[kStatusMainOutput] = mEchoes.mainOutputActive != 0 ? 1 : 0;
        uint8_t* mainOutputStatus = block + kStatusMainOutput + kMainOutputEffect;
        Store32(mainOutputStatus, mEchoes.mainOutputEffect);
        std::memcpy(mainOutputStatus + 4, &mEchoes.mainOutputEffectIndex, 2);
        mainOutputStatus[6] = mEchoes.mainOutputActive != 0 ? 1 : 0;
        Store32(mainOutputStatus + 8, mEchoes.mainOutputEffectEnableCounter);
        // A plausible load: a fixed part and a share per sounding voice.
        const uint32_t voices = mEchoes.voiceCount > 0 ? static_cast<uint32_t>(mEchoes.voiceCount) : 0;
        Store32(block + kStatusTick, mTick);
        Store32(block + kStatusTotalCycles, 60000 + 3000 * voices);
        Store32(block + kStatusVoiceCycles, 3000 * voices);
        __atomic_store_n(mStatus + kStatusWriteCounter, static_cast<uint8_t>(count + 1), __ATOMIC_RELEASE);
    }

    const uint8_t* mParameters;
    uint8_t* mStatus;
    DspProgramStats* mStats;
    int mLink;
    uint32_t mTick = 0;
    bool mHaveBlock = false;
    int32_t mLastTick = 0;
    bool mStalled = false;
    bool mMuted = false;
    bool mPlayVoices;
    Echoes mEchoes;
    uint16_t mVoiceLevels[kNumVoices][16] = {};
    uint32_t mVoiceCost = 0;
    uint16_t mVoiceModelStatus[kNumVoices][8] = {};
    uint16_t mPatchStatus[40][58] = {};
    OrganPatch mOrganPatches[40];
    OrganVoice mOrganVoices[kNumVoices];
    SampleVoice mSampleVoices[kNumVoices];
    ElectricPianoVoice mElectricPianoVoices[kNumVoices];
    // The one slot told to report a gain reduction, if any.
    struct
    {
        int slot = -1;
        uint16_t level[2] = {};
    } mReduction;
};

int64_t Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Reads one command; timeoutMs < 0 waits. 1 read, 0 none, -1 link closed.
int ReadCommand(int link, DspLinkRecord& record, int timeoutMs)
{
    pollfd pfd{link, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    const ssize_t got = ::recv(link, &record, sizeof record, 0);
    if (got == static_cast<ssize_t>(sizeof record))
        return 1;
    if (got < 0 && errno == EINTR)
        return 0;
    return -1;
}
} // namespace

int main()
{
    const char* fdText = std::getenv(kDspLinkFdVariable);
    if (fdText == nullptr)
    {
        std::fprintf(stderr, "JexBelvontaineDsp: to be started through the DSP link\n");
        return 2;
    }
    const int link = std::atoi(fdText);
    const char* virtualText = std::getenv(kDspVirtualTimeVariable);
    const bool virtualTime = virtualText != nullptr && std::strcmp(virtualText, "1") == 0;

    PhysicalMemoryWindow parameters;
    PhysicalMemoryWindow status;
    PhysicalMemoryWindow statsWindow;
    if (!parameters.Map(kParameterAreaBase, kParameterAreaLength, PhysicalMemoryWindow::Access::ReadOnly,
                        PhysicalMemoryWindow::Content::Keep) ||
        !status.Map(kStatusAreaBase, kStatusAreaLength, PhysicalMemoryWindow::Access::ReadWrite,
                    PhysicalMemoryWindow::Content::Keep) ||
        !statsWindow.MapFile(DspProgramStatsPath(), sizeof(DspProgramStats),
                             PhysicalMemoryWindow::Access::ReadWrite, PhysicalMemoryWindow::Content::PowerOn))
    {
        std::fprintf(stderr, "JexBelvontaineDsp: cannot map the shared windows\n");
        return 3;
    }
    DspStandIn dsp(static_cast<const uint8_t*>(parameters.GetAddress()),
                   static_cast<uint8_t*>(status.GetAddress()),
                   static_cast<DspProgramStats*>(statsWindow.GetAddress()), link, !virtualTime);

    DspLinkRecord record{};
    if (virtualTime)
    {
        for (;;)
        {
            const int got = ReadCommand(link, record, -1);
            if (got < 0 || (got > 0 && !dsp.Handle(record)))
                return 0;
        }
    }

    const int64_t start = Now();
    int64_t frame = 0;
    for (;;)
    {
        const int64_t deadline = start + (frame + 1) * kFrameNanoseconds_x3 / 3;
        const int64_t left = deadline - Now();
        const int got =
            ReadCommand(link, record, left > 0 ? static_cast<int>((left + 999999) / 1000000) - 1 : 0);
        if (got < 0 || (got > 0 && !dsp.Handle(record)))
            return 0;
        if (got > 0)
            continue;
        timespec until{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        ++frame;
        if (!dsp.Stalled())
            dsp.Tick();
        // After a long preemption the DSP keeps its pace rather than racing.
        if (Now() - deadline > 100 * kFrameNanoseconds_x3 / 3)
            frame = (Now() - start) * 3 / kFrameNanoseconds_x3;
    }
}
