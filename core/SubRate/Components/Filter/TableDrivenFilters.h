/*
 * Declares the filters whose coefficients come from lookup tables or a direct pitch scale, along
 * with the slices they write and a bypass that writes nothing. The two cascades share one
 * ProcessSubRate and differ through two virtual hooks, one for the table and one for the index
 * offset. RW-55 and Dumarel each have a private CalcCoefficients that serves both trigger and
 * tick, so the two can't drift apart. Storage goes through the common part of each filter's own
 * message.
 */
#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Filter/CascadeLowPassFilter/FourPoleLowPassFilter.pb.h"
#include "SubRate/Components/Filter/CascadeLowPassFilter/TwoPoleLowPassFilter.pb.h"
#include "SubRate/Components/Filter/DumarelFilter/DumarelFilter.pb.h"
#include "SubRate/Components/Filter/FilterBase.h"
#include "SubRate/Components/Filter/RW55Filter/RW55Filter.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// Filter type 0: the slot passes the signal; nothing shows, nothing is written.
class BypassFilter : public FilterBase
{
  public:
    BypassFilter(ModulationContext* context, const char* name);

    // The empty overrides also keep the FilterBase versions from running, so the voice's blocks
    // stay as they were.
    void TriggerVoice(const Voice*, FilterBaseSubRateParams*, FilterBaseAudioRateParams*) const override {}
    void ProcessSubRate(const ModulationSourceData*, FilterBaseSubRateParams*,
                        FilterBaseAudioRateParams*) const override
    {
    }
};

// Has no trigger copies, unlike the RW-55 and Dumarel slices. The single byte at 12 is followed by
// three bytes of padding, as the int32 fields align the struct to four.
struct CascadeLowPassFilterAudioRateParams
{
    int16_t inputTrimQ15;
    int16_t outputLevelQ15;
    int32_t halfComplementQ31; // (1 - c) / 2
    int32_t coefficientQ31;    // c
    uint8_t modulation;
};
static_assert(offsetof(CascadeLowPassFilterAudioRateParams, coefficientQ31) == 8);
static_assert(offsetof(CascadeLowPassFilterAudioRateParams, modulation) == 12);

// The simple low-pass filters: a one-pole coefficient looked up by note,
// written per tick only; no resonance.
class CascadeLowPassFilter : public FilterBase
{
  public:
    // Indices run from 0 to 143 and interpolation also reads the next entry, which makes 145.
    static constexpr int kTableSize = 145;

    CascadeLowPassFilter(ModulationContext* context, const char* name);

    // TriggerVoice is not overridden, so the coefficient is written here alone, once per tick.
    void ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                        FilterBaseAudioRateParams* audio) const override;
    // Must point to at least kTableSize entries, because the lookup doesn't check the length.
    virtual const int32_t* GetCutoffCoeffTable() const = 0;
    // Q16 semitones above note 4 to the table's own index.
    virtual int OffsetCutoff(int pitchQ16) const = 0;
};

class TwoPoleLowPassFilter
    : public StorableServerObject<TavuProtocolMessage::TwoPoleLowPassFilter, CascadeLowPassFilter, false>
{
  public:
    static const int32_t* const sCutoffCoeffTable;

    TwoPoleLowPassFilter(ModulationContext* context, const char* name) : StorableServerObject(context, name)
    {
    }
    const int32_t* GetCutoffCoeffTable() const override { return sCutoffCoeffTable; }
    // Index 0 is note 4 and index 143 note 147; pitches beyond are held at the ends by the clamp
    // in ProcessSubRate.
    int OffsetCutoff(int pitchQ16) const override { return pitchQ16; }
    Cost GetVoiceCost() const override { return {1400, 900}; }
    void Store(TavuProtocolMessage::TwoPoleLowPassFilter& message) const override
    {
        StoreCommon(*message.mutable_common());
    }
    void Recall(const TavuProtocolMessage::TwoPoleLowPassFilter& message) override
    {
        RecallCommon(message.common());
    }
};

class FourPoleLowPassFilter
    : public StorableServerObject<TavuProtocolMessage::FourPoleLowPassFilter, CascadeLowPassFilter, false>
{
  public:
    static const int32_t* const sCutoffCoeffTable;

    FourPoleLowPassFilter(ModulationContext* context, const char* name) : StorableServerObject(context, name)
    {
    }
    const int32_t* GetCutoffCoeffTable() const override { return sCutoffCoeffTable; }
    // Moves the table up by six semitones: index 0 is note 10, and note 69 reads entry 65 - 6 = 59
    // where the two-pole filter reads 65. The result may be negative, as the caller clamps it.
    int OffsetCutoff(int pitchQ16) const override { return pitchQ16 - 6 * 65536; }
    Cost GetVoiceCost() const override { return {1100, 1000}; }
    void Store(TavuProtocolMessage::FourPoleLowPassFilter& message) const override
    {
        StoreCommon(*message.mutable_common());
    }
    void Recall(const TavuProtocolMessage::FourPoleLowPassFilter& message) override
    {
        RecallCommon(message.common());
    }
};

