#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/EngineProduct.h"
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
class ProductPanelBase : public PanelApp, public Object::Listener, public SharedThreadTimer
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
    // Every handler and LED of the set resolves its paths again.
    static void RebindHandlerSet(EventHandlerBase& handler);
    // All lamps off, then those of the set shown (none for null) again.
    static void Relight(EventHandlerBase* shown);

    // Held only to read or swap the fields below, never while paths resolve.
    mutable std::mutex mMutex;
    // Held for a whole mode switch on the timer thread.
    std::mutex mSwitchMutex;
    HandlerData::ObjectRef mCurrentPerformance;
    int mCurrentMode = -1;
    // Shared with a rebinding in progress, which may outlast the set's
    // time as the current one.
    std::shared_ptr<EventHandlerBase> mModeHandler;
    // Counts the replaced performances, so that a set built meanwhile is
    // bound again.
    std::uint64_t mPerformanceChanges = 0;
    // Mode switches asked for and the last one built, so that a rebinding
    // that ends while one is pending leaves relighting to it.
    std::uint64_t mSwitchRequests = 0;
    std::uint64_t mSwitchesDone = 0;
    bool mRelightAfterSwitch = false;
    // The all-off count seen by the last lamp command of a retired set's
    // rebinding, and the number of the all-off of the switch that showed the
    // current set: only lamps lit after that one need a relight.
    std::uint64_t mRetiredLitAfter = 0;
    std::uint64_t mShownAfterAllOff = 0;
    HandlerData::ObjectRef mModeParameter;
    EventHandlerBase mPlaceholder{""};
    // Sets taken out of the manager that a delivery may still be running:
    // deleted by the timer once none can be.
    std::vector<std::shared_ptr<EventHandlerBase>> mRetired;
};
} // namespace Quorvane
