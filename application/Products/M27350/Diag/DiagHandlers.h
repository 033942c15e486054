/*
 * Binds panel switches, analog controls and the built-in keyboard to input handlers for the
 * factory test. A concrete class for a switch or analog control adds only a fixed id and its class
 * name as text, and passes them to a shared base that declares the event method. Events from
 * different controls of one kind thus reach the same code, and the stored id, name and flag are
 * what sets the handlers apart.
 */
#pragma once

#include "Object/Object.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350::Diag
{
// A switch handler: the test's dispatch, then the base's default edit
// unless the class leaves it out (the event is not used further).
class DiagSwitchHandler : public EventHandlerBase::SwitchHandlerBase
{
  public:
    // The name is kept as a pointer and not copied here, so it must outlive the handler. The
    // classes below pass string literals, which last for the whole program.
    DiagSwitchHandler(int id, const char* className, bool defaultEdit)
        : SwitchHandlerBase(id), mClassName(className), mDefaultEdit(defaultEdit)
    {
    }
    // No switch class below overrides this, so a change here reaches all of them. A single switch
    // that needs its own behaviour can be told apart by its id, name or flag.
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    const char* GetClassName() const { return mClassName; }
    // Fixed at construction. It is false for ids 4, 41 and 43 and true for the other switches from
    // 5 to 42.
    bool UsesDefaultEdit() const { return mDefaultEdit; }

  private:
    const char* mClassName;
    bool mDefaultEdit;
};

// Base of the analog controls. Unlike a switch handler it carries no default-edit flag, so no
// analog class can opt in or out through its constructor.
class DiagAnalogHandler : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    DiagAnalogHandler(int id, const char* className) : AnalogValueHandlerBase(id), mClassName(className) {}
    bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
    const char* GetClassName() const { return mClassName; }

  private:
    const char* mClassName;
};

// Adds a second base to a switch handler for a class that must also be told of changes. The
// inherited constructor takes only the id, name and flag, and Object::Listener is
// default-constructed, so the object to follow is not given here.
class DiagListeningSwitchHandler : public DiagSwitchHandler, public Object::Listener
{
  public:
    using DiagSwitchHandler::DiagSwitchHandler;
};

