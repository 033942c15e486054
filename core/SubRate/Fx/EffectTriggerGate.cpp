/*
 * Compares a selected modulation source with a threshold, both in Q14, and turns the result into a
 * DSP word or a status flag. It keeps no state between calls, so there is no hysteresis: a source
 * hovering around the level toggles the gate from tick to tick.
 */
#include "SubRate/Fx/EffectTriggerGate.h"

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{
const ModulationSource* EffectTriggerGate::Selected(const ModulationSourceSelector& source)
{
    if (source.GetSourceId() == ModulationSourceIds::Off)
        return nullptr;
    const ModulationSource* selected = source.GetCurrentSource();
    // The off source can also be what the selector resolves to under another id, so its instance
    // is compared as well as the id.
    return selected == ModulationSourceOff::GetInstanceWithoutCreating() ? nullptr : selected;
}

int32_t EffectTriggerGate::Level(const ModulatableIntParameterBase& threshold,
                                 const ModulationSourceData* data)
{
    const int32_t maximum = threshold.GetParameterDescriptor()->GetMaxValueAsParameterValue().GetInt32();
    // A threshold of 75 with maximum 127 gives 75 x 16384 / 127 = 9675. A maximum of 0 gives level
    // 0 instead of a division by zero.
    return maximum != 0 ? threshold.GetValueWithModulationsQ14(data) / maximum : 0;
}

bool EffectTriggerGate::IsAbove(const ModulationSourceSelector& source,
                                const ModulatableIntParameterBase& threshold,
                                const ModulationSourceData* data)
{
    const ModulationSource* selected = Selected(source);
    return selected != nullptr && selected->GetValueQ14(data) > Level(threshold, data);
}

bool EffectTriggerGate::IsOpen(const ModulationSourceSelector& source,
                               const ModulatableIntParameterBase& threshold,
                               const ModulationSourceData* data) const
{
    if (!inverted)
        return IsAbove(source, threshold, data);
    const ModulationSource* selected = Selected(source);
    // This is not the negation of IsAbove: a source exactly on the level, say 8192 against 8192,
    // leaves both kinds of gate closed.
    return selected == nullptr || selected->GetValueQ14(data) < Level(threshold, data);
}

int32_t EffectTriggerGate::Word(const ModulationSourceSelector& source,
                                const ModulatableIntParameterBase& threshold,
                                const ModulationSourceData* data) const
{
    return IsOpen(source, threshold, data) ? openWord : 0;
}

void EffectTriggerGate::Publish(ReadOnlyBoolParameter& status, bool open)
{
    if (status.GetBool() != open)
        status.SetValue(ParameterValue(open ? 1 : 0), Object::ChangeTypeInternal, false);
}
} // namespace Quorvane
