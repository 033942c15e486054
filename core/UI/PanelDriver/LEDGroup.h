#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UI/PanelDriver/LED.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane
{
class LEDKeeperBase;

// An LED set whose value is shown by a row of member LEDs, drawn at the
// group's own brightness. A member is owned by the group or, when the
// mode's LED keeper keeps it, only referred to.
class LEDGroup : public LEDSet
{
  public:
    LEDGroup(std::string name, int id) : LEDSet(std::move(name), id) {}

    // Takes the unit; members keep registration order.
    void RegisterLED(LEDUnit* unit);
    // A member that the LED keeper owns; the keeper deletes its sets
    // before its units, so the member outlives the group.
    void RegisterKeptLED(LEDUnit* unit);
    void AllLEDOff();

    int GetNumMembers() const { return static_cast<int>(mMembers.size()); }
    // Null outside 0 .. count - 1.
    LEDUnit* GetMember(int index) const;

  protected:
    std::vector<LEDUnit*> mMembers;

  private:
    std::vector<std::unique_ptr<LEDUnit>> mOwnedMembers;
};

// Segments of a one- or two-digit 7-segment display: eight members per
// digit, the first seven the segments a to g.
class LEDGroupFor7Seg : public LEDGroup
{
  public:
    static constexpr int kSecondDigitOffset = 8;

    using LEDGroup::LEDGroup;

    void UpdateLED() override = 0;
    bool IsLEDEnable() override { return true; }

    virtual void UpdateOneDigit(int value);
    virtual void UpdateTwoDigit(int value);
    virtual void UpdateCharacter(char first, char second) = 0;
    virtual void UpdateCharacterOneDigit(char c);
    virtual void UpdateCharacterTwoDigit(char first, char second);
    virtual void UpdateHexValue(int high, int low) = 0;
    virtual void UpdateHexValueOneDigit(int n);
    virtual void UpdateHexValueTwoDigit(int high, int low);
    virtual void UpdateOneCharacter(char c, int offset);

    // 0 to 15 as 0-9, A, b, C, d, E, F; anything else draws nothing.
    void UpdateHexOneCharacter(int n, int offset);
    void SetCharacter(char first, char second) { UpdateCharacter(first, second); }
    void SetHexValue(int high, int low) { UpdateHexValue(high, low); }

    // The lit segments of a character, bit 0 for a to bit 6 for g.
    static unsigned SegmentsOf(char c);
};

// A row of which only the member at the value's offset from the minimum is
// lit; drawn only when the row has one member per value.
class LEDGroupForType : public LEDGroup
{
  public:
    using LEDGroup::LEDGroup;

    // -1 unless count is the number of values of the object's descriptor.
    virtual int GetCurrentIndex(int count, const ObjectRef& object);
    void UpdateLED() override;
};

// A row of scene LEDs with one selected scene, or all members showing the
// group's state. Blinking all-members groups are sent again every 4 s so
// that the panel blinks them in step.
class LEDGroupForScene : public LEDGroup, private SharedThreadTimer
{
  public:
    static constexpr int kResendPeriodMs = 4000;

    using LEDGroup::LEDGroup;
    ~LEDGroupForScene() override;

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
    void RunUpdate(bool force) override;
    virtual int GetNewOffBrightness() { return 0; }

    // A selected index outside the members selects none.
    void UpdateSceneLED(int selected);

    bool IsResendTimerRunning() const { return IsTimerRunning(); }
    int GetOffBrightness() const { return mOffBrightness; }

  protected:
    void TimerCallback() override;
    void SendAllMembers();
    // For the destructors of derived groups, which stop it first.
    void StopResendTimer() { StopTimer(); }

    bool mAllMembers = false;
    int mOffBrightness = 0;
};

// A timer-driven LED animation kept by a mode's LED keeper; subclasses set
// the frame count and interval and draw each frame, and stop the animation
// in their own destructors, before the state a frame draws from goes.
class LEDLoadingAnimationBase : public PanelObjectBase, private SharedThreadTimer
{
  public:
    LEDLoadingAnimationBase(LEDKeeperBase* keeper, int id);
    ~LEDLoadingAnimationBase() override;

    void StartAnimation();
    void StopAnimation();
    // Through the keeper; false without one or when it keeps no such LED.
    bool SetLEDBrightness(int id, int brightness);

    bool IsRunning() const;
    int GetCurrentFrame() const;
    int GetFrameCount() const { return mFrameCount; }
    int GetInterval() const { return mInterval; }

  protected:
    virtual void SubStartAnimation() {}
    virtual void SubStopAnimation() {}
    virtual void AdvanceAnimation() {}
    void TimerCallback() override;

    mutable std::mutex mMutex;
    int mInterval = 500;
    int mUserWord = 0;
    int mFrameCount = 0;
    int mCurrentFrame = 0;
    bool mRunning = false;
    LEDKeeperBase* mKeeper;
};
} // namespace Quorvane
