/*
 * Declares the organ amp's parameters, the 32-byte block its results land in and the state kept
 * between steps. Initialize prepares a caller's state and block; ProcessSubRate then turns the
 * current parameter values into that block. Both are const, because run-time data stays with the
 * caller while the members declared here are the parameters, which Store and Recall move to and
 * from the protobuf message. CalculateAmpStageCoeffs is static, so a stage's pair can be worked
 * out without an amp.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/UnroutedInputs.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/TW3Amp/TW3Amp.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

enum TW3AmpType : uint8_t
{
    TW3AmpType1 = 0,
    TW3AmpType2 = 1,
    // Selecting this type disables the Gain parameter, but firstPair still follows the gain value.
    TW3AmpTypePreamp = 2
};

class AmpTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    AmpTypeParameterDescriptor();
};

class AmpToneParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    AmpToneParameterDescriptor();
    std::string GetUnitText() const override { return "dB"; }
};

struct TW3AmpAudioRateParams
{
    int16_t expressionMinimum; // Q15
    // Fills bytes 2 and 3 so that the 32-bit expression word starts at offset 4.
    uint8_t padding2[2];
    // The scale keeps full expression just under full scale: 0.99220264 in Q31 is about 2130.7
    // million, so the word does not saturate.
    int32_t expression;    // Q31, scaled by 0.99220264
    int32_t firstPair[2];  // Q31
    int32_t secondPair[2]; // Q31
    uint8_t type;          // TW3AmpType
    // The three tone values are whole dB and go in unscaled: a bass setting of -10 is stored as
    // -10.
    int8_t trebleDb;
    int8_t middleDb;
    int8_t bassDb;
    // Full level would be 32768 in Q15, which int16_t cannot hold, so it is stored as 32767.
    int16_t outputLevel; // Q15
    uint8_t padding30[2];
};
static_assert(sizeof(TW3AmpAudioRateParams) == 32);

struct TW3AmpSubRateParams
{
    ExpressionModulationSubRateParams expression;
    // The words of the last step and what they were worked out of.
    UnroutedInputs<9> inputs;
    TW3AmpAudioRateParams words;
};
// The block is a fixed binary layout. A field that is moved or resized fails the build here
// instead of shifting the words behind it.
static_assert(offsetof(TW3AmpAudioRateParams, expression) == 4);
static_assert(offsetof(TW3AmpAudioRateParams, firstPair) == 8);
static_assert(offsetof(TW3AmpAudioRateParams, secondPair) == 16);
static_assert(offsetof(TW3AmpAudioRateParams, type) == 24);
static_assert(offsetof(TW3AmpAudioRateParams, trebleDb) == 25);
static_assert(offsetof(TW3AmpAudioRateParams, middleDb) == 26);
static_assert(offsetof(TW3AmpAudioRateParams, bassDb) == 27);
static_assert(offsetof(TW3AmpAudioRateParams, outputLevel) == 28);

// The organ's amp: swell expression over a minimum, drive gain, tone and
// output level, with two coefficient pairs for the DSP's drive stages.
class TW3Amp : public StorableServerObject<TavuProtocolMessage::TW3Amp, ServerObject, false>
{
  public:
    explicit TW3Amp(const char* name = "Amp");
    ~TW3Amp() override;

    void Store(TavuProtocolMessage::TW3Amp& message) const override;
    void Recall(const TavuProtocolMessage::TW3Amp& message) override;

    void Initialize(const ModulationSourceData* data, TW3AmpSubRateParams* state,
                    TW3AmpAudioRateParams* block) const;
    void ProcessSubRate(const ModulationSourceData* data, TW3AmpSubRateParams* state,
                        TW3AmpAudioRateParams* block) const;
    void UpdateParamEnables();

    // One drive stage's two Q31 values.
    static void CalculateAmpStageCoeffs(float a, float b, float c, float g, int32_t out[2]);

    static const AmpTypeParameterDescriptor& GetTypeDescriptor();

    // The getters return the members themselves, so a value set through one changes the amp
    // directly, and the reference is valid only as long as the amp.
    IntParameter& GetExpressionMinimum() { return mExpressionMinimum; }
    ExpressionParameter& GetExpression() { return mExpression; }
    IntParameter& GetExpressionModulationMode() { return mExpressionModulationMode; }
    IntParameter& GetType() { return mType; }
    IntParameter& GetGain() { return mGain; }
    IntParameter& GetToneBass() { return mToneBass; }
    IntParameter& GetToneMiddle() { return mToneMiddle; }
    IntParameter& GetToneTreble() { return mToneTreble; }
    IntParameter& GetOutputLevel() { return mOutputLevel; }

  protected:
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    IntParameter mExpressionMinimum;
    ExpressionParameter mExpression;
    IntParameter mExpressionModulationMode;
    IntParameter mType;
    IntParameter mGain;
    IntParameter mToneBass;
    IntParameter mToneMiddle;
    IntParameter mToneTreble;
    IntParameter mOutputLevel;
};
} // namespace Quorvane
