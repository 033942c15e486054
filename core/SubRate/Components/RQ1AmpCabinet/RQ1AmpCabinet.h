#pragma once

#include "Bank/TrackEffectRack.h"
#include "SubRate/Components/RQ1AmpCabinet/RQ1AmpCabinet.pb.h"
#include "SubRate/Fx/EPAmpCabinet/EffectEPAmpCabinet.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class ProgramPatchBase;
class SoundingTrackData;
class Track;

// In the patch's sub-rate state. The cabinet type is the patch's byte,
// rewritten every tick from the model table; a real pointer, not a 32-bit
// word, so it holds on a 64-bit host.
struct RQ1AmpCabinetSubRateParams
{
    const int8_t* cabinetType = nullptr;
    SwitchModulationSubRateParams enableSwitch{};

    void InitializeRouting(const uint8_t* cabinetTypeByte)
    {
        cabinetType = reinterpret_cast<const int8_t*>(cabinetTypeByte);
    }
};
static_assert(offsetof(RQ1AmpCabinetSubRateParams, enableSwitch) == sizeof(void*));
static_assert(sizeof(RQ1AmpCabinetSubRateParams) == sizeof(void*) + sizeof(SwitchModulationSubRateParams));

// The electric piano's amp and speaker, the patch's child "Amp/Cabinet". It
// writes its slot record into the patch block, mixes wet only and has an
// "Enable" switch of its own; the effect base registers neither "Enable" nor
// "Wet/Dry".
class RQ1AmpCabinet : public EffectEPAmpCabinetBase, public InsertEffectContainerInfo
{
  public:
    RQ1AmpCabinet(ProgramPatchBase* patch, const char* name);
    ~RQ1AmpCabinet() override;

    // The DSP runs the amp/cabinet algorithm; without it registered, the
    // bypass.
    const EffectAlgorithmBase* GetEffectAlgorithm() const override;
    bool IsEffectEnabled() const override { return true; }
    bool ProcessEnableParam(const ModulationSourceData* data) override;
    using EffectEPAmpCabinetBase::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    using EffectEPAmpCabinetBase::Recall;
    using EffectEPAmpCabinetBase::Store;
    void Store(TavuProtocolMessage::RQ1AmpCabinet& message) const;
    // An absent sub-message recalls its defaults; a stored cabinet type is
    // not read.
    void Recall(const TavuProtocolMessage::RQ1AmpCabinet& message);

    // Sub-rate thread, from the patch.
    void Initialize(const SoundingTrackData* data, RQ1AmpCabinetSubRateParams* state,
                    EffectSlotAudioRateParams* record);
    void ProcessSubRate(const ModulationSourceData* data, RQ1AmpCabinetSubRateParams* state,
                        EffectSlotAudioRateParams* record, const EffectSlotAudioRateStatus* status);
    void Deactivate();
    void HandleAdoptionByTrack(Track* track);

    SwitchParameterWithModulationMode& GetEnable() { return mEnable; }
    IntParameter& GetEnableModulationMode() { return mEnableModulationMode; }

  private:
    IntParameter mEnableModulationMode;
    SwitchParameterWithModulationMode mEnable;
    RQ1AmpCabinetSubRateParams* mState = nullptr;
};
} // namespace Quorvane
