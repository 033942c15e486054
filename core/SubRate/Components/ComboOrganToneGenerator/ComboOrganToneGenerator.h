/*
 * Declares the tone generators of two combo-organ models and the card records they fill for the
 * audio rate. The parameters and the calculation live in a common base class, a template supplies
 * the model's base note, and one concrete class per model adds storage and picks the wave data and
 * the vibrato table. Initialize has to come before ProcessSubRate output is of use, as each writes
 * a different part of the same block.
 */
#pragma once

#include "Bank/PCM/ComboOrganWaveData.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboCompactToneGenerator.pb.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganModelData.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.pb.h"
#include "SubRate/Components/ComboOrganToneGenerator/JexBelvontaineToneGenerator.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

struct ComboOrganToneGeneratorCardAudioRateParams
{
    int32_t pcmOffset; // from the PCM pool's start, -1 without data
    uint16_t waveLength;
    uint16_t waveCount;
    uint32_t phaseIncrement; // of wave 0
    int32_t depthA;          // frequency ratio - 1, Q31
    int32_t depthB;
};
// These checks pin the layout: adding, widening or reordering a field stops the build here, so
// whatever reads the records at audio rate can be changed along with it.
static_assert(sizeof(ComboOrganToneGeneratorCardAudioRateParams) == 20);
static_assert(offsetof(ComboOrganToneGeneratorCardAudioRateParams, waveLength) == 4);
static_assert(offsetof(ComboOrganToneGeneratorCardAudioRateParams, waveCount) == 6);
static_assert(offsetof(ComboOrganToneGeneratorCardAudioRateParams, phaseIncrement) == 8);
static_assert(offsetof(ComboOrganToneGeneratorCardAudioRateParams, depthA) == 12);
static_assert(offsetof(ComboOrganToneGeneratorCardAudioRateParams, depthB) == 16);

struct ComboOrganToneGeneratorAudioRateParams
{
    // Indexed by card, one semitone per step up from the base note.
    ComboOrganToneGeneratorCardAudioRateParams cards[ComboOrganCardCount];
};
static_assert(sizeof(ComboOrganToneGeneratorAudioRateParams) == 240);

// The pointer is borrowed, so the value has to stay alive as long as steps are run; null reads as
// a depth of 0.
struct ComboOrganToneGeneratorSubRateParams
{
    // The vibrato's depth, semitones Q16; set by the patch before its first step.
    const int32_t* vibratoDepth;
};

using ComboCompactToneGeneratorAudioRateParams = ComboOrganToneGeneratorAudioRateParams;
using JexBelvontaineToneGeneratorAudioRateParams = ComboOrganToneGeneratorAudioRateParams;
using ComboCompactToneGeneratorSubRateParams = ComboOrganToneGeneratorSubRateParams;
using JexBelvontaineToneGeneratorSubRateParams = ComboOrganToneGeneratorSubRateParams;

// How far one card follows the vibrato, and its second deviation relative to
// the first.
struct ComboOrganToneGeneratorCardVibratoProfile
{
    // Multiplies the vibrato depth in semitones: 0.5 semitones at 0.759 give about 0.38.
    float depthFactor;
    float secondDepthRatio;
};

// Global tune, per-card tune and card-tune scale of the twelve cards.
class ComboOrganToneGeneratorBase : public ServerObject
{
  public:
    class CardTune : public IntParameter
    {
      public:
        explicit CardTune(const char* name);
        void ResetToDefaults();
        void Store(TavuProtocolMessage::FloatParameter& message) const { StoreParameter(&message); }
        void Recall(const TavuProtocolMessage::FloatParameter& message) { RecallParameter(message); }
    };

    // The storage base is wrapped round the fixed-size group, so the set is both a stored object
    // and the container of its twelve card tunes; GetChild(i) is card i.
    class CardTuningSet
        : public StorableServerObject<TavuProtocolMessage::ComboOrganToneGeneratorCardTuningSet,
                                      FixedSizeObjectGroupWithStorage<CardTune, ComboOrganCardCount>, false>
    {
      public:
        CardTuningSet();
        void Store(TavuProtocolMessage::ComboOrganToneGeneratorCardTuningSet& message) const override;
        void Recall(const TavuProtocolMessage::ComboOrganToneGeneratorCardTuningSet& message) override;
    };

    // In percent. Used for a new object and for a recalled message that lacks the field, so both
    // apply the card tunes in full.
    static constexpr int kDefaultCardTuneScale = 100;

    explicit ComboOrganToneGeneratorBase(const char* name);
    ~ComboOrganToneGeneratorBase() override;

