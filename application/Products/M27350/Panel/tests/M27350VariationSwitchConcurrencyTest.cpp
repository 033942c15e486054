// A variation switch deleted (its set retired) while the client's thread
// rebinds it after a change of the current performance.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "M27350LedTestSupport.h"
#include "application/Products/M27350/Panel/VariationSwitches.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
const std::string kVariation = "|M27350|Organ|Preset Variation";

// The tree's own lookups, except that once armed the variation's lookup of a
// rebinding stops on the client's thread until the switch is deleted.
class GatedClient : public PanelObjectClient
{
  public:
    explicit GatedClient(Object& root) : mRoot(root) {}

    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        Object* object = mRoot.GetMutableChildObjectByPath(path.c_str());
        std::unique_lock<std::mutex> lock(mutex);
        if (armed && path == kVariation)
        {
            armed = false;
            entered = true;
            changed.notify_all();
            // Bounded: with the deletion waiting for this rebinding, it never
            // ends while the lookup is held, and the gate gives up after the
            // deadline.
            changed.wait_for(lock, std::chrono::seconds(1), [this] { return deleted; });
            deletedInFlight = deleted;
        }
        return object != &mRoot ? object : nullptr;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool entered = false;
    bool deleted = false;
    bool deletedInFlight = false;

  private:
    Object& mRoot;
};
} // namespace

// The switch's deletion waits for the rebinding: the rebinding neither
// outlives the switch nor listens again once the deletion stopped listening.
TEST(M27350VariationSwitchConcurrency, ASwitchDeletedWhileTheClientsThreadRebindsIt)
{
    LedTestTree tree;
    tree.Add(kVariation, 0, 9, 4);
    GatedClient client(tree.Root());
    PanelObjectClient::Install(&client);
    auto owned = std::make_unique<SwitchHandler_Section_Variation>(true, 12, 11);
    Object::Listener* const listener = owned.get();
    ASSERT_TRUE(tree.Get(kVariation).HasListener(listener));
    {
        std::lock_guard<std::mutex> lock(client.mutex);
        client.armed = true;
    }

    std::thread clientThread([&] { owned->ResetStateConnection(); });
    {
        std::unique_lock<std::mutex> lock(client.mutex);
        ASSERT_TRUE(client.changed.wait_for(lock, std::chrono::seconds(10), [&] { return client.entered; }));
    }
    SwitchHandler_Section_Variation* handler = owned.release();
    std::thread panelThread(
        [&]
        {
            delete handler;
            std::lock_guard<std::mutex> lock(client.mutex);
            client.deleted = true;
            client.changed.notify_all();
        });
    clientThread.join();
    panelThread.join();
    PanelObjectClient::Install(nullptr);

    EXPECT_FALSE(client.deletedInFlight) << "the switch was gone while its rebinding still ran";
    EXPECT_FALSE(tree.Get(kVariation).HasListener(listener)) << "the deleted switch listens again";
}