// The switch handlers, each with its switch id; a listening one also
// follows a parameter.
class SwitchHandler_TubeOn final : public DiagSwitchHandler
{
  public:
    // Static, so the constructor can pass it to the base before any member of the object exists,
    // and other code can read the id without an object.
    static constexpr int kId = 4;
    // The name is typed by hand and does not follow the class, so a rename must change both. The
    // false leaves out the default edit.
    SwitchHandler_TubeOn() : DiagSwitchHandler(kId, "SwitchHandler_TubeOn", false) {}
};
class SwitchHandler_Master_OctaveUp final : public DiagSwitchHandler
{
  public:
    // The ids run on without a gap from here to 43, so a new switch has to take a number outside 4
    // to 43 unless others are renumbered.
    static constexpr int kId = 5;
    SwitchHandler_Master_OctaveUp() : DiagSwitchHandler(kId, "SwitchHandler_Master_OctaveUp", true) {}
};
// Up comes before down: 5, then 6. The later Inc and Dec pairs keep this order, as with 11 and 12.
class SwitchHandler_Master_OctaveDown final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 6;
    SwitchHandler_Master_OctaveDown() : DiagSwitchHandler(kId, "SwitchHandler_Master_OctaveDown", true) {}
};
// The four part switches are consecutive, so taking 7 from their ids gives an index from 0 to 3.
class SwitchHandler_PartSelect_Organ final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 7;
    SwitchHandler_PartSelect_Organ() : DiagSwitchHandler(kId, "SwitchHandler_PartSelect_Organ", true) {}
};
class SwitchHandler_PartSelect_E_Piano final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 8;
    SwitchHandler_PartSelect_E_Piano() : DiagSwitchHandler(kId, "SwitchHandler_PartSelect_E_Piano", true) {}
};
class SwitchHandler_PartSelect_Piano final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 9;
    SwitchHandler_PartSelect_Piano() : DiagSwitchHandler(kId, "SwitchHandler_PartSelect_Piano", true) {}
};
class SwitchHandler_PartSelect_KeyLayer final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 10;
    SwitchHandler_PartSelect_KeyLayer() : DiagSwitchHandler(kId, "SwitchHandler_PartSelect_KeyLayer", true) {}
};
class SwitchHandler_Organ_VariationInc final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 11;
    SwitchHandler_Organ_VariationInc() : DiagSwitchHandler(kId, "SwitchHandler_Organ_VariationInc", true) {}
};
class SwitchHandler_Organ_VariationDec final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 12;
    SwitchHandler_Organ_VariationDec() : DiagSwitchHandler(kId, "SwitchHandler_Organ_VariationDec", true) {}
};
class SwitchHandler_Organ_Type final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 13;
    SwitchHandler_Organ_Type() : DiagSwitchHandler(kId, "SwitchHandler_Organ_Type", true) {}
};
class SwitchHandler_Organ_UpperLower final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 14;
    SwitchHandler_Organ_UpperLower() : DiagSwitchHandler(kId, "SwitchHandler_Organ_UpperLower", true) {}
};
class SwitchHandler_Organ_Split final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 15;
    SwitchHandler_Organ_Split() : DiagSwitchHandler(kId, "SwitchHandler_Organ_Split", true) {}
};
class SwitchHandler_Organ_Percussion final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 16;
    SwitchHandler_Organ_Percussion() : DiagSwitchHandler(kId, "SwitchHandler_Organ_Percussion", true) {}
};
class SwitchHandler_Organ_VibCho final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 17;
    SwitchHandler_Organ_VibCho() : DiagSwitchHandler(kId, "SwitchHandler_Organ_VibCho", true) {}
};
class SwitchHandler_Organ_Rotary final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 18;
    SwitchHandler_Organ_Rotary() : DiagSwitchHandler(kId, "SwitchHandler_Organ_Rotary", true) {}
};
// Starts a group of three ids: Inc 19, Dec 20, Type 21. The Piano and KeyLayer groups repeat the
// pattern from 22 and 25, so adding 3 leads to the same switch of the next group.
class SwitchHandler_E_Piano_VariationInc final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 19;
    SwitchHandler_E_Piano_VariationInc() : DiagSwitchHandler(kId, "SwitchHandler_E_Piano_VariationInc", true)
    {
    }
};
class SwitchHandler_E_Piano_VariationDec final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 20;
    SwitchHandler_E_Piano_VariationDec() : DiagSwitchHandler(kId, "SwitchHandler_E_Piano_VariationDec", true)
    {
    }
};
class SwitchHandler_E_Piano_Type final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 21;
    SwitchHandler_E_Piano_Type() : DiagSwitchHandler(kId, "SwitchHandler_E_Piano_Type", true) {}
};
class SwitchHandler_Piano_VariationInc final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 22;
    SwitchHandler_Piano_VariationInc() : DiagSwitchHandler(kId, "SwitchHandler_Piano_VariationInc", true) {}
};
class SwitchHandler_Piano_VariationDec final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 23;
    SwitchHandler_Piano_VariationDec() : DiagSwitchHandler(kId, "SwitchHandler_Piano_VariationDec", true) {}
};
class SwitchHandler_Piano_Type final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 24;
    SwitchHandler_Piano_Type() : DiagSwitchHandler(kId, "SwitchHandler_Piano_Type", true) {}
};
class SwitchHandler_KeyLayer_VariationInc final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 25;
    SwitchHandler_KeyLayer_VariationInc()
        : DiagSwitchHandler(kId, "SwitchHandler_KeyLayer_VariationInc", true)
    {
    }
};
class SwitchHandler_KeyLayer_VariationDec final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 26;
    SwitchHandler_KeyLayer_VariationDec()
        : DiagSwitchHandler(kId, "SwitchHandler_KeyLayer_VariationDec", true)
    {
    }
};
class SwitchHandler_KeyLayer_Type final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 27;
    SwitchHandler_KeyLayer_Type() : DiagSwitchHandler(kId, "SwitchHandler_KeyLayer_Type", true) {}
};
class SwitchHandler_TouchController_ControlMode final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 28;
    SwitchHandler_TouchController_ControlMode()
        : DiagSwitchHandler(kId, "SwitchHandler_TouchController_ControlMode", true)
    {
    }
};
class SwitchHandler_TouchController_TransposeShift final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 29;
    SwitchHandler_TouchController_TransposeShift()
        : DiagSwitchHandler(kId, "SwitchHandler_TouchController_TransposeShift", true)
    {
    }
};
// Scene_Write stands before the bank pair and the numbered scenes, so the seven Scene ids run from
// 30 to 36.
class SwitchHandler_Scene_Write final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 30;
    SwitchHandler_Scene_Write() : DiagSwitchHandler(kId, "SwitchHandler_Scene_Write", true) {}
};
class SwitchHandler_Scene_BankInc final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 31;
    SwitchHandler_Scene_BankInc() : DiagSwitchHandler(kId, "SwitchHandler_Scene_BankInc", true) {}
};
class SwitchHandler_Scene_BankDec final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 32;
    SwitchHandler_Scene_BankDec() : DiagSwitchHandler(kId, "SwitchHandler_Scene_BankDec", true) {}
};
// A numbered scene's id is its number plus 32: Scene_1 is 33 and Scene_4 is 36. Code that derives
// one from the other needs the four kept together.
class SwitchHandler_Scene_1 final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 33;
    SwitchHandler_Scene_1() : DiagSwitchHandler(kId, "SwitchHandler_Scene_1", true) {}
};
class SwitchHandler_Scene_2 final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 34;
    SwitchHandler_Scene_2() : DiagSwitchHandler(kId, "SwitchHandler_Scene_2", true) {}
};
class SwitchHandler_Scene_3 final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 35;
    SwitchHandler_Scene_3() : DiagSwitchHandler(kId, "SwitchHandler_Scene_3", true) {}
};
class SwitchHandler_Scene_4 final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 36;
    SwitchHandler_Scene_4() : DiagSwitchHandler(kId, "SwitchHandler_Scene_4", true) {}
};
class SwitchHandler_Effects_Type final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 37;
    SwitchHandler_Effects_Type() : DiagSwitchHandler(kId, "SwitchHandler_Effects_Type", true) {}
};
class SwitchHandler_Effects_OnOff final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 38;
    SwitchHandler_Effects_OnOff() : DiagSwitchHandler(kId, "SwitchHandler_Effects_OnOff", true) {}
};
class SwitchHandler_Delay_OnOff final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 39;
    SwitchHandler_Delay_OnOff() : DiagSwitchHandler(kId, "SwitchHandler_Delay_OnOff", true) {}
};
class SwitchHandler_Reverb_OnOff final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 40;
    SwitchHandler_Reverb_OnOff() : DiagSwitchHandler(kId, "SwitchHandler_Reverb_OnOff", true) {}
};
// Passes false like id 4, although its neighbours 40 and 42 pass true, so the flag cannot be
// deduced from the id range.
class SwitchHandler_EqOn final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 41;
    SwitchHandler_EqOn() : DiagSwitchHandler(kId, "SwitchHandler_EqOn", false) {}
};
// The only switch here built on the listening base. Its id equals kDiagAudioTap in the audio
// tests, a separate constant, so renumbering this switch means changing that one too.
class SwitchHandler_TapTempo final : public DiagListeningSwitchHandler
{
  public:
    static constexpr int kId = 42;
    SwitchHandler_TapTempo() : DiagListeningSwitchHandler(kId, "SwitchHandler_TapTempo", true) {}
};
// Highest switch id, 43. It passes false, so a press goes no further than the test's dispatch.
class SwitchHandler_TouchOn final : public DiagSwitchHandler
{
  public:
    static constexpr int kId = 43;
    SwitchHandler_TouchOn() : DiagSwitchHandler(kId, "SwitchHandler_TouchOn", false) {}
};

