#pragma once

#include "KeyEntryControllers.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// An octave switch steps the octave on its release; both held together
// toggle the transposition, or take the next key as its value.
class SwitchHandler_Master_OctaveBase : public EventHandlerBase::SwitchHandlerBase, public IgnoreKeyController
{
  public:
    static constexpr const char* kOctavePath = "|M27350|Scene Control|Octave";
    static constexpr const char* kTransposeOnOffPath = "|M27350|Transpose|On/Off";
    static constexpr const char* kTransposeState = "Transpose";
    static constexpr const char* kTransposeWithKeyState = "Transpose With Key";

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  protected:
    SwitchHandler_Master_OctaveBase(int switchId, int partnerId, int step);

  private:
    int mPartnerId;
    int mStep;
    // A release whose press came before this handler existed does nothing.
    bool mNoPressSeen = true;
};

class SwitchHandler_Master_OctaveUp : public SwitchHandler_Master_OctaveBase
{
  public:
    SwitchHandler_Master_OctaveUp();
};

class SwitchHandler_Master_OctaveDown : public SwitchHandler_Master_OctaveBase
{
  public:
    SwitchHandler_Master_OctaveDown();
};

// Toggles one on/off parameter on the press (or, with the off trigger, on
// the release).
class SwitchHandler_OnOff : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_OnOff(int switchId);

    void SetOffTrigger(bool onRelease) { mOffTrigger = onRelease; }
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  private:
    bool mOffTrigger = false;
    // A release acts only after a press this handler saw.
    bool mPressSeen = false;
};

// Toggles its section on the release unless the section's depth knob was
// turned meanwhile, in which case the knob edited the section's control.
class SwitchHandler_OnOff_CancelExec : public SwitchHandler_OnOff
{
  public:
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";
    static constexpr const char* kControlState = "Control";

    explicit SwitchHandler_OnOff_CancelExec(int switchId);

    // Called by the depth knob's handler when it moves in its "Control" state.
    void SetCancelExec() { mCancelExec = true; }
    void SetCurrentAnalogState(TavuProtocolMessage::SwitchEvent::Type type, int analogId);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  private:
    bool mCancelExec = false;
    int mPanelModeIndex;
    int mShiftMode = -1;
    int mKnobId = -1;
};
} // namespace Quorvane::M27350
