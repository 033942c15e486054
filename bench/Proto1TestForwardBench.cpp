// The prototype application's forward of one message from the virtual
// port to the USB MIDI port, which runs on the "High Priority" polling
// thread for every message, beside the output's plain send measured in
// the same run.
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiDeviceManager.h"
#include "MIDI/MidiMessage.h"
#include "application/Products/M27350/Proto1Test/Proto1TestPanel.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;

namespace
{
// An output that only counts, so that the forward itself is measured.
class ForwardBenchOutput : public MidiOutputDevice
{
  public:
    using MidiOutputDevice::MidiOutputDevice;
    void SendMessage(const MidiMessage& message) override { bytes += message.GetRawDataSize(); }
    long bytes = 0;
};

// One virtual input and one USB MIDI output, made by name.
class ForwardBenchType : public MidiDeviceType
{
  public:
    ForwardBenchType() : MidiDeviceType("Forward Bench") {}

  protected:
    void DoScanForDevices(std::vector<std::string>& inputs, std::vector<std::string>& outputs) override
    {
        inputs = {"Virtual Raw MIDI (hw:0,0)"};
        outputs = {"USB MIDI (hw:1,0)"};
    }
    MidiInputDevice* DoCreateInputDevice(const std::string& name) override
    {
        return new MidiInputDevice(this, name);
    }
    MidiOutputDevice* DoCreateOutputDevice(const std::string& name) override
    {
        return new ForwardBenchOutput(this, name);
    }
};

struct ForwardBenchSetup
{
    ForwardBenchSetup()
    {
        MidiDeviceManager::GetInstance()->RegisterDeviceType(new ForwardBenchType, true);
        panel = new M27350::Proto1Test::Proto1TestPanel;
        output = static_cast<ForwardBenchOutput*>(panel->GetOutputPort().get());
    }
    // Kept for the process: its timers and threads outlive the benchmarks.
    M27350::Proto1Test::Proto1TestPanel* panel = nullptr;
    ForwardBenchOutput* output = nullptr;
};

ForwardBenchSetup& ForwardBench()
{
    static ForwardBenchSetup* setup = new ForwardBenchSetup;
    return *setup;
}

const uint8_t kForwardBenchNote[3] = {0x90, 0x3C, 0x64};

void BM_OutputSendMessageBaseline(benchmark::State& state)
{
    ForwardBenchSetup& setup = ForwardBench();
    const MidiMessage message(kForwardBenchNote, 3);
    // Called as the forward calls it: through the interface.
    MidiOutputDevice* output = setup.output;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(output);
        output->SendMessage(message);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(setup.output->bytes);
}
BENCHMARK(BM_OutputSendMessageBaseline);

void BM_Proto1TestForward(benchmark::State& state)
{
    ForwardBenchSetup& setup = ForwardBench();
    const MidiMessage message(kForwardBenchNote, 3);
    MidiInputDevice* input = setup.panel->GetInputPort().get();
    for (auto _ : state)
    {
        setup.panel->HandleMidiMessage(input, message);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(setup.output->bytes);
}
BENCHMARK(BM_Proto1TestForward);
} // namespace

BENCHMARK_MAIN();
