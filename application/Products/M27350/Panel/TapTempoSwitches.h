#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "M27350ExternalMidiMessageSender.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// Successive presses set the scene tempo from the averaged interval between
// them; nothing while the instrument follows an external clock.
class SwitchHandler_TapTempo : public EventHandlerBase::SwitchHandlerBase, public Object::Listener
{
  public:
    static constexpr int kSwitchId = 42;
    static constexpr const char* kTempoPath = "|M27350|Scene Control|Tempo";
    static constexpr const char* kExternalClockPath = "|System Preferences|Using External Clock";
    static constexpr const char* kPerformancePath = "|Current Performance";
    static constexpr unsigned kMaxTapCount = 16;
    static constexpr float kPauseMs = 2000.0f;

    using Clock = std::function<double()>;

    // The clock gives milliseconds; by default the high-resolution counter.
    explicit SwitchHandler_TapTempo(Clock clock = {});
    ~SwitchHandler_TapTempo() override;

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void CalcNewTempo(const ObjectRef& tempo, float interval);
    void CancelTapTempo();
    void ChildChanged(Object* parent, int index, Object* child) override;

    unsigned GetTapCount();

  private:
    Clock mClock;
    double mLastTapTime;
    // Taps run on the panel's thread and the restart on the client's: both
    // change the sequence only under this lock.
    std::mutex mMutex;
    unsigned mTapCount = 0;
    float mAveragedInterval = 0.0f;
    ObjectRef mPerformance;
    int mExternalClockIndex;
};

// Steps the touch bars' target and sends the new one as a control change.
class SwitchHandler_TouchController_ControlMode : public EventHandlerBase::SwitchHandlerBase,
                                                  public ExternalMidiMessageSenderForClient
{
  public:
    static constexpr int kSwitchId = 28;
    static constexpr const char* kTargetPath = "|M27350|Matrix Control|Target";

    SwitchHandler_TouchController_ControlMode();
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// The shift switch: the others read whether it is held; its own events only
// end the organ upper/lower switch's marker state.
class SwitchHandler_TouchController_TransposeShift : public EventHandlerBase::SwitchHandlerBase
{
  public:
    static constexpr int kSwitchId = 29;
    static constexpr const char* kWithUpperLowerState = "With UpperLower";

    SwitchHandler_TouchController_TransposeShift();
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};
} // namespace Quorvane::M27350