// The analog value handlers.
class AnalogValueHandler_DamperPedal final : public DiagAnalogHandler
{
  public:
    // Analog ids start again at 0 and overlap those of the switches: 4 is SwitchHandler_TubeOn
    // there and AnalogValueHandler_Touch here. An id therefore identifies a control only together
    // with its kind.
    static constexpr int kId = 0;
    AnalogValueHandler_DamperPedal() : DiagAnalogHandler(kId, "AnalogValueHandler_DamperPedal") {}
};
class AnalogValueHandler_ExpressionPedal final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 1;
    AnalogValueHandler_ExpressionPedal() : DiagAnalogHandler(kId, "AnalogValueHandler_ExpressionPedal") {}
};
class AnalogValueHandler_RotorSpeed final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 2;
    AnalogValueHandler_RotorSpeed() : DiagAnalogHandler(kId, "AnalogValueHandler_RotorSpeed") {}
};
class AnalogValueHandler_TubeDrive final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 3;
    AnalogValueHandler_TubeDrive() : DiagAnalogHandler(kId, "AnalogValueHandler_TubeDrive") {}
};
class AnalogValueHandler_Touch final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 4;
    AnalogValueHandler_Touch() : DiagAnalogHandler(kId, "AnalogValueHandler_Touch") {}
};
// First of the four levels, 5 to 8, which follow the same order as the part switches 7 to 10: a
// level's id is 2 less than its part's.
class AnalogValueHandler_Organ_Level final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 5;
    AnalogValueHandler_Organ_Level() : DiagAnalogHandler(kId, "AnalogValueHandler_Organ_Level") {}
};
class AnalogValueHandler_E_Piano_Level final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 6;
    AnalogValueHandler_E_Piano_Level() : DiagAnalogHandler(kId, "AnalogValueHandler_E_Piano_Level") {}
};
class AnalogValueHandler_Piano_Level final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 7;
    AnalogValueHandler_Piano_Level() : DiagAnalogHandler(kId, "AnalogValueHandler_Piano_Level") {}
};
class AnalogValueHandler_KeyLayer_Level final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 8;
    AnalogValueHandler_KeyLayer_Level() : DiagAnalogHandler(kId, "AnalogValueHandler_KeyLayer_Level") {}
};
// Effects, delay and reverb depth are 9, 10 and 11; their on/off switches 38, 39 and 40 are each
// 29 higher.
class AnalogValueHandler_Effects_Depth final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 9;
    AnalogValueHandler_Effects_Depth() : DiagAnalogHandler(kId, "AnalogValueHandler_Effects_Depth") {}
};
class AnalogValueHandler_DelayDepth final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 10;
    AnalogValueHandler_DelayDepth() : DiagAnalogHandler(kId, "AnalogValueHandler_DelayDepth") {}
};
class AnalogValueHandler_ReverbDepth final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 11;
    AnalogValueHandler_ReverbDepth() : DiagAnalogHandler(kId, "AnalogValueHandler_ReverbDepth") {}
};
class AnalogValueHandler_BendLever final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 12;
    AnalogValueHandler_BendLever() : DiagAnalogHandler(kId, "AnalogValueHandler_BendLever") {}
};
// A sensor's id is its number plus 12: TouchSense1 is 13 and TouchSense5 is 17. The names count
// from 1, so an index from 0 is the id minus 13.
class AnalogValueHandler_TouchSense1 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 13;
    AnalogValueHandler_TouchSense1() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense1") {}
};
class AnalogValueHandler_TouchSense2 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 14;
    AnalogValueHandler_TouchSense2() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense2") {}
};
class AnalogValueHandler_TouchSense3 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 15;
    AnalogValueHandler_TouchSense3() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense3") {}
};
class AnalogValueHandler_TouchSense4 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 16;
    AnalogValueHandler_TouchSense4() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense4") {}
};
class AnalogValueHandler_TouchSense5 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 17;
    AnalogValueHandler_TouchSense5() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense5") {}
};
class AnalogValueHandler_TouchSense6 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 18;
    AnalogValueHandler_TouchSense6() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense6") {}
};
class AnalogValueHandler_TouchSense7 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 19;
    AnalogValueHandler_TouchSense7() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense7") {}
};
class AnalogValueHandler_TouchSense8 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 20;
    AnalogValueHandler_TouchSense8() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense8") {}
};
// Highest analog id, 21, from 9 + 12. A table indexed directly by analog id needs 22 entries.
class AnalogValueHandler_TouchSense9 final : public DiagAnalogHandler
{
  public:
    static constexpr int kId = 21;
    AnalogValueHandler_TouchSense9() : DiagAnalogHandler(kId, "AnalogValueHandler_TouchSense9") {}
};

// Derives from the keyboard base directly, so it has no class-name getter, no default-edit flag
// and no kId. Code that treats the handlers alike cannot count on these.
class KeyboardHandler_BuiltIn final : public EventHandlerBase::KeyboardHandlerBase
{
  public:
    // The id is fixed at 0. The damper pedal's analog handler has id 0 too, and only the base
    // class separates them.
    KeyboardHandler_BuiltIn() : KeyboardHandlerBase(0) {}
    // Takes keyboard events only; switch and analog events have their own types and cannot be
    // passed here.
    bool HandleEvent(const TavuProtocolMessage::KeyboardEvent& event) override;
};
} // namespace Quorvane::M27350::Diag
