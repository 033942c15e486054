#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/TW3Manual/TW3Manual.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class Voice;

enum TW3ManualIndex : int8_t
{
    TW3ManualLower = 0,
    TW3ManualUpper = 1
};

// "Lower" and "Upper", stored as the manual message's enumeration; a stored
// value other than MANUAL_LOWER reads as the upper manual.
class TW3ManualIndexParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    TW3ManualIndexParameterDescriptor();

    static const SharedInstance<TW3ManualIndexParameterDescriptor> Instance;
};

// In the patch's sub-rate state. The tonewheels and the percussion read the
// counts through pointers.
struct TW3ManualPatchSubRateParams
{
    uint8_t splitEnabled;
    uint16_t heldKeyCounts[2]; // lower, upper
    SwitchModulationSubRateParams splitSwitch;
};

// In each voice's sub-rate area; the oscillator and the key click read the
// first two fields through pointers.
struct TW3ManualVoiceSubRateParams
{
    int8_t manualIndex;
    uint8_t keyNumber; // after octave shift and folding
    uint8_t released;
};

// The manual's slice of the patch block, read by the DSP.
struct TW3ManualPatchAudioRateParams
{
    int16_t noteCountGain[2]; // Q15, lower then upper
};
static_assert(sizeof(TW3ManualPatchAudioRateParams) == 4);
static_assert(offsetof(TW3ManualPatchAudioRateParams, noteCountGain) == 0);

// The patch's child "Manual": which manual a key sounds on and at which key,
// the held keys per manual and the gain that compresses many of them.
class TW3Manual : public StorableServerObject<TavuProtocolMessage::TW3Manual, ServerObject, false>
{
  public:
    static constexpr int kNumCompressionGains = 61;

    explicit TW3Manual(const char* name = "Manual");
    ~TW3Manual() override;

    void Store(TavuProtocolMessage::TW3Manual& message) const override;
    void Recall(const TavuProtocolMessage::TW3Manual& message) override;

    // Sub-rate thread, called by the organ patch.
    void InitializePatchSubRate(const ModulationSourceData* data, TW3ManualPatchSubRateParams* patchState,
                                TW3ManualPatchAudioRateParams* slice) const;
    void UpdatePatchSubRateParams(const ModulationSourceData* data,
                                  TW3ManualPatchSubRateParams* patchState) const;
    void UpdateSplitEnableModulation(const ModulationSourceData* data,
                                     TW3ManualPatchSubRateParams* patchState) const;
    int GetManualIndex(const ModulationSourceData* data, bool splitEnabled, int key) const;
    void InitializeVoice(const Voice* voice, TW3ManualVoiceSubRateParams* voiceState,
                         TW3ManualPatchSubRateParams* patchState) const;
    void TriggerVoice(const TW3ManualVoiceSubRateParams* voiceState, TW3ManualPatchSubRateParams* patchState,
                      TW3ManualPatchAudioRateParams* slice) const;
    void IncrementNoteCounter(const TW3ManualVoiceSubRateParams* voiceState,
                              TW3ManualPatchSubRateParams* patchState,
                              TW3ManualPatchAudioRateParams* slice) const;
    // Counts the voice down on its first release or steal only.
    void ReleaseVoice(TW3ManualVoiceSubRateParams* voiceState, TW3ManualPatchSubRateParams* patchState,
                      TW3ManualPatchAudioRateParams* slice) const;
    void DecrementNoteCounter(const TW3ManualVoiceSubRateParams* voiceState,
                              TW3ManualPatchSubRateParams* patchState,
                              TW3ManualPatchAudioRateParams* slice) const;

    static int16_t GetNoteCountCompression(int heldKeys);

    IntParameter& GetManualSelect() { return mManualSelect; }
    SwitchParameterWithModulationMode& GetSplitOnOff() { return mSplitOnOff; }
    IntParameter& GetSplitPoint() { return mSplitPoint; }
    IntParameter& GetLowerOctaveShift() { return mLowerOctaveShift; }
    IntParameter& GetUpperOctaveShift() { return mUpperOctaveShift; }

  private:
    IntParameter mManualSelect;
    IntParameter mSplitOnOffModulationMode;
    SwitchParameterWithModulationMode mSplitOnOff;
    IntParameter mSplitPoint;
    IntParameter mLowerOctaveShift;
    IntParameter mUpperOctaveShift;
};

} // namespace Quorvane
