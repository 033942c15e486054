#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/UnroutedInputs.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/PanOutput/PanOutput.pb.h"
#include "Util/PanUtil.h"
#include "Util/RandomGenerator.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
class MinusInfinityGainDecibelParameterDescriptor;
class ModulationSourceData;

// In the patch's or voice's sub-rate block.
struct PanOutputSubRateParams
{
    static constexpr int32_t kStereo = 1;

    int32_t channelMode = 0; // kStereo, else mono coefficients; set by the model
    uint8_t randomPanDone = 0;
    int16_t levelQ15 = 0;
    // The random position chosen for this note; the coefficients follow the
    // current level around it every tick.
    int32_t randomPanQ30 = 0;
};

// In the patch's or voice's audio-rate block, read by the DSP.
struct PanOutputAudioRateParams
{
    uint8_t mixerChannel;
    uint8_t channelMode;
    // Stereo: the four coefficients; mono: the pair, then two zeros.
    int16_t coefficients[4];
};
static_assert(sizeof(PanOutputAudioRateParams) == 10);
static_assert(offsetof(PanOutputAudioRateParams, coefficients) == 2);

// What the pan output gives the voices of a processed voice list alike,
// worked out once per list: while level, mute, random and pan have no
// routes and random pan is off, the level and the coefficients of each
// channel mode, the latter at the first voice of the mode.
struct PanOutputListWords
{
    bool shared = false;
    int16_t levelQ15 = 0;
    int32_t panQ30 = 0;
    bool monoKept = false;
    bool stereoKept = false;
    MonoPanCoeffs mono{};
    StereoPanCoeffs stereo{};
};

// A patch's words of its last step and what they were worked out of, kept
// while level, mute, random and pan have no routes and random pan is off.
struct PanOutputKeptWords
{
    UnroutedInputs<8> inputs;
    int16_t levelQ15 = 0;
    int16_t coefficients[4] = {};
};

// The last stage of a patch's sound: "Level", "Pan", "Mute", "Solo" and,
// where the patch allows it, "Pan (random)". Writes a Q15 level and the pan
// coefficients into a patch's or voice's block once per tick. Sub-rate
// thread, apart from the parameters.
class PanOutput : public StorableServerObject<TavuProtocolMessage::PanOutput, ServerObject, false>
{
  public:
    static RandomGenerator sRandomGenerator;
    static constexpr uint32_t kRandomSeed = 4357;

    PanOutput(const char* name, bool randomPanAvailable);
    ~PanOutput() override;

    static const MinusInfinityGainDecibelParameterDescriptor& LevelDescriptor();

    // At trigger (per voice) or patch activation; mixerChannel is the
    // sounding track's.
    void Initialize(int mixerChannel, PanOutputSubRateParams* sub, PanOutputAudioRateParams* audio) const;
    // unisonPanOffsetQ30: the voice's unison stereo offset
    // (GetUnisonPanOffsetQ30), 0 for a patch.
    void ProcessSubRate(const ModulationSourceData* data, PanOutputSubRateParams* sub,
                        PanOutputAudioRateParams* audio, bool enabled, bool soloActive,
                        int32_t unisonPanOffsetQ30 = 0) const;
    // `data` stands in for the list's voices; a voice then takes the words
    // with ProcessSubRate() below, bit for bit the one above without a
    // unison offset.
    void PrepareSubRate(const ModulationSourceData* data, bool enabled, bool soloActive,
                        PanOutputListWords* words) const;
    void ProcessSubRate(const ModulationSourceData* data, PanOutputListWords& words,
                        PanOutputSubRateParams* sub, PanOutputAudioRateParams* audio, bool enabled,
                        bool soloActive) const;
    // A patch's step, bit for bit the one above without a unison offset.
    void ProcessSubRate(const ModulationSourceData* data, PanOutputSubRateParams* sub,
                        PanOutputAudioRateParams* audio, bool enabled, bool soloActive,
                        PanOutputKeptWords& kept) const;
    bool ShouldMute(const ModulationSourceData* data, bool enabled, bool soloActive) const;

    // The sounding track's unison stereo spread (normalized Q30) moved by a
    // voice's pan polarity.
    static int32_t GetUnisonPanOffsetQ30(int32_t stereoSpreadQ30, int polarity)
    {
        return static_cast<int32_t>(int64_t{stereoSpreadQ30} * polarity);
    }
    // -1, 0 or +1 for unison voice `index` of `count`.
    static int GetUnisonPanPolarity(int index, int count);

    void Uninitialize();

    void Store(TavuProtocolMessage::PanOutput& message) const override;
    void Recall(const TavuProtocolMessage::PanOutput& message) override;

    bool HasRandomPan() const { return mRandom.GetParent() == this; }
    IntParameter& GetLevel() { return mLevel; }
    BoolParameter& GetRandom() { return mRandom; }
    IntParameter& GetPan() { return mPan; }
    BoolParameter& GetMute() { return mMute; }
    BoolParameter& GetSolo() { return mSolo; }
    bool IsSoloed() const { return mSolo.GetInt() != 0; }

  protected:
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    int16_t CalculateLevelQ15(const ModulationSourceData* data) const;
    bool IsRandomPanOn(const ModulationSourceData* data) const;

    IntParameter mLevel;
    // The word of the last unmodulated level with the value it is of, in one
    // atomic: the conversion runs once a value, not once a voice a tick.
    mutable std::atomic<uint64_t> mUnmodulatedLevel{0};
    BoolParameter mRandom;
    IntParameter mPan;
    BoolParameter mMute;
    BoolParameter mSolo;
};
} // namespace Quorvane
