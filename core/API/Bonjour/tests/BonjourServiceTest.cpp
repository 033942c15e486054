/*
 * Checks publishing through the wrapper against recorded DNS-SD calls instead of a real daemon.
 * Answers are played on the recorder's sockets and come back on the "Bonjour" thread, so the tests
 * poll for their effect. The recorder is declared before the services in each test and so outlives
 * them.
 */
#include "DnsSdRecorder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>

namespace Quorvane
{
namespace
{
using BonjourTesting::DnsSdRecorder;

struct RecordingDelegate : Bonjour::Service::Delegate
{
    void NetServiceWillPublish(Bonjour::Service*) override { ++willPublish; }
    void NetServiceDidPublish(Bonjour::Service*) override { ++didPublish; }
    void NetServiceDidNotPublish(Bonjour::Service*) override { ++didNotPublish; }
    void NetServiceDidStop(Bonjour::Service*) override { ++didStop; }
    // Atomic because publish outcomes are counted on the "Bonjour" thread while the test reads
    // them.
    std::atomic<int> willPublish{0};
    std::atomic<int> didPublish{0};
    std::atomic<int> didNotPublish{0};
    std::atomic<int> didStop{0};
};

TEST(BonjourService, RegistersOnceWithTheArgumentsTheLibraryExpects)
{
    DnsSdRecorder library;
    RecordingDelegate delegate;
    {
        Bonjour::Service service("local", "_quorvane._tcp", "Name", 10000);
        service.SetDelegate(&delegate);
        service.PublishWithOptions(0);
        // The second call finds a publisher in place and returns before it reaches the library or
        // the delegate.
        service.PublishWithOptions(0);
        const std::vector<BonjourTesting::Registration> registrations = library.Registrations();
        ASSERT_EQ(registrations.size(), 1u) << "a service registers at most once";
        const BonjourTesting::Registration& r = registrations[0];
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.interfaceIndex, 0u) << "every interface";
        EXPECT_EQ(r.name, "Name");
        EXPECT_EQ(r.type, "_quorvane._tcp");
        EXPECT_EQ(r.domain, "local");
        EXPECT_FALSE(r.hostNull);
        EXPECT_EQ(r.host, "");
        // 10000 is 0x2710, which a little-endian machine holds here as 0x1027, or 4135.
        EXPECT_EQ(r.port, htons(10000)) << "network byte order";
        EXPECT_EQ(r.txtLength, 0);
        EXPECT_EQ(r.txtRecord, nullptr) << "no TXT record";
        EXPECT_EQ(delegate.willPublish, 1);

        library.Answer(0, kDNSServiceErr_NoError);
        EXPECT_TRUE(library.WaitUntil([&] { return delegate.didPublish == 1; })) << "answered on the thread";
        service.Stop();
        EXPECT_EQ(delegate.didStop, 1);
        EXPECT_TRUE(library.WaitUntil([&] { return library.Deallocated().size() == 1; }))
            << "the registration ends on the thread";
        EXPECT_EQ(library.Deallocated()[0], r.ref);
        // The destructor reports a stop as well; with the delegate removed, the count stays at 1
        // instead of going to 2.
        service.SetDelegate(nullptr);
    }
    EXPECT_EQ(delegate.didStop, 1) << "the destructor told the null delegate";
}

TEST(BonjourService, ALateAnswerReachesNoDelegateAndStopWithoutRequestsIsSilent)
{
    DnsSdRecorder library;
    RecordingDelegate delegate;
    {
        Bonjour::Service idle("local", "_quorvane._tcp", "Idle", 1);
        idle.SetDelegate(&delegate);
        idle.Stop();
        EXPECT_EQ(delegate.didStop, 0) << "nothing was pending";
    }
    EXPECT_EQ(delegate.didStop, 1) << "the destructor always tells";

    RecordingDelegate late;
    Bonjour::Service service("local", "_quorvane._tcp", "Late", 2);
    service.SetDelegate(&late);
    service.PublishWithOptions(0);
    service.Stop();
    // Stop has already cut the handler's link, so the outcome is the same whether the thread
    // processes this answer or deletes the handler first.
    library.Answer(0, kDNSServiceErr_NoError);
    // Once the reference is released the thread is done with this handler, so the zero counts
    // below are final and the recorder can go.
    EXPECT_TRUE(library.WaitUntil([&] { return library.Deallocated().size() == 1; }));
    EXPECT_EQ(late.didPublish, 0);
    EXPECT_EQ(late.didNotPublish, 0);
}

TEST(BonjourService, AFailedRegistrationLeavesNothingToWatchOrRelease)
{
    DnsSdRecorder library;
    // Register then returns an error and leaves the reference unfilled, so Activate has nothing to
    // watch and prints the message captured here.
    library.refuse = true;
    testing::internal::CaptureStderr();
    {
        Bonjour::Service service("local", "_quorvane._tcp", "Name", 3);
        service.PublishWithOptions(0);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mDNS service is not available.\n"),
              std::string::npos);
    EXPECT_TRUE(library.Deallocated().empty()) << "a reference the library did not fill is never used";
}
} // namespace
} // namespace Quorvane
