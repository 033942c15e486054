// The key path on the "High Priority" thread: device records read by the
// driver, handed to the keyboard through the manager's immediate list and
// published as notes, beside publishing the same notes directly.
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"
#include "Object/ServerObject.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "Util/SharedThreadTimer.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "kernel/include/hbx_panel_records.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Quorvane;

namespace
{
// Both benchmarks send this many messages per iteration, half of them note-ons and half note-offs,
// so their times per iteration compare directly.
constexpr int kKeysPerPass = 32;

// Counts what the "Internal MIDI" group hears, so neither side is optimised away.
class KeyPathCounter : public MidiInputDevice::Listener
{
  public:
    // The group is given this object's address, so the destructor has to take it out again before
    // the counter is gone.
    KeyPathCounter() { Engine::GetInstance()->GetInternalMidi().AddListener(this); }
    ~KeyPathCounter() override { Engine::GetInstance()->GetInternalMidi().RemoveListener(this); }
    void HandleMidiMessage(MidiInputDevice* /*device*/, const MidiMessage& message) override
    {
        benchmark::DoNotOptimize(message.GetRawData());
        ++count;
    }
    long count = 0;
};

// Cycles through the 24 notes 48 to 71: i = 23 gives 71 and i = 24 gives 48 again.
int KeyPathNote(int i)
{
    return 48 + (i % 24);
}

// One pass of records in a single byte string. Even positions are key-on and odd ones key-off,
// with the same wrap after 24 as KeyPathNote, so the pattern matches that of the direct baseline.
// `key` is the index of the lowest key used, not a note number.
std::vector<uint8_t> KeyPathRecords(int key)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kKeysPerPass; ++i)
    {
        const auto record = Testing::EventRecord(i % 2 == 0 ? HBX_EVT_KEY_ON : HBX_EVT_KEY_OFF, 0, 0,
                                                 static_cast<uint8_t>(key + i % 24), 20);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void BM_KeyRecordsThroughDriverManagerKeyboard(benchmark::State& state)
{
    Testing::PanelDevicePeer device;
    SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    // The device accepts only after the driver has opened. If either step fails, nothing has been
    // registered or started yet, so returning needs no undoing.
    if (!driver.Open() || !device.Accept())
    {
        state.SkipWithError("no panel device");
        return;
    }
    PanelEventManager* manager = PanelEventManager::GetInstance();
    manager->RegisterDriver(&driver, false);
    manager->Start();
    ServerObject root("M27350");
    // Kept outside the block because the counter is destroyed at the block's end.
    long published = 0;
    {
        // The block makes the keyboard and the counter go away before the driver is unregistered
        // and the manager stopped, while the root object still outlives the keyboard.
        M27350::Keyboard keyboard(&root);
        KeyPathCounter counter;
        int key = 0;
        // Finds the first key index whose note is at least 48, stopping at 127 if there is none.
        // On a keyboard whose index 0 is note 36 and that rises by one per key, this ends at 12.
        while (key < 127 && TavuHbxDriver::GetKeyboardType().KeyIndexToNote(key) < KeyPathNote(0))
            ++key;
        const std::vector<uint8_t> records = KeyPathRecords(key);
        int pass = 0;
        for (auto _ : state)
        {
            // Sending is untimed; the timed part begins with the records already sent.
            state.PauseTiming();
            device.Send(records);
            // True on passes 16, 32, 48 and so on, so at most 512 records are sent between two
            // waits. The wait ends only when the queue is empty, which is why the manager must
            // have been started.
            if ((++pass & 15) == 0)
            {
                // Untimed: the "Front Panel" queue must not outgrow the run.
                while (manager->GetNumberOfQueuedEvents() > 0)
                    Thread::yield();
            }
            state.ResumeTiming();
            // The driver's job is called directly on the benchmark's thread, so the measurement
            // does not include waking another thread.
            driver.RunJob();
        }
        published = counter.count;
    }
    // The manager is a singleton and outlives this function, while the driver is a local whose
    // address it was given, so the driver must be unregistered before returning.
    manager->UnregisterDriver(&driver);
    manager->Stop();
    // A plain total, not divided by the iterations; a zero here would mean that no note reached
    // the group.
    state.counters["Published"] = benchmark::Counter(static_cast<double>(published));
    state.SetItemsProcessed(state.iterations() * kKeysPerPass);
}
BENCHMARK(BM_KeyRecordsThroughDriverManagerKeyboard);

// The baseline: the same notes published by a plain input of the group.
void BM_KeyNotesPublishedDirectly(benchmark::State& state)
{
    MidiInputDevice input(nullptr, "Keyboard Baseline");
    Engine::GetInstance()->GetInternalMidi().RegisterInputDevice(&input);
    long published = 0;
    {
        KeyPathCounter counter;
        for (auto _ : state)
        {
            // The messages are built inside the timed loop, so their construction is part of the
            // baseline's cost.
            for (int i = 0; i < kKeysPerPass; ++i)
                input.PublishMessage(&input, i % 2 == 0 ? MidiMessage::NoteOn(1, KeyPathNote(i), 100)
                                                        : MidiMessage::NoteOff(1, KeyPathNote(i), 64));
        }
        published = counter.count;
    }
    // The input is a local registered by address, so it leaves the group before it is destroyed.
    Engine::GetInstance()->GetInternalMidi().UnregisterInputDevice(&input);
    state.counters["Published"] = benchmark::Counter(static_cast<double>(published));
    state.SetItemsProcessed(state.iterations() * kKeysPerPass);
}
BENCHMARK(BM_KeyNotesPublishedDirectly);
} // namespace

// Written out instead of using BENCHMARK_MAIN, because the timers have to be shut down after the
// last benchmark. An argument that the library does not know ends the program with 1 before any
// benchmark runs.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The singletons stay; their timers end before the statics go.
    SharedThreadTimer::Shutdown();
    return 0;
}
