#include "CommandLine.h"

#include "API/Client/QDMClient.h"
#include "AppSubsystems.h"
#include "Engine/AudioCodec.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/EngineSubsystems.h"
#include "Engine/SstManager.h"
#include "Engine/SystemPreferences.h"
#include "Engine/pvn_lib.h"
#include "MIDI/AlsaRawMidiDevice.h"
#include "MIDI/MidiDeviceManager.h"
#include "Object/Object.h"
#include "Object/ServerObject.h"
#include "Object/SubRateTasks.h"
#include "ProductBase/GeneratedProductDefinitions.h"
#include "ProductBase/ProductBase.h"
#include "SystemServices/BootMode.h"
#include "UI/PanelDriver/DebugPanelAids.h"
#include "Util/CpuCycleCount.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/PlatformRoot.h"
#include "Util/Thread.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "platform/RawMidi/FifoRawMidiBackend.h"

#include <google/protobuf/stubs/common.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace
{
using namespace Quorvane;

constexpr uint32_t kStreamingBufferBase = 0x92000000;
constexpr size_t kStreamingBufferSize = 0x2000000;
constexpr uint64_t kIva2ClockRegisters = 0x48004000;

volatile std::sig_atomic_t sQuit = 0;

void HandleSigint(int)
{
    std::signal(SIGINT, HandleSigint);
    sQuit = 1;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A PC's MIDI pipes: the "USB MIDI" and serial pairs, and for the prototype
// test, which forwards the board's virtual port, a "Virtual Raw MIDI" pair too.
std::vector<FifoRawMidiBackend::Pair> PcMidiPipes()
{
    std::vector<FifoRawMidiBackend::Pair> pipes = FifoRawMidiBackend::DefaultPairs();
    if (BootMode::GetBootModeName() == "proto1_test")
        pipes.push_back({"Virtual Raw MIDI", "/dev/virtual-midi-in", "/dev/virtual-midi-out"});
    return pipes;
}

// An engineering switch under the system preferences' debug settings, set as
// an internal change without waiting.
void SetDebugSetting(Engine& engine, const char* path, int value)
{
    Object* preferences = engine.GetSystemPreferences();
    Object* setting =
        preferences != nullptr
            ? preferences->GetMutableChildObjectByPath((std::string("Debug Settings|") + path).c_str())
            : nullptr;
    if (setting != nullptr)
        setting->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// "omni": every port into "External MIDI"; "thru": the same, with the
// software thru routes set to the USB and serial ports; a port id: that
// input alone into "Internal MIDI", the other ports as for "omni".
void WireMidiPorts(Engine& engine, AlsaRawMidiDeviceType& type, const std::string& port)
{
    const bool omni = port == "omni";
    const bool thru = port == "thru";
    const bool any = omni || thru;
    std::string chosen;
    if (!any)
    {
        chosen = type.GetDeviceNameFromID(port);
        std::shared_ptr<MidiInputDevice> input = chosen.empty() ? nullptr : type.CreateInputDevice(chosen);
        if (input != nullptr)
            engine.GetInternalMidi().RegisterInputDevice(input);
        else
            std::printf("No MIDI input port with the id %s\n", port.c_str());
    }

    bool virtualPortSeen = false;
    const std::vector<std::string> inputs = type.GetInputNames();
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const std::string& name = inputs[i];
        const bool isVirtual = StartsWith(name, "Virtual Raw MIDI");
        if (isVirtual && virtualPortSeen)
            continue;
        virtualPortSeen = virtualPortSeen || isVirtual;
        if (!any && name == chosen)
            continue;
        std::shared_ptr<MidiInputDevice> input = type.CreateInputDevice(name);
        if (input == nullptr)
            continue;
        engine.GetExternalMidi().RegisterInputDevice(input);
        if (isVirtual)
            engine.SetVirtualInputPort(input.get());
        if (thru && StartsWith(name, "USB MIDI"))
            SetDebugSetting(engine, "MIDI Thru 1|Input", static_cast<int>(i));
        if (thru && StartsWith(name, "Serial MIDI"))
            SetDebugSetting(engine, "MIDI Thru 2|Input", static_cast<int>(i));
    }

    const std::vector<std::string> outputs = type.GetOutputNames();
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const std::string& name = outputs[i];
        if (StartsWith(name, "Virtual Raw MIDI"))
            continue;
        std::shared_ptr<MidiOutputDevice> output = type.CreateOutputDevice(name);
        if (output == nullptr)
            continue;
        engine.GetExternalMidi().RegisterOutputDevice(output);
        if (thru && StartsWith(name, "USB MIDI"))
            SetDebugSetting(engine, "MIDI Thru 1|Output", static_cast<int>(i));
        if (thru && StartsWith(name, "Serial MIDI"))
        {
            SetDebugSetting(engine, "MIDI Thru 2|Output", static_cast<int>(i));
            SetDebugSetting(engine, "Panel -> MIDI|Output", static_cast<int>(i));
        }
    }
}

unsigned long long CycleCount()
{
    return static_cast<unsigned long long>(CpuCycleCount::ReadCounter()) * 64ULL;
}

int RunQuitClient(int port)
{
    QDMClient* client = QDMClient::GetInstance();
    const bool connected = client != nullptr && client->Connect("keltrix --quit", "127.0.0.1", port);
    if (!connected)
        std::printf("Cannot connect to the server listening to the port %d\n", port);
    else
    {
        client->RequestServerToQuit();
        // The server's "quitting" message closes the connection.
        for (int round = 0; round < 10 && client->IsConnected(); ++round)
            Thread::Sleep(1000);
    }
    DeletedAtShutdown::DeleteAllInstances();
    google::protobuf::ShutdownProtobufLibrary();
    return connected ? 0 : 1;
}

void PrintMemoryPlan()
{
    std::puts("Memory Configuration is:");
    std::printf("\tExpect Kernel command line to show mem=%dM\n", 224);
    std::printf("\tExpect total system RAM to be %dMB\n", 1024);
    std::printf("\tDSP memory start address = 0x%0x\n", 0x8E000000u);
    std::printf("\tDSP shared memory address = 0x%0x\n", 0x8E300000u);
    std::printf("\tDSP status memory address = 0x%0x\n", 0x8E4E0000u);
    std::printf("\tDSP private memory address = 0x%0x\n", 0x8E500000u);
    std::printf("\tStreaming buffer address = 0x%0x\n", kStreamingBufferBase);
    std::printf("\tPCM buffer address = 0x%0x\n", 0x94000000u);
    std::printf("\tPCM buffer end address = 0x%0x\n", 0xC0000000u);
    std::printf("\tDSP memory end address = 0x%0x\n", 0xC0000000u);
    std::printf("\n");
    std::printf("\tStreaming buffer size = 0x%0x\n", static_cast<unsigned>(kStreamingBufferSize));
    std::printf("\tPCM buffer size = 0x%0x\n", 0x2C000000u);
    std::printf("\tDSP allocated program size = 0x%0x\n", 0x200000u);
    std::printf("\tDSP shared offset = 0x%0x\n", 0x300000u);
    std::printf("\tDSP shared memory size = 0x%0x\n", 0x1E0000u);
    std::printf("\tDSP status memory size = 0x%0x\n", 0x20000u);
    std::printf("\tDSP private memory size = 0x%0x\n", 0x3B00000u);
}

void PrintClockRegisters()
{
    Platform::PhysicalMemoryWindow window;
    if (!window.Map(kIva2ClockRegisters, 256, Platform::PhysicalMemoryWindow::Access::ReadOnly,
                    Platform::PhysicalMemoryWindow::Content::Keep))
    {
        std::puts("mem error!");
        return;
    }
    const auto* registers = static_cast<const volatile uint32_t*>(window.GetAddress());
    std::printf("CM_CLKSEL1_PLL_IVA2 : H'%x\n", static_cast<unsigned>(registers[0x40 / 4]));
    std::printf("CM_CLKSEL2_PLL_IVA2 : H'%x\n", static_cast<unsigned>(registers[0x44 / 4]));
}

// 13 MHz reference x M / ((N + 1) x M2). A word without a divider gives 0.
double PllMHz(uint32_t word)
{
    const double m = (word >> 8) & 0x7FF;
    const double n = word & 0x7F;
    const double m2 = (word >> 24) & 0x1F;
    if (m2 == 0)
        return 0;
    return 13.0 * m / ((n + 1) * m2);
}

void MeasureClocks()
{
    std::puts("Hardware Info:");
    DspSharedMemHostInterface* shared = DspSharedMemHostInterface::GetInstance();
    const DspStatusMem* status = shared != nullptr ? shared->GetStatusMem() : nullptr;
    if (status == nullptr)
    {
        std::puts("  no DSP status area");
        return;
    }
    std::printf("  mpu_pll = 0x%x\n", status->mpuPll);
    std::printf("  dsp_pll = 0x%x\n", status->dspPll);
    std::printf("  DSP caches: L1P %u, L1D %u, L2 %u KiB\n", unsigned{status->l1pCacheKiB},
                unsigned{status->l1dCacheKiB}, unsigned{status->l2CacheKiB});
    const double armMHz = PllMHz(status->mpuPll);
    const double dspMHz = PllMHz(status->dspPll);
    if (armMHz <= 0 || dspMHz <= 0)
        std::printf("  unusable PLL words: the clocks are not known\n");
    else
        Engine::GetInstance()->InitializeCpuInfo(armMHz, dspMHz);
    std::printf("[%llu] Initialized CPU Info.\n", CycleCount());
}
} // namespace

