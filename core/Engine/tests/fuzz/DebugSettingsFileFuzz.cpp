// A debug settings object file fed outside bytes, read from memory and from
// a file; what was read is stored and recalled again.
#include "Engine/DebugSettings.h"
#include "FuzzInputFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Quorvane;
    DebugSettings settings;
    settings.ReadFromFileBuffer(std::string(reinterpret_cast<const char*>(data), size), nullptr);
    const FuzzInputFile file(data, size, "Debug.settings");
    if (file.IsWritten() && settings.ReadFromFile(file.Path(), nullptr))
    {
        TavuProtocolMessage::DebugSettings message;
        settings.Store(message);
        DebugSettings again;
        again.Recall(message);
        again.ApplyDebugSettings();
    }
    return 0;
}
