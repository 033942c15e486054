#pragma once

#include <atomic>

#include "UI/PanelDriver/LED.h"
#include "Util/ListenerList.h"

namespace Quorvane::M27350
{
namespace OrganStatusEnum
{
// The value of "|M27350|Organ|Type", passed on unchanged.
enum OrganType : int
{
    TW3 = 0,
    JEX = 1,
    COMPACT = 2,
};
} // namespace OrganStatusEnum

// Follows "|M27350|Organ|Type" for every panel mode and tells the organ
// switches and LEDs when it changes. One for the process, never deleted.
class OrganTypeChecker : public LEDParamManager
{
  public:
    static constexpr const char* kOrganTypePath = "|M27350|Organ|Type";

    class Listener
    {
      public:
        virtual ~Listener() = default;
        // On the thread that delivers client-side notifications.
        virtual void OrganTypeChanged(OrganStatusEnum::OrganType type) = 0;
    };

    static OrganTypeChecker* GetInstance();

    // Binds and reads the parameter and tells the present listeners once.
    void Initialize();

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }
    // Also waits for a notification another thread is giving it, so that
    // the listener may go at once.
    void RemoveListenerAndWait(Listener* listener) { mListeners.RemoveAndWait(listener); }

    OrganStatusEnum::OrganType GetCurrentOrganType() const
    {
        return static_cast<OrganStatusEnum::OrganType>(mLastOrganType.load(std::memory_order_acquire));
    }

    void ObjectValueChanged(Object* object) override;
    void RunUpdate(bool force) override;

  private:
    OrganTypeChecker();
    ~OrganTypeChecker() override;

    ListenerList<Listener> mListeners;
    // Written on the notification thread, read on any.
    std::atomic<int> mLastOrganType{0};
};
} // namespace Quorvane::M27350
