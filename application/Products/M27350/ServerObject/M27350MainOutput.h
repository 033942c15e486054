#pragma once

#include "Engine/AudioRateParams.h"
#include "Engine/MainOutputBase.h"
#include "SubRate/Components/EQ/NineBandGraphicEQ.h"
#include "SubRate/Components/ValveDrive/ValveDrive.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace TavuProtocolMessage::M27350
{
class MainOutput;
} // namespace TavuProtocolMessage::M27350

namespace Quorvane
{
// The main-output part of the DSP's parameter block as this product lays it
// out: the valve drive's slot record, then the master equaliser's block.
struct M27350MainOutputAudioRateParams
{
    uint8_t active;
    uint8_t padding1[3];
    int32_t masterGain;
    EffectSlotAudioRateParams valveDrive;
    NineBandGraphicEQAudioRateParams masterEQ;

    // The components' first image, from byte 8; the header is the base's.
    // The valve drive's activation counter becomes 1 only once its record
    // is complete.
    static void Initialize(MainOutputAudioRateParams* block);
    static M27350MainOutputAudioRateParams* From(MainOutputAudioRateParams* block)
    {
        return reinterpret_cast<M27350MainOutputAudioRateParams*>(block);
    }
};
static_assert(sizeof(M27350MainOutputAudioRateParams) == sizeof(MainOutputAudioRateParams));
static_assert(offsetof(M27350MainOutputAudioRateParams, valveDrive) == 8);
static_assert(offsetof(M27350MainOutputAudioRateParams, masterEQ) == 336);
static_assert(offsetof(M27350MainOutputAudioRateParams, masterEQ.trim) == 340);
static_assert(offsetof(M27350MainOutputAudioRateParams, masterEQ.bands) == 344);
static_assert(offsetof(MainOutputAudioRateParams, components) == 8);
// The valve drive's answer starts at byte 8 of the main output's status.
static_assert(sizeof(EffectSlotAudioRateStatus) <= sizeof(MainOutputAudioRateStatus::body) - 7);

namespace M27350
{
// The instrument's "Main Output": the valve drive and the master equaliser
// on the master bus. The equaliser is stored with the product settings; the
// valve drive's sound comes from a file of its own and starts switched off.
class MainOutput : public MainOutputBase
{
  public:
    static constexpr const char* kValveDriveFolder = "MainOutput";
    static constexpr const char* kValveDriveFileName = "ValveDrive.valvedriveeffect";

    // productFolder: the product's data folder, where the valve drive's file
    // lives; empty means none. Without a system cost the engine's is charged.
    explicit MainOutput(std::string productFolder = std::string(), SystemCost* systemCost = nullptr);
    ~MainOutput() override;

    void DoActivate(MainOutputAudioRateParams* block) override;
    // Sub-rate: no heap, no lock.
    void DoProcessSubRate(MainOutputAudioRateParams* block, const MainOutputAudioRateStatus* status) override;

    void SetEQEnable(bool enable);
    void SetValveEnable(bool enable);

    void Store(TavuProtocolMessage::M27350::MainOutput& message) const;
    void Recall(const TavuProtocolMessage::M27350::MainOutput& message);

    std::string GetValveDriveFilePath() const;
    ValveDrive& GetValveDrive() { return mValveDrive; }
    NineBandGraphicEQ& GetMasterEQ() { return mMasterEQ; }

  private:
    std::string mProductFolder;
    ValveDrive mValveDrive;
    NineBandGraphicEQ mMasterEQ;
};
} // namespace M27350
} // namespace Quorvane
