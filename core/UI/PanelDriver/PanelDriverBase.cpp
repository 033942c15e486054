#include "UI/PanelDriver/PanelDriverBase.h"

#include "UI/PanelDriver/Event/PanelEvent.pb.h"

namespace Quorvane
{
void PanelDriverBase::NotifyEvent(const TavuProtocolMessage::PanelEvent& event)
{
    // One copy for all listeners, so none sees the producer change it.
    const TavuProtocolMessage::PanelEvent copy(event);
    mListeners.Notify([&copy](Listener* listener) { listener->HandlePanelDriverEvent(copy); });
}
} // namespace Quorvane
