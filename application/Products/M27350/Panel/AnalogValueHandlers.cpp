/*
 * Turns raw readings of knobs, sliders and touch bars into parameter edits. Tables tie control ids
 * to parameter paths, the constructors bind those paths to states, and the Add functions at the
 * end register the handlers with a set. A reading for a continuous edit is clamped, shaped where
 * the control has a centre detent or the view asks for it, and then written. Touch bars also echo
 * a 0..127 value and listen to the parameters they use, so the last sent value is shared between
 * touches and notifications.
 */
#include "AnalogValueHandlers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "OctaveOnOffSwitches.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::AnalogValueEvent;

namespace
{
constexpr int kRawMaximum = 1023;
constexpr int kRawCentre = 512;

// Readings outside the converter's range would shape and echo as garbage.
AnalogValueEvent ClampedAnalogEvent(const AnalogValueEvent& event)
{
    AnalogValueEvent copy(event);
    copy.set_value(std::clamp(event.value(), 0, kRawMaximum));
    return copy;
}

struct EffectsKnobRow
{
    int id;
    const char* normalPath;
    // Null for a knob without a "Control" state.
    const char* controlPath;
    // The on/off switch that holds the knob in "Control".
    int switchId;
};
// The first row must stay knob 3, since AddOutputKnobs takes it by position. A row with a control
// path is registered by AddEffectKnobs instead and needs the id of its switch.
constexpr EffectsKnobRow kEffectsKnobRows[] = {
    {3, "|Main Output|Valve Drive|ValveDrive Depth", nullptr, -1},
    {9, "|M27350|Effect|Depth", "|M27350|Effect|Control", 38},
    {10, "|M27350|Delay|Depth", "|M27350|Delay|Control", 39},
    {11, "|M27350|Reverb|Depth", "|M27350|Reverb|Control", 40},
};

// Null for an id outside the table; otherwise the pointer stays valid for the whole run, as the
// table is constant.
const EffectsKnobRow* FindEffectsKnob(int id)
{
    for (const EffectsKnobRow& row : kEffectsKnobRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

struct SectionLevelRow
{
    int id;
    const char* path;
};
constexpr SectionLevelRow kSectionLevelRows[] = {
    {5, "|M27350|Organ|Section Volume"},
    {6, "|M27350|Electric Piano|Section Volume"},
    {7, "|M27350|Acoustic Piano|Section Volume"},
    {8, "|M27350|Key/Layer|Section Volume"},
};

constexpr int kTouchAmountKnobId = 4;
constexpr const char* kTouchAmountPath = "|M27350|Dynamics|Amount";
// The bar number is appended, counted from 1: id 13 gives "Matrix Bar 1" and id 21 "Matrix Bar 9".
constexpr const char* kMatrixBarPathPrefix = "|M27350|Matrix Control|Matrix Bar ";
constexpr int kFirstTouchBarId = AnalogValueHandler_TouchSense::kFirstId;
constexpr int kLastTouchBarId = AnalogValueHandler_TouchSense::kLastId;
// The two Key/Layer bars that follow the assignable types.
constexpr int kAssignableBar1Id = 20;
constexpr int kAssignableBar2Id = 21;

bool IsTouchBarId(int id)
{
    return id >= kFirstTouchBarId && id <= kLastTouchBarId;
}

// The cast names the event type the handler is registered for; it also picks the right base of a
// handler with several bases, such as the touch bar.
template <class Handler> void AddPlayingModeAnalog(EventHandlerBase& set, Handler* handler)
{
    set.AddHandler(handler->GetId(),
                   static_cast<EventHandlerBase::AbstractHandler<AnalogValueEvent>*>(handler));
}
} // namespace

// With width 84 the edges are 470 and 554. Readings 471 to 553 give 512 at once, and the edges
// themselves also come out as 512, so there is no jump. Below, 235 gives 235 * 512 / 470 = 256;
// above, 800 gives 246 * 512 / 469 + 512 = 780. The input is not limited here, so callers clamp
// first.
int ConvertEventValueForCenterDeadZone(int value, int width)
{
    const int half = width / 2;
    const int lower = kRawCentre - half;
    const int upper = kRawCentre + half;
    if (value > lower && value < upper)
        return kRawCentre;
    // Widened so that the product cannot overflow an int, whatever value is passed.
    const int64_t v = value;
    // A detent wide enough to leave no room on a side gives the centre for that side, which also
    // avoids dividing by zero.
    if (value <= lower)
        return lower > 0 ? static_cast<int>(v * kRawCentre / lower) : kRawCentre;
    const int span = kRawMaximum - kRawCentre - half;
    return span > 0 ? static_cast<int>((v - upper) * kRawCentre / span + kRawCentre) : kRawCentre;
}

// --- touch-amount knob -----------------------------------------------------------

AnalogValueHandler_CenterZero::AnalogValueHandler_CenterZero(int id, std::string path)
    : AnalogValueHandlerBase(id)
{
    AddMainParameter(kNormalState, path);
    SetCurrentState(kNormalState, false);
}

bool AnalogValueHandler_CenterZero::HandleEvent(const AnalogValueEvent& event)
{
    AnalogValueEvent converted = ClampedAnalogEvent(event);
    // Converted after the clamp, because a reading past either end would otherwise be stretched
    // further out.
    converted.set_value(ConvertEventValueForCenterDeadZone(converted.value(), kDeadZoneWidth));
    (void)DefaultEdit(converted, GetMainParameter());
    return true;
}

// --- depth knobs ---------------------------------------------------------------------

AnalogValueHandler_Effects_Knob::AnalogValueHandler_Effects_Knob(int id) : AnalogValueHandlerBase(id)
{
    if (const EffectsKnobRow* row = FindEffectsKnob(id))
    {
        AddParameter(kNormalState, row->normalPath);
        if (row->controlPath != nullptr)
            AddParameter(kControlState, row->controlPath);
    }
    else
    {
        // An unlisted id still gets a normal state, without a parameter, so that the selection
        // below has a state to select.
        AddState(kNormalState);
    }
    SetCurrentState(kNormalState, false);
}

bool AnalogValueHandler_Effects_Knob::HandleEvent(const AnalogValueEvent& event)
{
    const EffectsKnobRow* row = FindEffectsKnob(GetId());
    // The cancel is set before the edit, so the switch already knows of the move when it is let
    // go: moving knob 9 in "Control" marks switch 38. Without a current set, or with another kind
    // of handler on that id, the mark is skipped and the edit still goes ahead.
    if (row != nullptr && row->controlPath != nullptr && GetCurrentStateName() == kControlState)
    {
        if (EventHandlerBase* set = PlayingMode::CurrentSet())
            if (auto* held =
                    dynamic_cast<SwitchHandler_OnOff_CancelExec*>(set->GetSwitchEventHandler(row->switchId)))
                held->SetCancelExec();
    }
    return AnalogValueHandlerBase::HandleEvent(ClampedAnalogEvent(event));
}

// --- section level sliders -------------------------------------------------------------

AnalogValueHandler_SectionLevel::AnalogValueHandler_SectionLevel(int id) : AnalogValueHandlerBase(id)
{
    const SectionLevelRow* found = nullptr;
    for (const SectionLevelRow& row : kSectionLevelRows)
        if (row.id == id)
            found = &row;
    // As with the knobs, an id outside the table gets an empty normal state.
    if (found != nullptr)
        AddParameter(kNormalState, found->path);
    else
        AddState(kNormalState);
    SetCurrentState(kNormalState, false);
}

bool AnalogValueHandler_SectionLevel::HandleEvent(const AnalogValueEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    const AnalogValueEvent clamped = ClampedAnalogEvent(event);
    // One movement edits every parameter of the current state with the same clamped reading. An
    // empty list still counts as handled; only a disabled state returns false.
    for (int i = 0; i < GetCurrentParameterListSize(); ++i)
        (void)DefaultEdit(clamped, GetCurrentParameter(i));
    return true;
}

// --- touch bars ----------------------------------------------------------------------

AnalogValueHandler_TouchSense::AnalogValueHandler_TouchSense(int id) : AnalogValueHandlerBase(id)
{
    // The indexes are kept because HandleEvent looks these parameters up again on each touch.
    mViewTypeIndex = AddCommonParameter(kViewTypePath);
    mAssignableType1Index = AddCommonParameter(kAssignableType1Path);
    mAssignableType2Index = AddCommonParameter(kAssignableType2Path);
    if (IsTouchBarId(id))
        AddMainParameter(kNormalState, kMatrixBarPathPrefix + std::to_string(id - kFirstTouchBarId + 1));
    else
        AddState(kNormalState);
    SetCurrentState(kNormalState, false);
    // References are kept to the very objects listened to, so the destructor removes the listener
    // from the same ones. A path that gave no object leaves an empty entry, which the loops skip.
    mListened[0] = GetCommonParameter(mViewTypeIndex);
    mListened[1] = GetCommonParameter(mAssignableType1Index);
    mListened[2] = GetCommonParameter(mAssignableType2Index);
    mListened[3] = GetMainParameter();
    for (const HandlerData::ObjectRef& object : mListened)
        if (object)
            object->AddListener(this);
}

AnalogValueHandler_TouchSense::~AnalogValueHandler_TouchSense()
{
    // Listeners come off before the wait, so no new notice can start behind it, and the references
    // are dropped only after it.
    for (const HandlerData::ObjectRef& object : mListened)
        if (object)
            object->RemoveListener(this);
    // A notice the client's thread has begun reads the binding and the last
    // sent value: it ends while they still exist.
    Object::WaitForNotificationsTo(this);
    for (HandlerData::ObjectRef& object : mListened)
        object.reset();
}

// Exchange stores the new value and returns the old in one step, so a notification on the other
// thread cannot slip between compare and store. The value starts at 0, so a first touch that gives
// 0 sends nothing unless a notification has changed it.
void AnalogValueHandler_TouchSense::EchoTouchValue(int value)
{
    // Exchanged before the bar is written: the notification of that write
    // may come back at once and must not take the place of the echo.
    if (mLastSentTouchValue.exchange(value) != value && IsTouchBarId(GetId()))
        SendTouchControl(GetId() - kFirstTouchBarId + 1, value);
}

bool AnalogValueHandler_TouchSense::HandleEvent(const AnalogValueEvent& event)
{
    const HandlerData::ObjectRef viewType = GetCommonParameter(mViewTypeIndex);
    if (!viewType)
        return false;
    const int view = PlayingMode::IntegerOf(viewType);
    if (!GetCurrentStateEnable())
        return false;
    const int id = GetId();
    // In the compact "off" view all nine bars act as switches; in the "on" view bar 21 stays
    // continuous and goes on below with its clamped reading unshaped.
    if (view == kCompactMtbOffView || (view == kCompactMtbOnView && id != kLastTouchBarId))
        return OnOffHandleEvent(event);

    AnalogValueEvent shaped = ClampedAnalogEvent(event);
    int v = shaped.value();
    if (view >= 0 && view <= kLastDrawbarView)
    {
        // A drawbar is pulled out from the top.
        v = kRawMaximum - v;
    }
    else if (view == kKeyLayerView)
    {
        if (id == kAssignableBar1Id || id == kAssignableBar2Id)
        {
            const HandlerData::ObjectRef type =
                GetCommonParameter(id == kAssignableBar1Id ? mAssignableType1Index : mAssignableType2Index);
            // A non-zero type makes the bar two-position: 511 gives 0 and 512 gives 1023. A zero
            // type gets the centre detent, and a missing type leaves the reading as it is.
            if (PlayingMode::IsNonZeroInteger(type))
                v = v < kRawCentre ? 0 : kRawMaximum;
            else if (type)
                v = ConvertEventValueForCenterDeadZone(v, kDeadZoneWidth);
        }
        else
        {
            v = ConvertEventValueForCenterDeadZone(v, kDeadZoneWidth);
        }
    }
    else if (view == kEqView)
    {
        v = ConvertEventValueForCenterDeadZone(v, kDeadZoneWidth);
    }
    shaped.set_value(v);

    // Scales to 0..127 with rounding: 512 gives 63.56 and so 64. The detent's top value of 1024
    // gives 127.12 and still rounds to 127.
    EchoTouchValue(static_cast<int>(std::nearbyint(static_cast<float>(v) * 127.0f / 1023.0f)));
    const HandlerData::ObjectRef bar = GetMainParameter();
    if (bar && bar->GetParameterDescriptor() != nullptr)
    {
        // The centre reading is 512 of 1023, slightly over half, so the parameter is set from
        // position 0.5 directly to land on its true middle. A two-position bar never comes here,
        // as it yields only 0 or 1023.
        if ((view == kKeyLayerView || view == kEqView) && v == kRawCentre)
            bar->SetValue(bar->GetParameterDescriptor()->TransformControlPositionToValue(0.5f),
                          Object::ChangeTypeUser, false);
        else
            (void)DefaultEdit(shaped, bar);
    }
    return true;
}

bool AnalogValueHandler_TouchSense::OnOffHandleEvent(const AnalogValueEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    const HandlerData::ObjectRef bar = GetMainParameter();
    if (!bar || bar->GetParameterDescriptor() == nullptr)
        return false;
    // Compares the raw reading without clamping, since a value beyond either end falls on the same
    // side: 511 is on, 512 is off. The echo goes out only once the bar is known to exist, unlike
    // in HandleEvent, which echoes first.
    const bool on = event.value() < kRawCentre;
    EchoTouchValue(on ? 127 : 0);
    const ParameterDescriptor* descriptor = bar->GetParameterDescriptor();
    bar->SetValue(on ? descriptor->GetMaxValueAsParameterValue() : descriptor->GetMinValueAsParameterValue(),
                  Object::ChangeTypeUser, false);
    return true;
}

// Runs for a change of any listened object, the view and assignable types included, so it ignores
// the argument and works the value out afresh from the bar. It only stores and never sends. While
// the state is disabled the stored value stays as it was.
void AnalogValueHandler_TouchSense::ObjectValueChanged(Object* /*object*/)
{
    if (!GetCurrentStateEnable())
        return;
    const HandlerData::ObjectRef bar = GetMainParameter();
    if (!bar || bar->GetParameterDescriptor() == nullptr)
        return;
    const float position = bar->GetParameterDescriptor()->TransformValueToControlPosition(
        ParameterValue(PlayingMode::IntegerOf(bar)));
    // The same 0..127 scale as the echo, so the two can be compared: position 0.5 gives 63.5,
    // rounded to 64, as a touch on the centre does.
    mLastSentTouchValue.store(static_cast<int32_t>(std::lround(position * 127.0)));
}

// --- registration ----------------------------------------------------------------------

void AddSectionLevelSliders(EventHandlerBase& set)
{
    for (const SectionLevelRow& row : kSectionLevelRows)
        AddPlayingModeAnalog(set, new AnalogValueHandler_SectionLevel(row.id));
}

void AddTouchBars(EventHandlerBase& set)
{
    for (int id = kFirstTouchBarId; id <= kLastTouchBarId; ++id)
        AddPlayingModeAnalog(set, new AnalogValueHandler_TouchSense(id));
}

void AddOutputKnobs(EventHandlerBase& set)
{
    AddPlayingModeAnalog(set, new AnalogValueHandler_Effects_Knob(kEffectsKnobRows[0].id));
    AddPlayingModeAnalog(set, new AnalogValueHandler_CenterZero(kTouchAmountKnobId, kTouchAmountPath));
}

void AddEffectKnobs(EventHandlerBase& set)
{
    // Skips the row without a control path, because AddOutputKnobs registers that knob; otherwise
    // knob 3 would be added twice.
    for (const EffectsKnobRow& row : kEffectsKnobRows)
        if (row.controlPath != nullptr)
            AddPlayingModeAnalog(set, new AnalogValueHandler_Effects_Knob(row.id));
}

void AddPlayingModeAnalogHandlers(EventHandlerBase& set)
{
    AddSectionLevelSliders(set);
    AddTouchBars(set);
    AddOutputKnobs(set);
    AddEffectKnobs(set);
}
} // namespace Quorvane::M27350
