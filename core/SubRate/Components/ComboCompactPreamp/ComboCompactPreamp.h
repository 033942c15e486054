/*
 * Declares an expression stage and the two-byte block it fills for the audio rate. Initialize has
 * to run before the first ProcessSubRate of a block, because it sets the starting level and clears
 * the modulation state kept between calls. Store and Recall convert the two parameters to and from
 * the protobuf message.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboCompactPreamp/ComboCompactPreamp.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// Empty because the modulation state lives in the object, in mExpressionState.
struct ComboCompactPreampSubRateParams
{
};

struct ComboCompactPreampAudioRateParams
{
    int16_t level; // Q15
};
// A field added to the block stops the build here, as a reminder that readers of its layout must
// change with it.
static_assert(sizeof(ComboCompactPreampAudioRateParams) == 2);

// The ZR-1 organ's expression stage.
class ComboCompactPreamp
    : public StorableServerObject<TavuProtocolMessage::ComboCompactPreamp, ServerObject, false>
{
  public:
    static constexpr int kDefaultExpression = 100;
    static constexpr int kDefaultModulationMode = static_cast<int>(ExpressionModulationMode::Overwrite);

    explicit ComboCompactPreamp(const char* name);
    ~ComboCompactPreamp() override;

    void Store(TavuProtocolMessage::ComboCompactPreamp& message) const override;
    void Recall(const TavuProtocolMessage::ComboCompactPreamp& message) override;

    void Initialize(const ModulationSourceData* data, ComboCompactPreampSubRateParams* state,
                    ComboCompactPreampAudioRateParams* block);
    void ProcessSubRate(const ModulationSourceData* data, ComboCompactPreampSubRateParams* state,
                        ComboCompactPreampAudioRateParams* block);

    // The accessors return the live parameters, so a new value shows in the next ProcessSubRate.
    ExpressionParameter& GetExpression() { return mExpression; }
    IntParameter& GetExpressionModulationMode() { return mExpressionModulationMode; }

  private:
    ExpressionParameter mExpression;
    IntParameter mExpressionModulationMode;
    ExpressionModulationSubRateParams mExpressionState{};
};
} // namespace Quorvane
