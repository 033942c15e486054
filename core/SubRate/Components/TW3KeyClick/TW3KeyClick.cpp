/*
 * Turns key events and two level parameters into the block from which the DSP makes the organ's
 * key clicks. InitializePatchSubRate sets up the block, ProcessPatchSubRate refreshes the levels
 * and the percussion manual, and TriggerVoice and ReleaseVoice stamp the record of the voice's
 * manual with the current audio tick and a strength. The voice state points at the manual index
 * and key number, so both must be filled in before a voice is triggered.
 */
#include "SubRate/Components/TW3KeyClick/TW3KeyClick.h"

#include "Engine/AudioTick.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace TW3KeyClickImpl
{
constexpr int32_t kKeyOnScale = 17583;  // squared and doubled: about 0.288 in Q31 at 100 %
constexpr int32_t kKeyOffScale = 13705; // Q15 at 100 %

// Any index other than lower counts as upper, so the result can index the two records directly.
int ManualOf(const TW3KeyClickVoiceSubRateParams* voiceState)
{
    return *voiceState->manualIndex == TW3ManualLower ? TW3ManualLower : TW3ManualUpper;
}
} // namespace TW3KeyClickImpl

TW3KeyClick::TW3KeyClick(const char* name) : StorableServerObject(name)
{
    const ParameterDescriptor* percent = &PercentParameterDescriptor::UnsignedInstance;
    // The order of these calls sets the child indices: key-on is child 0 and key-off child 1.
    RegisterParameter(mKeyOnClickLevel, "Key On Click Level", percent, ParameterValue(50), Enabled);
    RegisterParameter(mKeyOffClickLevel, "Key Off Click Level", percent, ParameterValue(50), Enabled);
}

TW3KeyClick::~TW3KeyClick()
{
    // The parameters are members, so they must leave the child list before they are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void TW3KeyClick::Store(TavuProtocolMessage::TW3KeyClick& message) const
{
    mKeyOnClickLevel.StoreParameter(message.mutable_key_on_click_level());
    mKeyOffClickLevel.StoreParameter(message.mutable_key_off_click_level());
}

void TW3KeyClick::Recall(const TavuProtocolMessage::TW3KeyClick& message)
{
    // A field missing from the message recalls as 0, not as the constructor's 50.
    mKeyOnClickLevel.RecallParameter(message.key_on_click_level());
    mKeyOffClickLevel.RecallParameter(message.key_off_click_level());
}

void TW3KeyClick::InitializePatchSubRate(const ModulationSourceData* /*data*/,
                                         const TW3KeyClickPatchSubRateParams* /*patchState*/,
                                         TW3KeyClickPatchAudioRateParams* block) const
{
    block->keyOnLevel = 0;
    block->keyOffLevel = 0;
    block->percussionManualIndex = TW3ManualUpper;
    // Read once, so that all the stamps carry the same tick. The zero amounts mark them as holding
    // no click yet, and a key pressed within this very tick still registers, since the larger
    // amount wins.
    const int32_t now = AudioTick::sCurrent.load(std::memory_order_relaxed);
    for (TW3KeyClickManualRecord& record : block->manuals)
    {
        record.keyOnTick = now;
        record.keyOnAmount = 0;
        record.keyOffTick = now;
        record.keyOffAmount = 0;
        record.keyWeight = 0;
    }
}

void TW3KeyClick::ProcessPatchSubRate(const ModulationSourceData* data,
                                      const TW3KeyClickPatchSubRateParams* patchState,
                                      TW3KeyClickPatchAudioRateParams* block) const
{
    namespace Impl = TW3KeyClickImpl;
    // The scaled level is squared, so half the setting gives a quarter of the output. At 50 %,
    // 17583 / 2 rounds to 8792 and 2 x 8792 x 8792 = 154598528.
    const int16_t a = static_cast<int16_t>(
        ScaleByQ30(Impl::kKeyOnScale, mKeyOnClickLevel.GetValueWithModulationsNormalizedQ30(data)));
    // The product of two Q15 values is Q30, and doubling it gives Q31. The 64-bit arithmetic keeps
    // the doubling from overflowing before the saturation.
    block->keyOnLevel = SaturateToInt32(2 * (int64_t{a} * a));
    // The key-off level is linear, unlike key-on: 50 % gives 6853, about half of 13705.
    block->keyOffLevel = SaturateToInt16(
        ScaleByQ30(Impl::kKeyOffScale, mKeyOffClickLevel.GetValueWithModulationsNormalizedQ30(data)));
    // The manual is read through the pointer on every call, so a change shows at the next step.
    // Without a patch state or a pointer, upper is used.
    const int8_t* manual = patchState != nullptr ? patchState->percussionManualIndex : nullptr;
    block->percussionManualIndex = static_cast<uint8_t>(manual != nullptr ? *manual : TW3ManualUpper);
}

void TW3KeyClick::TriggerVoice(const Voice* voice, const TW3KeyClickVoiceSubRateParams* voiceState,
                               TW3KeyClickPatchAudioRateParams* block) const
{
    TW3KeyClickManualRecord& record = block->manuals[TW3KeyClickImpl::ManualOf(voiceState)];
    const int16_t gain = ZoneGainOf(voice);
    const int32_t now = AudioTick::sCurrent.load(std::memory_order_relaxed);
    // Keys of one tick make one click, as strong as the strongest of them.
    if (record.keyOnTick == now)
    {
        record.keyOnAmount = std::max(record.keyOnAmount, gain);
    }
    else
    {
        // The first key of a new tick replaces the old amount even if it is weaker.
        record.keyOnAmount = gain;
        record.keyOnTick = now;
    }
    // Written for every key, so the weight belongs to the last key processed, which need not be
    // the one that set the amount.
    record.keyWeight = KeyWeightOf(*voiceState->keyNumber);
}

void TW3KeyClick::ReleaseVoice(const Voice* voice, const TW3KeyClickVoiceSubRateParams* voiceState,
                               TW3KeyClickPatchAudioRateParams* block) const
{
    TW3KeyClickManualRecord& record = block->manuals[TW3KeyClickImpl::ManualOf(voiceState)];
    const int16_t gain = ZoneGainOf(voice);
    const int32_t now = AudioTick::sCurrent.load(std::memory_order_relaxed);
    // The same rule as for key-on, with its own tick and amount, so a release leaves the key-on
    // stamp and the key weight as they were.
    if (record.keyOffTick != now)
    {
        record.keyOffTick = now;
        record.keyOffAmount = gain;
    }
    else
    {
        record.keyOffAmount = std::max(record.keyOffAmount, gain);
    }
}

int16_t TW3KeyClick::KeyWeightOf(int key)
{
    if (key <= 35)
        return 0;
    // Key 60 gives 2 x 24 x 24 = 1152. Key 96 gives 2 x 60 x 60 = 7200, so the curve meets the
    // constant above it without a jump.
    if (key <= 96)
        return static_cast<int16_t>(2 * (key - 36) * (key - 36));
    return 7200;
}

int16_t TW3KeyClick::ZoneGainOf(const Voice* voice)
{
    const VoiceInitialState* state = voice->GetInitialState();
    // 16384 is 1.0 in Q14 and stands in when the voice has no initial state. Doubling converts to
    // Q15: 12000 becomes 24000, while 1.0 becomes 32768 and saturates to 32767.
    const int64_t zoneQ14 = state != nullptr ? state->zoneMultiplierQ14 : 16384;
    return SaturateToInt16(zoneQ14 * 2);
}
} // namespace Quorvane
