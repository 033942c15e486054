#include "UI/PanelDriver/PanelObjectClient.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "API/Client/QDMClient.h"

namespace Quorvane
{
namespace
{
std::atomic<PanelObjectClient*> gInstalledPanelObjectClient{nullptr};

// The program's road: proxies of the in-process client. After its deletion
// at shutdown nothing resolves any more.
//
// A proxy lives only while someone holds it, so every mode build would ask
// the server again for each path the previous mode released. This road
// keeps the last proxy each path gave, which leaves it in the client's
// registry: a later build finds it there without a request. The registry
// still decides each look-up; when it no longer files the proxy under the
// path (the object was deleted or renamed, an ancestor replaced, the
// connection closed) the client asks the server again and the new answer
// replaces the kept one.
class InProcessPanelObjectClient : public PanelObjectClient
{
  public:
    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        QDMClient* client = QDMClient::GetInstance();
        if (client == nullptr)
            return nullptr;
        boost::intrusive_ptr<Object> found = client->GetObjectInternal(path);
        boost::intrusive_ptr<Object> replaced;
        {
            std::lock_guard<std::mutex> lock(mKeptMutex);
            if (found)
            {
                boost::intrusive_ptr<Object>& kept = mKept[path];
                if (kept != found)
                {
                    replaced = std::move(kept);
                    kept = found;
                }
            }
            else if (auto entry = mKept.find(path); entry != mKept.end())
            {
                replaced = std::move(entry->second);
                mKept.erase(entry);
            }
        }
        // Released without the lock: a last release takes the client's.
        replaced.reset();
        return found;
    }

  private:
    std::mutex mKeptMutex;
    std::unordered_map<std::string, boost::intrusive_ptr<Object>> mKept;
};
} // namespace

PanelObjectClient* PanelObjectClient::GetInstalled()
{
    // Never destroyed: the proxies it keeps may belong to a client that is
    // deleted before the program's statics are.
    static InProcessPanelObjectClient* const inProcess = new InProcessPanelObjectClient;
    PanelObjectClient* installed = gInstalledPanelObjectClient.load(std::memory_order_acquire);
    return installed != nullptr ? installed : inProcess;
}

void PanelObjectClient::Install(PanelObjectClient* client)
{
    gInstalledPanelObjectClient.store(client, std::memory_order_release);
}
} // namespace Quorvane
