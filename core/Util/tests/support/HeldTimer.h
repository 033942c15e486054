#pragma once

#include "Util/SharedThreadTimer.h"
#include "Util/tests/support/HeldGate.h"

namespace Quorvane::Testing
{

// Once started, occupies the shared timer thread from its callback until
// released, so that no other timer fires meanwhile.
class HeldTimer : public SharedThreadTimer
{
  public:
    ~HeldTimer() override
    {
        Release();
        StopTimer();
    }
    // False when the callback did not come within 30 s.
    bool WaitUntilHeld() { return mGate.WaitEntered(); }
    void Release() { mGate.Release(); }

  protected:
    void TimerCallback() override
    {
        StopTimerInternal(false);
        mGate.Hold();
    }

  private:
    HeldGate mGate;
};

} // namespace Quorvane::Testing
