// The reactor's timers, paced by the clock.
#include "API/Reactor.h"
#include "API/RpcCallback.h"
#include "API/SyncEvent.h"
#include "API/ZmqUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{
TEST(RpcReactor, TimersSetThePollTimeOut)
{
    rpcz::reactor reactor;
    // No timer: wait for ever.
    EXPECT_EQ(reactor.process_closure_run_map(), -1);

    std::string order;
    const std::uint64_t now = rpcz::zclock_time();
    reactor.run_closure_at(now + 50, rpcz::new_callback([&] { order += "later"; }));
    const long timeout = reactor.process_closure_run_map();
    EXPECT_GT(timeout, 0);
    EXPECT_LE(timeout, 50);
    EXPECT_EQ(order, "");

    // Equal due times run in the order added; a due time already past runs
    // in the next round.
    reactor.run_closure_at(now - 5, rpcz::new_callback([&] { order += "a"; }));
    reactor.run_closure_at(now - 5, rpcz::new_callback([&] { order += "b"; }));
    reactor.process_closure_run_map();
    EXPECT_EQ(order, "ab");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(reactor.process_closure_run_map(), -1);
    EXPECT_EQ(order, "ablater");
}

TEST(RpcReactor, ADueTimerRunsBeforeTheNextPollAndTheLoopQuits)
{
    zmq::context_t context(1);
    rpcz::reactor reactor;
    auto* socket = new zmq::socket_t(context, ZMQ_PAIR);
    socket->bind("inproc://reactor-quiet");
    reactor.add_socket(socket, rpcz::new_permanent_callback([] {}));
    const auto start = std::chrono::steady_clock::now();
    reactor.run_closure_at(rpcz::zclock_time() + 50, rpcz::new_callback([&] { reactor.set_should_quit(); }));
    EXPECT_EQ(reactor.loop(), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(45));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
}

// An answered call's deadline timer is cancelled: it is deleted unrun, and
// the others due at the same time still run.
TEST(RpcReactor, ACancelledTimerIsDeletedUnrunAndLeavesTheOthers)
{
    rpcz::reactor reactor;
    std::string order;
    auto held = std::make_shared<int>(0);
    const std::uint64_t due = rpcz::zclock_time() - 5;
    reactor.run_closure_at(due, rpcz::new_callback([&] { order += "a"; }));
    rpcz::closure* cancelled = rpcz::new_callback([&order, held] { order += "cancelled"; });
    reactor.run_closure_at(due, cancelled);
    reactor.run_closure_at(due, rpcz::new_callback([&] { order += "b"; }));
    reactor.cancel_closure_at(due, cancelled);
    EXPECT_EQ(held.use_count(), 1) << "deleted";
    reactor.process_closure_run_map();
    EXPECT_EQ(order, "ab");

    rpcz::closure* alone = rpcz::new_callback([&order, held] { order += "alone"; });
    reactor.run_closure_at(due + 100000, alone);
    reactor.cancel_closure_at(due + 100000, alone);
    EXPECT_EQ(reactor.process_closure_run_map(), -1) << "no time-out left";
    EXPECT_EQ(held.use_count(), 1);
    reactor.cancel_closure_at(due + 100000, alone); // no longer there: nothing happens
}

TEST(RpcSyncEvent, WaitAfterSignalReturnsAtOnce)
{
    rpcz::sync_event event;
    event.signal();
    event.signal();
    event.wait();
    EXPECT_TRUE(event.is_signalled());
}
} // namespace
