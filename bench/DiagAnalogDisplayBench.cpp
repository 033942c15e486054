// A knob test's drawing of one analog value (104 LED commands through the
// panel event manager into the panel driver's queue) beside queuing the same
// records, recorded beforehand, on the driver directly, in the same run.
#include "Engine/SystemPreferences.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "UI/PanelDriver/tests/RecordingPanelDriver.h"
#include "application/Products/M27350/Diag/PanelEventHandler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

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

struct DiagBenchRecord
{
    int id;
    int state;
    int brightness;
};

// The records the drawing of each value makes, in the order of the values
// the drawing benchmark walks.
std::vector<std::vector<DiagBenchRecord>> DiagDrawnRecords()
{
    Testing::RecordingPanelDriver recorder;
    PanelEventManager::GetInstance()->RegisterDriver(&recorder, false);
    H::m_DiagCtrlPtr = new M27350::Diag::DiagCtrl;
    std::vector<std::vector<DiagBenchRecord>> drawn;
    int value = 0;
    for (int i = 0; i < 1024; ++i)
    {
        recorder.ClearCalls();
        H::DispAdVal(value);
        value = (value + 37) & 1023;
        std::vector<DiagBenchRecord> records;
        for (const std::string& call : recorder.Calls())
        {
            DiagBenchRecord r{};
            int rate = 0;
            if (std::sscanf(call.c_str(), "led %d %d %d %d", &r.id, &r.state, &r.brightness, &rate) == 4)
                records.push_back(r);
        }
        drawn.push_back(records);
    }
    delete H::m_DiagCtrlPtr;
    H::m_DiagCtrlPtr = nullptr;
    PanelEventManager::GetInstance()->UnregisterDriver(&recorder);
    return drawn;
}

void BM_DiagQueueRecordsDirectly(benchmark::State& state)
{
    const std::vector<std::vector<DiagBenchRecord>> drawn = DiagDrawnRecords();
    DiagBenchPanel panel;
    if (!panel.ok)
    {
        state.SkipWithError("no panel device");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        for (const DiagBenchRecord& r : drawn[next])
            panel.driver.SetLedState(r.id, static_cast<TavuProtocolMessage::LedState>(r.state), r.brightness,
                                     TavuProtocolMessage::LED_BLINK_RATE_NONE);
        next = (next + 1) % drawn.size();
        state.PauseTiming();
        panel.Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDrawnCommands);
}
BENCHMARK(BM_DiagQueueRecordsDirectly);
} // namespace

BENCHMARK_MAIN();
