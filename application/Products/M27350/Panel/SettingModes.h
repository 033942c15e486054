#pragma once

#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
class SwitchHandler_Repeat;

// What sets one setting mode apart from the others.
struct SettingModeRow
{
    enum Stepping : int
    {
        kRepeat,
        kRepeatMidiChannel,
        kSingleStep,
    };
    static constexpr int kMaxStepSwitches = 4;
    static constexpr int kMaxIndicators = 2;

    int kind;
    const char* name;
    // 0: none; the leave switch of the effect-type modes keeps the type.
    int cancelId;
    int returnId;
    Stepping stepping;
    // Up, down, up, down; 0 ends the list.
    int stepIds[kMaxStepSwitches];
    int indicatorIds[kMaxIndicators];
    int displaySetId;
    const char* displayLabel;
    bool tubeLeds;
    // The effect-type modes' knob-function switch and knob; 0 for none.
    int knobSwitchId;
    int knobId;
};
// Null outside 1..12.
const SettingModeRow* FindSettingModeRow(int mode);

// A setting mode built from its row: step switches, leave switches,
// indicator LEDs and the setting's display.
class SettingModePanelEventHandler : public EventHandlerBase
{
  public:
    explicit SettingModePanelEventHandler(const SettingModeRow& row);
    ~SettingModePanelEventHandler() override;

  private:
    void Initialize(const SettingModeRow& row);

    // Their ticks must be over before any handler of the set goes.
    SwitchHandler_Repeat* mRepeatSwitches[SettingModeRow::kMaxStepSwitches] = {};
};

// Null outside 1..12.
EventHandlerBase* MakeSettingModeHandler(int mode);

class MasterTuningPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    MasterTuningPanelEventHandler();
};

class MidiChannelPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    MidiChannelPanelEventHandler();
};

class LowerMidiChannelPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    LowerMidiChannelPanelEventHandler();
};

class AutoPowerOffPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    AutoPowerOffPanelEventHandler();
};

class JEXLogoPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    JEXLogoPanelEventHandler();
};

class KeyVelocityCurvePanelEventHandler : public SettingModePanelEventHandler
{
  public:
    KeyVelocityCurvePanelEventHandler();
};

class OrganTriggerPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    OrganTriggerPanelEventHandler();
};

class PedalControlPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    PedalControlPanelEventHandler();
};

// The edited effect is heard alone while the mode lasts; the sections'
// on/off states from the start come back when it ends.
class EffectTypeSettingPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    static constexpr const char* kDelayOnPath = "|M27350|Delay|Section On/Off";
    static constexpr const char* kReverbOnPath = "|M27350|Reverb|Section On/Off";

    EffectTypeSettingPanelEventHandler(const SettingModeRow& row, bool delaySolo);
    ~EffectTypeSettingPanelEventHandler() override;

  private:
    bool mDelayWasOn = false;
    bool mReverbWasOn = false;
};

class ReverbTypePanelEventHandler : public EffectTypeSettingPanelEventHandler
{
  public:
    ReverbTypePanelEventHandler();
};

class DelayTypePanelEventHandler : public EffectTypeSettingPanelEventHandler
{
  public:
    DelayTypePanelEventHandler();
};

class LocalControlPanelEventHandler : public SettingModePanelEventHandler
{
  public:
    LocalControlPanelEventHandler();
};

class VortellePanelEventHandler : public SettingModePanelEventHandler
{
  public:
    VortellePanelEventHandler();
};
} // namespace Quorvane::M27350
