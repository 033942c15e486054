#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Object/Object.h"
#include "UI/PanelDriver/HandlerData.h"
#include "UI/PanelDriver/LedState.pb.h"

namespace Quorvane
{
// A panel element with a hardware id.
class PanelObjectBase
{
  public:
    PanelObjectBase(std::string name, int id) : mId(id), mName(std::move(name)) {}
    virtual ~PanelObjectBase() = default;
    PanelObjectBase(const PanelObjectBase&) = delete;
    PanelObjectBase& operator=(const PanelObjectBase&) = delete;

    int GetId() const { return mId; }
    const std::string& GetName() const { return mName; }

  private:
    int mId;
    std::string mName;
};

// A lamp with a brightness (0 dark, 127 full) and a blink rate, sent to the
// panel through the panel event manager whenever either changes.
class LEDUnit : public PanelObjectBase
{
  public:
    static constexpr int kMaxBrightness = TavuProtocolMessage::LED_MAX_BRIGHTNESS;

    LEDUnit(std::string name, int id) : PanelObjectBase(std::move(name), id) {}
    explicit LEDUnit(int id) : LEDUnit("", id) {}

    virtual void SetUnitState(const std::string& /*state*/) {}
    virtual void ResetConnection() {}
    virtual void ResendLedCommand() {}
    virtual void UpdateLED();

    void SetCurrentBrightness(int brightness, bool force);
    void SetBlinkRate(TavuProtocolMessage::LedBlinkRate rate, bool force);
    void SetLEDUnitParams(int brightness, TavuProtocolMessage::LedBlinkRate rate, bool force);
    void SetCurrentBrightnessMax();

    int GetCurrentBrightness() const { return mBrightness; }
    TavuProtocolMessage::LedBlinkRate GetBlinkRate() const { return mBlinkRate; }

  protected:
    // Sends the state for a brightness that may differ from the stored one.
    void SendLedState(int brightness);

    // Parameter notices, the panel thread's handlers, LED groups and timers
    // all change a lamp: each change holds this.
    std::unique_lock<std::recursive_mutex> LockUnit() const
    {
        return std::unique_lock<std::recursive_mutex>(mUnitMutex);
    }

    mutable std::recursive_mutex mUnitMutex;
    int mBrightness = 0;
    TavuProtocolMessage::LedBlinkRate mBlinkRate = TavuProtocolMessage::LED_BLINK_RATE_NONE;
};

// The parameter binding of an LED: it listens to the objects of its current
// state and of "Common" and recomputes when any of them changes.
//
// A state change chooses the state under the binding lock alone and resolves
// its paths without any lock (HandlerData), so that a panel event or notice
// meanwhile never waits for a lookup; then the LED listens to what the
// binding holds once it lands, and recomputes under its own lock.
class LEDParamManager : public Object::Listener, public HandlerData
{
  public:
    explicit LEDParamManager(int id) : HandlerData(id) {}
    ~LEDParamManager() override;

    bool SetCurrentState(const std::string& name, bool force) override;
    virtual void RunUpdate(bool force) = 0;

    void RemoveCurrentListner();
    // Stops the notices and waits for any call another thread has begun:
    // the owner calls it while the LED is still whole, before deleting it.
    void StopFollowing();
    // The i-th object of the current state holds a non-zero integer.
    bool IsParameterEnable(int index);

    // Recomputing sends panel commands: never on the sub-rate thread.
    bool IsNotifiedOffTheSubRateThread() const override { return true; }
    // A followed object that dies is forgotten.
    void ObjectDeleted(Object* object) override;

  private:
    // Every resolved object of the current state, then of "Common".
    template <class F> void ForEachFollowed(F&& function);
    // Listens to exactly the objects the binding holds now (none once
    // stopped). Of two state changes that land one after the other, the
    // later one's binding is what the LED follows.
    void FollowCurrentBinding();
    // Stops listening to everything followed; under mFollowedMutex.
    void UnfollowAllLocked();

    // Guards the objects listened to, which state changes on any thread and
    // deletion notices (also on the sub-rate thread) change. Held only while
    // listeners are added or removed, never while a path resolves.
    std::mutex mFollowedMutex;
    std::vector<Object*> mFollowed;
    bool mStopped = false;

    // Holds the LED's own lock (EnterNotification) while it recomputes.
    class Serialized
    {
      public:
        explicit Serialized(LEDParamManager& manager) : mManager(manager) { mManager.EnterNotification(); }
        ~Serialized() { mManager.LeaveNotification(); }
        Serialized(const Serialized&) = delete;
        Serialized& operator=(const Serialized&) = delete;

      private:
        LEDParamManager& mManager;
    };
};

// A parameter-following LED lit at its supplementary brightness.
class LEDBase : public LEDUnit, public LEDParamManager
{
  public:
    LEDBase(std::string name, int id) : LEDUnit(std::move(name), id), LEDParamManager(id) {}

    using PanelObjectBase::GetId;

    void SetUnitState(const std::string& state) override;
    void ResetConnection() override;
    void ResendLedCommand() override;

    void EnterNotification() override { mUnitMutex.lock(); }
    void LeaveNotification() override { mUnitMutex.unlock(); }

    virtual int GetNewBrightness() { return mSupplementaryBrightness; }
    virtual TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() { return mBlinkRate; }
    virtual bool IsLEDEnable() { return true; }
    virtual int CalcDisableBrightness(bool enabled, int brightness);
    void RunUpdate(bool force) override;

    bool SubUpdateBrightness(bool force);
    bool SubUpdateBlinkRate(bool force);
    bool UpdateBrightness(bool force);
    bool UpdateBlinkRate(bool force);
    void SetSupBrightness(int brightness, bool force);
    void SetSupBrightnessMax();
    int GetSupBrightness() const { return mSupplementaryBrightness; }

  protected:
    int mSupplementaryBrightness = kMaxBrightness;
};

// An LED whose brightness follows its main parameter by display kind:
// 0 and 1 lit when non-zero, 2 lit above the threshold percentage of the
// range, 3 proportional to the value.
class LED : public LEDBase
{
  public:
    LED(int kind, std::string name, int id, int threshold)
        : LEDBase(std::move(name), id), mKind(kind), mThreshold(threshold)
    {
    }
    LED(int kind, int id, int threshold) : LED(kind, "", id, threshold) {}

    void UpdateLED() override;
    int GetNewBrightness() override;
    void RunUpdate(bool force) override;
    void ObjectValueChanged(Object* object) override;

    virtual int GetNewDisableRates() { return mDisableRates; }
    virtual bool GetNewDimm() { return mDimm; }
    bool SubUpdateDisableRates(bool force);
    bool SubUpdateDimm(bool force);
    bool UpdateDisableRates(bool force);
    bool UpdateDimm(bool force);

    int GetKind() const { return mKind; }

  protected:
    int mKind;
    int mThreshold;
    int mDisableRates = 2;
    bool mDimm = false;
};

// An LED set follows the integer value of its main parameter; LED groups
// derive from it and light their members from the value.
class LEDSet : public LEDBase
{
  public:
    LEDSet(std::string name, int id) : LEDBase(std::move(name), id) {}

    virtual int GetNewValue();
    void SetValue(int value, bool force);
    bool SubUpdateValue(bool force);
    bool UpdateValue(bool force);
    void RunUpdate(bool force) override;
    void ObjectValueChanged(Object* object) override;

    int GetValue() const { return mValue; }

  protected:
    int mValue = 0;
};
} // namespace Quorvane
