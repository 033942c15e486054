// One touch-bar LED group redrawn after its value changed (only the units
// that changed are sent) beside queuing all eight of its records.
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/tests/PanelTreeClient.h"
#include "UI/PanelDriver/tests/RecordingPanelDriver.h"
#include "application/Products/M27350/Panel/SectionLEDs.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

using namespace Quorvane;

namespace
{
// Keeps the last LED records in a fixed ring, as a driver's queue would.
class BenchRecordQueue : public Testing::RecordingPanelDriver
{
  public:
    // mNext only grows and the remainder picks the slot, so record 257 (mNext 256) overwrites slot
    // 0. Storing a record allocates nothing.
    void SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                     TavuProtocolMessage::LedBlinkRate rate) override
    {
        mRecords[mNext++ % mRecords.size()] = {id, state, brightness, rate};
    }
    // The number of records ever queued, not the number still held: after 300 calls it is 300,
    // while the ring keeps the last 256. Callers take differences of it.
    std::size_t Count() const { return mNext; }

  private:
    struct Record
    {
        int id;
        int state;
        int brightness;
        int rate;
    };
    std::array<Record, 256> mRecords{};
    std::size_t mNext = 0;
};

// "|M27350|Matrix Control|..." and the organ's on/off in a tree the panel
// resolves paths in.
struct BenchMatrixTree
{
    // The members, client included, are built before this body runs, so the client starts on a
    // bare root and the branches are attached afterwards.
    BenchMatrixTree()
    {
        control.RegisterParameter(bar, "Matrix Bar 1", &positions, ParameterValue(4), Object::Enabled);
        control.RegisterParameter(view, "Matrix View Type", &views, ParameterValue(0), Object::Enabled);
        organ.RegisterParameter(organOn, "Section On/Off", &onOff, ParameterValue(1), Object::Enabled);
        product.AddChildObject(&control);
        product.AddChildObject(&organ);
        root.AddChildObject(&product);
    }
    // The children are members of this struct, so they are detached here, before their own
    // destructors run.
    ~BenchMatrixTree()
    {
        product.RemoveChildObject(0, product.GetNumChildObjects(), false);
        root.RemoveChildObject(0, root.GetNumChildObjects(), false);
    }
    // The descriptors are registered by address, so they are declared before the parameters and
    // outlive them.
    IntegerParameterDescriptor positions{"Bench Bar", 0, 16, false};
    IntegerParameterDescriptor views{"Bench View", 0, 7, false};
    IntegerParameterDescriptor onOff{"Bench On/Off", 0, 1, false};
    ServerObject root{"root"};
    ServerObject product{"M27350"};
    ServerObject control{"Matrix Control"};
    ServerObject organ{"Organ"};
    IntParameter bar;
    IntParameter view;
    IntParameter organOn;
    Testing::PanelTreeClient client{root};
};

// The loop never asks for a redraw: it only sets the bar's value, and the records counted are
// those the group sends in answer to that change.
void BM_TouchBarRedrawAfterAValueChange(benchmark::State& state)
{
    BenchMatrixTree tree;
    BenchRecordQueue queue;
    PanelEventManager::GetInstance()->RegisterDriver(&queue, false);
    {
        // The inner scope destroys the group and the keeper while the driver is still registered
        // and the tree still stands.
        LEDKeeperBase keeper;
        M27350::SectionLEDMatrixControl group("touchSensors_matrix_0", 14);
        for (int unit = 0; unit < 8; ++unit)
        {
            // Units 0 to 7 take the ids 168 down to 161, the same ids the baseline writes.
            auto* led = new LEDUnit(168 - unit);
            keeper.AddLED(168 - unit, led);
            group.RegisterKeptLED(led);
        }
        group.AddMainParameter("Normal", "|M27350|Matrix Control|Matrix Bar 1");
        group.SetCurrentState("Normal", false);
        // Equal to the bar's registered starting value, so the first pass sets 6 and is already a
        // real change; the values then run 4, 6, 4.
        int value = 4;
        // Taken after the group is set up, so records sent during setup stay out of the figure.
        const std::size_t before = queue.Count();
        for (auto _ : state)
        {
            // One step along the bar: one unit changes.
            value = value == 4 ? 6 : 4;
            tree.bar.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
        }
        // kAvgIterations divides the total by the passes: 2000 records over 1000 passes would show
        // as 2.
        state.counters["records"] = benchmark::Counter(static_cast<double>(queue.Count() - before),
                                                       benchmark::Counter::kAvgIterations);
    }
    PanelEventManager::GetInstance()->UnregisterDriver(&queue);
}
BENCHMARK(BM_TouchBarRedrawAfterAValueChange);

// The baseline: the group's eight records queued unconditionally.
void BM_EightRecordsQueuedUnconditionally(benchmark::State& state)
{
    BenchRecordQueue queue;
    PanelEventManager* manager = PanelEventManager::GetInstance();
    manager->RegisterDriver(&queue, false);
    int brightness = 0;
    for (auto _ : state)
    {
        // The first pass sends 127 and the next 0, so each pass carries a new brightness for all
        // eight ids.
        brightness = brightness == 0 ? 127 : 0;
        for (int unit = 0; unit < 8; ++unit)
            manager->SetLedState(168 - unit, TavuProtocolMessage::LED_STATE_ON, brightness,
                                 TavuProtocolMessage::LED_BLINK_RATE_NONE);
    }
    // The queue is a local registered by address, so it is taken out before it goes out of scope.
    manager->UnregisterDriver(&queue);
}
BENCHMARK(BM_EightRecordsQueuedUnconditionally);
} // namespace

BENCHMARK_MAIN();
