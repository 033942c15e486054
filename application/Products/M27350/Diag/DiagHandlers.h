#pragma once

#include "Object/Object.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350::Diag
{
// The handler classes, one row each: switch id, name and kind (Edit: the
// base's default edit follows the dispatch; NoEdit: the event is not used
// further; Listener: Edit, and a parameter listener).
#define QUORVANE_DIAG_SWITCH_HANDLERS(X)                                                                     \
    X(4, TubeOn, NoEdit)                                                                                     \
    X(5, Master_OctaveUp, Edit)                                                                              \
    X(6, Master_OctaveDown, Edit)                                                                            \
    X(7, PartSelect_Organ, Edit)                                                                             \
    X(8, PartSelect_E_Piano, Edit)                                                                           \
    X(9, PartSelect_Piano, Edit)                                                                             \
    X(10, PartSelect_KeyLayer, Edit)                                                                         \
    X(11, Organ_VariationInc, Edit)                                                                          \
    X(12, Organ_VariationDec, Edit)                                                                          \
    X(13, Organ_Type, Edit)                                                                                  \
    X(14, Organ_UpperLower, Edit)                                                                            \
    X(15, Organ_Split, Edit)                                                                                 \
    X(16, Organ_Percussion, Edit)                                                                            \
    X(17, Organ_VibCho, Edit)                                                                                \
    X(18, Organ_Rotary, Edit)                                                                                \
    X(19, E_Piano_VariationInc, Edit)                                                                        \
    X(20, E_Piano_VariationDec, Edit)                                                                        \
    X(21, E_Piano_Type, Edit)                                                                                \
    X(22, Piano_VariationInc, Edit)                                                                          \
    X(23, Piano_VariationDec, Edit)                                                                          \
    X(24, Piano_Type, Edit)                                                                                  \
    X(25, KeyLayer_VariationInc, Edit)                                                                       \
    X(26, KeyLayer_VariationDec, Edit)                                                                       \
    X(27, KeyLayer_Type, Edit)                                                                               \
    X(28, TouchController_ControlMode, Edit)                                                                 \
    X(29, TouchController_TransposeShift, Edit)                                                              \
    X(30, Scene_Write, Edit)                                                                                 \
    X(31, Scene_BankInc, Edit)                                                                               \
    X(32, Scene_BankDec, Edit)                                                                               \
    X(33, Scene_1, Edit)                                                                                     \
    X(34, Scene_2, Edit)                                                                                     \
    X(35, Scene_3, Edit)                                                                                     \
    X(36, Scene_4, Edit)                                                                                     \
    X(37, Effects_Type, Edit)                                                                                \
    X(38, Effects_OnOff, Edit)                                                                               \
    X(39, Delay_OnOff, Edit)                                                                                 \
    X(40, Reverb_OnOff, Edit)                                                                                \
    X(41, EqOn, NoEdit)                                                                                      \
    X(42, TapTempo, Listener)                                                                                \
    X(43, TouchOn, NoEdit)

#define QUORVANE_DIAG_ANALOG_HANDLERS(X)                                                                     \
    X(0, DamperPedal)                                                                                        \
    X(1, ExpressionPedal)                                                                                    \
    X(2, RotorSpeed)                                                                                         \
    X(3, TubeDrive)                                                                                          \
    X(4, Touch)                                                                                              \
    X(5, Organ_Level)                                                                                        \
    X(6, E_Piano_Level)                                                                                      \
    X(7, Piano_Level)                                                                                        \
    X(8, KeyLayer_Level)                                                                                     \
    X(9, Effects_Depth)                                                                                      \
    X(10, DelayDepth)                                                                                        \
    X(11, ReverbDepth)                                                                                       \
    X(12, BendLever)                                                                                         \
    X(13, TouchSense1)                                                                                       \
    X(14, TouchSense2)                                                                                       \
    X(15, TouchSense3)                                                                                       \
    X(16, TouchSense4)                                                                                       \
    X(17, TouchSense5)                                                                                       \
    X(18, TouchSense6)                                                                                       \
    X(19, TouchSense7)                                                                                       \
    X(20, TouchSense8)                                                                                       \
    X(21, TouchSense9)

// A switch handler: the test's dispatch, then the base's default edit
// unless the class's kind leaves it out.
class DiagSwitchHandler : public EventHandlerBase::SwitchHandlerBase
{
  public:
    DiagSwitchHandler(int id, const char* className, bool defaultEdit)
        : SwitchHandlerBase(id), mClassName(className), mDefaultEdit(defaultEdit)
    {
    }
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    const char* GetClassName() const { return mClassName; }
    bool UsesDefaultEdit() const { return mDefaultEdit; }

  private:
    const char* mClassName;
    bool mDefaultEdit;
};

class DiagAnalogHandler : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    DiagAnalogHandler(int id, const char* className) : AnalogValueHandlerBase(id), mClassName(className) {}
    bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
    const char* GetClassName() const { return mClassName; }

  private:
    const char* mClassName;
};

class DiagListeningSwitchHandler : public DiagSwitchHandler, public Object::Listener
{
  public:
    using DiagSwitchHandler::DiagSwitchHandler;
};

#define QUORVANE_DIAG_SWITCH_BASE_Edit DiagSwitchHandler
#define QUORVANE_DIAG_SWITCH_BASE_NoEdit DiagSwitchHandler
#define QUORVANE_DIAG_SWITCH_BASE_Listener DiagListeningSwitchHandler
#define QUORVANE_DIAG_SWITCH_EDITS_Edit true
#define QUORVANE_DIAG_SWITCH_EDITS_NoEdit false
#define QUORVANE_DIAG_SWITCH_EDITS_Listener true

#define QUORVANE_DIAG_SWITCH_CLASS(id, name, kind)                                                           \
    class SwitchHandler_##name final : public QUORVANE_DIAG_SWITCH_BASE_##kind                               \
    {                                                                                                        \
      public:                                                                                                \
        using Base = QUORVANE_DIAG_SWITCH_BASE_##kind;                                                       \
        static constexpr int kId = id;                                                                       \
        static constexpr bool kDefaultEdit = QUORVANE_DIAG_SWITCH_EDITS_##kind;                              \
        SwitchHandler_##name() : Base(id, "SwitchHandler_" #name, kDefaultEdit) {}                           \
    };
QUORVANE_DIAG_SWITCH_HANDLERS(QUORVANE_DIAG_SWITCH_CLASS)
#undef QUORVANE_DIAG_SWITCH_CLASS

#define QUORVANE_DIAG_ANALOG_CLASS(id, name)                                                                 \
    class AnalogValueHandler_##name final : public DiagAnalogHandler                                         \
    {                                                                                                        \
      public:                                                                                                \
        static constexpr int kId = id;                                                                       \
        AnalogValueHandler_##name() : DiagAnalogHandler(id, "AnalogValueHandler_" #name) {}                  \
    };
QUORVANE_DIAG_ANALOG_HANDLERS(QUORVANE_DIAG_ANALOG_CLASS)
#undef QUORVANE_DIAG_ANALOG_CLASS

class KeyboardHandler_BuiltIn final : public EventHandlerBase::KeyboardHandlerBase
{
  public:
    KeyboardHandler_BuiltIn() : KeyboardHandlerBase(0) {}
    bool HandleEvent(const TavuProtocolMessage::KeyboardEvent& event) override;
};
} // namespace Quorvane::M27350::Diag
