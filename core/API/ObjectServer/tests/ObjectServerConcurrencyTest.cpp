// Object changes on other threads, the sub-rate thread's among them, while
// the server starts, publishes and stops: run under ThreadSanitizer.
#include "API/ObjectServer/Server.h"
#include "TestObjects.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace Quorvane
{
namespace
{
using Testing::TestDescriptor;
using Testing::ValueObject;

// Two threads keep changing published objects, one of them marked as the sub-rate thread, while
// the server stops underneath them. Five rounds give the race several chances to show.
TEST(ObjectServerConcurrency, ChangesRacingStopNeverReachAPublisherThatLeft)
{
    // The range reaches past 0xFFFF, so the masked counters below stay inside it.
    TestDescriptor descriptor(0, 1 << 20);
    for (int round = 0; round < 5; ++round)
    {
        Server server("_quorvane._tcp");
        ValueObject plain("Plain", &descriptor);
        ValueObject sliced("Sliced", &descriptor);
        server.AddChildObject(&plain);
        server.AddChildObject(&sliced);
        // A name of its own per round keeps an endpoint from clashing with the previous round's.
        const std::string name = "inproc://object-server-race-" + std::to_string(round);
        server.Start(name, name + "-publish");
        // Resolving the objects turns on their publishing; without it the changes would be silent
        // and race with nothing.
        server.GetMutableObject("|Plain");
        server.GetMutableObject("|Sliced");

        std::atomic<bool> done{false};
        std::thread worker(
            [&]
            {
                for (int i = 0; !done.load(); ++i)
                    plain.SetValue(ParameterValue(i & 0xFFFF), Object::ChangeTypeInternal, false);
            });
        std::thread slice(
            [&]
            {
                UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
                for (int i = 0; !done.load(); ++i)
                    sliced.SetValue(ParameterValue(i & 0xFFFF), Object::ChangeTypeInternal, false);
                UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        server.FlushNotifications();
        server.Stop();
        // The threads go on changing values after Stop, which is the case under test.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done.store(true);
        worker.join();
        slice.join();
        EXPECT_EQ(Object::sGlobalListener.load(), nullptr);
        // Both objects are declared after the server and die first, so they are detached here.
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
    }
}
} // namespace
} // namespace Quorvane
