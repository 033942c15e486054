// The panel driver's polling pass and key velocity, each beside a baseline
// measured in the same run.
#include "Engine/SystemPreferences.h"
#include "HeapCallCounter.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/ExternalMidiPanelDriver.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "UI/PanelDriver/tests/PanelTreeClient.h"
#include "Util/PanelInjectionGate.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

using namespace Quorvane;

namespace
{
constexpr int kEvents = 32;
constexpr int kCommands = 16;

// Joins 32 event records into one buffer so that they can be sent in a single write. The record
// kinds alternate and the index goes into each record, so no two are alike.
std::vector<uint8_t> PendingEvents()
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kEvents; ++i)
    {
        const auto record = Testing::EventRecord(i % 2 == 0 ? 3 : 6, 0, 0, static_cast<uint8_t>(i), 1);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void BM_PollingPass(benchmark::State& state)
{
    Testing::PanelDevicePeer peer;
    Quorvane::SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    // The peer already exists when the driver opens, and it accepts only if the opening succeeded.
    if (!driver.Open() || !peer.Accept())
    {
        state.SkipWithError("no panel device");
        return;
    }
    const std::vector<uint8_t> events = PendingEvents();
    long heapCalls = 0;
    for (auto _ : state)
    {
        // The incoming events and the LED settings are put in place with the clock stopped; only
        // RunJob and the heap counter around it are timed.
        state.PauseTiming();
        peer.Send(events);
        for (int i = 0; i < kCommands; ++i)
            driver.SetLedState(i, TavuProtocolMessage::LED_STATE_ON, 100,
                               TavuProtocolMessage::LED_BLINK_RATE_NONE);
        state.ResumeTiming();
        Testing::StartCountingHeapCalls();
        driver.RunJob();
        heapCalls += Testing::StopCountingHeapCalls();
        state.PauseTiming();
        // Takes what the driver sent, so that its output does not pile up in the connection over
        // many iterations.
        peer.Receive();
        state.ResumeTiming();
    }
    // This is the total for the run, not a mean: one heap call per pass over 1000 passes reads
    // 1000.
    state.counters["HeapCalls"] = benchmark::Counter(static_cast<double>(heapCalls));
}
BENCHMARK(BM_PollingPass);

// The same bytes through one read and one write of a local socket.
void BM_PlainReadWrite(benchmark::State& state)
{
    // pair[0] plays the driver's end and pair[1] the device's end.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
    {
        state.SkipWithError("no socket pair");
        return;
    }
    const std::vector<uint8_t> events = PendingEvents();
    // 16 commands of 8 bytes make 128 bytes; the baseline needs their size, not their content.
    uint8_t commands[kCommands * 8] = {};
    uint8_t buffer[256];
    for (auto _ : state)
    {
        state.PauseTiming();
        (void)!write(pair[1], events.data(), events.size());
        state.ResumeTiming();
        // MSG_DONTWAIT makes the call return at once instead of blocking. The bytes were written
        // just before, so there is something to read.
        benchmark::DoNotOptimize(recv(pair[0], buffer, sizeof(buffer), MSG_DONTWAIT));
        benchmark::DoNotOptimize(send(pair[0], commands, sizeof(commands), MSG_DONTWAIT));
        // The 128 bytes are drained untimed; left there, they would fill the socket buffer and
        // later sends would fail.
        state.PauseTiming();
        (void)!recv(pair[1], buffer, sizeof(buffer), MSG_DONTWAIT);
        state.ResumeTiming();
    }
    close(pair[0]);
    close(pair[1]);
}
BENCHMARK(BM_PlainReadWrite);

// The driver is never opened here, as the conversion is called directly.
void BM_VelocityChain(benchmark::State& state)
{
    Quorvane::SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    int interval = 0;
    for (auto _ : state)
    {
        // The key cycles through 60 to 67 and the interval through 0 to 255: at a count of 300 the
        // key is 64 and the interval 44.
        benchmark::DoNotOptimize(
            driver.ConvertIntervalToVelocity(60 + (interval & 7), interval & 0xFF, true));
        ++interval;
    }
}
BENCHMARK(BM_VelocityChain);

void BM_OneTableLookUp(benchmark::State& state)
{
    int interval = 0;
    for (auto _ : state)
    {
        // Walks the same 0 to 255 intervals as the full conversion, in one fixed curve.
        benchmark::DoNotOptimize(PreMidiVelocity::CurveTables[3][interval & 0xFF]);
        ++interval;
    }
}
BENCHMARK(BM_OneTableLookUp);

// The ID wraps at 32 and the type follows the parity of i: 0 gives switch 0 on, 33 gives switch 1
// off.
TavuProtocolMessage::PanelEvent BenchSwitchEvent(int i)
{
    TavuProtocolMessage::PanelEvent event;
    event.mutable_switch_event()->set_switch_id(i & 31);
    event.mutable_switch_event()->set_type(i % 2 == 0 ? TavuProtocolMessage::SwitchEvent::TYPE_ON
                                                      : TavuProtocolMessage::SwitchEvent::TYPE_OFF);
    return event;
}

// An immediate handler that only looks at the event, as the keyboard
// controller does for anything but keys.
class BenchImmediateHandler : public EventHandlerBase
{
  public:
    BenchImmediateHandler() : EventHandlerBase("bench") {}
    bool HandleSwitch(const TavuProtocolMessage::SwitchEvent& event) override
    {
        benchmark::DoNotOptimize(event.switch_id());
        return false;
    }
};

// What the driver's thread does for one event: the switch table, one
// immediate handler and the queued copy (the "Front Panel" thread drains it).
void BM_ManagerDriverThreadShare(benchmark::State& state)
{
    // The manager is shared by the benchmarks in this process, so each one that starts it must
    // stop it and take back what it added.
    PanelEventManager* manager = PanelEventManager::GetInstance();
    BenchImmediateHandler immediate;
    manager->AddEventHandler(&immediate, PanelEventManager::kCallbackImmediate);
    manager->Start();
    // Both events are built before the loop, so the loop times their delivery and not their
    // construction.
    const TavuProtocolMessage::PanelEvent events[2] = {BenchSwitchEvent(0), BenchSwitchEvent(1)};
    int i = 0;
    for (auto _ : state)
    {
        manager->HandlePanelDriverEvent(events[++i & 1]);
        if ((i & 255) == 0)
        {
            // Untimed: the queue must not outgrow the run.
            state.PauseTiming();
            // This ends only if the manager's thread is running and draining the queue, so Start
            // must come first. Waiting after every 256 events bounds the backlog this loop can
            // build up.
            while (manager->GetNumberOfQueuedEvents() > 0)
                Thread::yield();
            state.ResumeTiming();
        }
    }
    // The handler is a local object, so it has to be removed before it goes out of scope, with the
    // same callback kind it was added under.
    manager->RemoveEventHandler(&immediate, PanelEventManager::kCallbackImmediate);
    manager->Stop();
}
BENCHMARK(BM_ManagerDriverThreadShare);

// The baseline: the same event copied into a deque (and taken out again).
void BM_PanelEventDequeCopy(benchmark::State& state)
{
    std::deque<TavuProtocolMessage::PanelEvent> queue;
    const TavuProtocolMessage::PanelEvent events[2] = {BenchSwitchEvent(0), BenchSwitchEvent(1)};
    int i = 0;
    for (auto _ : state)
    {
        queue.push_back(events[++i & 1]);
        // From the 65th event on, each push is matched by a pop, so the deque stays at 64 events
        // and the loop measures a steady state.
        if (queue.size() > 64)
            queue.pop_front();
        benchmark::DoNotOptimize(queue.back());
    }
}
BENCHMARK(BM_PanelEventDequeCopy);

constexpr int kFollowingLeds = 100;

// "|Lamp" in a tree the panel resolves paths in.
struct BenchLampTree
{
    BenchLampTree()
    {
        // The name "Lamp" directly under the root gives the path "|Lamp" that the LEDs are given;
        // the starting value 5 lies inside the range 0 to 10.
        root.RegisterParameter(lamp, "Lamp", &range, Quorvane::ParameterValue(5), Object::Enabled);
    }
    // The parameter is registered with this descriptor's address. Declared first, the descriptor
    // is destroyed last and outlives the parameter.
    IntegerParameterDescriptor range{"Bench Lamp", 0, 10, false};
    ServerObject root{"root"};
    IntParameter lamp;
    Testing::PanelTreeClient client{root};
};

// One value change reaching 100 on/off LEDs that stay lit: nothing is sent.
void BM_LedsFollowAnUnchangedState(benchmark::State& state)
{
    BenchLampTree tree;
    // Declared after the tree, so the LEDs are destroyed while the parameter they follow still
    // exists.
    std::vector<std::unique_ptr<LED>> leds;
    for (int i = 0; i < kFollowingLeds; ++i)
    {
        leds.push_back(std::make_unique<LED>(0, i, 50));
        leds.back()->AddMainParameter("Normal", "|Lamp");
        leds.back()->SetCurrentState("Normal", false);
    }
    int value = 5;
    for (auto _ : state)
    {
        // Switching between 5 and 6 makes each call a real change, while neither value is zero.
        value = value == 5 ? 6 : 5;
        tree.lamp.SetValue(Quorvane::ParameterValue(value), Object::ChangeTypeInternal, false);
    }
}
BENCHMARK(BM_LedsFollowAnUnchangedState);

// The baseline: the followed value read 100 times.
void BM_ReadTheFollowedValue100Times(benchmark::State& state)
{
    BenchLampTree tree;
    for (auto _ : state)
        for (int i = 0; i < kFollowingLeds; ++i)
            benchmark::DoNotOptimize(tree.lamp.GetValue());
}
BENCHMARK(BM_ReadTheFollowedValue100Times);
} // namespace

