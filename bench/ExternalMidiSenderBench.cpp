// The server side's bend lever copy, which runs on the panel driver's
// thread for every lever move, beside the group's plain send of the same
// bytes measured in the same run.
#include "API/ObjectServer/QDMServer.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"
#include "Object/ServerObject.h"
#include "application/Products/M27350/Panel/M27350ExternalMidiMessageSender.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;

namespace
{
// An output that only counts, so the send itself is measured.
class SenderBenchOutput : public MidiOutputDevice
{
  public:
    SenderBenchOutput() : MidiOutputDevice(nullptr, "Sender Bench") {}
    void SendMessage(const MidiMessage& message) override { bytes += message.GetRawDataSize(); }
    long bytes = 0;
};

struct SenderBenchSetup
{
    SenderBenchSetup()
    {
        engine = Engine::GetInstance();
        QDMServer* server = QDMServer::GetInstance();
        server->AddChildObject(engine->GetSystemPreferences());
        engine->GetSystemPreferences()->GetGlobalChannel().SetValue(ParameterValue(2),
                                                                    Object::ChangeTypeInternal, false);
        engine->GetExternalMidi().RegisterOutputDevice(&output);
        sender.InitializeExternalMidiMessageSender(&root);
    }
    Engine* engine = nullptr;
    ServerObject root{"M27350"};
    SenderBenchOutput output;
    M27350::ExternalMidiMessageSenderForServer sender;
};

SenderBenchSetup& SenderBench()
{
    static SenderBenchSetup* setup = new SenderBenchSetup;
    return *setup;
}

void BM_GroupSendMessageBaseline(benchmark::State& state)
{
    SenderBenchSetup& setup = SenderBench();
    const uint8_t bytes[3] = {0xE2, 0x00, 0x40};
    for (auto _ : state)
    {
        const MidiMessage message(bytes, 3);
        setup.engine->GetExternalMidi().SendMessage(message);
    }
    benchmark::DoNotOptimize(setup.output.bytes);
}
BENCHMARK(BM_GroupSendMessageBaseline);

void BM_SendBendLever(benchmark::State& state)
{
    SenderBenchSetup& setup = SenderBench();
    int value = 0;
    for (auto _ : state)
    {
        setup.sender.SendBendLever(value);
        value = (value + 97) & 0x3FFF;
    }
    benchmark::DoNotOptimize(setup.output.bytes);
}
BENCHMARK(BM_SendBendLever);
} // namespace

BENCHMARK_MAIN();
