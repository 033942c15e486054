/*
 * Drives the handler registry and the switch, keyboard, encoder and analog handler bases with
 * made-up events and checks the values they write. Events enter either through the registry, which
 * picks a handler by id, or straight at a handler. The edits land in fake parameter objects that
 * log each write, placed in a small tree that paths such as "|Mode|Step" lead into. A handler that
 * edits through paths needs a current state before its events, since the state decides which
 * objects it is bound to. Presses are also recorded in the process-wide panel event manager.
 */
#include "UI/PanelDriver/EventHandlerBase.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Object/ServerObject.h"
#include "PanelDriverTestSupport.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/Event/AudioEvent.pb.h"
#include "UI/PanelDriver/Event/SensorCalibrationEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"

using namespace Quorvane;
using TavuProtocolMessage::AnalogValueEvent;
using TavuProtocolMessage::KeyboardEvent;
using TavuProtocolMessage::SwitchEvent;
using Curve = EventHandlerBase::EncoderHandlerBase::EncoderCurve;

namespace
{
// A server object whose value is whatever was last written, recording
// every write with its change type and wait flag.
class FrameworkValueObject : public ServerObject
{
  public:
    // One entry for each SetValue call, so a test can check how often a handler wrote as well as
    // what it wrote.
    struct Write
    {
        ParameterValue value;
        ChangeType changeType;
        bool wait;
    };

    // The descriptor is kept as a plain pointer and not owned, so it has to outlive this object.
    FrameworkValueObject(const char* name, const ParameterDescriptor* descriptor, ParameterValue value)
        : ServerObject(name), mDescriptor(descriptor), mValue(value)
    {
    }
    const ParameterDescriptor* GetParameterDescriptor() const override { return mDescriptor; }
    bool HasValue() const override { return true; }
    ParameterValue GetValue() const override { return mValue; }
    // Stores the value without clamping it to the descriptor. A value in range therefore shows
    // that the handler did the bounding.
    void SetValue(const ParameterValue& value, ChangeType changeType, bool wait) override
    {
        writes.push_back({value, changeType, wait});
        mValue = value;
    }
    // Changes the value without logging it, so that preparing a case does not count as a write.
    void Set(ParameterValue value) { mValue = value; }

    std::vector<Write> writes;

  private:
    const ParameterDescriptor* mDescriptor;
    ParameterValue mValue;
};

// Counts its events and can report its own destruction, which makes the registry's ownership
// visible to a test.
class FrameworkSwitch : public EventHandlerBase::SwitchHandlerBase
{
  public:
    FrameworkSwitch(int id, bool* destroyed = nullptr) : SwitchHandlerBase(id), mDestroyed(destroyed) {}
    ~FrameworkSwitch() override
    {
        if (mDestroyed != nullptr)
            *mDestroyed = true;
    }
    // With handles cleared the event is still counted but refused before DefaultEdit, so any edit
    // that follows comes from the base class.
    bool HandleEventSub(const SwitchEvent& event) override
    {
        ++calls;
        return handles && DefaultEdit(event);
    }
    int calls = 0;
    bool handles = true;

  private:
    bool* mDestroyed;
};

class FrameworkKeyboard : public EventHandlerBase::KeyboardHandlerBase
{
  public:
    using KeyboardHandlerBase::KeyboardHandlerBase;
    // Counts the call and reports the event as handled in one expression.
    bool HandleEvent(const KeyboardEvent&) override { return ++calls > 0; }
    int calls = 0;
};

// Adds nothing to the base, so the tests exercise the base's own curves and edits.
class FrameworkEncoder : public EventHandlerBase::EncoderHandlerBase
{
  public:
    using EncoderHandlerBase::EncoderHandlerBase;
};

class FrameworkAnalog : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    using AnalogValueHandlerBase::AnalogValueHandlerBase;
};

// "|Mode|Step" (0..3), "|Mode|Wide" (0..127) and "|Mode|Knob" (0..1023).
class EventHandlerFramework : public ::testing::Test
{
  protected:
    // The tree is linked by the addresses of fixture members, which live as long as the fixture.
    EventHandlerFramework()
    {
        root.AddChildObject(&mode);
        mode.AddChildObject(&step);
        mode.AddChildObject(&wide);
        mode.AddChildObject(&knob);
    }

