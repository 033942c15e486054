#pragma once

#include "CostProfile/Cost.h"
#include "Parameter/ModulationValue.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/PitchMod/BuiltInTuneLfoModulation.h"
#include "SubRate/Components/PitchMod/Pitch.pb.h"

#include <cstdint>
#include <memory>

namespace Quorvane
{
class ModulationContext;
class ModulationSourceData;
class ParameterDescriptor;
class TimbreVoiceAllocator;
class Voice;

// All pitches are Q16 semitones relative to note 69.
namespace PitchQ16
{
constexpr int32_t kSemitone = 65536;
constexpr int32_t kMin = -128 * kSemitone;
constexpr int32_t kMax = 69 * kSemitone;
constexpr int32_t Clamp(int64_t pitch, int32_t maximum = kMax)
{
    return static_cast<int32_t>(pitch > maximum ? maximum : pitch < kMin ? kMin : pitch);
}
} // namespace PitchQ16

// A voice's pitch state, in its sub-rate block.
struct VoicePitchModSubRateParams
{
    int32_t pitch;     // this tick's modulated pitch, read by the model
    int32_t fastPitch; // its fast-transition part
    int32_t notePitch; // at note-on
    // The note pitch with the transposition at note-on, raised by a glide
    // from above; read by the models.
    int32_t peakPitch;
    int32_t legatoOffset; // current legato note against the note pitch
    // Legato steps not yet reported as a fast transition.
    int32_t pendingFastTransition;
};
static_assert(sizeof(VoicePitchModSubRateParams) == 24);

// -2..+2 octaves.
class TransposeOctaveParameterDescriptor : public BasicParameterDescriptor
{
  public:
    TransposeOctaveParameterDescriptor();
};

// -12..+12 semitones.
class TransposeSemitonesParameterDescriptor : public BasicParameterDescriptor
{
  public:
    TransposeSemitonesParameterDescriptor();
};

// Key tracking -1.00..+2.00, held as hundredths.
class SlopeParameterDescriptor : public ScaledValueParameterDescriptor<100>
{
  public:
    SlopeParameterDescriptor();
};

// "Octave", "Transpose" and "Tune", clamped to the model's pitch range.
class PitchModBase : public StorableServerObject<TavuProtocolMessage::Pitch, ServerObject, false>
{
  public:
    explicit PitchModBase(const char* name);
    ~PitchModBase() override;

    static const ParameterDescriptor& OctaveDescriptor();
    static const ParameterDescriptor& TransposeDescriptor();
    static const ParameterDescriptor& ParamDescTune();

    void Store(TavuProtocolMessage::Pitch& message) const override;
    void Recall(const TavuProtocolMessage::Pitch& message) override;
    virtual ModulationValue<int> CalculateModulatedPitch(const ModulationSourceData* data,
                                                         ModulationValue<int> pitch) const;
    void Reset();

    // Octaves x 12 + semitones for this voice, as Q16.
    int32_t GetTranspositionQ16(const ModulationSourceData* data) const;
    // The modulated "Tune" as Q16 semitones.
    int32_t GetTuneQ16(const ModulationSourceData* data) const;
    // Transposition plus tune: what the base class adds to a pitch. The same
    // for every voice while HasModulationRoutes() is false.
    int64_t GetPitchOffsetQ16(const ModulationSourceData* data) const
    {
        return int64_t{GetTranspositionQ16(data)} + GetTuneQ16(data);
    }
    ModulationValue<int> OffsetPitch(ModulationValue<int> pitch, int64_t offsetQ16) const
    {
        int64_t p = int64_t{pitch.first} + offsetQ16;
        p = p < PitchQ16::kMin ? PitchQ16::kMin : p;
        p = p > mMaxPitch ? mMaxPitch : p;
        return {static_cast<int>(p), pitch.second};
    }
    bool HasModulationRoutes() const
    {
        return mOctave.GetNumChildObjectsUnlocked() != 0 || mTranspose.GetNumChildObjectsUnlocked() != 0 ||
               mTune.GetNumChildObjectsUnlocked() != 0;
    }

    IntParameter& GetOctave() { return mOctave; }
    IntParameter& GetTranspose() { return mTranspose; }
    IntParameter& GetTune() { return mTune; }
    const IntParameter& GetTune() const { return mTune; }
    int32_t GetMaxPitch() const { return mMaxPitch; }

  protected:
    // A missing field recalls the message's default (the value 0, no routes).
    template <class Field>
    static void RecallOrDefault(ModulatableIntParameterBase& parameter, bool has, const Field& field)
    {
        parameter.RecallParameter(has ? field : Field::default_instance());
    }

    int32_t mMaxPitch = PitchQ16::kMax;

