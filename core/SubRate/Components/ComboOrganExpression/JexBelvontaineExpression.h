/*
 * Declares a storable object with an expression, a modulation mode and a trim, which
 * ProcessSubRate reduces to one 32-bit gain.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganExpression/JexBelvontaineExpression.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstdint>

namespace Quorvane
{
class MinusInfinityGainDecibelParameterDescriptor;
class ModulationSourceData;

struct JexBelvontaineExpressionSubRateParams
{
};

struct JexBelvontaineExpressionAudioRateParams
{
    // Q29 in 32 bits reaches almost 4.0, which leaves room for the 3.981 of a +12 dB trim.
    int32_t gain; // Q29
};
static_assert(sizeof(JexBelvontaineExpressionAudioRateParams) == 4);

// The organ's expression (usually the pedal through its modulation) and a
// trim, as one gain for the DSP.
class JexBelvontaineExpression
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineExpression, ServerObject, false>
{
  public:
    static constexpr int kDefaultExpression = 100;
    // This is the number used inside the program. Stored messages number the modes differently, so
    // it must not be written to a message directly.
    static constexpr int kDefaultModulationMode = static_cast<int>(ExpressionModulationMode::Overwrite);

    explicit JexBelvontaineExpression(const char* name);
    ~JexBelvontaineExpression() override;

    void Store(TavuProtocolMessage::JexBelvontaineExpression& message) const override;
    void Recall(const TavuProtocolMessage::JexBelvontaineExpression& message) override;

    void Initialize(const ModulationSourceData* data, JexBelvontaineExpressionSubRateParams* state,
                    JexBelvontaineExpressionAudioRateParams* block);
    void ProcessSubRate(const ModulationSourceData* data, JexBelvontaineExpressionSubRateParams* state,
                        JexBelvontaineExpressionAudioRateParams* block);

    // Public and static, so the trim's descriptor can be had without an object. The constructor
    // registers mTrim with the same instance that ProcessSubRate uses for its conversion.
    static const MinusInfinityGainDecibelParameterDescriptor& GetTrimDescriptor();

    ExpressionParameter& GetExpression() { return mExpression; }
    IntParameter& GetExpressionModulationMode() { return mExpressionModulationMode; }
    IntParameter& GetTrim() { return mTrim; }

  private:
    ExpressionParameter mExpression;
    IntParameter mExpressionModulationMode;
    IntParameter mTrim;
    // Kept in the object and not in the sub rate struct, which is why ProcessSubRate is not const
    // and why two independent streams need two objects.
    ExpressionModulationSubRateParams mExpressionState{};
};
} // namespace Quorvane
