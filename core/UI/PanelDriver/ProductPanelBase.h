#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Object/Object.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane
{
class PanelSwitchBase;

// A panel application: it owns the handler set of the current panel mode,
// switches modes 100 ms after a request or a change of its mode parameter,
// and has every handler and LED bind again when the current performance is
// replaced. Concrete applications build their modes in MakeHandler.
class ProductPanelBase : public Object::Listener, public SharedThreadTimer
{
  public:
    static constexpr int kModeSwitchDelayMs = 100;

    ProductPanelBase();
    ~ProductPanelBase() override;

    void ObjectValueChanged(Object* object) override;
    void ObjectDatabaseIdChanged(Object* /*object*/) override {}
    void ChildChanged(Object* object, int index, Object* oldChild) override;
    void ObjectDeleted(Object* object) override;

    // The panel event manager takes the table.
    bool SetSwitchDefinitions(PanelSwitchBase* table);
    // Follows the mode parameter and takes its value as the current mode,
    // without switching.
    bool SetModeParameter(const std::string& path);
    // The placeholder takes the events until the new mode is built.
    bool SetPanelEventHandler(int mode, bool force);

    virtual EventHandlerBase* MakeHandler(int mode) = 0;
    virtual void RecallHardAnalogValue() {}
    virtual void RefreshCurrentPerformance();
    virtual void OnPerformanceChanged();

    int GetCurrentMode() const;
    EventHandlerBase* GetModeHandler() const;
    EventHandlerBase& GetPlaceholder() { return mPlaceholder; }

  protected:
    void TimerCallback() override;
    // Stops following the mode parameter and the performance, then stops
    // the mode switch and waits for one in progress; every panel
    // application calls it in its own destructor, before its members go.
    void StopModeSwitch();
    void RefreshObject(HandlerData::ObjectRef& reference, const std::string& path);

  private:
    mutable std::mutex mMutex;
    // Held for a whole mode switch on the timer thread.
    std::mutex mSwitchMutex;
    HandlerData::ObjectRef mCurrentPerformance;
    int mCurrentMode = -1;
    std::unique_ptr<EventHandlerBase> mModeHandler;
    HandlerData::ObjectRef mModeParameter;
    EventHandlerBase mPlaceholder{""};
    // Sets taken out of the manager that a delivery may still be running:
    // deleted by the timer once none can be.
    std::vector<std::unique_ptr<EventHandlerBase>> mRetired;
};
} // namespace Quorvane