  private:
    IntParameter mOctave;
    IntParameter mTranspose;
    IntParameter mTune;
};

// What the voice pitch adds alike to the voices of a processed voice list,
// worked out once per list: master tune and the track's tune, the bend, and
// the own transposition and tune while they have no routes, whether the
// built-in routes have a source. The track's
// words (tune, bend) hold for the voices of `allocator` only.
struct VoicePitchListWords
{
    const TimbreVoiceAllocator* allocator = nullptr;
    int64_t tuneQ16 = 0;
    int32_t bendQ16 = 0;
    bool hasOffset = false;
    int64_t offsetQ16 = 0;
    // The built-in tune LFO and EG routes have no source.
    bool builtInsOff = false;
};

// Key tracking with "Slope", bend ranges, the built-in tune LFO and EG
// routes, unison detune, scale tuning, random pitch, note-on and legato.
class VoicePitchMod : public PitchModBase
{
  public:
    static constexpr int kNumUnisonColumns = 10;

    static const ParameterDescriptor& SlopeDescriptor();
    static const ParameterDescriptor& PitchBendRangeDescriptor();

    // withBendAndBuiltIns false: no bend at all and no built-in routes.
    VoicePitchMod(ModulationContext* context, int32_t maxPitch, bool withBendAndBuiltIns, const char* name);
    ~VoicePitchMod() override;

    virtual int32_t CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice);
    virtual int32_t GetNoteOnPitch(const Voice* voice) const;
    // A key pitch clamped to -128..+69 semitones and the scale note it plays:
    // 197 below the range, 138 above it.
    static int32_t ClampKeyPitch(int64_t key, uint8_t* scaleNote);
    // The random detune of a note: range in tenths of a cent, the cluster's
    // random value Q16 in -1..+1. In 64 bits: at 100 cents the product
    // passes 32.
    static int32_t RandomPitchQ16(int64_t rangeTenthsOfCent, int32_t randomQ16);
    ModulationValue<int> CalculateModulatedPitch(const ModulationSourceData* data,
                                                 ModulationValue<int> pitch) const override;
    void Store(TavuProtocolMessage::Pitch& message) const override;
    void Recall(const TavuProtocolMessage::Pitch& message) override;

    int32_t CalculateInitialPitchSlopeOffset(const Voice* voice) const;
    void TriggerVoice(const Voice* voice, VoicePitchModSubRateParams* params) const;
    void TriggerLegatoVoice(const Voice* voice, VoicePitchModSubRateParams* params) const;
    void ProcessSubRate(const Voice* voice, VoicePitchModSubRateParams* params) const;
    // `first` stands in for the list's voices.
    void PrepareSubRate(const Voice* first, VoicePitchListWords* words) const;
    void ProcessSubRate(const Voice* voice, const VoicePitchListWords& words,
                        VoicePitchModSubRateParams* params) const;
    // Bit for bit CalculateModulatedPitch() of the voice.
    ModulationValue<int> CalculateModulatedPitch(const Voice* voice, const VoicePitchListWords& words,
                                                 ModulationValue<int> pitch) const;
    int32_t CalculatePitchBend(const ModulationSourceData* data) const;
    ModulationValue<int> CalculateBuiltInPitchModFastTransition(const ModulationSourceData* data,
                                                                const BuiltInModulation& modulation) const;
    Cost GetVoiceCostEstimate() const;

    // Row `index` of the detune table for `count` unison voices (2..16), or
    // null.
    static const int16_t* GetUnisonPitchCoefficientsQ14(int index, int count);
    // A row read at thickness t (normalized Q30) over its nine segments.
    static int16_t GetUnisonCoefficientQ14(const int16_t* row, int32_t thicknessQ30);

    // Its routes choose among the sources of the context it was built with.
    ModulationContext* GetModulationContext() const override { return mContext; }
    bool HasBendAndBuiltIns() const { return mTuneLfo != nullptr; }
    IntParameter& GetSlope() { return mSlope; }
    IntParameter& GetPitchBendRangeUp() { return mBendUp; }
    IntParameter& GetPitchBendRangeDown() { return mBendDown; }
    BuiltInTuneLfoModulation* GetTuneLfoModulation() { return mTuneLfo.get(); }
    BuiltInModulation* GetTuneEgModulation() { return mTuneEg.get(); }

  private:
    // Master tune plus the data's track tune.
    static int64_t MasterAndTrackTuneQ16(const ModulationSourceData* data);
    int32_t ModulatedPitchBeforeBase(const ModulationSourceData* data, int32_t pitch, int64_t tuneQ16) const;

    ModulationContext* const mContext;
    IntParameter mSlope;
    IntParameter mBendUp;
    IntParameter mBendDown;
    std::unique_ptr<BuiltInTuneLfoModulation> mTuneLfo;
    std::unique_ptr<BuiltInModulation> mTuneEg;
};

// An oscillator's own "Octave", "Transpose" and "Tune" on top of the voice
// pitch.
class OscPitchMod : public PitchModBase
{
  public:
    using PitchModBase::PitchModBase;
};
} // namespace Quorvane