    // Declared ahead of the value objects that point to them, so they are destroyed after those
    // objects.
    IntegerParameterDescriptor zeroToThree{"Framework 0..3", 0, 3, false};
    IntegerParameterDescriptor midi{"Framework 0..127", 0, 127, false};
    IntegerParameterDescriptor analog{"Framework 0..1023", 0, 1023, false};
    ServerObject root{"root"};
    ServerObject mode{"Mode"};
    FrameworkValueObject step{"Step", &zeroToThree, ParameterValue(3)};
    FrameworkValueObject wide{"Wide", &midi, ParameterValue(10)};
    FrameworkValueObject knob{"Knob", &analog, ParameterValue(0)};
    // Built while the root still has no children, because members are initialised before the
    // constructor body links the tree. The paths are first used later, in the tests.
    Testing::PanelTreeClient client{root};
    // Declared last and so destroyed first, while the client and the objects its handlers may be
    // bound to still exist.
    EventHandlerBase handlers{"Framework Mode"};
};
} // namespace

TEST_F(EventHandlerFramework, OnlyAHandlerOfTheIdIsRegisteredAndTheFirstStays)
{
    // A handler for id 6 offered under id 5 is refused and stays with the caller, which is why the
    // test deletes it itself.
    auto* foreign = new FrameworkSwitch(6);
    handlers.AddHandler(5, foreign);
    EXPECT_EQ(handlers.GetSwitchEventHandler(5), nullptr);
    EXPECT_FALSE(handlers.HandleSwitch(Testing::SwitchEventOf(5, true)));
    delete foreign;

    bool firstDestroyed = false;
    bool secondDestroyed = false;
    auto* first = new FrameworkSwitch(7, &firstDestroyed);
    handlers.AddHandler(7, first);
    // A second handler with the right id is a different case: the registry takes it over and
    // destroys it at once, while the first stays registered.
    handlers.AddHandler(7, new FrameworkSwitch(7, &secondDestroyed));
    EXPECT_TRUE(secondDestroyed);
    EXPECT_FALSE(firstDestroyed);
    EXPECT_EQ(handlers.GetSwitchEventHandler(7), first);
    // Only what was taken is in the order.
    const std::vector<EventHandlerBase::HandlerEntry> taken = {{EventHandlerBase::HandlerKind::kSwitch, 7}};
    EXPECT_EQ(handlers.GetHandlerOrder(), taken);

    // Events without a handler, of an empty registry or of the base's kinds.
    EXPECT_FALSE(handlers.HandleSwitch(Testing::SwitchEventOf(8, true)));
    EXPECT_FALSE(handlers.HandleEncoder(Testing::EncoderEventOf(0, 1)));
    EXPECT_FALSE(handlers.HandleAnalogValue(AnalogValueEvent()));
    EXPECT_FALSE(handlers.HandleAudioEvent(TavuProtocolMessage::AudioEvent()));
    EXPECT_FALSE(handlers.HandleSensorCalibrationEvent(TavuProtocolMessage::SensorCalibrationEvent()));
    EXPECT_FALSE(handlers.SetCurrentSwitchState(8, "Normal"));
    EXPECT_FALSE(handlers.SetCurrentEncoderState(0, "Normal"));
    EXPECT_EQ(handlers.GetAnalogValueEventHandler(0), nullptr);
    // The events above went to other ids or kinds, so the registered handler must not have seen
    // one.
    EXPECT_EQ(first->calls, 0);
}

TEST_F(EventHandlerFramework, TheLastKeyboardEventIsKeptOnlyWhenAHandlerRan)
{
    auto* keyboard = new FrameworkKeyboard(0);
    handlers.AddHandler(0, keyboard);
    KeyboardEvent played;
    played.set_note(60);
    played.set_keyboard_id(0);
    EXPECT_TRUE(handlers.HandleKeyboard(played));
    KeyboardEvent other;
    other.set_note(61);
    // No handler is registered for keyboard 15, so the event is refused and note 60 stays the last
    // one kept.
    other.set_keyboard_id(15);
    EXPECT_FALSE(handlers.HandleKeyboard(other));
    EXPECT_EQ(handlers.GetLastKeyboardEvent().note(), 60);
    EXPECT_EQ(keyboard->calls, 1);
    // The keyboard base has no default edit: it returns false even when given a valid object.
    EXPECT_FALSE(EventHandlerBase::KeyboardHandlerBase(0).DefaultEdit(played, &step));
}

