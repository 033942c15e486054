// A knob test's drawing of one analog value (about 104 LED commands through
// the panel event manager into the panel driver's queue) beside queuing the
// same 104 records on the driver directly, in the same run.
#include "Engine/SystemPreferences.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "application/Products/M27350/Diag/PanelEventHandler.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;
using H = Quorvane::M27350::Diag::PanelEventHandler;

namespace
{
// Digits 4 and 5, digits 0 and 1, then the nine meter columns.
constexpr int kDrawnCommands = 4 * 8 + 72;

struct DiagBenchPanel
{
    DiagBenchPanel() : driver(nullptr, &preferences, nullptr)
    {
        ok = driver.Open() && peer.Accept();
        PanelEventManager::GetInstance()->RegisterDriver(&driver, false);
        H::m_DiagCtrlPtr = new M27350::Diag::DiagCtrl;
    }
    ~DiagBenchPanel()
    {
        PanelEventManager::GetInstance()->UnregisterDriver(&driver);
        delete H::m_DiagCtrlPtr;
        H::m_DiagCtrlPtr = nullptr;
    }
    // Sends what was queued, as the driver's thread would between events.
    void Drain()
    {
        driver.RunJob();
        peer.Receive();
    }
    Testing::PanelDevicePeer peer;
    SystemPreferences preferences;
    TavuHbxDriver driver;
    bool ok = false;
};

void BM_DiagDispAdVal(benchmark::State& state)
{
    DiagBenchPanel panel;
    if (!panel.ok)
    {
        state.SkipWithError("no panel device");
        return;
    }
    int value = 0;
    for (auto _ : state)
    {
        H::DispAdVal(value);
        value = (value + 37) & 1023;
        state.PauseTiming();
        panel.Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDrawnCommands);
}
BENCHMARK(BM_DiagDispAdVal);

void BM_DiagQueueRecordsDirectly(benchmark::State& state)
{
    DiagBenchPanel panel;
    if (!panel.ok)
    {
        state.SkipWithError("no panel device");
        return;
    }
    int brightness = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawnCommands; ++i)
            panel.driver.SetLedState(113 + i % 120, TavuProtocolMessage::LED_STATE_ON, brightness,
                                     TavuProtocolMessage::LED_BLINK_RATE_NONE);
        brightness = (brightness + 15) & 127;
        state.PauseTiming();
        panel.Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDrawnCommands);
}
BENCHMARK(BM_DiagQueueRecordsDirectly);
} // namespace

BENCHMARK_MAIN();
