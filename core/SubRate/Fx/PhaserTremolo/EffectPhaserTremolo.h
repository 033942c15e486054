/*
 * Declares the parameter block of the combined phaser and tremolo, the two phase lists and the
 * effect class that ties them together. The block is a fixed byte layout that the effect fills
 * through a cast from the general block type, so the asserts below it are part of the contract.
 * Each list pairs an enum value with a display text and a stored enum, and the effect turns the
 * chosen value into a word of the block.
 */
#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/PhaserTremolo/PhaserTremoloEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// Thirteen 32-bit words take bytes 0 to 51 and the LFO part the remaining 32. The row table
// addresses the words by offsetof and the tests read some of them by byte number, so order and
// size must not change on one side alone.
struct PhaserTremoloAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t phaserPhase;  // 0 in phase, 0x7FFFFFFF 180 degrees
    int32_t tremoloPhase; // Q31 of the offset / 180 degrees
    int32_t tremoloType;  // 0, 0x40000000 spin, 0x80000000 180 degrees
    int32_t manual;       // Q31
    int32_t depth;        // depth coefficient
    int32_t resonance;    // Q31, signed
    int32_t phaserWet;    // Q31
    int32_t phaserDry;    // Q31
    int32_t shape;        // Q31, signed
    int32_t tremoloDepth; // Q31
    int32_t fixed48;      // 0x7FFFFFFF
    EffectMonoralLfoAudioRateParams lfo;
};
// A word added, removed or resized in the middle shifts the ones behind it and stops the build
// here.
static_assert(sizeof(PhaserTremoloAudioRateParams) == 84);
static_assert(offsetof(PhaserTremoloAudioRateParams, phaserPhase) == 8);
static_assert(offsetof(PhaserTremoloAudioRateParams, tremoloType) == 16);
static_assert(offsetof(PhaserTremoloAudioRateParams, manual) == 20);
static_assert(offsetof(PhaserTremoloAudioRateParams, phaserWet) == 32);
static_assert(offsetof(PhaserTremoloAudioRateParams, shape) == 40);
static_assert(offsetof(PhaserTremoloAudioRateParams, fixed48) == 48);
static_assert(offsetof(PhaserTremoloAudioRateParams, lfo) == 52);

// These numbers are the parameter's values: 0 gives a phase word of 0, and anything else selects
// full scale.
enum PhaserTremoloPhaserPhaseType
{
    PhaserPhase0 = 0,
    PhaserPhase180 = 1,
};

// The values are used as the cases of TremoloPhaseWords. Spin sits between the other two, so 180
// degrees is 2 here but 1 in the phaser list.
enum PhaserTremoloTremoloPhaseType
{
    TremoloPhase0 = 0,
    TremoloPhaseSpin = 1,
    TremoloPhase180 = 2,
};

// Both lists carry the name "PhaserTremolo Phaser Phase Type", as stored
// sounds know them: never look them up by name.
inline constexpr StringListTable<TavuProtocolMessage::PhaserTremoloEffect_PhaserPhaseType,
                                 PhaserTremoloPhaserPhaseType, 2, PhaserPhase0>
    kPhaserTremoloPhaserPhaseTypeList{{
        {PhaserPhase0, "L/R In Phase", TavuProtocolMessage::PhaserTremoloEffect::PHASER_PHASE_TYPE_0},
        {PhaserPhase180, "L/R 180 Degrees", TavuProtocolMessage::PhaserTremoloEffect::PHASER_PHASE_TYPE_180},
    }};

// The last argument of the table is the fallback: a stored number that matches no entry is
// recalled as PhaserPhase0.
class PhaserTremoloPhaserPhaseTypeParameterDescriptor
    : public StringListParameterDescriptor<kPhaserTremoloPhaserPhaseTypeList>
{
  public:
    PhaserTremoloPhaserPhaseTypeParameterDescriptor()
        : StringListParameterDescriptor("PhaserTremolo Phaser Phase Type")
    {
    }
};

// Three entries against the phaser's two, which gives the parameter a maximum of 2.
inline constexpr StringListTable<TavuProtocolMessage::PhaserTremoloEffect_TremoloPhaseType,
                                 PhaserTremoloTremoloPhaseType, 3, TremoloPhase0>
    kPhaserTremoloTremoloPhaseTypeList{{
        {TremoloPhase0, "L/R In Phase", TavuProtocolMessage::PhaserTremoloEffect::TREMOLO_PHASE_TYPE_0},
        {TremoloPhaseSpin, "L/R Spin", TavuProtocolMessage::PhaserTremoloEffect::TREMOLO_PHASE_TYPE_SPIN},
        {TremoloPhase180, "L/R 180 Degrees",
         TavuProtocolMessage::PhaserTremoloEffect::TREMOLO_PHASE_TYPE_180},
    }};

// A type of its own, since the name passed to the base is the same as the phaser list's. Code that
// needs this list must hold its descriptor, as the shared instances in the source file do.
class PhaserTremoloTremoloPhaseTypeParameterDescriptor
    : public StringListParameterDescriptor<kPhaserTremoloTremoloPhaseTypeList>
{
  public:
    PhaserTremoloTremoloPhaseTypeParameterDescriptor()
        : StringListParameterDescriptor("PhaserTremolo Phaser Phase Type")
    {
    }
};

// A stereo phaser and a stereo tremolo on one LFO.
class EffectPhaserTremolo
    : public ParameterTableEffect<EffectPhaserTremolo, TavuProtocolMessage::PhaserTremoloEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 56;

    EffectPhaserTremolo(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectPhaserTremolo() override;

    using ParameterTableEffect::DoProcessSubRate;
    // The using-declaration above keeps the base's overloads of this name visible, which this
    // override would otherwise hide.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::PhaserTremoloEffect& message) const override;
    void Recall(const TavuProtocolMessage::PhaserTremoloEffect& message) override;

    static const EffectParameterTable kParameters;

    // Bytes 12 and 16 from the offset in degrees and the list value.
    static void TremoloPhaseWords(float offsetDegrees, int type, int32_t* phase, int32_t* typeWord);

  private:
    // The parameters are plain members that get their names, descriptors and defaults from kRows.
    // A new one needs a row there as well, or it is neither registered nor stored.
    IntParameter mManual;
    IntParameter mDepth;
    IntParameter mResonance;
    // One parameter that feeds two words, phaserWet and phaserDry, which is why its row has no
    // block offset.
    IntParameter mPhaserWetDry;
    IntParameter mShape;
    IntParameter mTremoloDepth;
    IntParameter mPhaserPhaseType;
    IntParameter mTremoloPhaseType;
    IntParameter mTremoloPhase;
    // Linked as a child in the constructor and unlinked in the destructor, because it is outside
    // the table.
    EffectMonoralLfo mLfo;

    // A static member, so that its initialiser may name the private parameters above.
    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
