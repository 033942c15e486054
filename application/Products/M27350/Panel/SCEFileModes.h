#pragma once

#include <mutex>
#include <string>

#include "CombinationController.h"
#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/UserFileManager.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane
{
class LEDKeeperBase;
}

namespace Quorvane::M27350
{
// The state every handler and LED of the two scene-file modes is in.
constexpr const char* kSCEFileState = "SCE File";

// Leaves to the playing mode in any phase.
class SwitchHandler_SCEFileCancel : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SwitchHandler_SCEFileCancel(int switchId, int mode);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// Decides the file, then confirms it.
class SwitchHandler_SCEFileReturn : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SwitchHandler_SCEFileReturn(int switchId, int mode);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  private:
    int mMode;
};

// Steps the file once at the press, again 800 ms later and then every
// 160 ms while held; held with its partner it steps nothing until both are up.
class SwitchHandler_SCEFileRepeat : public EventHandlerBase::SwitchHandlerBase,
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
    static constexpr int kFirstDelayMs = 800;
    static constexpr int kRepeatMs = 160;

    SwitchHandler_SCEFileRepeat(int switchId, int mode, EOperation operation, int partnerSwitchId);
    ~SwitchHandler_SCEFileRepeat() override;

    bool SetCurrentState(const std::string& name, bool force) override;
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  protected:
    void TimerCallback() override;
    void ProcessCombinationOn() override;
    void ProcessCombinationOff() override;

  private:
    void ProcessOperation();

    int mMode;
    EOperation mOperation;
    bool mFirstRepeat = false;
};

// The mode's scene-bank LED: blinking while choosing, fast while the file
// is written or read, and one second after the end it ends the mode.
class SCEFileQuadMannerLED : public QuadMannerBinaryLED,
                             public PanelElements::UserFileManagerBase::Listener,
                             private SharedThreadTimer
{
  public:
    static constexpr int kReturnDelayMs = 1000;

    SCEFileQuadMannerLED(int ledId, int mode);
    ~SCEFileQuadMannerLED() override;

    void DisplayViewChanged() override;
    void DisplayFileNameChanged(bool nameChanged) override;

  private:
    void TimerCallback() override;

    int mMode;
};

// One of the three displays that together spell the dialogue's word.
class SCEFileText7SegLED : public M27350LEDGroupFor7Seg, public PanelElements::UserFileManagerBase::Listener
{
  public:
    SCEFileText7SegLED(LEDKeeperBase* keeper, std::string name, int setId, int mode);
    ~SCEFileText7SegLED() override;

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
    void DisplayViewChanged() override;
    void DisplayFileNameChanged(bool nameChanged) override;

  private:
    // The four characters of the word, or null to leave the displays.
    const char* ChooseText() const;

    int mMode;
};

// The file's number on the organ display; its dot marks a file that a save
// would overwrite.
class SCEFileValue7SegLED : public M27350LEDGroupFor7Seg, public PanelElements::UserFileManagerBase::Listener
{
  public:
    SCEFileValue7SegLED(LEDKeeperBase* keeper, std::string name, int setId, int mode);
    ~SCEFileValue7SegLED() override;

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
    void UpdateDot(int value) override;
    void DisplayViewChanged() override;
    void DisplayFileNameChanged(bool nameChanged) override;

  private:
    int mMode;
};

// Mode 18: the scenes saved to a scene file on the USB medium.
class SaveSCEFilePanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Save SCE File";

    SaveSCEFilePanelEventHandler();
    ~SaveSCEFilePanelEventHandler() override;

  private:
    void Initialize();
};

// Mode 19: the scenes loaded from a scene file on the USB medium.
class LoadSCEFilePanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Load SCE File";

    LoadSCEFilePanelEventHandler();
    ~LoadSCEFilePanelEventHandler() override;

  private:
    void Initialize();
};
} // namespace Quorvane::M27350
