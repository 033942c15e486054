#pragma once

#include "CostProfile/Cost.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/EQ/ThreeBandEQ.pb.h"

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class Track;

// The block the DSP reads; byte 0 switches the processing on.
struct ThreeBandEQAudioRateParams
{
    uint8_t processingOn;
    uint8_t unused1[3];
    int32_t trim; // Q31
    uint8_t lowShelf[16];
    uint8_t highShelf[16];
    uint8_t midBand[24];
    uint16_t meterWords[4];
};
static_assert(sizeof(ThreeBandEQAudioRateParams) == 72);

struct ThreeBandEQAudioRateStatus
{
    uint8_t meter[16];
};
static_assert(sizeof(ThreeBandEQAudioRateStatus) == 16);

// The tone control of every track rack and output channel: its parameters,
// storage and switching. The coefficients, the meter and the cost come with
// the EQ component itself; until then the block carries only the switch.
class ThreeBandEQ : public StorableServerObject<TavuProtocolMessage::ThreeBandEQ, ServerObject, false>
{
  public:
    ThreeBandEQ(const char* name, bool ownedByTrack, Track* track, bool modulatable,
                bool registerMidFrequency, float lowShelfHz, float midFrequencyHz, float highShelfHz,
                float gainRangeDb);
    ~ThreeBandEQ() override;

    void Activate();
    void Deactivate();
    void ResetToDefaults();
    void ProcessSubRate(const ModulationSourceData* data, ThreeBandEQAudioRateParams* params,
                        const ThreeBandEQAudioRateStatus* status);

    void Store(TavuProtocolMessage::ThreeBandEQ& message) const override;
    void Recall(const TavuProtocolMessage::ThreeBandEQ& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    bool IsEnabledOn() const { return mEnable.GetInt() != 0; }
    bool IsActive() const { return mActive; }
    // The processing cost it holds now.
    Cost GetAllocatedCost() const { return Cost{}; }

    BoolParameter& GetEnable() { return mEnable; }
    IntParameter& GetLowGain() { return mLowGain; }

  private:
    void UpdateParameterEnables();

    GainDecibelParameterDescriptor mGainDescriptor;
    int mDefaultMidFrequency;
    bool mRegisterMidFrequency;
    bool mActive = false;
    BoolParameter mEnable;
    IntParameter mTrim;
    IntParameter mLowGain;
    IntParameter mMidFrequency;
    IntParameter mMidGain;
    IntParameter mHighGain;
};
} // namespace Quorvane
