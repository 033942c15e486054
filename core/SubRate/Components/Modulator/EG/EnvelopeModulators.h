#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/EG/ADSR.pb.h"
#include "SubRate/Components/Modulator/EG/EG.pb.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"

namespace Quorvane
{
// Type 3 of a slot: attack, decay, sustain level and release over the
// envelope base; the decay runs to the sustain level and no slope follows.
class AdsrEG : public StorableServerObject<TavuProtocolMessage::ADSR, EGBase, false>
{
  public:
    AdsrEG(ServerObject* slot, int subRateModulo, bool perVoice);
    ~AdsrEG() override;

    const char* GetModulatorTypeName() const override { return "ADSR"; }
    int32_t GetSubRateCost() const override { return 3500; }
    void ResetParamValues() override;
    int16_t GetModulatedLevelQ14(int stage, const ModulationSourceData* data) const override;
    void MoveToNextEGStage(const ModulationSourceData* data, EGSubRateParams& state) const override;
    void Store(TavuProtocolMessage::ADSR& message) const override;
    void Recall(const TavuProtocolMessage::ADSR& message) override;
};

// Type 2 of a slot: the whole envelope with start level, stage curves and
// levels and a stored trigger.
class GeneralEG : public StorableServerObject<TavuProtocolMessage::EG, EGBase, false>
{
  public:
    GeneralEG(ServerObject* slot, int subRateModulo, bool perVoice);
    ~GeneralEG() override;

    void ResetParamValues() override;
    void Store(TavuProtocolMessage::EG& message) const override;
    void Recall(const TavuProtocolMessage::EG& message) override;
};
} // namespace Quorvane
