/*
 * Turns three voicing switches, a volume and the count of held bass keys into the values of the
 * audio-rate block. ProcessSubRate writes the compression first, then asks GetFilterSelect for the
 * switch bits; with no bit set it writes volume 0 and stops, otherwise it writes both filter and
 * volume. Store and Recall carry the four parameters through the message.
 */
#include "SubRate/Components/ComboCompactBass/ComboCompactBass.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParamUtil.h"
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactBusbarCompressionUtil.h"

namespace Quorvane
{
ComboCompactBass::ComboCompactBass(const char* name) : StorableServerObject(name)
{
    const ParameterDescriptor* onOff = &BoolParameterDescriptor::ModulatableInstance;
    RegisterParameter(mP, "p", onOff, ParameterValue(0), Enabled);
    RegisterParameter(mMf, "mf", onOff, ParameterValue(0), Enabled);
    RegisterParameter(mF, "f", onOff, ParameterValue(0), Enabled);
    RegisterParameter(mVolume, "Volume", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(kDefaultVolume), Enabled);
}

ComboCompactBass::~ComboCompactBass()
{
    // The parameters are members, so they leave the child list before their own destructors run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactBass::Store(TavuProtocolMessage::ComboCompactBass& message) const
{
    mP.StoreParameter(message.mutable_level_p());
    mMf.StoreParameter(message.mutable_level_mf());
    mF.StoreParameter(message.mutable_level_f());
    mVolume.StoreParameter(message.mutable_volume_percent());
}

void ComboCompactBass::Recall(const TavuProtocolMessage::ComboCompactBass& message)
{
    mP.RecallParameter(message.level_p());
    mMf.RecallParameter(message.level_mf());
    mF.RecallParameter(message.level_f());
    // A message without a volume gives 0 here, not kDefaultVolume.
    mVolume.RecallParameter(message.volume_percent());
}

int ComboCompactBass::GetFilterSelect(const ModulationSourceData* data) const
{
    // One bit for each switch, modulation included: p and f together give 1 | 4 = 5.
    return (mP.GetValueWithModulations(data) != 0 ? 1 : 0) |
           (mMf.GetValueWithModulations(data) != 0 ? 2 : 0) | (mF.GetValueWithModulations(data) != 0 ? 4 : 0);
}

void ComboCompactBass::ProcessSubRate(const ModulationSourceData* data,
                                      const ComboCompactBassSubRateParams* state,
                                      ComboCompactBassAudioRateParams* block) const
{
    // Either pointer missing counts as no keys held.
    const int held = state != nullptr && state->heldBassKeys != nullptr ? *state->heldBassKeys : 0;
    block->compression = ComboCompactBusbarCompressionUtil::GetBassBusbarCompression(held);
    const int filter = GetFilterSelect(data);
    if (filter == 0)
    {
        // Volume alone silences the section; filterSelect keeps its last value.
        block->volume = 0;
        return;
    }
    block->filterSelect = static_cast<uint8_t>(filter);
    block->volume = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mVolume.GetValueWithModulationsNormalizedQ30(data)));
}
} // namespace Quorvane
