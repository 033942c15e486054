#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/LED.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane::M27350
{
// Steps through the damper, rotor-speed and control pedal calibrations as
// the keyboard reports each range usable (or the user skips the pedal),
// then hands over to the preload progress mode.
class PedalCalibrationFinishChecker : public LEDParamManager, private SharedThreadTimer
{
  public:
    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void PedalCalibrationFinished() = 0;
    };

    static constexpr const char* kStageNames[4] = {"Damper", "RotorSpeed", "Control", "Finished"};
    static constexpr int kFinishedStage = 3;
    static constexpr int kBackToNormalDelayMs = 1000;
    static constexpr int kPreloadProgressMode = 17;

    PedalCalibrationFinishChecker();
    ~PedalCalibrationFinishChecker() override;

    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    void ObjectValueChanged(Object* object) override;
    void RunUpdate(bool force) override;
    // Ends the current pedal's calibration and goes on.
    void AdvanceTerminal();
    // The skip of a pedal: goes on only while that pedal is calibrated.
    void SkipStage(int stage);

    int GetCurrentStage();

  private:
    void BackToNormal();
    void TimerCallback() override;

    // Stage changes come from the "Client" and "Front Panel" threads, and a
    // listener's writes may come straight back on the same thread.
    std::recursive_mutex mMutex;
    std::vector<Listener*> mListeners;
    int mCurrentStage = 0;
    int mRequestedStage = 0;
    int mEnableIndex = 0;
    int mCanCalibrateIndex = 1;
    int mPanelModeIndex = -1;
    bool mSwitchingState = false;
    bool mBackToNormalArmed = false;
};

// A pedal's skip switch (33 damper, 34 rotor speed, 35 control); it also
// switches its pedal's calibration on and off as the stages pass.
class SwitchHandler_PedalCalibration_Skip : public EventHandlerBase::SwitchHandlerBase,
                                            public PedalCalibrationFinishChecker::Listener
{
  public:
    static constexpr const char* kNoAssignState = "NoAssign";

    SwitchHandler_PedalCalibration_Skip(int id, std::shared_ptr<PedalCalibrationFinishChecker> checker);
    ~SwitchHandler_PedalCalibration_Skip() override;

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void PedalCalibrationFinished() override;

    // What each handler does as a stage begins: its own pedal starts, the
    // previous one ends, the others stay idle.
    void StartCalibrationDamper() { ActOnStage(0); }
    void StartCalibrationRotorSpeed() { ActOnStage(1); }
    void StartCalibrationControl() { ActOnStage(2); }
    void FinishCalibration() { ActOnStage(PedalCalibrationFinishChecker::kFinishedStage); }

  private:
    void ActOnStage(int stage);
    void Start();
    void End();
    void Idle();

    std::shared_ptr<PedalCalibrationFinishChecker> mChecker;
    // 0 damper, 1 rotor speed, 2 control; -1 for another switch.
    int mStage;
};

// One of the progress LEDs 6, 7, 8 and 18.
class PedalCalibrationLED : public TriMannerBinaryLED
{
  public:
    PedalCalibrationLED(int id, int mode);

    void ObjectValueChanged(Object* object) override;
};

// Mode 14: the pedals' calibration at a "pedal-calibration" boot.
class PedalCalibrationPanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Pedal Calibration";
    static constexpr int kMode = 14;

    PedalCalibrationPanelEventHandler();
    ~PedalCalibrationPanelEventHandler() override;

  private:
    void Initialize();

    std::shared_ptr<PedalCalibrationFinishChecker> mChecker;
};
} // namespace Quorvane::M27350
