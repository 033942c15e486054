#pragma once

#include "Object/Object.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <vector>

namespace Quorvane
{
namespace AutoPowerOff
{
class Delegate
{
  public:
    virtual ~Delegate() = default;
    // The idle time-out was reached.
    virtual void ShutDown() = 0;
};

// Counts seconds without user activity on the shared timer: the display
// goes dark after three minutes, the delegates are asked to power off once
// the time-out passes while the watched preference enables it.
class Ticker : public SharedThreadTimer, public Object::Listener
{
  public:
    static constexpr int kDarkDisplayAfterSeconds = 180;
    static constexpr int kDefaultTimeoutSeconds = 14400;

    Ticker() = default;
    ~Ticker() override;

    // Watches the enable preference and drives the indicator; starts the
    // once-a-second timer.
    void Initialize(Object* enableParameter, Object* indicatorParameter);

    // Any user activity (MIDI, panel).
    void Reset();
    // Enabled from the watched preference, then Reset.
    void Update();
    void ObjectValueChanged(Object* object) override;
    void ObjectDeleted(Object* object) override;

    void SetEnable(bool enabled) { mEnabled = enabled; }
    bool GetEnabled() const { return mEnabled; }
    void SetTimeoutMinutes(unsigned int minutes) { mTimeoutSeconds = static_cast<int>(minutes * 60); }
    int GetTimeoutSeconds() const { return mTimeoutSeconds; }
    int GetIdleSeconds() const { return mIdleSeconds; }
    bool HasFired() const { return mFired; }
    void Trigger();

    void Register(Delegate* delegate);
    void Remove(Delegate* delegate);

    // One second passed; public so a caller without the timer can drive it.
    void TimerCallback() override;

  private:
    void SetIndicator(int value);

    std::vector<Delegate*> mDelegates;
    std::atomic<bool> mEnabled{false};
    // Reset by the MIDI input threads while the timer thread counts.
    std::atomic<int> mIdleSeconds{0};
    int mTimeoutSeconds = kDefaultTimeoutSeconds;
    std::atomic<bool> mFired{false};
    Object* mEnableParameter = nullptr;
    Object* mIndicatorParameter = nullptr;
};
} // namespace AutoPowerOff
} // namespace Quorvane
