#pragma once

#include <atomic>
#include <string>

#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane
{
class LEDKeeperBase;
}

namespace Quorvane::M27350
{
// The 7-segment displays of the start-up modes show the product's version:
// these build their units and draw it, for the preload and auto-import
// displays alike.
void AddVersionDisplayUnits(LEDGroup& group, LEDKeeperBase* keeper);
void DrawProductVersion(M27350LEDGroupFor7Seg& group);

// One touch bar filled with the start-up preload's percentage.
class PreloadProgressMeter : public M27350LEDGroupForMatrixControl
{
  public:
    static constexpr const char* kStateName = "Preload Progress";
    static constexpr const char* kProgressRootPath = "|Progress";
    static constexpr const char* kItemPath = "|Progress|Loading Initial Sound Data";

    PreloadProgressMeter(std::string name, int id, LEDKeeperBase* keeper);
    ~PreloadProgressMeter() override;

    bool IsLEDEnable() override { return true; }
    void ObjectValueChanged(Object* object) override;
    int GetEmissionVariation() override { return kNormal; }
    void ChildAdded(Object* parent, int index, int count) override;
    void ChildRemoved(Object* parent, int index, int count) override;

  private:
    ObjectRef mProgressRoot;
};

// One 7-segment display showing the version; the key/layer one ends the
// mode when the start-up performance has been recalled.
class PreloadProgressWatcher : public M27350LEDGroupFor7Seg, private SharedThreadTimer
{
  public:
    static constexpr const char* kStateName = "Preload Progress";
    static constexpr const char* kCurrentPerformancePath = "|Current Performance";
    static constexpr const char* kCurrentPerformanceObjectPath = "|Current Performance|Object";
    static constexpr int kEndingSetId = 13;
    static constexpr int kStoredPerformanceDelayMs = 1000;
    // How long the mode waits once the preload item is gone (or when there
    // is none at entry), in case the start-up performance never replaces
    // the selector's first one.
    static std::atomic<int> sPreloadGoneFallbackMs;

    PreloadProgressWatcher(std::string name, int id, LEDKeeperBase* keeper);
    ~PreloadProgressWatcher() override;

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
    void UpdateDot(int value) override;
    void ChildChanged(Object* parent, int index, Object* oldChild) override;
    void ChildAdded(Object* parent, int index, int count) override;
    void ChildRemoved(Object* parent, int index, int count) override;

  private:
    void TimerCallback() override;
    void StartFallback();
    void EndMode();

    ObjectRef mCurrentPerformance;
    // Only the ending display follows it, for the fallback.
    ObjectRef mProgressRoot;
    int mPanelModeIndex;
    // The timer runs for the fallback, not for a stored performance.
    std::atomic<bool> mFallbackArmed{false};
};

// Shift asks the displays for a built-date view while held.
class SwitchHandler_View_Date : public EventHandlerBase::SwitchHandlerBase
{
  public:
    static constexpr const char* kViewDateState = "View Built Date";

    explicit SwitchHandler_View_Date(int id) : SwitchHandlerBase(id) {}
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// Mode 17: the version on the displays and the preload on the touch bars,
// until the start-up performance is in place.
class PreloadProgressPanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Preload Progress";
    static constexpr int kMode = 17;

    PreloadProgressPanelEventHandler();

  private:
    void Initialize();
};

// The logo LED that every service mode keeps lit as in the playing mode.
void AddServiceModeLogoLed(EventHandlerBase& set);
// The displays' LED sets, in registration order.
constexpr int kVersionDisplaySetIds[] = {7, 9, 11, 13};
} // namespace Quorvane::M27350