struct RW55FilterCommonAudioRateParams
{
    int16_t inputTrimQ15;
    int16_t outputLevelQ15;
    int32_t cutoffQ30;
    // Set to 1 when the second half of the modulated pitch pair is not 0. The pair's first half
    // alone sets the cutoff.
    uint8_t modulation;
    uint8_t reserved[3];
    int32_t resonance;
    // Written by TriggerVoice only. Ticks change cutoffQ30 and resonance but leave these two, so
    // the note's starting values stay readable beside the live ones.
    int32_t cutoffAtTrigger;
    int32_t resonanceAtTrigger;
};
static_assert(offsetof(RW55FilterCommonAudioRateParams, resonance) == 12);
static_assert(sizeof(RW55FilterCommonAudioRateParams) == 24);

// Both RW-55 filters: cutoff over notes 8 .. 136 and a resonance looked up.
class RW55FilterBase : public StorableServerObject<TavuProtocolMessage::RW55Filter, FilterBase, false>
{
  public:
    // 128 intervals need 129 points, and one more is read past the last point at full resonance.
    static constexpr int kResonanceTableSize = 130;
    static const int32_t* const sResonanceCoeffTable;

    RW55FilterBase(ModulationContext* context, const char* name);

    // Runs the tick's calculation with the voice as modulation source, then stores the copies. It
    // writes neither trim nor level.
    void TriggerVoice(const Voice* voice, FilterBaseSubRateParams* sub,
                      FilterBaseAudioRateParams* audio) const override;
    void ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                        FilterBaseAudioRateParams* audio) const override;
    void Store(TavuProtocolMessage::RW55Filter& message) const override
    {
        StoreCommon(*message.mutable_common());
    }
    void Recall(const TavuProtocolMessage::RW55Filter& message) override { RecallCommon(message.common()); }

  private:
    void CalcCoefficients(const ModulationSourceData* data, RW55FilterCommonAudioRateParams* slice) const;
};

// The low pass and high pass differ only in cost. Both get identical slices from the base, so a
// change to its calculation affects the two of them.
class RW55LowPassFilter : public RW55FilterBase
{
  public:
    using RW55FilterBase::RW55FilterBase;
    Cost GetVoiceCost() const override { return {4600, 1000}; }
};

class RW55HighPassFilter : public RW55FilterBase
{
  public:
    using RW55FilterBase::RW55FilterBase;
    Cost GetVoiceCost() const override { return {3900, 800}; }
};

// Holds two cutoff coefficients and two resonance values, each with a trigger copy in the same
// order. The reserved bytes put the first resonance value at offset 16.
struct DumarelFilterAudioRateParams
{
    int16_t inputTrimQ15;
    int16_t outputLevelQ15;
    int32_t cutoff1Q31;
    int32_t cutoff2Q31;
    uint8_t modulation;
    uint8_t reserved[3];
    // Q28 leaves three integer bits, enough for the highest amount of 6.0.
    int32_t resonanceAmountQ28; // k
    int32_t resonanceGainQ28;   // w
    int32_t cutoff1AtTrigger;
    int32_t cutoff2AtTrigger;
    int32_t resonanceAmountAtTrigger;
    int32_t resonanceGainAtTrigger;
};
static_assert(offsetof(DumarelFilterAudioRateParams, resonanceAmountQ28) == 16);
static_assert(offsetof(DumarelFilterAudioRateParams, resonanceGainAtTrigger) == 36);
static_assert(sizeof(DumarelFilterAudioRateParams) == 40);

class DumarelFilter : public StorableServerObject<TavuProtocolMessage::DumarelFilter, FilterBase, false>
{
  public:
    // One row per semitone from note 8 to note 136 makes 129, plus the row that interpolation
    // reads after index 128.
    static constexpr int kTableSize = 130;
    // 0.00001 in Q28, rounded down; the same threshold decides in CalcCoefficients when it
    // replaces the computed amount.
    static constexpr int32_t kMinResonanceAmount = 2684;
    // Exactly 1.0 in Q28, the gain at zero resonance.
    static constexpr int32_t kMinResonanceGain = 0x10000000;
    // About 2.02 in Q28. It is reached early in the resonance range, after which only the amount
    // keeps growing.
    static constexpr int32_t kMaxResonanceGain = 0x2051EB80;
    // {coefficient 1, coefficient 2} by semitone above note 8.
    static const int32_t (*const sCutoffCoeffTable)[2];

    DumarelFilter(ModulationContext* context, const char* name);

    void TriggerVoice(const Voice* voice, FilterBaseSubRateParams* sub,
                      FilterBaseAudioRateParams* audio) const override;
    void ProcessSubRate(const ModulationSourceData* data, FilterBaseSubRateParams* sub,
                        FilterBaseAudioRateParams* audio) const override;
    Cost GetVoiceCost() const override { return {4100, 1100}; }
    void Store(TavuProtocolMessage::DumarelFilter& message) const override
    {
        StoreCommon(*message.mutable_common());
    }
    void Recall(const TavuProtocolMessage::DumarelFilter& message) override
    {
        RecallCommon(message.common());
    }

  private:
    void CalcCoefficients(const ModulationSourceData* data, DumarelFilterAudioRateParams* slice) const;
};
} // namespace Quorvane