TEST_F(EventHandlerFramework, SwitchEditsStepWrapOrClampAsUserChangesThatDoNotWait)
{
    FrameworkSwitch handler(1);
    struct Case
    {
        ParameterValue from;
        int step;
        bool wrap;
        int written;
    };
    // On 0..3, 3 + 1 wraps to 0 or clamps to 3, and 0 - 1 wraps to 3 or clamps to 0. A float or a
    // string counts as 0, so 1.5 and "2" both give 1. INT_MAX + 1 must clamp to 3 without
    // overflowing on the way.
    const Case cases[] = {
        {ParameterValue(3), +1, true, 0},        {ParameterValue(3), +1, false, 3},
        {ParameterValue(0), -1, true, 3},        {ParameterValue(0), -1, false, 0},
        {ParameterValue(1.5f), +1, true, 1},     {ParameterValue("2"), +1, false, 1},
        {ParameterValue(INT_MAX), +1, false, 3},
    };
    for (const Case& c : cases)
    {
        step.Set(c.from);
        step.writes.clear();
        EXPECT_TRUE(handler.EditParameterSub(&step, c.step, c.wrap));
        // Exactly one write is expected even where clamping leaves the value as it was, as with 3
        // stepped up to 3.
        ASSERT_EQ(step.writes.size(), 1u);
        EXPECT_EQ(step.writes[0].value, ParameterValue(c.written)) << c.step << " wrap " << c.wrap;
        EXPECT_EQ(step.writes[0].changeType, Object::ChangeTypeUser);
        EXPECT_FALSE(step.writes[0].wait);
    }
    EXPECT_FALSE(handler.EditParameterSub(nullptr, 1, true));

    // Increment and Decrement act on one edge only.
    step.Set(ParameterValue(1));
    step.writes.clear();
    // The last argument selects the edge: false acts on the press, true on the release. An event
    // on the other edge returns false and writes nothing.
    EXPECT_FALSE(handler.Increment(Testing::SwitchEventOf(1, false), &step, true, false));
    EXPECT_TRUE(handler.Increment(Testing::SwitchEventOf(1, true), &step, true, false));
    EXPECT_FALSE(handler.Decrement(Testing::SwitchEventOf(1, true), &step, true, true));
    EXPECT_TRUE(handler.Decrement(Testing::SwitchEventOf(1, false), &step, true, true));
    EXPECT_FALSE(handler.Increment(Testing::SwitchEventOf(1, true), nullptr, true, false));
    EXPECT_TRUE(handler.DefaultEdit(Testing::SwitchEventOf(1, false), &step, true));
    // Three calls were accepted: Increment takes 1 to 2, Decrement back to 1 and DefaultEdit on
    // the release to 2 again.
    EXPECT_EQ(step.writes.size(), 3u);
    EXPECT_EQ(step.GetValue(), ParameterValue(2));
}

TEST_F(EventHandlerFramework, ASwitchHandlerRecordsTheSwitchAndStepsItsNormalObjects)
{
    auto* handler = new FrameworkSwitch(12);
    handler->AddMainParameter("Normal", "|Mode|Step");
    // A path that leads to no object must not keep the other object of the same state from being
    // edited.
    handler->AddParameter("Normal", "|Mode|Missing");
    handler->AddParameter("Shift", "|Mode|Wide");
    handlers.AddHandler(12, handler);
    // Makes "Normal" current before the first event, so that its objects are bound when the switch
    // arrives.
    EXPECT_TRUE(handlers.SetCurrentSwitchState(12, "Normal"));

    step.Set(ParameterValue(3));
    // The press steps Step from 3 past its maximum, so it wraps to 0.
    EXPECT_TRUE(handlers.HandleSwitch(Testing::SwitchEventOf(12, true)));
    EXPECT_EQ(step.GetValue(), ParameterValue(0));
    EXPECT_TRUE(PanelEventManager::GetInstance()->GetSwitchStateManager().IsPressed(12));
    // The release edits nothing and returns false, yet the switch state is still updated.
    EXPECT_FALSE(handlers.HandleSwitch(Testing::SwitchEventOf(12, false)));
    EXPECT_FALSE(PanelEventManager::GetInstance()->GetSwitchStateManager().IsPressed(12));

    // In another state "Normal" has let go of its objects: nothing is edited.
    handler->handles = false;
    // Wide belongs to the state that is now current and still must not be written: being current
    // does not make the "Shift" objects subject to the switch's own stepping.
    EXPECT_TRUE(handlers.SetCurrentSwitchState(12, "Shift"));
    step.writes.clear();
    wide.writes.clear();
    EXPECT_FALSE(handlers.HandleSwitch(Testing::SwitchEventOf(12, true)));
    EXPECT_TRUE(step.writes.empty());
    EXPECT_TRUE(wide.writes.empty());
    EXPECT_TRUE(handlers.ResetPanelParamConnection());
}

