// A touch bar's event (view shaping, the bar's write, the echo's
// de-duplication and its control change) beside the framework's default
// analog edit of the same parameter, measured in the same run.
#include "Engine/Engine.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/tests/PanelTreeClient.h"
#include "application/Products/M27350/Panel/AnalogValueHandlers.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;

namespace
{
// Counts what leaves on "External MIDI", so the send itself is measured.
class TouchBarBenchOutput : public MidiOutputDevice
{
  public:
    TouchBarBenchOutput() : MidiOutputDevice(nullptr, "Touch Bar Bench") {}
    void SendMessage(const MidiMessage& /*message*/) override { ++messages; }
    long messages = 0;
};

// "|M27350|Matrix Control|" with the view type and bar 1.
struct TouchBarBenchTree
{
    TouchBarBenchTree()
    {
        root.AddChildObject(&product);
        product.AddChildObject(&matrix);
        matrix.RegisterParameter(viewType, "Matrix View Type", &viewTypeDescriptor, ParameterValue(0),
                                 Object::Enabled);
        matrix.RegisterParameter(bar, "Matrix Bar 1", &barDescriptor, ParameterValue(0), Object::Enabled);
        Engine::GetInstance()->GetExternalMidi().RegisterOutputDevice(&output);
    }
    ~TouchBarBenchTree()
    {
        Engine::GetInstance()->GetExternalMidi().UnregisterOutputDevice(&output);
        matrix.RemoveChildObject(0, matrix.GetNumChildObjects(), false);
        product.RemoveChildObject(0, product.GetNumChildObjects(), false);
        root.RemoveChildObject(0, root.GetNumChildObjects(), false);
    }

    ServerObject root{""};
    ServerObject product{"M27350"};
    ServerObject matrix{"Matrix Control"};
    IntegerParameterDescriptor viewTypeDescriptor{"Touch Bar Bench View Type", 0, 7, false};
    IntegerParameterDescriptor barDescriptor{"Touch Bar Bench Bar", 0, 127, false};
    IntParameter viewType;
    IntParameter bar;
    TouchBarBenchOutput output;
    Testing::PanelTreeClient client{root};
};

// The framework's handling: every parameter of the state, default edit.
class TouchBarBenchDefaultEdit : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    TouchBarBenchDefaultEdit() : AnalogValueHandlerBase(13)
    {
        AddMainParameter(kNormalState, "|M27350|Matrix Control|Matrix Bar 1");
        SetCurrentState(kNormalState, false);
    }
};

// Bar 1.
class TouchBarBenchBar : public M27350::AnalogValueHandler_TouchSense
{
  public:
    TouchBarBenchBar() : AnalogValueHandler_TouchSense(13) {}
};

// step 0 repeats one reading; otherwise the finger moves by step each event.
template <class Handler> void RunTouches(benchmark::State& state, int step)
{
    TouchBarBenchTree tree;
    Handler handler;
    TavuProtocolMessage::AnalogValueEvent event;
    event.set_channel(13);
    event.set_value(0);
    const int built = tree.client.lookups.load();
    long events = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(handler.HandleEvent(event));
        event.set_value((event.value() + step) % 1024);
        ++events;
    }
    if (tree.client.lookups.load() != built)
        state.SkipWithError("a touch looked a path up");
    state.counters["midi_per_event"] =
        static_cast<double>(tree.output.messages) / static_cast<double>(events);
}

void BM_DefaultAnalogEditBaseline(benchmark::State& state)
{
    RunTouches<TouchBarBenchDefaultEdit>(state, 37);
}
BENCHMARK(BM_DefaultAnalogEditBaseline);

void BM_TouchBarHandleEvent(benchmark::State& state)
{
    RunTouches<TouchBarBenchBar>(state, 37);
}
BENCHMARK(BM_TouchBarHandleEvent);

// The finger resting: the echo is de-duplicated, nothing is sent.
void BM_TouchBarHandleEventResting(benchmark::State& state)
{
    RunTouches<TouchBarBenchBar>(state, 0);
}
BENCHMARK(BM_TouchBarHandleEventResting);
} // namespace

BENCHMARK_MAIN();
