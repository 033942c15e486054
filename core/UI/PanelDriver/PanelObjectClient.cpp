#include "UI/PanelDriver/PanelObjectClient.h"

#include <atomic>

#include "API/Client/QDMClient.h"

namespace Quorvane
{
namespace
{
std::atomic<PanelObjectClient*> gInstalledPanelObjectClient{nullptr};

// The program's road: proxies of the in-process client. After its deletion
// at shutdown nothing resolves any more.
class InProcessPanelObjectClient : public PanelObjectClient
{
  public:
    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        QDMClient* client = QDMClient::GetInstance();
        return client != nullptr ? client->GetObjectInternal(path) : nullptr;
    }
};
} // namespace

PanelObjectClient* PanelObjectClient::GetInstalled()
{
    static InProcessPanelObjectClient inProcess;
    PanelObjectClient* installed = gInstalledPanelObjectClient.load(std::memory_order_acquire);
    return installed != nullptr ? installed : &inProcess;
}

void PanelObjectClient::Install(PanelObjectClient* client)
{
    gInstalledPanelObjectClient.store(client, std::memory_order_release);
}
} // namespace Quorvane
