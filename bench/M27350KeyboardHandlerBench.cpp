// The playing mode's keyboard handler on a key without a gesture (two
// switch states read) beside the framework's dispatch to an empty keyboard
// handler.
#include "Object/ServerObject.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/tests/PanelTreeClient.h"
#include "application/Products/M27350/Panel/KeyEntryControllers.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;

namespace
{
// The baseline handler: it answers true without reading the event, so a run with it times little
// besides the dispatch inside HandleKeyboard.
class BenchEmptyKeyboardHandler : public EventHandlerBase::KeyboardHandlerBase
{
  public:
    BenchEmptyKeyboardHandler() : KeyboardHandlerBase(0) {}
    bool HandleEvent(const TavuProtocolMessage::KeyboardEvent& /*event*/) override { return true; }
};

// Keyboard 0 matches the 0 that RunKeys passes to AddHandler. The event is built once and sent
// again on every pass, with no key-off between.
TavuProtocolMessage::KeyboardEvent BenchKeyOn()
{
    TavuProtocolMessage::KeyboardEvent event;
    event.set_keyboard_id(0);
    event.set_note(60);
    event.set_type(TavuProtocolMessage::KeyboardEvent::TYPE_ON);
    return event;
}

// Both benchmarks run this same body and differ only in the Handler type, so the gap between their
// times is the cost of the handler itself.
template <class Handler> void RunKeys(benchmark::State& state)
{
    ServerObject root("");
    Testing::PanelTreeClient client(root);
    PanelEventManager::GetInstance();
    EventHandlerBase set("bench");
    set.AddHandler(
        0, static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::KeyboardEvent>*>(new Handler));
    const TavuProtocolMessage::KeyboardEvent event = BenchKeyOn();
    // Read after the handler is built, so path lookups made by its constructor are not held
    // against the loop.
    const int built = client.lookups.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(set.HandleKeyboard(event));
    // Checked once after the loop, to keep the check out of the timing. With 3 lookups before the
    // loop, a total of 4 here marks the run as failed.
    if (client.lookups.load() != built)
        state.SkipWithError("a key without a gesture looked a path up");
}

void BM_EmptyKeyboardHandlerBaseline(benchmark::State& state)
{
    RunKeys<BenchEmptyKeyboardHandler>(state);
}
BENCHMARK(BM_EmptyKeyboardHandlerBaseline);

void BM_PlayingModeKeyboardHandler(benchmark::State& state)
{
    RunKeys<M27350::KeyboardHandler_BuiltIn>(state);
}
BENCHMARK(BM_PlayingModeKeyboardHandler);
} // namespace

BENCHMARK_MAIN();
