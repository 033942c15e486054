#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/EG/EG.pb.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"

#include <cstdint>

namespace Quorvane
{
// The amplitude envelope of the synthesizer patches: release level fixed at
// 0, always macro-controlled ("Attack" reshapes the start and attack levels),
// a zero sustain ends the voice at the slope's end, and the half-damper
// pedal lengthens the release.
class AmpEG : public StorableServerObject<TavuProtocolMessage::EG, EGBase, false>
{
  public:
    AmpEG(ServerObject* parent, const char* name, int subRateDivider);
    ~AmpEG() override;

    void ResetParamValues() override;
    bool IsMacroControlled() const override { return true; }
    bool AllowTriggerInReleaseState() const override { return false; }
    void MoveToSustainOrRelease(const ModulationSourceData* data, EGSubRateParams& state) const override;
    int CalculateReleaseHalfDamperTimeTicks(const ModulationSourceData* data, const EGSubRateParams& state,
                                            int ticks) const override;
    int16_t CalculateStartLevelQ14(const ModulationSourceData* data) const override;
    int16_t CalculateAttackLevelQ14(const ModulationSourceData* data) const override;
    bool ShouldAttackTimeModAdjustModulation() const override { return true; }
    void Store(TavuProtocolMessage::EG& message) const override;
    void Recall(const TavuProtocolMessage::EG& message) override;

    // The release-time factor of damper value d (0..127); zeroSustain picks
    // the long curve, longTopFactor the piano's 994.1 in place of 49.1.
    static float HalfDamperFactor(int damper, bool zeroSustain, bool pianoCurve);

  protected:
    // The half-damper release unless the patch cannot do it or has it off.
    int ReleaseTicksWithDamper(const ModulationSourceData* data, int ticks, bool zeroSustain,
                               bool pianoCurve) const;
};

// The acoustic piano's amp envelope: string-resonance voices wait 4 ticks
// and fade in over 64 whatever the user's settings; a far longer
// half-damper release.
class VldAmpEG : public AmpEG
{
  public:
    using AmpEG::AmpEG;

    int GetModulatedTimeTicks(int stage, const ModulationSourceData* data,
                              const EGSubRateParams& state) const override;
    int16_t GetModulatedLevelQ14(int stage, const ModulationSourceData* data) const override;
    int CalculateReleaseHalfDamperTimeTicks(const ModulationSourceData* data, const EGSubRateParams& state,
                                            int ticks) const override;
    int16_t CalculateStartLevelQ14(const ModulationSourceData* data) const override;
    // A resonance voice's stages are its own.
    bool StagesFollowVoiceModifiers() const override { return false; }
};
} // namespace Quorvane
