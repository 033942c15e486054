#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane::M27350
{
// A variation switch auto-repeats while held and shows the candidate on
// the section's display; the parameter is written once, on the release.
class SwitchHandler_VariationBase : public EventHandlerBase::SwitchHandlerBase,
                                    public SharedThreadTimer,
                                    public Object::Listener
{
  public:
    static constexpr const char* kHoldState = "Hold";
    static constexpr const char* kPresetLedState = "Preset";
    static constexpr const char* kControlledLedState = "Controlled by Switch";
    static constexpr int kShortestPeriodMs = 50;

    ~SwitchHandler_VariationBase() override;

    static void SetRepeatIntervals(int firstMs, int regularMs);

    bool SetCurrentState(const std::string& name, bool force) override;
    virtual bool HandleEventWithCombination(const TavuProtocolMessage::SwitchEvent& event);
    void ObjectValueChanged(Object* object) override;

    int GetRepeatPeriod();

  protected:
    SwitchHandler_VariationBase(int switchId, int partnerId, int ledSetId);

    void TimerCallback() override;
    virtual void NormalProcess() = 0;
    virtual bool CombinationProcess(const TavuProtocolMessage::SwitchEvent& event,
                                    const ObjectRef& parameter) = 0;

    void SetInitState() { SetCurrentState(mNormalStateName, false); }
    void AddToDifference(int step);

    std::string mNormalStateName = kNormalState;

  private:
    void ProcessFirstEventOn();
    void ProcessRepeatedEventOn();
    void ProcessEventOff();
    void DecideValue(const std::string& stateName);
    void ResetDifferenceCount();
    void SetLedState(const char* state);

    static int mFirstIntervalMilliseconds;
    static int mRegularIntervalMilliseconds;

    int mLedSetId;
    int mPartnerId;
    // Timer state: changed on the timer thread, and on the panel's thread
    // only while the timer is stopped.
    bool mFirstRepeatPending = false;
    int mRepeatPeriod = 0;
    std::string mSavedStateName;
    bool mPressSeen = false;
    // The count is stepped on the timer thread and restarted from the
    // client's: both only under this lock, never held across a timer stop.
    std::mutex mCountMutex;
    int mValueAtReset = 0;
    int mDifference = 0;
    ObjectRef mListened;
    bool mListenedIsNormal = false;
    // Rebindings in flight, which the destructor waits out; once it has
    // begun, none starts.
    int mRebindings = 0;
    bool mGoing = false;
    std::condition_variable mRebindingEnded;
};

class SwitchHandler_Section_Variation : public SwitchHandler_VariationBase
{
  public:
    SwitchHandler_Section_Variation(bool down, int switchId, int partnerSwitchId);
    ~SwitchHandler_Section_Variation() override;

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  protected:
    void NormalProcess() override;
    bool CombinationProcess(const TavuProtocolMessage::SwitchEvent& event,
                            const ObjectRef& parameter) override;

  private:
    bool mDown;
};

// Steps the section's type on the press, wrapping from the maximum.
class SwitchHandler_Section_Type : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_Section_Type(int switchId);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};
} // namespace Quorvane::M27350