int main(int argc, char** argv)
{
    // Paging must not stall the real-time threads; without the privilege
    // the program still runs.
    ::mlockall(MCL_CURRENT);
    // Start-up and shutdown lines are read live, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    GOOGLE_PROTOBUF_VERIFY_VERSION;

    const char* defaultDsp = GeneratedProductDefinitions::GetDefaultDspExecutableName();
    const CommandLine line = CommandLine::Parse(argc, argv, defaultDsp);
    switch (line.mode)
    {
    case CommandLine::Mode::Help:
        std::printf(
            "Usage : %s [path to DSP executable(default:%s)] [MIDI port(default:omni)] [API port number]\n ",
            argv[0], defaultDsp);
        return 0;
    case CommandLine::Mode::Version:
        std::puts(VersionTextFor(line.versionWord));
        return 0;
    case CommandLine::Mode::Quit:
        return RunQuitClient(line.apiPort);
    case CommandLine::Mode::Invalid:
        std::fprintf(stderr, "%s\n", line.error.c_str());
        return 1;
    case CommandLine::Mode::Run:
        break;
    }

    std::printf("MaxProcessors = %d\n", 2);
    std::printf("AudioRateParam = %dbyte\n", static_cast<int>(sizeof(AudioRateParams)));
    std::printf("VoiceAudioRateParam = %dbyte\n", static_cast<int>(sizeof(VoiceAudioRateParams)));
    std::printf("MixerAudioRateParam = %dbyte\n", static_cast<int>(sizeof(MixerAudioRateParams)));
    std::printf("Object = %dbyte\n", static_cast<int>(sizeof(Object)));

    if (std::signal(SIGINT, HandleSigint) == SIG_ERR)
        std::puts("Warning: Failed to register POSIX signal handler.");

    AudioCodec_I2cSetting();

    // The manager owns the type; the keybed port is taken out of its lists.
    // A PC run (a platform root of its own) has no sound card of the
    // instrument's: its "USB MIDI" port is a pair of pipes there.
    std::shared_ptr<RawMidiBackend> midiBackend;
    if (GetPlatformRoot() != "/")
        midiBackend = std::make_shared<FifoRawMidiBackend>(PcMidiPipes());
    auto* midiType = new AlsaRawMidiDeviceType(midiBackend);
    MidiDeviceManager::GetInstance()->RegisterDeviceType(midiType, true);

    // The engine builds the debug settings, which build the panel aids
    // only when they are installed first.
    DebugPanelAids::Install();
    Engine* engine = Engine::GetInstance();
    // Never destroyed: an early exit must not take the library down under
    // the engine's running threads; a normal shutdown deletes it in order.
    static AppSubsystems* appSubsystems = new AppSubsystems;
    if (engine->GetSubsystems() == nullptr)
        engine->SetSubsystems(appSubsystems);
    AppSubsystems::InstallVoicePool(*engine);
    EngineSubsystems* subsystems = engine->GetSubsystems();
    if (subsystems != nullptr)
        subsystems->OpenPanelDriver(midiType->GetKeybedPortId());

    const char* serverSetting = std::getenv("QUORVANE_ENABLE_SERVER");
    const bool enableServer = serverSetting == nullptr || std::strcmp(serverSetting, "0") != 0;
    WireMidiPorts(*engine, *midiType, line.midiPort);

    // Every later step needs the DSP windows. The interface makes itself the
    // instance only when it mapped them all.
    auto* shared = DspSharedMemHostInterface::GetInstance();
    if (shared == nullptr)
        shared = new DspSharedMemHostInterface;
    if (DspSharedMemHostInterface::GetInstance() == nullptr)
    {
        delete shared;
        DeletedAtShutdown::DeleteAllInstances();
        google::protobuf::ShutdownProtobufLibrary();
        return 1;
    }

    engine->Initialize(Poco::Path("./FileSystem"), line.apiPort, enableServer,
                       GeneratedProductDefinitions::CreateProduct());

    if (!DspIf::WakeupDsp(line.dspExecutable.c_str(), 0))
    {
        std::puts("DSP Wakeup Error occured.");
        // The engine's threads run on: ending without the static destructors
        // keeps them from locking what those destroyed.
        std::fflush(nullptr);
        std::_Exit(1);
    }

    const int pvnResult = pvn_lib_initiliaze(reinterpret_cast<void*>(uintptr_t{kStreamingBufferBase}),
                                             static_cast<int>(kStreamingBufferSize));
    std::printf("Initialize PVN at 0x%08x, %zu.  result %d\n", kStreamingBufferBase, kStreamingBufferSize,
                pvnResult);
    PrintMemoryPlan();
    PrintClockRegisters();
    MeasureClocks();

    engine->DoPreloadData();
    engine->StartSubRate();

    while (sQuit == 0 && (subsystems == nullptr || !subsystems->IsQuitRequested()))
        Thread::Sleep(1000);

    std::puts("Shutting down...");
    engine->SetIgnoreMidi(true);
    // The performances fall silent on the sub-rate thread before it stops.
    SubRateTasks::PushTask(
        []
        {
            if (SstManager* sounds = SstManager::GetInstanceWithoutCreating())
                sounds->DeactivateAllPerformances();
        },
        false);
    Thread::Sleep(50);
    engine->StopSubRate();
    DspIf::ShutdownDsp(0);
    if (subsystems != nullptr)
        subsystems->ClosePanelDriver();
    engine->Uninitialize();
    google::protobuf::ShutdownProtobufLibrary();
    return 0;
}
