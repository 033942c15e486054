#include "UI/PanelDriver/PanelObjectClient.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "API/Client/QDMClient.h"

namespace Quorvane
{
namespace
{
std::atomic<PanelObjectClient*> gInstalledPanelObjectClient{nullptr};

// The program's road: proxies of the in-process client. After its deletion
// at shutdown nothing resolves any more.
//
// A proxy lives only while someone holds it, so a mode's build would ask
// the server again for every path the modes between released. The road
// keeps the proxies a build resolved, which leaves them in the client's
// registry, until two later builds have not used them. The registry still
// decides each look-up: when it no longer files the proxy under the path
// (the object was deleted or renamed, an ancestor replaced or taken out,
// the connection closed) the client asks the server again and the new
// answer replaces the kept one. Look-ups outside a build keep nothing: a
// path a handler writes on a press, which no recent build resolved, reads
// the server's value afresh.
class InProcessPanelObjectClient : public PanelObjectClient
{
  public:
    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        QDMClient* client = QDMClient::GetInstance();
        if (client == nullptr)
            return nullptr;
        boost::intrusive_ptr<Object> found = client->GetObjectInternal(path);
        if (!tBuildingMode)
            return found;
        boost::intrusive_ptr<Object> replaced;
        {
            std::lock_guard<std::mutex> lock(mKeptMutex);
            if (found)
            {
                Kept& kept = mKept[path];
                kept.build = mBuild;
                if (kept.object != found)
                {
                    replaced = std::move(kept.object);
                    kept.object = found;
                }
            }
            else if (auto entry = mKept.find(path); entry != mKept.end())
            {
                replaced = std::move(entry->second.object);
                mKept.erase(entry);
            }
        }
        // Released without the lock: a last release takes the client's.
        replaced.reset();
        return found;
    }

    void EndModeBuild()
    {
        std::vector<boost::intrusive_ptr<Object>> released;
        {
            std::lock_guard<std::mutex> lock(mKeptMutex);
            for (auto entry = mKept.begin(); entry != mKept.end();)
            {
                if (entry->second.build + 1 < mBuild)
                {
                    released.push_back(std::move(entry->second.object));
                    entry = mKept.erase(entry);
                }
                else
                {
                    ++entry;
                }
            }
            ++mBuild;
        }
    }

    static thread_local bool tBuildingMode;

  private:
    struct Kept
    {
        boost::intrusive_ptr<Object> object;
        // The build that used it last.
        std::uint64_t build = 0;
    };

    std::mutex mKeptMutex;
    std::unordered_map<std::string, Kept> mKept;
    std::uint64_t mBuild = 0;
};

thread_local bool InProcessPanelObjectClient::tBuildingMode = false;

// Never destroyed: the proxies it keeps may belong to a client that is
// deleted before the program's statics are.
InProcessPanelObjectClient& InProcessRoad()
{
    static InProcessPanelObjectClient* const road = new InProcessPanelObjectClient;
    return *road;
}
} // namespace

PanelObjectClient* PanelObjectClient::GetInstalled()
{
    PanelObjectClient* installed = gInstalledPanelObjectClient.load(std::memory_order_acquire);
    return installed != nullptr ? installed : &InProcessRoad();
}

void PanelObjectClient::Install(PanelObjectClient* client)
{
    gInstalledPanelObjectClient.store(client, std::memory_order_release);
}
PanelObjectClient::ModeBuild::ModeBuild()
{
    InProcessPanelObjectClient::tBuildingMode = true;
}

PanelObjectClient::ModeBuild::~ModeBuild()
{
    InProcessPanelObjectClient::tBuildingMode = false;
    InProcessRoad().EndModeBuild();
}
} // namespace Quorvane
