// The reactor's timers, paced by the clock, and how it serves its sockets.
#include "API/Reactor.h"
#include "API/RpcCallback.h"
#include "API/SyncEvent.h"
#include "API/ZmqUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

// A pair of sockets: the reactor's end is added to it, the test sends on
// the other.
struct ReactorPair
{
    ReactorPair(zmq::context_t& context, rpcz::reactor& reactor, const std::string& name,
                std::function<void()> served)
        : inside(new zmq::socket_t(context, ZMQ_PAIR)), outside(context, ZMQ_PAIR)
    {
        inside->bind("inproc://" + name);
        outside.connect("inproc://" + name);
        reactor.add_socket(inside, rpcz::new_permanent_callback(std::move(served)));
    }

    zmq::socket_t* inside; // the reactor's
    zmq::socket_t outside;
};

// Runs the loop until a closure quits it or the guard, long past what the
// test needs, does; true when a closure did.
bool LoopUntilQuit(rpcz::reactor& reactor, bool& quitByTest)
{
    bool guardFired = false;
    reactor.run_closure_at(rpcz::zclock_time() + 10000, rpcz::new_callback(
                                                            [&]
                                                            {
                                                                guardFired = true;
                                                                reactor.set_should_quit();
                                                            }));
    EXPECT_EQ(reactor.loop(), 0);
    return quitByTest && !guardFired;
}

// A socket's descriptor signals once for what arrived: with two messages
// waiting, the second is served in the next round without a new signal.
TEST(RpcReactor, EachWaitingMessageIsServedOneARound)
{
    zmq::context_t context(1);
    rpcz::reactor reactor;
    int served = 0;
    bool quit = false;
    ReactorPair pair(context, reactor, "reactor-two-waiting",
                     [&]
                     {
                         zmq::message_t message;
                         (void)pair.inside->recv(message);
                         if (++served == 2)
                         {
                             quit = true;
                             reactor.set_should_quit();
                         }
                     });
    pair.outside.send(zmq::str_buffer("one"));
    pair.outside.send(zmq::str_buffer("two"));
    EXPECT_TRUE(LoopUntilQuit(reactor, quit));
    EXPECT_EQ(served, 2);
}

// Any use of a socket may take in the signal of input that reached it
// meanwhile; here a closure of another socket reads its events. The input
// is still served, although its descriptor no longer signals.
TEST(RpcReactor, InputAClosureTookInIsStillServed)
{
    zmq::context_t context(1);
    rpcz::reactor reactor;
    bool quit = false;
    ReactorPair second(context, reactor, "reactor-taken-in-second",
                       [&]
                       {
                           zmq::message_t message;
                           (void)second.inside->recv(message);
                           quit = true;
                           reactor.set_should_quit();
                       });
    ReactorPair first(context, reactor, "reactor-taken-in-first",
                      [&]
                      {
                          zmq::message_t message;
                          (void)first.inside->recv(message);
                          second.outside.send(zmq::str_buffer("meanwhile"));
                          EXPECT_TRUE(second.inside->get(zmq::sockopt::events) & ZMQ_POLLIN);
                      });
    first.outside.send(zmq::str_buffer("go"));
    EXPECT_TRUE(LoopUntilQuit(reactor, quit));
}

TEST(RpcSyncEvent, WaitAfterSignalReturnsAtOnce)
{
    rpcz::sync_event event;
    event.signal();
    event.signal();
    event.wait();
    EXPECT_TRUE(event.is_signalled());
    rpcz::sync_event unlocked;
    unlocked.signal_unlocked();
    unlocked.wait();
    EXPECT_TRUE(unlocked.is_signalled());
}
} // namespace
