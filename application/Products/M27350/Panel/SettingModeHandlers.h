#pragma once

#include <mutex>
#include <string>

#include "CombinationController.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane::M27350
{
// The setting that a setting kind (1 to 12, the setting mode's index) edits.
struct SettingKindRow
{
    const char* stateName;
    const char* path;
};
// Null outside 1..12.
const SettingKindRow* FindSettingKind(int kind);

// A step switch that steps once at the press, again 500 ms later and then
// every 100 ms while held. Pressed together with its partner it is blocked
// (and for the master tune resets it to 0) until both are up again.
class SwitchHandler_Repeat : public EventHandlerBase::SwitchHandlerBase,
                             public SharedThreadTimer,
                             public CombinationController
{
  public:
    enum EOperation : int32_t
    {
        kIncrement = 0,
        kDecrement = 1,
    };
    static constexpr const char* kCombinationState = "Combination";
    static constexpr int kFirstDelayMs = 500;
    static constexpr int kRepeatMs = 100;

    SwitchHandler_Repeat(int id, int kind, EOperation operation, int partnerId);
    ~SwitchHandler_Repeat() override;

    bool SetCurrentState(const std::string& name, bool force) override;
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  protected:
    void TimerCallback() override;
    void ProcessCombinationOn() override;
    void ProcessCombinationOff() override;
    // One step of the setting.
    virtual void ProcessValue();

    EOperation GetOperation() const { return mOperation; }
    int GetKind() const { return mKind; }

  private:
    // Both switches of a pair share it: their states and steps change from
    // each one's timer and from "Front Panel".

    EOperation mOperation;
    TavuProtocolMessage::SwitchEvent mPressEvent;
    bool mFirstDelay = false;
    int mKind;
    // Set while the tick runs, so that stopping from inside it never waits.
    bool mInTick = false;
};

// The step switch of the two MIDI channels: it never lands on the other
// channel's value, and its steps are internal changes.
class SwitchHandler_Repeat_MidiChannel : public SwitchHandler_Repeat
{
  public:
    SwitchHandler_Repeat_MidiChannel(int id, int kind, EOperation operation, int partnerId);

  protected:
    void ProcessValue() override;

  private:
    int mOtherChannelIndex = -1;
};

// One step per press, clamped at the range ends.
class SwitchHandler_SettingInc : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SwitchHandler_SettingInc(int id, int kind);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

class SwitchHandler_SettingDec : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SwitchHandler_SettingDec(int id, int kind);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// Restores the setting found when the mode was built and leaves to mode 0.
class SwitchHandler_SettingCancel : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SwitchHandler_SettingCancel(int id, int kind);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

    int GetSavedValue() const { return mSavedValue; }

  private:
    int mPanelModeIndex;
    int mSavedValue = 0;
};

// Leaves to mode 0 keeping the setting.
class SwitchHandler_SettingReturn : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_SettingReturn(int id);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// The leave switch of the delay-type and reverb-type modes.
class SwitchHandler_Process : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SwitchHandler_Process(int id, int kind);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  private:
    int mKind;
};

// While held, the section's knob edits "Control" instead of "Depth".
class SwitchHandler_Control_Shift : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_Control_Shift(int id);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void SetCurrentAnalogState(TavuProtocolMessage::SwitchEvent::Type type, int knob);
};

class AnalogValueHandler_Delay_Reverb : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    static constexpr const char* kControlState = "Control";

    explicit AnalogValueHandler_Delay_Reverb(int id);
    bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
};
} // namespace Quorvane::M27350
