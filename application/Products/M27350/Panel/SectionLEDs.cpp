/*
 * Works out what the section, scene, split, upper/lower and tempo LEDs show from panel parameters.
 * The constructors bind parameters, and the overrides for enable, brightness, blink rate and
 * drawing style read the current values back when asked. Overrides of ObjectValueChanged decide
 * which changes force an update and which go to the base class. The split and upper/lower LEDs
 * also keep a named state chosen from the organ type, and read their main parameter only in states
 * that have one.
 */
#include "SectionLEDs.h"

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::M27350
{
namespace
{
using TavuProtocolMessage::LED_BLINK_RATE_2_HZ;
using TavuProtocolMessage::LED_BLINK_RATE_NONE;
using TavuProtocolMessage::LedBlinkRate;

constexpr const char* kOrganOnOffPath = "|M27350|Organ|Section On/Off";
constexpr const char* kElectricPianoOnOffPath = "|M27350|Electric Piano|Section On/Off";
constexpr const char* kAcousticPianoOnOffPath = "|M27350|Acoustic Piano|Section On/Off";
constexpr const char* kKeyLayerOnOffPath = "|M27350|Key/Layer|Section On/Off";

// Maps the odd display ids 7 to 13 to their sections. Another id returns null, which the
// constructor treats as having no on/off parameter.
const char* SevenSegSectionOnOffPath(int id)
{
    switch (id)
    {
    case 7:
        return kOrganOnOffPath;
    case 9:
        return kElectricPianoOnOffPath;
    case 11:
        return kAcousticPianoOnOffPath;
    case 13:
        return kKeyLayerOnOffPath;
    default:
        return nullptr;
    }
}

// A level bar's id is one below the display id of the same section: the organ is 6 here and 7 in
// the table above. The two tables must stay in step.
const char* VolumeSectionOnOffPath(int id)
{
    switch (id)
    {
    case 6:
        return kOrganOnOffPath;
    case 8:
        return kElectricPianoOnOffPath;
    case 10:
        return kAcousticPianoOnOffPath;
    case 12:
        return kKeyLayerOnOffPath;
    default:
        return nullptr;
    }
}

constexpr const char* kOrganSplitState = "OrganSplit";
constexpr const char* kSectionSplitState = "SectionSplit";
constexpr const char* kThruState = "Thru";
constexpr const char* kUpperLowerTw3State = "TW3";
constexpr const char* kUpperLowerJexState = "JEX";
constexpr const char* kUpperLowerCompactState = "Compact";
} // namespace

// SectionLED7Seg

SectionLED7Seg::SectionLED7Seg(std::string name, int id) : M27350LEDGroupFor7Seg(std::move(name), id)
{
    // For an id outside the table mOnOffIndex stays -1, and IsLEDEnable then returns false
    // whatever the sections do.
    if (const char* path = SevenSegSectionOnOffPath(id))
        mOnOffIndex = AddCommonParameter(path);
    // No parameter is attached to this state; ObjectValueChanged recognises it by name and takes a
    // separate path.
    AddState(kControlledBySwitchState);
}

bool SectionLED7Seg::IsLEDEnable()
{
    // The index test must come first, so that -1 is not passed on as a parameter index.
    return mOnOffIndex >= 0 && PanelIsSet(GetCommonParameter(mOnOffIndex));
}

// Without a current state the change is ignored. In the switch-controlled state the display is
// redrawn only if SubUpdateBrightness returns true, and in other states the base class handles the
// change.
void SectionLED7Seg::ObjectValueChanged(Object* object)
{
    const std::string state = GetCurrentStateName();
    if (state.empty())
        return;
    if (state == kControlledBySwitchState)
    {
        // The value comes from the variation switches, not a parameter.
        if (SubUpdateBrightness(false))
            UpdateLED();
        return;
    }
    M27350LEDGroupFor7Seg::ObjectValueChanged(object);
}

// SectionLEDVolume

SectionLEDVolume::SectionLEDVolume(std::string name, int id) : M27350LEDGroupForVolume(std::move(name), id)
{
    if (const char* path = VolumeSectionOnOffPath(id))
        mOnOffIndex = AddCommonParameter(path);
}

bool SectionLEDVolume::IsLEDEnable()
{
    return mOnOffIndex >= 0 && PanelIsSet(GetCommonParameter(mOnOffIndex));
}

// SectionLEDMatrixControl

SectionLEDMatrixControl::SectionLEDMatrixControl(std::string name, int id)
    : M27350LEDGroupForMatrixControl(std::move(name), id), mViewTypeIndex(AddCommonParameter(kViewTypePath)),
      mOrganOnOffIndex(AddCommonParameter(kOrganOnOffPath)),
      mKeyLayerOnOffIndex(AddCommonParameter(kKeyLayerOnOffPath)),
      mEqEnableIndex(AddCommonParameter("|Main Output|Master EQ|Enable")),
      mAssignableType1Index(AddCommonParameter("|M27350|Key/Layer|Assignable Type 1")),
      mAssignableType2Index(AddCommonParameter("|M27350|Key/Layer|Assignable Type 2"))
{
}

// Chooses the drawing style from the view type and, in some views, the bar. A missing view object
// gives kNormal, while a view whose value is not an Int32 gives kInvert.
int SectionLEDMatrixControl::GetEmissionVariation()
{
    const ObjectRef view = GetCommonParameter(mViewTypeIndex);
    if (!view)
        return kNormal;
    const ParameterValue value = view->GetValue();
    if (value.GetType() != ParameterValue::TypeInt32)
        return kInvert;
    const int bar = GetId();
    // In view 4, bar 22 is drawn kNormal and the other bars kOnNotAboveHalf. In view 6, bars 21
    // and 22 each follow their own assignable type: bar 21 with type 1 set gives kOnAboveHalf, and
    // with it clear kFromCenterGradient.
    switch (value.GetInt32())
    {
    case 0:
    case 1:
    case 2:
    case 3:
        return kInvert;
    case 4:
        return bar == kBarNineId ? kNormal : kOnNotAboveHalf;
    case 5:
        return kOnNotAboveHalf;
    case 6:
        if (bar == kBarEightId)
            return PanelIsSet(GetCommonParameter(mAssignableType1Index)) ? kOnAboveHalf : kFromCenterGradient;
        if (bar == kBarNineId)
            return PanelIsSet(GetCommonParameter(mAssignableType2Index)) ? kOnAboveHalf : kFromCenterGradient;
        return kFromCenterGradient;
    case 7:
        return kFromCenterWithZeroPositionLED;
    default:
        return kNormal;
    }
}

// View 7 depends on the master EQ enable and view 6 on the key/layer section; other values,
// including one that is not an Int32, depend on the organ section. These view numbers must agree
// with those in GetEmissionVariation.
bool SectionLEDMatrixControl::IsLEDEnable()
{
    const ObjectRef view = GetCommonParameter(mViewTypeIndex);
    if (!view)
        return false;
    int enable = mOrganOnOffIndex;
    const ParameterValue value = view->GetValue();
    if (value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() == 7)
        enable = mEqEnableIndex;
    else if (value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() == 6)
        enable = mKeyLayerOnOffIndex;
    return PanelIsSet(GetCommonParameter(enable));
}

void SectionLEDMatrixControl::ObjectValueChanged(Object* object)
{
    // The drawing style may change while the bar's value does not.
    if (IsCommonObject(mViewTypeIndex, object) || IsCommonObject(mAssignableType1Index, object) ||
        IsCommonObject(mAssignableType2Index, object))
    {
        RunUpdate(true);
        return;
    }
    M27350LEDGroupForMatrixControl::ObjectValueChanged(object);
}

// SceneLED

SceneLED::SceneLED(std::string name, int id)
    : LEDGroupForScene(std::move(name), id), mEditedIndex(AddCommonParameter(kSceneEditedPath))
{
}

LedBlinkRate SceneLED::GetNewBlinkRate()
{
    return PanelIsSet(GetCommonParameter(mEditedIndex)) ? LED_BLINK_RATE_2_HZ : LED_BLINK_RATE_NONE;
}

// The changed object is not inspected: a change of the edited flag alters only the blink rate, so
// an update is forced for each change.
void SceneLED::ObjectValueChanged(Object* /*object*/)
{
    RunUpdate(true);
}

// SplitLED

SplitLED::SplitLED() : LED(0, kId, 50), mKeyboardSplitIndex(AddCommonParameter(kKeyboardSplitPath))
{
    // Only the organ split state has a main parameter; the two states added next are names without
    // one.
    AddMainParameter(kOrganSplitState, kOrganSplitPath);
    AddState(kSectionSplitState);
    AddState(kThruState);
    SetCurrentState(kOrganSplitState, false);
}

// An organ type not listed here leaves the current state as it was.
void SplitLED::SetOrganSplit()
{
    switch (OrganTypeChecker::GetInstance()->GetCurrentOrganType())
    {
    case OrganStatusEnum::TW3:
    case OrganStatusEnum::JEX:
        SetCurrentState(kOrganSplitState, false);
        break;
    case OrganStatusEnum::COMPACT:
        SetCurrentState(kThruState, false);
        break;
    default:
        break;
    }
}

// The keyboard split takes priority over the organ split. This getter also moves the LED between
// states: when the keyboard split ends on a TW3 organ, SetOrganSplit selects "OrganSplit" and the
// result follows the organ split parameter; on the compact organ it selects "Thru" and the result
// is 0.
int SplitLED::GetNewBrightness()
{
    const ObjectRef keyboardSplit = GetCommonParameter(mKeyboardSplitIndex);
    if (!keyboardSplit)
        return 0;
    const std::string state = GetCurrentStateName();
    if (PanelIsSet(keyboardSplit))
    {
        if (state != kSectionSplitState && !mSelectingState)
        {
            mSelectingState = true;
            SetCurrentState(kSectionSplitState, false);
            mSelectingState = false;
        }
        return kMaxBrightness;
    }
    if (state == kSectionSplitState && !mSelectingState)
    {
        mSelectingState = true;
        SetOrganSplit();
        mSelectingState = false;
    }
    // The state is read afresh because SetOrganSplit may just have changed it, which leaves the
    // local copy out of date.
    if (GetCurrentStateName() == kOrganSplitState)
        return PanelIsSet(GetMainParameter()) ? kMaxBrightness : 0;
    return 0;
}

// UpperLowerLED

UpperLowerLED::UpperLowerLED() : LEDBaseForOrganType(0, kId)
{
    // TW3 and JEX read the same path under separate state names, and the compact state has no
    // parameter.
    AddMainParameter(kUpperLowerTw3State, kUpperLowerPath);
    AddMainParameter(kUpperLowerJexState, kUpperLowerPath);
    AddState(kUpperLowerCompactState);
    // This gives a valid state even if ResetParameter meets an organ type it does not list and
    // changes nothing. Following the organ type starts last, once the states exist.
    SetCurrentState(kUpperLowerTw3State, false);
    ResetParameter();
    StartFollowingOrganType();
}

UpperLowerLED::~UpperLowerLED()
{
    StopFollowingOrganType();
}

void UpperLowerLED::ResetParameter()
{
    switch (OrganTypeChecker::GetInstance()->GetCurrentOrganType())
    {
    case OrganStatusEnum::TW3:
        SetCurrentState(kUpperLowerTw3State, false);
        break;
    case OrganStatusEnum::JEX:
        SetCurrentState(kUpperLowerJexState, false);
        break;
    case OrganStatusEnum::COMPACT:
        SetCurrentState(kUpperLowerCompactState, false);
        break;
    default:
        break;
    }
}

// Values 1 and 2 both light the LED; GetNewBlinkRate tells them apart by blinking for 2 only.
int UpperLowerLED::GetNewBrightness()
{
    const std::string state = GetCurrentStateName();
    if (state != kUpperLowerTw3State && state != kUpperLowerJexState)
        return 0;
    const int upperLower = PanelIntegerOf(GetMainParameter());
    return upperLower == 1 || upperLower == 2 ? kMaxBrightness : 0;
}

LedBlinkRate UpperLowerLED::GetNewBlinkRate()
{
    const std::string state = GetCurrentStateName();
    if (state != kUpperLowerTw3State && state != kUpperLowerJexState)
        return LED_BLINK_RATE_NONE;
    return PanelIntegerOf(GetMainParameter()) == 2 ? LED_BLINK_RATE_2_HZ : LED_BLINK_RATE_NONE;
}

// TapTempoLED

TapTempoLED::TapTempoLED(int id) : LED(0, id, 50) {}

void TapTempoLED::UpdateLED()
{
    // The tempo is in hundredths of a beat per minute.
    const int tempo = PanelIntegerOf(GetMainParameter());
    // Dividing by 6000.0 turns the tempo into beats per second: 12000 is 120 beats per minute and
    // gives 2.0. The divisor must stay a floating-point number, since integer division would turn
    // 9000 into 1 instead of 1.5. Without a manager nothing is sent.
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->CycleLed(GetId(), TavuProtocolMessage::CYCLE_LED_MOMENT,
                          ToCycleFrequencyQ12(tempo / 6000.0));
}

void TapTempoLED::ObjectValueChanged(Object* /*object*/)
{
    // The update is forced because the tempo sets the cycle frequency, not a brightness.
    RunUpdate(true);
}
} // namespace Quorvane::M27350
