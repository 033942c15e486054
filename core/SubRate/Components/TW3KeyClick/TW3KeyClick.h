#pragma once

#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/TW3KeyClick/TW3KeyClick.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class Voice;

// In the patch's sub-rate state: the percussion's manual index.
struct TW3KeyClickPatchSubRateParams
{
    const int8_t* percussionManualIndex;
};

// In each voice's sub-rate area: the manual's decision for the voice.
struct TW3KeyClickVoiceSubRateParams
{
    const int8_t* manualIndex;
    const uint8_t* keyNumber;
};

// The clicks of one manual. Bytes 6-7, 14-15 and 18-19 are never written.
struct TW3KeyClickManualRecord
{
    int32_t keyOnTick;   // audio tick of the last key-on
    int16_t keyOnAmount; // Q15: the largest zone gain of that tick's keys
    uint8_t unwritten6[2];
    int32_t keyOffTick;
    int16_t keyOffAmount; // Q15
    uint8_t unwritten14[2];
    int16_t keyWeight; // of the last key pressed: 0 to 7200
    uint8_t unwritten18[2];
};
static_assert(sizeof(TW3KeyClickManualRecord) == 20);
static_assert(offsetof(TW3KeyClickManualRecord, keyOnTick) == 0);
static_assert(offsetof(TW3KeyClickManualRecord, keyOnAmount) == 4);
static_assert(offsetof(TW3KeyClickManualRecord, unwritten6) == 6);
static_assert(offsetof(TW3KeyClickManualRecord, keyOffTick) == 8);
static_assert(offsetof(TW3KeyClickManualRecord, keyOffAmount) == 12);
static_assert(offsetof(TW3KeyClickManualRecord, unwritten14) == 14);
static_assert(offsetof(TW3KeyClickManualRecord, keyWeight) == 16);
static_assert(offsetof(TW3KeyClickManualRecord, unwritten18) == 18);

// The key click's slice of the patch block, read by the DSP. Byte 7 is
// never written.
struct TW3KeyClickPatchAudioRateParams
{
    int32_t keyOnLevel;  // Q31
    int16_t keyOffLevel; // Q15
    uint8_t percussionManualIndex;
    uint8_t unwritten7;
    TW3KeyClickManualRecord manuals[2]; // lower, upper
};
static_assert(sizeof(TW3KeyClickPatchAudioRateParams) == 48);
static_assert(offsetof(TW3KeyClickPatchAudioRateParams, keyOnLevel) == 0);
static_assert(offsetof(TW3KeyClickPatchAudioRateParams, keyOffLevel) == 4);
static_assert(offsetof(TW3KeyClickPatchAudioRateParams, percussionManualIndex) == 6);
static_assert(offsetof(TW3KeyClickPatchAudioRateParams, unwritten7) == 7);
static_assert(offsetof(TW3KeyClickPatchAudioRateParams, manuals) == 8);

// The patch's child "Key Click": stamps each manual's record with the tick
// and strength of its key events; the DSP makes the clicks.
class TW3KeyClick : public StorableServerObject<TavuProtocolMessage::TW3KeyClick, ServerObject, false>
{
  public:
    explicit TW3KeyClick(const char* name = "Key Click");
    ~TW3KeyClick() override;

    void Store(TavuProtocolMessage::TW3KeyClick& message) const override;
    void Recall(const TavuProtocolMessage::TW3KeyClick& message) override;

    // Sub-rate thread, called by the organ patch.
    void InitializePatchSubRate(const ModulationSourceData* data,
                                const TW3KeyClickPatchSubRateParams* patchState,
                                TW3KeyClickPatchAudioRateParams* block) const;
    void ProcessPatchSubRate(const ModulationSourceData* data,
                             const TW3KeyClickPatchSubRateParams* patchState,
                             TW3KeyClickPatchAudioRateParams* block) const;
    void TriggerVoice(const Voice* voice, const TW3KeyClickVoiceSubRateParams* voiceState,
                      TW3KeyClickPatchAudioRateParams* block) const;
    void ReleaseVoice(const Voice* voice, const TW3KeyClickVoiceSubRateParams* voiceState,
                      TW3KeyClickPatchAudioRateParams* block) const;

    // 2 (key - 36)^2 from key 36 to 96, 0 below, 7200 above.
    static int16_t KeyWeightOf(int key);
    // The voice's zone multiplier as a Q15 gain, saturated.
    static int16_t ZoneGainOf(const Voice* voice);

    IntParameter& GetKeyOnClickLevel() { return mKeyOnClickLevel; }
    IntParameter& GetKeyOffClickLevel() { return mKeyOffClickLevel; }

  private:
    IntParameter mKeyOnClickLevel;
    IntParameter mKeyOffClickLevel;
};
} // namespace Quorvane
