#pragma once

#include "KeyEntryControllers.h"
#include "M27350ExternalMidiMessageSender.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// Recalls its scene of the current bank, or reverts it when it is already
// the selected one. With shift it opens a setting mode; with the Rotary
// switch held it picks the rotary-speaker type.
class SwitchHandler_Scene : public EventHandlerBase::SwitchHandlerBase,
                            public ExternalMidiMessageSenderForClient
{
  public:
    static constexpr int kFirstSwitchId = 33;
    static constexpr int kRotarySwitchId = 18;
    static constexpr const char* kScenePath = "|M27350|Scene Control|Scene";
    static constexpr const char* kTriggerRevertPath = "|M27350|Scene Control|Trigger Revert Scene";
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";
    static constexpr const char* kVortelleControllerPath = "|System Preferences|Enable Vortelle Controller";
    static constexpr const char* kVortelleRotaryTypePath = "|M27350|Scene Control|Vortelle Rotary Type";
    static constexpr const char* kRotaryNoAssignState = "NoAssign";

    // Switches 33 to 36 are scenes 0 to 3.
    explicit SwitchHandler_Scene(int switchId);

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    bool EditScene(const TavuProtocolMessage::SwitchEvent& event);

  private:
    void SelectRotaryType();

    int mScene;
    int mTriggerRevertIndex;
    int mPanelModeIndex;
};

// Steps the scene bank on the release that follows a press it saw; both
// bank switches held together open the demo song mode instead.
class SwitchHandler_Scene_BankBase : public EventHandlerBase::SwitchHandlerBase,
                                     public EnterDemoController,
                                     public ExternalMidiMessageSenderForClient
{
  public:
    static constexpr const char* kSceneBankPath = "|M27350|Scene Control|Scene Bank";
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  protected:
    SwitchHandler_Scene_BankBase(int switchId, int step, int shiftMode);

  private:
    int mStep;
    int mShiftMode;
    int mPanelModeIndex;
    bool mPressSeen = false;
};

// Switch 31: one bank down, towards bank A; with shift "Save .SCE File".
class SwitchHandler_Scene_BankInc : public SwitchHandler_Scene_BankBase
{
  public:
    SwitchHandler_Scene_BankInc();
};

// Switch 32: one bank up, towards bank D; with shift "Load .SCE File".
class SwitchHandler_Scene_BankDec : public SwitchHandler_Scene_BankBase
{
  public:
    SwitchHandler_Scene_BankDec();
};

// Switch 30 opens the scene-write mode, with or without shift.
class SwitchHandler_Scene_Write : public EventHandlerBase::SwitchHandlerBase
{
  public:
    static constexpr int kSwitchId = 30;
    static constexpr int kWriteSceneMode = 13;
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";

    SwitchHandler_Scene_Write();

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// Registers the scene, bank and write switches in the set's order.
void AddSceneSwitches(EventHandlerBase& set);
} // namespace Quorvane::M27350
