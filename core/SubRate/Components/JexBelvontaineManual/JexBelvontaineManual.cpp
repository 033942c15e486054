/*
 * Holds the settings that decide which manual the keys play: a manual selection, a switchable
 * split with its split point, and an octave shift for each manual. The constructor registers them
 * as child parameters, and a change of the split switch enables or disables the manual selection.
 * Store and Recall move the settings to and from a message, with fallbacks for absent fields. At
 * sub-rate, GetSubRateOutputs updates the split switch in the caller's state and returns the
 * modulated values as one struct, so Initialize must have prepared that state.
 */
#include "SubRate/Components/JexBelvontaineManual/JexBelvontaineManual.h"

#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"

namespace Quorvane
{
namespace JexBelvontaineManualImpl
{
using ManualMessage = TavuProtocolMessage::JexBelvontaineManual;

// Ties each manual's index to its displayed name and its value in the message, so that the three
// can't drift apart. A new entry also needs the table size raised, and the count in the
// ManualIndexParameterDescriptor constructor.
constexpr StringListTable<ManualMessage::ManualIndex, JexBelvontaineManualIndex, 2> kManualIndexList{{
    {JexBelvontaineManualLower, "Lower", ManualMessage::MANUAL_LOWER},
    {JexBelvontaineManualUpper, "Upper", ManualMessage::MANUAL_UPPER},
}};

class OctaveShiftParameterDescriptor : public IntegerParameterDescriptor
{
  public:
    OctaveShiftParameterDescriptor() : IntegerParameterDescriptor("Jex Belvontaine Octave Shift", -2, 2, true)
    {
    }
    static const SharedInstance<OctaveShiftParameterDescriptor> Instance;
};
QUORVANE_SHARED_INSTANCE(OctaveShiftParameterDescriptor, OctaveShiftParameterDescriptor, Instance);

// The cast to 8 bits loses nothing for the values passed here: manual indices, MIDI keys up to 127
// and shifts from -2 to 2.
int8_t ManualValue(const IntParameter& parameter, const ModulationSourceData* data)
{
    return static_cast<int8_t>(parameter.GetValueWithModulations(data));
}
} // namespace JexBelvontaineManualImpl

ManualIndexParameterDescriptor::ManualIndexParameterDescriptor()
    : FixedStringListParameterDescriptor("Jex Belvontaine Manual Select",
                                         JexBelvontaineManualImpl::kManualIndexList.GetNames(), 2,
                                         &JexBelvontaineManualImpl::kManualIndexList, true)
{
}
ManualIndexParameterDescriptor::~ManualIndexParameterDescriptor() = default;
QUORVANE_SHARED_INSTANCE(ManualIndexParameterDescriptor, ManualIndexParameterDescriptor, Instance);

JexBelvontaineManual::JexBelvontaineManual(const char* name)
    : StorableServerObject(name), mSplitOnOff(&mSplitOnOffModulationMode)
{
    using JexBelvontaineManualImpl::OctaveShiftParameterDescriptor;
    RegisterParameter(mManualSelect, "Manual Select", &ManualIndexParameterDescriptor::Instance,
                      ParameterValue(JexBelvontaineManualUpper), Enabled);
    RegisterParameter(mSplitOnOff, "Split On/Off", &BoolParameterDescriptor::ModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mSplitOnOffModulationMode, "Split On/Off Modulation Mode",
                      &SwitchModulationModeParameterDescriptor::Instance, ParameterValue(0), Enabled);
    RegisterParameter(mSplitPoint, "Split Point", &MidiKeyParameterDescriptor::StandardRangeInstance,
                      ParameterValue(kDefaultSplitPoint), Enabled);
    RegisterParameter(mLowerOctaveShift, "Lower Octave Shift", &OctaveShiftParameterDescriptor::Instance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mUpperOctaveShift, "Upper Octave Shift", &OctaveShiftParameterDescriptor::Instance,
                      ParameterValue(0), Enabled);
    // Comes after the registrations because it reads the split switch and overrides the Enabled
    // state that the manual selection was registered with.
    UpdateParamEnables();
}

JexBelvontaineManual::~JexBelvontaineManual()
{
    // The children are members of this object and are destroyed right after this body, so they
    // leave the child list before the base destructor can meet them.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const ManualIndexParameterDescriptor& JexBelvontaineManual::GetManualSelectDescriptor()
{
    return ManualIndexParameterDescriptor::Instance;
}

// The descriptor class is local to this file, so callers get it as its base type.
const IntegerParameterDescriptor& JexBelvontaineManual::GetOctaveShiftDescriptor()
{
    return JexBelvontaineManualImpl::OctaveShiftParameterDescriptor::Instance;
}

// Reads the split's own value without modulations, so a modulation that turns the split on doesn't
// disable the selection.
void JexBelvontaineManual::UpdateParamEnables()
{
    // With the split on the split point chooses the manual.
    mManualSelect.SetEnabled(mSplitOnOff.GetInt() == 0);
}

void JexBelvontaineManual::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    StorableServerObject::HandleChildValueChanged(child, changeType);
    // No other parameter affects an enable state. The child is recognized by its address.
    if (child == &mSplitOnOff)
        UpdateParamEnables();
}

void JexBelvontaineManual::Store(TavuProtocolMessage::JexBelvontaineManual& message) const
{
    mManualSelect.StoreParameter(message.mutable_manual_index());
    mSplitOnOff.StoreCommon(message.mutable_split_enable());
    mSplitPoint.StoreParameter(message.mutable_split_point_key());
    mLowerOctaveShift.StoreParameter(message.mutable_lower_octave_shift());
    mUpperOctaveShift.StoreParameter(message.mutable_upper_octave_shift());
}

void JexBelvontaineManual::Recall(const TavuProtocolMessage::JexBelvontaineManual& message)
{
    // Protobuf returns the shared default instance for a submessage that isn't set, so comparing
    // addresses tells an absent message from one that was really stored.
    const bool full = &message != &TavuProtocolMessage::JexBelvontaineManual::default_instance();
    // An absent selection becomes the upper manual, as in a new object, instead of whatever an
    // empty field would read as.
    if (full && message.has_manual_index())
        mManualSelect.RecallParameter(message.manual_index());
    else
        SetWithoutModulations(mManualSelect, ParameterValue(JexBelvontaineManualUpper));
    mSplitOnOff.RecallCommon(message.split_enable());
    // The split point likewise falls back to kDefaultSplitPoint and not to the value of an empty
    // field.
    if (full && message.has_split_point_key())
        mSplitPoint.RecallParameter(message.split_point_key());
    else
        SetWithoutModulations(mSplitPoint, ParameterValue(kDefaultSplitPoint));
    // Needs no check for presence: the getter of an unset field returns a default instance, never
    // null.
    mLowerOctaveShift.RecallParameter(message.lower_octave_shift());
    mUpperOctaveShift.RecallParameter(message.upper_octave_shift());
    // Runs last, when the split has its recalled value, so that the enable state fits it.
    UpdateParamEnables();
}

// Clears the switch state, so a reused block doesn't carry over an earlier split.
void JexBelvontaineManual::Initialize(const ModulationSourceData* /*data*/,
                                      JexBelvontaineManualSubRateParams* state) const
{
    *state = JexBelvontaineManualSubRateParams{};
}

void JexBelvontaineManual::ProcessSubRate(const ModulationSourceData* data,
                                          JexBelvontaineManualSubRateParams* state) const
{
    // The result stays in state->splitSwitch between calls, so pass the same state each time.
    mSplitOnOff.GetSwitchValueWithModulations(data, state->splitSwitch);
}

// Runs ProcessSubRate itself, so the outputs never use an outdated switch, and each call also
// updates the state.
JexBelvontaineManualSubRateOutputs
JexBelvontaineManual::GetSubRateOutputs(const ModulationSourceData* data,
                                        JexBelvontaineManualSubRateParams* state) const
{
    namespace Impl = JexBelvontaineManualImpl;
    ProcessSubRate(data, state);
    JexBelvontaineManualSubRateOutputs outputs{JexBelvontaineManualUpper, false, kDefaultSplitPoint, {0, 0}};
    // Filled in even while the split is on. The reader has to look at splitOn to know whether this
    // or the split point applies.
    outputs.manualIndex = Impl::ManualValue(mManualSelect, data);
    outputs.splitPointKey = Impl::ManualValue(mSplitPoint, data);
    // The shifts are indexed by manual, so the one to apply is octaveShift at the index of the
    // manual being played.
    outputs.octaveShift[JexBelvontaineManualLower] = Impl::ManualValue(mLowerOctaveShift, data);
    outputs.octaveShift[JexBelvontaineManualUpper] = Impl::ManualValue(mUpperOctaveShift, data);
    outputs.splitOn = state->splitSwitch.output != 0;
    return outputs;
}
} // namespace Quorvane
