/*
 * Routes panel events to the handler registered for their hardware id and turns them into edits of
 * the bound parameters. An event enters through one of the Handle methods, is looked up in the map
 * for its kind, and reaches that handler's HandleEvent, which edits the objects of its current
 * state. Switches step an integer value, while encoders and analog inputs compute a control
 * position that the parameter's descriptor turns into a value. The base keyboard handler edits
 * nothing. Handlers must be added before events arrive, since the maps are read without a lock.
 */
#include "UI/PanelDriver/EventHandlerBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane
{
namespace
{
using TavuProtocolMessage::SwitchEvent;

// An object's or bound's value as an integer: 0 unless it holds a 32-bit one.
int IntegerValueOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// Brings 64-bit sums back to int, so that a step past either limit stops there instead of
// overflowing.
int SaturateToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int SaturateToInt(double value)
{
    // Clamping would let NaN through, and casting NaN or an out-of-range double to int is
    // undefined. Both int limits are exact as doubles, so the clamped value always fits.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// The edge a switch edit acts on: the release when onRelease, else the press.
bool IsSelectedEdge(const SwitchEvent& event, bool onRelease)
{
    return event.type() == (onRelease ? SwitchEvent::TYPE_OFF : SwitchEvent::TYPE_ON);
}

// No encoder turns further than this in one event; it keeps the wrapping
// below exact and finite however large the curve makes a step.
constexpr double kMaxControlPositionDelta = 1.0e6;
} // namespace

// Switch handlers

bool EventHandlerBase::SwitchHandlerBase::HandleEvent(const SwitchEvent& event)
{
    // The switch state is recorded before any handler code runs, so the handler already sees this
    // event in it. Without a manager the event is still handled.
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->GetSwitchStateManager().SetSwitchState(event);
    // The derived handler goes first, and its true ends the matter. Otherwise a handler in another
    // state falls back to the objects of its normal state, where a press steps each one up with
    // wrapping. In the normal state itself there is nothing to fall back to.
    if (HandleEventSub(event))
        return true;
    if (GetCurrentStateName() == kNormalState)
        return false;
    State* normal = GetState(kNormalState, false);
    if (normal == nullptr)
        return false;
    // A copy: an edit may rebind the handler.
    const std::vector<ObjectRef> objects = normal->GetObjects();
    bool result = false;
    for (const ObjectRef& object : objects)
        result = event.type() == SwitchEvent::TYPE_ON && object && EditParameterSub(object, +1, true);
    return result;
}

// Shared by all the switch edits. For a range of 0 to 3 and a value of 3, a step of +1 gives 0
// with wrap and 3 without it.
bool EventHandlerBase::SwitchHandlerBase::EditParameterSub(const ObjectRef& object, int step, bool wrap)
{
    if (!object)
        return false;
    const ParameterDescriptor* descriptor = object->GetParameterDescriptor();
    if (descriptor == nullptr)
        return false;
    const int64_t maximum = IntegerValueOf(descriptor->GetMaxValueAsParameterValue());
    const int64_t minimum = IntegerValueOf(descriptor->GetMinValueAsParameterValue());
    // Added in 64 bits, because a value at the int limit plus a step would overflow an int.
    int64_t next = static_cast<int64_t>(IntegerValueOf(object->GetValue())) + step;
    if (wrap)
    {
        // A value past one end lands exactly on the other end, and the overshoot is not carried
        // over.
        if (next > maximum)
            next = minimum;
        else if (next < minimum)
            next = maximum;
    }
    else
    {
        // This nesting stays defined even when the minimum is above the maximum, where std::clamp
        // would not be; the minimum then wins.
        next = std::max(minimum, std::min(maximum, next));
    }
    object->SetValue(ParameterValue(SaturateToInt(next)), Object::ChangeTypeUser, false);
    return true;
}

bool EventHandlerBase::SwitchHandlerBase::Increment(const SwitchEvent& event, const ObjectRef& object,
                                                    bool wrap, bool onRelease)
{
    // The event for the other edge returns false and writes nothing, so one push and release makes
    // one step.
    if (!object || !IsSelectedEdge(event, onRelease))
        return false;
    return EditParameterSub(object, +1, wrap);
}

bool EventHandlerBase::SwitchHandlerBase::Decrement(const SwitchEvent& event, const ObjectRef& object,
                                                    bool wrap, bool onRelease)
{
    if (!object || !IsSelectedEdge(event, onRelease))
        return false;
    return EditParameterSub(object, -1, wrap);
}

// The same as Increment with wrapping fixed on, which makes a two-valued parameter toggle: 0 goes
// to 1 and 1 goes back to 0.
bool EventHandlerBase::SwitchHandlerBase::DefaultEdit(const SwitchEvent& event, const ObjectRef& object,
                                                      bool onRelease)
{
    if (!object || !IsSelectedEdge(event, onRelease))
        return false;
    return EditParameterSub(object, +1, true);
}

bool EventHandlerBase::SwitchHandlerBase::DefaultEdit(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    // Held as a copy, so the loop stays valid if an edit changes the handler's binding.
    const std::vector<ObjectRef> objects = GetCurrentParameters();
    bool result = false;
    // The edit stands before the || so that it runs for every object; the other way round, the
    // first success would skip the rest. The result is true when at least one edit was made.
    for (const ObjectRef& object : objects)
        if (event.type() == SwitchEvent::TYPE_ON && object)
            result = EditParameterSub(object, +1, true) || result;
    return result;
}

// Encoder handlers

bool EventHandlerBase::EncoderHandlerBase::HandleEvent(const TavuProtocolMessage::EncoderEvent& event)
{
    // An enabled state claims the event: true is returned even when no object is bound or none
    // could be edited.
    if (!GetCurrentStateEnable())
        return false;
    // One binding for the whole event, though the performance is replaced.
    for (const ObjectRef& object : GetCurrentParameters())
        (void)DefaultEdit(event, object);
    return true;
}

bool EventHandlerBase::EncoderHandlerBase::DefaultEdit(const TavuProtocolMessage::EncoderEvent& event,
                                                       const ObjectRef& object)
{
    if (!object || object->GetParameterDescriptor() == nullptr)
        return false;
    // Wrapping is off, so the position may lie beyond either end of the parameter when it reaches
    // the descriptor.
    const float position = CurvedValue(kCurveSquare, event, object, false);
    object->SetValue(object->GetParameterDescriptor()->TransformControlPositionToValue(position),
                     Object::ChangeTypeUser, false);
    return true;
}

// Works in control positions, not parameter values: the clicks become a position change by the
// chosen curve, which is added to the position of the current value. Nothing is written; the
// caller converts and stores the result.
float EventHandlerBase::EncoderHandlerBase::CurvedValue(EncoderCurve curve,
                                                        const TavuProtocolMessage::EncoderEvent& event,
                                                        const ObjectRef& object, bool wrap)
{
    if (!object || object->GetParameterDescriptor() == nullptr)
        return 0.0f;
    const ParameterDescriptor* descriptor = object->GetParameterDescriptor();
    const double c = static_cast<float>(event.value());
    const double top = descriptor->TransformValueToControlPosition(ParameterValue(descriptor->GetMaxValue()));
    const double bottom =
        descriptor->TransformValueToControlPosition(ParameterValue(descriptor->GetMinValue()));
    // One 127th of the distance between the positions of the maximum and the minimum, the unit of
    // the square and exponential curves.
    const double step = (top - bottom) / 127.0;
    double delta = c;
    switch (curve)
    {
    case kCurveSquare:
        // Squaring loses the sign, so each direction has its own form. One click moves 1 step and
        // two clicks move 2 * 4 - 1 = 7 steps; minus two clicks move -7.
        delta = c > 0 ? (2.0 * c * c - 1.0) * step : (1.0 - 2.0 * c * c) * step;
        break;
    case kCurveExponential:
        // Doubles with each further click: 1, 2 and 3 clicks move 1, 3 and 7 steps, and negative
        // clicks mirror this.
        delta = c > 0 ? (std::pow(2.0, c) - 1.0) * step : c < 0 ? (1.0 - std::pow(2.0, -c)) * step : 0.0;
        break;
    case kCurveScaled:
        // Rounds to whole hundredths per click. For positions from 0 to 1, 100 / 26 is about 3.85
        // and rounds to 4, so one click moves 0.04 and three move 0.12.
        delta = std::round((top - bottom) * 100.0 / 26.0) * c / 100.0;
        break;
    default:
        break;
    }
    delta = std::clamp(delta, -kMaxControlPositionDelta, kMaxControlPositionDelta);
    double position = descriptor->TransformValueToControlPosition(object->GetValue()) + delta;
    if (wrap)
    {
        // The same as subtracting (or adding) step + 1 until inside.
        const double period = step + 1.0;
        if (position > 1.0)
            position -= std::ceil((position - 1.0) / period) * period;
        if (position < 0.0)
            position += std::ceil(-position / period) * period;
    }
    return static_cast<float>(position);
}

// The integer counterpart of CurvedValue: it adds clicks to a value directly, without control
// positions, and leaves the writing to the caller. Curves without a case of their own add the
// clicks unchanged.
int EventHandlerBase::EncoderHandlerBase::AddClicks(EncoderCurve curve,
                                                    const TavuProtocolMessage::EncoderEvent& event, int value,
                                                    const ObjectRef& object, bool wrap)
{
    const int64_t c = event.value();
    int64_t clicks = c;
    switch (curve)
    {
    case kCurveSquare:
        // The square is always positive, so the direction is put back by hand: 3 clicks give 9 and
        // -3 give -9.
        clicks = c > 0 ? c * c : -(c * c);
        break;
    // Three clicks give 8 - 1 = 7 and minus three give -7. Forty clicks would exceed an int and
    // stop at its maximum.
    case kCurveExponential:
        // 2^c leaves the integer range long before c reaches 127.
        clicks = c > 0   ? SaturateToInt(std::trunc(std::pow(2.0, static_cast<double>(c)) - 1.0))
                 : c < 0 ? SaturateToInt(std::trunc(1.0 - std::pow(2.0, static_cast<double>(-c))))
                         : 0;
        break;
    default:
        break;
    }
    int64_t next = static_cast<int64_t>(value) + clicks;
    // Without wrapping or a descriptor only the int limits apply, so the result may lie outside
    // the parameter's own range.
    if (!wrap || !object || object->GetParameterDescriptor() == nullptr)
        return SaturateToInt(next);
    const int64_t maximum = object->GetParameterDescriptor()->GetMaxValue();
    const int64_t minimum = object->GetParameterDescriptor()->GetMinValue();
    // Counts both ends, so 0 to 9 is a range of 10. It needs 64 bits, because the full int range
    // has more values than an int can count.
    const int64_t range = maximum - minimum + 1;
    // Guards the remainder below against a zero divisor and against bounds in reverse order.
    if (range > 0)
    {
        // The same as stepping by the range until inside, in one step.
        int64_t offset = (next - minimum) % range;
        // The remainder takes the sign of the dividend in C++. With a range of 0 to 9, a value of
        // 1 and -4 clicks give -3, whose remainder of -3 becomes 7; a value of 8 and +4 clicks
        // give 12, which becomes 2.
        if (offset < 0)
            offset += range;
        next = minimum + offset;
    }
    return SaturateToInt(next);
}

int EventHandlerBase::EncoderHandlerBase::AddClicks(EncoderCurve curve,
                                                    const TavuProtocolMessage::EncoderEvent& event,
                                                    const ObjectRef& object, bool wrap)
{
    // A null object counts from 0, and the call below then also skips wrapping for lack of a
    // descriptor.
    const int value = object ? IntegerValueOf(object->GetValue()) : 0;
    return AddClicks(curve, event, value, object, wrap);
}

// Analog value and keyboard handlers

bool EventHandlerBase::AnalogValueHandlerBase::HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event)
{
    // As with encoders, an enabled state claims the event whether or not an object was edited.
    if (!GetCurrentStateEnable())
        return false;
    // One binding for the whole event, though the performance is replaced.
    for (const ObjectRef& object : GetCurrentParameters())
        (void)DefaultEdit(event, object);
    return true;
}

bool EventHandlerBase::AnalogValueHandlerBase::DefaultEdit(const TavuProtocolMessage::AnalogValueEvent& event,
                                                           const ObjectRef& object)
{
    if (!object || object->GetParameterDescriptor() == nullptr)
        return false;
    // The descriptor bounds the position; the raw value is not clamped here.
    const float position = static_cast<float>(event.value()) / kFullScale;
    // The position is absolute, so the parameter jumps to where the control stands, whatever its
    // value was before. A reading of 1023 gives position 1.0 and one of 512 gives about 0.5.
    object->SetValue(object->GetParameterDescriptor()->TransformControlPositionToValue(position),
                     Object::ChangeTypeUser, false);
    return true;
}

// Keys have no default edit, so a keyboard handler does something only when a derived class
// overrides this.
bool EventHandlerBase::KeyboardHandlerBase::HandleEvent(const TavuProtocolMessage::KeyboardEvent& /*event*/)
{
    return false;
}

bool EventHandlerBase::KeyboardHandlerBase::DefaultEdit(const TavuProtocolMessage::KeyboardEvent& /*event*/,
                                                        const ObjectRef& /*object*/)
{
    return false;
}

// The handler set

EventHandlerBase::EventHandlerBase(std::string name) : mName(std::move(name)) {}

// The maps hold the handlers in unique_ptrs, so every handler taken is deleted with the set.
EventHandlerBase::~EventHandlerBase() = default;

// On false the caller must not assume that it still owns the pointer: a refused id leaves the
// handler untouched, while a duplicate has already been deleted. The handler registered first
// stays in place.
template <class Event>
bool EventHandlerBase::Register(Registry<Event>& registry, int id, AbstractHandler<Event>* handler)
{
    if (handler == nullptr || handler->GetId() != id)
        return false;
    if (registry.count(id) != 0)
    {
        delete handler;
        return false;
    }
    registry.emplace(id, std::unique_ptr<AbstractHandler<Event>>(handler));
    return true;
}

// False means either that no handler has this key or that the handler did not take the event; the
// caller cannot tell which.
template <class Event> bool EventHandlerBase::Dispatch(Registry<Event>& registry, int key, const Event& event)
{
    if (registry.empty())
        return false;
    auto it = registry.find(key);
    if (it == registry.end() || it->second->GetId() != key)
        return false;
    return it->second->HandleEvent(event);
}

template <class Event>
bool EventHandlerBase::SetState(Registry<Event>& registry, int id, const std::string& state)
{
    auto it = registry.find(id);
    if (it == registry.end())
        return false;
    return it->second->SetCurrentState(state, false);
}

// The order list grows only when the map took the handler, so it has one entry for each registered
// handler. It is needed because the maps sort by id and forget the order of adding. Ids are unique
// only within a kind, so a switch and an encoder may share one.
void EventHandlerBase::AddHandler(int id, AbstractHandler<TavuProtocolMessage::KeyboardEvent>* handler)
{
    if (Register(mKeyboardHandlers, id, handler))
        mHandlerOrder.push_back({HandlerKind::kKeyboard, id});
}

void EventHandlerBase::AddHandler(int id, AbstractHandler<TavuProtocolMessage::SwitchEvent>* handler)
{
    if (Register(mSwitchHandlers, id, handler))
        mHandlerOrder.push_back({HandlerKind::kSwitch, id});
}

void EventHandlerBase::AddHandler(int id, AbstractHandler<TavuProtocolMessage::EncoderEvent>* handler)
{
    if (Register(mEncoderHandlers, id, handler))
        mHandlerOrder.push_back({HandlerKind::kEncoder, id});
}

void EventHandlerBase::AddHandler(int id, AbstractHandler<TavuProtocolMessage::AnalogValueEvent>* handler)
{
    if (Register(mAnalogValueHandlers, id, handler))
        mHandlerOrder.push_back({HandlerKind::kAnalogValue, id});
}

// The pointer is only lent: the set keeps ownership, and the handler lives no longer than the set.
// An unknown id gives null.
EventHandlerBase::AbstractHandler<TavuProtocolMessage::KeyboardEvent>*
EventHandlerBase::GetKeyboardEventHandler(int id) const
{
    auto it = mKeyboardHandlers.find(id);
    return it != mKeyboardHandlers.end() ? it->second.get() : nullptr;
}

EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*
EventHandlerBase::GetSwitchEventHandler(int id) const
{
    auto it = mSwitchHandlers.find(id);
    return it != mSwitchHandlers.end() ? it->second.get() : nullptr;
}

EventHandlerBase::AbstractHandler<TavuProtocolMessage::AnalogValueEvent>*
EventHandlerBase::GetAnalogValueEventHandler(int id) const
{
    auto it = mAnalogValueHandlers.find(id);
    return it != mAnalogValueHandlers.end() ? it->second.get() : nullptr;
}

bool EventHandlerBase::SetCurrentSwitchState(int id, const std::string& state)
{
    return SetState(mSwitchHandlers, id, state);
}

bool EventHandlerBase::SetCurrentEncoderState(int id, const std::string& state)
{
    return SetState(mEncoderHandlers, id, state);
}

bool EventHandlerBase::SetCurrentAnalogState(int id, const std::string& state)
{
    return SetState(mAnalogValueHandlers, id, state);
}

// Goes through the handlers by kind and then by ascending id, not in the order they were added.
// The result is always true, even for an empty set.
bool EventHandlerBase::ResetPanelParamConnection()
{
    for (auto& entry : mKeyboardHandlers)
        entry.second->ResetStateConnection();
    for (auto& entry : mSwitchHandlers)
        entry.second->ResetStateConnection();
    for (auto& entry : mEncoderHandlers)
        entry.second->ResetStateConnection();
    for (auto& entry : mAnalogValueHandlers)
        entry.second->ResetStateConnection();
    return true;
}

// Does its own lookup instead of using Dispatch, because it also has to remember the event.
bool EventHandlerBase::HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event)
{
    if (mKeyboardHandlers.empty())
        return false;
    auto it = mKeyboardHandlers.find(event.keyboard_id());
    if (it == mKeyboardHandlers.end() || it->second->GetId() != event.keyboard_id())
        return false;
    const bool result = it->second->HandleEvent(event);
    // Stored only after the handler has run, so during HandleEvent GetLastKeyboardEvent still
    // returns the previous event. Events without a handler are not remembered.
    mLastKeyboardEvent.CopyFrom(event);
    return result;
}

bool EventHandlerBase::HandleSwitch(const TavuProtocolMessage::SwitchEvent& event)
{
    return Dispatch(mSwitchHandlers, event.switch_id(), event);
}

bool EventHandlerBase::HandleEncoder(const TavuProtocolMessage::EncoderEvent& event)
{
    return Dispatch(mEncoderHandlers, event.encoder_id(), event);
}

bool EventHandlerBase::HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& event)
{
    return Dispatch(mAnalogValueHandlers, event.channel(), event);
}

// Audio and sensor calibration events have no registry, so they stay unhandled unless a derived
// set overrides these two methods.
bool EventHandlerBase::HandleAudioEvent(const TavuProtocolMessage::AudioEvent& /*event*/)
{
    return false;
}

bool EventHandlerBase::HandleSensorCalibrationEvent(
    const TavuProtocolMessage::SensorCalibrationEvent& /*event*/)
{
    return false;
}
} // namespace Quorvane
