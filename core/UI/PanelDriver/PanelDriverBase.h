#pragma once

#include <atomic>
#include <memory>

#include "UI/PanelDriver/PanelCommandHandler.h"
#include "Util/ListenerList.h"

namespace TavuProtocolMessage
{
class PanelEvent;
}

namespace Quorvane
{
// A command handler that is also a source of panel events.
class PanelDriverBase : public PanelCommandHandler
{
  public:
    PanelDriverBase();
    ~PanelDriverBase() override;

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void HandlePanelDriverEvent(const TavuProtocolMessage::PanelEvent& event) = 0;
    };

    // Hands one copy of the event to every listener, in list order.
    virtual void NotifyEvent(const TavuProtocolMessage::PanelEvent& event);

    // A listener already present is not added again.
    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }

  protected:
    ListenerList<Listener> mListeners;

  private:
    struct EventCopies;
    std::unique_ptr<EventCopies> mEventCopies;
    std::atomic_flag mEventCopiesBusy = ATOMIC_FLAG_INIT;
};
} // namespace Quorvane
