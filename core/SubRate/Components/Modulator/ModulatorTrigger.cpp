/*
 * Turns a modulation source and a threshold into start decisions for the owning modulator. The
 * threshold is kept as whole percent and published as an atomic Q14 value, which the sub-rate
 * methods compare with the source: by level at note-on, by crossing afterwards. What differs per
 * voice sits in the caller's state record, so Initialize must fill it before the first crossing
 * test.
 */
#include "SubRate/Components/Modulator/ModulatorTrigger.h"

#include "SubRate/Components/Modulator/Trigger.pb.h"
#include "SubRate/Modulation/SharedModulationSources.h"

#include <cmath>

namespace Quorvane
{
const ScaledValueParameterDescriptor<1>& ModulatorTrigger::ThresholdDescriptor()
{
    static const ScaledValueParameterDescriptor<1> descriptor("LFO Trigger Threshold", -100.0f, 100.0f);
    return descriptor;
}

ModulatorTrigger::ModulatorTrigger(ServerObject* owner, const char* name, bool hasNoteOnSwitch)
    : ServerObject(name),
      mSource("Trigger Source", owner != nullptr ? owner->GetModulationContext() : nullptr, -1),
      mHasNoteOnSwitch(hasNoteOnSwitch)
{
    AddChildObject(&mSource);
    RegisterParameter(mThreshold, "Trigger Threshold", &ThresholdDescriptor(),
                      ParameterValue(kDefaultThreshold), Enabled);
    // Without the switch the parameter still gets a value, 0, but is not registered, and Store and
    // Recall pass over it.
    if (hasNoteOnSwitch)
        RegisterParameter(mTriggerAtNoteOn, "Trigger At Note-On",
                          &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1), Enabled);
    else
        mTriggerAtNoteOn.InitializeValue("Trigger At Note-On",
                                         &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                                         Enabled);
    // The atomic starts at 0; this puts the default of 50 percent in place without waiting for a
    // change notification.
    UpdateThreshold();
}

ModulatorTrigger::~ModulatorTrigger()
{
    // Members unlink themselves before this object goes.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ModulatorTrigger::UpdateThreshold()
{
    // Single precision, to the nearest: 50 -> 8192, 1 -> 164.
    const float m = static_cast<float>(ThresholdDescriptor().GetMaxValue());
    const float q = static_cast<float>(mThreshold.GetInt()) * 16384.0f / m;
    // The range of -100 to 100 percent gives -16384 to 16384, which fits int16_t. Relaxed order is
    // enough because no other data is published with the value.
    mThresholdQ14.store(static_cast<int16_t>(std::lround(q)), std::memory_order_relaxed);
}

void ModulatorTrigger::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mThreshold)
        UpdateThreshold();
}

int16_t ModulatorTrigger::ReadSource(const ModulationSourceData* data) const
{
    return static_cast<int16_t>(mSource.GetCurrentSource()->GetValueQ14(data));
}

void ModulatorTrigger::Initialize(const ModulationSourceData* data,
                                  ModulatorTriggerSubRateParams& state) const
{
    state.triggered = 0;
    // Seeding with the present value means that a source already past the threshold does not count
    // as crossing it; it has to go back first.
    state.previousValue = ReadSource(data);
}

bool ModulatorTrigger::ProcessNoteOnShouldTrigger(const ModulationSourceData* data,
                                                  const ModulatorTriggerSubRateParams& /*state*/) const
{
    if (!mHasNoteOnSwitch || mTriggerAtNoteOn.GetInt() != 0)
        return true;
    // Off reads 0, which would pass the level test below at a threshold of 0, so it is ruled out
    // beforehand.
    if (mSource.GetSourceId() == ModulationSourceIds::Off)
        return false;
    const int v = ReadSource(data);
    const int threshold = GetThresholdQ14();
    return threshold >= 0 ? v >= threshold : v <= threshold;
}

bool ModulatorTrigger::ProcessSubRateShouldTrigger(const ModulationSourceData* data,
                                                   ModulatorTriggerSubRateParams& state) const
{
    return ProcessSubRateShouldTrigger(ReadSource(data), state);
}

bool ModulatorTrigger::ReadsNothing() const
{
    return mSource.GetCurrentSource() == ModulationSourceOff::GetInstanceWithoutCreating();
}

bool ModulatorTrigger::ProcessSubRateShouldTrigger(int v, ModulatorTriggerSubRateParams& state) const
{
    const int p = state.previousValue;
    const int threshold = GetThresholdQ14();
    // The old value must lie strictly before the threshold and the new one may equal it, so each
    // crossing fires once. At 8192, going from 8191 to 8192 fires and from 8192 to 9000 does not.
    // A negative threshold works downwards: at -8192, -8000 to -8192 fires.
    const bool fired = threshold >= 0 ? (p < threshold && v >= threshold) : (p > threshold && v <= threshold);
    // The flag is only ever set here; Initialize clears it.
    if (fired)
        state.triggered = 1;
    state.previousValue = static_cast<int16_t>(v);
    return fired;
}

void ModulatorTrigger::Store(TavuProtocolMessage::Trigger& message) const
{
    mThreshold.StoreParameter(message.mutable_threshold_signed_percent());
    const ParameterValue stored = mSource.GetValueForStorage();
    message.mutable_source()->set_type(static_cast<TavuProtocolMessage::ModulationSource::Type>(
        stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0));
    if (mHasNoteOnSwitch)
        mTriggerAtNoteOn.StoreParameter(message.mutable_trigger_at_note_on());
}

void ModulatorTrigger::Recall(const TavuProtocolMessage::Trigger& message)
{
    mSource.SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.source().type())), false);
    mThreshold.RecallParameter(message.threshold_signed_percent());
    if (mHasNoteOnSwitch)
        mTriggerAtNoteOn.RecallParameter(message.trigger_at_note_on());
}
} // namespace Quorvane