// "MIDI -> Panel" on its input's thread: one control change through a switch
// assignment into the manager's driver entry.
void BM_MidiToPanelControlChange(benchmark::State& state)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    // The gate is static and outlives this benchmark, so it is opened only for the run and closed
    // again at the end.
    PanelInjectionGate::SetRemoteInjectionAllowed(true);
    ExternalMidiPanelDriver driver(nullptr);
    auto& list = driver.GetAssignments();
    list.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    // The assignment's controller number must match the 20 in the messages below.
    list.GetChild(0)->GetObject()->GetCCNumber().SetValue(ParameterValue(20), Object::ChangeTypeInternal,
                                                          false);
    manager->RegisterDriver(&driver, false);
    manager->Start();
    // Control change on MIDI channel 1, controller 20, with value 127 and then 0, so successive
    // messages differ.
    const uint8_t bytes[2][3] = {{0xB0, 20, 127}, {0xB0, 20, 0}};
    const MidiMessage messages[2] = {MidiMessage(bytes[0], 3), MidiMessage(bytes[1], 3)};
    int i = 0;
    for (auto _ : state)
    {
        driver.HandleMidiMessage(nullptr, messages[++i & 1]);
        if ((i & 255) == 0)
        {
            state.PauseTiming();
            while (manager->GetNumberOfQueuedEvents() > 0)
                Thread::yield();
            state.ResumeTiming();
        }
    }
    // The driver is a local object the manager was given by address, so it is unregistered before
    // it is destroyed.
    manager->UnregisterDriver(&driver);
    manager->Stop();
    PanelInjectionGate::SetRemoteInjectionAllowed(false);
}
BENCHMARK(BM_MidiToPanelControlChange);

// The baseline: the same switch event built and handed to the manager directly.
void BM_PanelEventBuiltAndHandedOver(benchmark::State& state)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    manager->Start();
    TavuProtocolMessage::PanelEvent event;
    int i = 0;
    for (auto _ : state)
    {
        // The event is reused, so its switch submessage is allocated once and later iterations
        // only overwrite the fields.
        auto* sw = event.mutable_switch_event();
        sw->set_switch_id(0);
        sw->set_type((++i & 1) != 0 ? TavuProtocolMessage::SwitchEvent::TYPE_ON
                                    : TavuProtocolMessage::SwitchEvent::TYPE_OFF);
        manager->HandlePanelDriverEvent(event);
        // The same untimed drain after every 256 events as in the benchmark this is compared with.
        if ((i & 255) == 0)
        {
            state.PauseTiming();
            while (manager->GetNumberOfQueuedEvents() > 0)
                Thread::yield();
            state.ResumeTiming();
        }
    }
    manager->Stop();
}
BENCHMARK(BM_PanelEventBuiltAndHandedOver);

BENCHMARK_MAIN();
