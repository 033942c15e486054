#include "UI/PanelDriver/PanelObjectClient.h"

#include <atomic>

namespace Quorvane
{
namespace
{
std::atomic<PanelObjectClient*> gInstalledPanelObjectClient{nullptr};
}

PanelObjectClient* PanelObjectClient::GetInstalled()
{
    return gInstalledPanelObjectClient.load(std::memory_order_acquire);
}

void PanelObjectClient::Install(PanelObjectClient* client)
{
    gInstalledPanelObjectClient.store(client, std::memory_order_release);
}
} // namespace Quorvane
