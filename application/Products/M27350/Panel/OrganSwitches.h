#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KeyEntryControllers.h"
#include "M27350ExternalMidiMessageSender.h"
#include "OctaveOnOffSwitches.h"
#include "OrganTypeChecker.h"
#include "PlayingModeAccess.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// What an organ-type rule chose.
struct OrganTypeRuleChoice
{
    // Null leaves the state as it is.
    const char* state = nullptr;
    bool force = false;
    // A parameter the rule also switches off (a user change, not waiting).
    const char* switchedOffPath = nullptr;
};

// An organ switch whose binding depends on the emulated organ: its rule
// selects the state for the current organ type.
//
// The rule runs on the thread that delivers notifications while events
// (and other handlers' state changes) come on the panel's thread. The
// binding keeps itself whole under its own lock, and an event reads it
// once (GetCurrentBinding). mRuleMutex only makes reading the organ type
// and selecting the state it chose one step, so that of two rule runs the
// one that read the later type selects last; the chosen state's paths
// resolve and the rule's own write goes out after it is free, so neither
// an event nor another rule run waits for a lookup.
// A most-derived class starts following the checker at the end of its
// constructor and stops first thing in its destructor, while its rule
// still exists.
template <class Base> class OrganTypeSwitch : public Base, public OrganTypeChecker::Listener
{
  public:
    template <class... Args> explicit OrganTypeSwitch(Args&&... args) : Base(std::forward<Args>(args)...) {}
    ~OrganTypeSwitch() override { StopFollowingOrganType(); }

    void OrganTypeChanged(OrganStatusEnum::OrganType /*type*/) override { ReapplyRule(); }

  protected:
    // The state for the organ type; any other value than the three organs
    // leaves it as it is. Runs under mRuleMutex: it reads only what the
    // handler holds, and resolves nothing.
    virtual OrganTypeRuleChoice ChooseOrganTypeState(OrganStatusEnum::OrganType type) = 0;

    void ReapplyRule()
    {
        OrganTypeRuleChoice choice;
        std::vector<EventHandlerBase::ObjectRef> released;
        {
            std::lock_guard<std::mutex> lock(mRuleMutex);
            mRuleType = OrganTypeChecker::GetInstance()->GetCurrentOrganType();
            choice = ChooseOrganTypeState(mRuleType);
            if (choice.state != nullptr)
                this->SelectCurrentState(choice.state, released);
        }
        released.clear();
        if (choice.state != nullptr)
            this->ConnectCurrentState(choice.force);
        if (choice.switchedOffPath != nullptr)
            PlayingMode::WriteInteger(choice.switchedOffPath, 0, Object::ChangeTypeUser, false);
    }
    void StartFollowingOrganType()
    {
        if (mFollowing)
            return;
        mFollowing = true;
        OrganTypeChecker* checker = OrganTypeChecker::GetInstance();
        checker->AddListener(this);
        // A change told before the listener was in place is not told again.
        bool missed = false;
        {
            std::lock_guard<std::mutex> lock(mRuleMutex);
            missed = checker->GetCurrentOrganType() != mRuleType;
        }
        if (missed)
            ReapplyRule();
    }
    void StopFollowingOrganType()
    {
        if (!mFollowing)
            return;
        mFollowing = false;
        OrganTypeChecker::GetInstance()->RemoveListenerAndWait(this);
    }

  private:
    std::mutex mRuleMutex;
    OrganStatusEnum::OrganType mRuleType = OrganStatusEnum::TW3;
    // Changed only on the threads that build and delete the mode.
    bool mFollowing = false;
};

// Upper/Lower (14): selects the manual the organ plays and sends it as a
// control change; with shift held and the organ split off it shows the
// lower manual's registration and back.
class SwitchHandler_Organ_UpperLower : public OrganTypeSwitch<EventHandlerBase::SwitchHandlerBase>,
                                       public ExternalMidiMessageSenderForClient
{
  public:
    static constexpr int kSwitchId = 14;
    static constexpr const char* kUpperLowerPath = "|M27350|Organ|UpperLower";
    static constexpr const char* kOrganSplitPath = "|M27350|Organ|Organ Split";
    static constexpr const char* kNoAssignState = "NoAssign";
    static constexpr int kUpper = 0;
    static constexpr int kLower = 1;
    static constexpr int kShowLower = 2;

    SwitchHandler_Organ_UpperLower();
    ~SwitchHandler_Organ_UpperLower() override;

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void SetParameter();

  protected:
    OrganTypeRuleChoice ChooseOrganTypeState(OrganStatusEnum::OrganType type) override;

  private:
    // The manual shown again when "Show Lower" ends.
    int mSavedManual = 0;
};

