// The system preferences file fed outside bytes, read as the engine reads
// it at start: the file itself, then the same bytes as the backup of a
// damaged file. What was read is stored and written back.
#include "Engine/SystemPreferences.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "FuzzInputFile.h"
#include "SystemServices/SettingsFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace
{
using namespace Quorvane;

// Host names and the network file are written below this root, never the host's.
const Testing::TempPlatformRoot& PlatformRoot()
{
    static const Testing::TempPlatformRoot root;
    return root;
}

void ReadAndStore(const std::string& path)
{
    SystemPreferences preferences;
    if (!SettingsFile::ReadFromFileWithBackup(preferences, path))
        return;
    TavuProtocolMessage::SystemPreferences message;
    preferences.Store(message);
    SystemPreferences again;
    again.Recall(message);
    SettingsFile::WriteToFileWithBackup(again, path, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PlatformRoot();
    const FuzzInputFile file(data, size, "Quorvane.preferences");
    if (!file.IsWritten())
        return 0;
    ReadAndStore(file.Path());

    std::error_code error;
    std::filesystem::copy_file(file.Path(), file.Path() + ".bak",
                               std::filesystem::copy_options::overwrite_existing, error);
    std::ofstream(file.Path(), std::ios::binary | std::ios::trunc) << "Tavu";
    ReadAndStore(file.Path());
    return 0;
}