TEST_F(EventHandlerFramework, EncoderClicksFollowTheirCurves)
{
    FrameworkEncoder encoder(2);
    struct Case
    {
        Curve curve;
        int value;
        int clicks;
        bool wrap;
        int result;
    };
    // Square adds the squared clicks with their sign: 10 - 9 is 1. Exponential adds 2^n - 1, so 3
    // clicks give 7 and none give 0. Without wrap the result is not clamped, hence -7. With wrap
    // it is taken modulo the 128 values: 126 + 4 is 130, giving 2, and -130 squared is -16900,
    // whose remainder of 4 below zero gives 124.
    const Case cases[] = {
        {Curve::kCurveSquare, 10, -3, false, 1},
        {Curve::kCurveLinear, 126, 3, true, 1},
        {Curve::kCurveSquare, 126, 2, true, 2},
        {Curve::kCurveExponential, 0, 3, false, 7},
        {Curve::kCurveExponential, 0, -3, false, -7},
        {Curve::kCurveExponential, 5, 0, false, 5},
        // 2^127 saturates before it becomes an integer.
        {Curve::kCurveExponential, 0, 127, false, INT_MAX},
        {Curve::kCurveExponential, 0, -127, false, INT_MIN},
        {Curve::kCurveExponential, 0, 127, true, INT_MAX % 128},
        {Curve::kCurveSquare, 0, -130, true, 128 - (130 * 130) % 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encoder.AddClicks(c.curve, Testing::EncoderEventOf(2, c.clicks), c.value, &wide, c.wrap),
                  c.result)
            << "curve " << c.curve << " from " << c.value << " by " << c.clicks;
    // 126 + 3 on 0..127, wrapped, is 135 - 128.
    EXPECT_EQ(encoder.AddClicks(Curve::kCurveLinear, Testing::EncoderEventOf(2, 3), 126, &wide, true), 1);
    // Three clicks squared add 9, and 126 + 9 is 135, which wraps to 7.
    EXPECT_EQ(encoder.AddClicks(Curve::kCurveSquare, Testing::EncoderEventOf(2, 3), 126, &wide, true), 7);
    wide.Set(ParameterValue(10));
    // This overload takes its starting value from the object: 10 - 9 is 1.
    EXPECT_EQ(encoder.AddClicks(Curve::kCurveSquare, Testing::EncoderEventOf(2, -3), &wide, false), 1);
}

TEST_F(EventHandlerFramework, EncoderAndAnalogEditsAreBoundedByTheDescriptor)
{
    FrameworkEncoder encoder(2);
    wide.Set(ParameterValue(10));
    for (Curve curve :
         {Curve::kCurveLinear, Curve::kCurveSquare, Curve::kCurveExponential, Curve::kCurveScaled})
        for (int clicks : {-127, -1, 1, 127})
        {
            // CurvedValue gives a fraction of the range, not a value in 0..127; the check leaves a
            // little slack above 1. It does not write the object, as the edit below still starts
            // from 10.
            const float wrapped = encoder.CurvedValue(curve, Testing::EncoderEventOf(2, clicks), &wide, true);
            EXPECT_TRUE(wrapped >= 0.0f && wrapped <= 1.01f) << curve << " " << clicks << " " << wrapped;
        }
    EXPECT_TRUE(encoder.DefaultEdit(Testing::EncoderEventOf(2, 1), &wide));
    EXPECT_EQ(wide.GetValue(), ParameterValue(11));
    // From 11, 127 clicks go far past the maximum, and the default edit stops at 127 instead of
    // wrapping.
    EXPECT_TRUE(encoder.DefaultEdit(Testing::EncoderEventOf(2, 127), &wide));
    EXPECT_EQ(wide.GetValue(), ParameterValue(127));
    EXPECT_FALSE(encoder.DefaultEdit(Testing::EncoderEventOf(2, 1), nullptr));
    // This encoder was never given a state, so it has no bound object to edit and refuses the
    // event.
    EXPECT_FALSE(encoder.HandleEvent(Testing::EncoderEventOf(2, 1))) << "no current state";

    FrameworkAnalog slider(3);
    slider.AddMainParameter("Normal", "|Mode|Knob");
    // Binds Knob directly on the handler, without a registry; HandleEvent depends on this having
    // been done.
    slider.SetCurrentState("Normal", false);
    struct Case
    {
        int raw;
        int written;
    };
    // Raw values within 0..1023 arrive unchanged because Knob has the same range. Values outside
    // it are clamped: 5000 is written as 1023 and -5 as 0.
    for (const Case& c : {Case{1023, 1023}, Case{0, 0}, Case{512, 512}, Case{5000, 1023}, Case{-5, 0}})
    {
        knob.writes.clear();
        EXPECT_TRUE(slider.HandleEvent(Testing::AnalogEventOf(3, c.raw)));
        ASSERT_EQ(knob.writes.size(), 1u);
        EXPECT_EQ(knob.writes[0].value, ParameterValue(c.written)) << c.raw;
        EXPECT_EQ(knob.writes[0].changeType, Object::ChangeTypeUser);
        EXPECT_FALSE(knob.writes[0].wait);
    }
}