// Split (15): toggles the organ split on the release; held, the next key
// struck sets the split point (the keyboard handler's business).
class SwitchHandler_Organ_Split : public OrganTypeSwitch<EventHandlerBase::SwitchHandlerBase>,
                                  public IgnoreKeyController
{
  public:
    static constexpr int kSwitchId = 15;
    static constexpr const char* kOrganSplitState = "Organ Split";
    static constexpr const char* kOrganCompactState = "Organ Compact";
    static constexpr const char* kWithKeyboardSplitState = "With Keyboard Organ Split";

    SwitchHandler_Organ_Split();
    ~SwitchHandler_Organ_Split() override;

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void SetOrganSplit();

  protected:
    OrganTypeRuleChoice ChooseOrganTypeState(OrganStatusEnum::OrganType type) override;

  private:
    // A release whose press came before this handler existed toggles nothing.
    bool mPressSeen = false;
};

// Percussion (16): toggles the percussion on the press; nothing on the
// JEX organ.
class SwitchHandler_Organ_Percussion : public OrganTypeSwitch<SwitchHandler_OnOff>
{
  public:
    static constexpr int kSwitchId = 16;
    static constexpr const char* kPercussionPath = "|M27350|Organ|Percussion";
    static constexpr const char* kPercussionState = "Percussion";
    static constexpr const char* kNoAssignState = "NoAssign";
    static constexpr const char* kMtbState = "MTB";

    SwitchHandler_Organ_Percussion();
    ~SwitchHandler_Organ_Percussion() override;

    void SetParameter();

  protected:
    OrganTypeRuleChoice ChooseOrganTypeState(OrganStatusEnum::OrganType type) override;
};

// Vibrato/Chorus (17): toggles the vibrato/chorus on the press; on the
// TW-3 its state follows the manual selected.
class SwitchHandler_Organ_VibCho : public OrganTypeSwitch<SwitchHandler_OnOff>, public Object::Listener
{
  public:
    static constexpr int kSwitchId = 17;
    static constexpr const char* kVibratoChorusPath = "|M27350|Organ|Vibrato/Chorus";
    static constexpr const char* kUpperLowerPath = "|M27350|Organ|UpperLower";
    static constexpr const char* kUpperState = "Upper";
    static constexpr const char* kLowerState = "Lower";

    SwitchHandler_Organ_VibCho();
    ~SwitchHandler_Organ_VibCho() override;

    void ObjectValueChanged(Object* object) override;
    void SetParameter();

  protected:
    OrganTypeRuleChoice ChooseOrganTypeState(OrganStatusEnum::OrganType type) override;

  private:
    ObjectRef mUpperLower;
};

// Rotary (18): toggles the rotary speaker on the release, the organ's own
// or, with the external rotary controller in use, the scene's.
class SwitchHandler_Organ_Rotary : public OrganTypeSwitch<EventHandlerBase::SwitchHandlerBase>,
                                   public Object::Listener
{
  public:
    static constexpr int kSwitchId = 18;
    static constexpr const char* kVortelleRotaryEnablePath = "|M27350|Scene Control|Vortelle Rotary Enable";
    static constexpr const char* kOrganRotaryEnablePath = "|M27350|Organ|Rotary Enable";
    static constexpr const char* kEnableVortellePath = "|System Preferences|Enable Vortelle Controller";
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";
    static constexpr const char* kRotarySpeakerState = "RotarySpeaker";
    static constexpr const char* kTw3RotaryState = "TW3Rotary";
    static constexpr const char* kJexState = "Jex";
    static constexpr const char* kCompactState = "Compact";
    static constexpr const char* kNoAssignState = "NoAssign";

    SwitchHandler_Organ_Rotary();
    ~SwitchHandler_Organ_Rotary() override;

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void ObjectValueChanged(Object* object) override;
    void SetParameter();

  protected:
    OrganTypeRuleChoice ChooseOrganTypeState(OrganStatusEnum::OrganType type) override;

  private:
    int mEnableVortelleIndex;
    // The preference listened to, as first resolved.
    ObjectRef mEnableVortelle;
    bool mPressSeen = false;
};
} // namespace Quorvane::M27350
