#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/KeyTrack/KeyTrack.pb.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"

namespace Quorvane
{
// Slopes in hundredths, -1201 and 1201 standing for minus and plus infinity.
class KeyTrackSlopeParameterDescriptor : public ScaledValueParameterDescriptor<100>
{
  public:
    KeyTrackSlopeParameterDescriptor();
    std::string ConvertValueToText(const ParameterValue& value) const override;

    static const KeyTrackSlopeParameterDescriptor& Instance();
};

// Type 4 of a slot: a line over the key with four slopes broken at the low,
// mid and high keys; an infinite slope makes a step at its key.
class KeyTrack : public StorableServerObject<TavuProtocolMessage::KeyTrack, ModulatorBase, false>
{
  public:
    KeyTrack();
    ~KeyTrack() override;

    const char* GetModulatorTypeName() const override { return "Key Track"; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryKeyTrack;
    }
    int32_t GetSubRateCost() const override { return 5500; }
    void InitializeCommon(const ModulationSourceData* data,
                          ModulatorBaseSubRateParams& record) const override;
    void ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void HandleChildValueAboutToChange(Object* child, ParameterValue& newValue) override;
    void Store(TavuProtocolMessage::KeyTrack& message) const override;
    void Recall(const TavuProtocolMessage::KeyTrack& message) override;

    // x: the key as a real number (60.5 between C4 and C#4).
    int16_t CalculateKeyTrackValue(float x) const;

    IntParameter& GetLowSlope() { return mLowSlope; }
    IntParameter& GetLowKey() { return mLowKey; }
    IntParameter& GetLowMidSlope() { return mLowMidSlope; }
    IntParameter& GetMidKey() { return mMidKey; }
    IntParameter& GetMidHighSlope() { return mMidHighSlope; }
    IntParameter& GetHighKey() { return mHighKey; }
    IntParameter& GetHighSlope() { return mHighSlope; }

  private:
    IntParameter mLowSlope;
    IntParameter mLowKey;
    IntParameter mLowMidSlope;
    IntParameter mMidKey;
    IntParameter mMidHighSlope;
    IntParameter mHighKey;
    IntParameter mHighSlope;
};
} // namespace Quorvane