    // Note of card 0's wave 0. It is virtual because the base class does the pitch calculation,
    // but only the model's traits hold the note.
    virtual int GetBaseNote() const = 0;

    void Store(TavuProtocolMessage::ComboOrganToneGenerator& message) const;
    void Recall(const TavuProtocolMessage::ComboOrganToneGenerator& message);

    // Bytes 0 to 7 of each card record; a card without data reads -1.
    static void InitializeCards(const ComboOrganWaveDataBase* waveData,
                                ComboOrganToneGeneratorAudioRateParams* block);
    // Bytes 8 to 19 of each card record.
    void ProcessSubRate(const ModulationSourceData* data, const ComboOrganToneGeneratorSubRateParams* state,
                        ComboOrganToneGeneratorAudioRateParams* block,
                        const ComboOrganToneGeneratorCardVibratoProfile* profiles) const;

    static const ParameterDescriptor& GetTuneDescriptor();
    static const ParameterDescriptor& GetCardTuneDescriptor();

    IntParameter& GetTune() { return mTune; }
    IntParameter& GetCardTuneScale() { return mCardTuneScale; }
    CardTuningSet& GetCardTuningSet() { return mCardTuningSet; }
    CardTune& GetCardTune(int card) { return mCardTuningSet.GetChild(card); }

  private:
    // The constructor adds these in another order than they are declared in: the tune and the
    // scale first, the set last.
    CardTuningSet mCardTuningSet;
    IntParameter mTune;
    IntParameter mCardTuneScale;
};

// Turns the compile-time base note of the traits into the virtual call the base class uses;
// parameters and calculation stay outside the template, so they are not repeated for each model.
template <class Traits> class ComboOrganToneGenerator : public ComboOrganToneGeneratorBase
{
  public:
    using TraitsType = Traits;
    using ComboOrganToneGeneratorBase::ComboOrganToneGeneratorBase;

    int GetBaseNote() const override { return Traits::kBaseNote; }
};

using ComboCompactToneGeneratorTraits = ComboOrganToneGeneratorTraits<36, 7, 1>;
using JexBelvontaineToneGeneratorTraits = ComboOrganToneGeneratorTraits<36, 7, 12>;

// StorableServerObject sits between this class and the template and passes the name on to it.
// Initialize and ProcessSubRate take no model argument, because this class fixes the data slot and
// the vibrato table.
class ComboCompactToneGenerator
    : public StorableServerObject<TavuProtocolMessage::ComboCompactToneGenerator,
                                  ComboOrganToneGenerator<ComboCompactToneGeneratorTraits>, false>
{
  public:
    explicit ComboCompactToneGenerator(const char* name) : StorableServerObject(name) {}

    void Store(TavuProtocolMessage::ComboCompactToneGenerator& message) const override;
    void Recall(const TavuProtocolMessage::ComboCompactToneGenerator& message) override;

    // Only the block is used; data and state are accepted and ignored.
    void Initialize(const ModulationSourceData* data, const ComboCompactToneGeneratorSubRateParams* state,
                    ComboCompactToneGeneratorAudioRateParams* block) const;
    void ProcessSubRate(const ModulationSourceData* data, const ComboCompactToneGeneratorSubRateParams* state,
                        ComboCompactToneGeneratorAudioRateParams* block) const;
};

// Differs from ComboCompactToneGenerator in its message type, traits, data slot and vibrato table;
// the base note is the same.
class JexBelvontaineToneGenerator
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineToneGenerator,
                                  ComboOrganToneGenerator<JexBelvontaineToneGeneratorTraits>, false>
{
  public:
    explicit JexBelvontaineToneGenerator(const char* name) : StorableServerObject(name) {}

    void Store(TavuProtocolMessage::JexBelvontaineToneGenerator& message) const override;
    void Recall(const TavuProtocolMessage::JexBelvontaineToneGenerator& message) override;

    void Initialize(const ModulationSourceData* data, const JexBelvontaineToneGeneratorSubRateParams* state,
                    JexBelvontaineToneGeneratorAudioRateParams* block) const;
    // Leaves the wave fields written by Initialize untouched, so it can run repeatedly on the same
    // block.
    void ProcessSubRate(const ModulationSourceData* data,
                        const JexBelvontaineToneGeneratorSubRateParams* state,
                        JexBelvontaineToneGeneratorAudioRateParams* block) const;
};

using ComboCompactWaveData = ComboOrganWaveData<ComboCompactToneGeneratorTraits>;
using JexBelvontaineWaveData = ComboOrganWaveData<JexBelvontaineToneGeneratorTraits>;
} // namespace Quorvane
