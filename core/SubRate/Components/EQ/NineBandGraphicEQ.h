#pragma once

#include "CostProfile/Cost.h"
#include "CostProfile/FixedCostAllocationTracker.h"
#include "Engine/DelayedActivationBase.h"
#include "Object/DirtyFlag.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/EQ/NineBandGraphicEQ.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class SystemCost;

// The block the DSP reads; byte 0 switches the processing on.
struct NineBandGraphicEQAudioRateParams
{
    static constexpr int kNumBands = 9;

    uint8_t processingOn;
    uint8_t unused1[3];
    int32_t trim; // Q31
    BiquadFilterCoeffs bands[kNumBands];
};
static_assert(sizeof(NineBandGraphicEQAudioRateParams) == 224);
static_assert(offsetof(NineBandGraphicEQAudioRateParams, trim) == 4);
static_assert(offsetof(NineBandGraphicEQAudioRateParams, bands) == 8);

// The main output's master equaliser: a trim and nine octave-spaced peaking
// bands (63 Hz to 16 kHz, Q 1). It holds its cost while on and rewrites its
// block only after a change.
class NineBandGraphicEQ
    : public StorableServerObject<TavuProtocolMessage::NineBandGraphicEQ, ServerObject, false>,
      public DelayedActivationBase
{
  public:
    static constexpr int kNumBands = NineBandGraphicEQAudioRateParams::kNumBands;
    static constexpr Cost kCost{23000, 5000};
    static constexpr int32_t kDeactivationTicks = 18;

    // Without a system cost the engine's current one is charged.
    explicit NineBandGraphicEQ(const char* name, SystemCost* systemCost = nullptr);
    ~NineBandGraphicEQ() override;

    void Activate();
    void CompleteActivation() override;
    void Deactivate() override;
    // Sub-rate: no heap, no lock.
    void ProcessSubRate(NineBandGraphicEQAudioRateParams* params);
    // The block as the owner resets it: off, unity trim, identity bands.
    static void InitializeAudioRateParams(NineBandGraphicEQAudioRateParams* params);

    void Store(TavuProtocolMessage::NineBandGraphicEQ& message) const override;
    void Recall(const TavuProtocolMessage::NineBandGraphicEQ& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    bool IsEnabledOn() const { return mEnable.GetInt() != 0; }
    const FixedCostAllocationTracker& GetCostTracker() const { return mCostTracker; }
    BoolParameter& GetEnable() { return mEnable; }
    IntParameter& GetTrim() { return mTrim; }
    IntParameter& GetBand(int band) { return mBands[band]; }

    static const char* const kBandNames[kNumBands];
    static const float kBandFrequencies[kNumBands];

  private:
    void SetDisabledForCost(bool disabled);

    BoolParameter mEnable;
    IntParameter mTrim;
    IntParameter mBands[kNumBands];
    DirtyFlag mDirty;
    FixedCostAllocationTracker mCostTracker;
};
} // namespace Quorvane
