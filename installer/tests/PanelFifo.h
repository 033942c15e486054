#pragma once

#include "Sandbox.h"

#include "kernel/include/hbx_panel_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace Quorvane::Test
{

struct PanelRecord
{
    std::uint32_t command;
    std::uint8_t byte6;
    std::uint8_t byte7;
    std::uint16_t word45;
    bool operator==(const PanelRecord& other) const
    {
        return command == other.command && byte6 == other.byte6 && byte7 == other.byte7 &&
               word45 == other.word45;
    }
};

inline std::ostream& operator<<(std::ostream& out, const PanelRecord& r)
{
    return out << "{cmd " << r.command << ", b6 0x" << std::hex << int(r.byte6) << ", b7 0x" << int(r.byte7)
               << std::dec << ", w45 " << r.word45 << "}";
}

// The panel device as a FIFO in the sandbox; a spare writer keeps the pipe
// alive between the installer's open-write-close rounds.
class PanelFifo
{
  public:
    explicit PanelFifo(const Sandbox& sandbox)
    {
        QDir().mkpath(sandbox.path("dev"));
        mPath = sandbox.path("dev/hbx_panel").toStdString();
        EXPECT_EQ(::mkfifo(mPath.c_str(), 0600), 0);
        mReader = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK);
        mWriter = ::open(mPath.c_str(), O_WRONLY);
        EXPECT_GE(mReader, 0);
        EXPECT_GE(mWriter, 0);
    }
    ~PanelFifo()
    {
        ::close(mReader);
        ::close(mWriter);
    }

    // Every record written since the last call.
    std::vector<PanelRecord> take()
    {
        std::vector<unsigned char> bytes;
        unsigned char buffer[4096];
        ssize_t n;
        while ((n = ::read(mReader, buffer, sizeof buffer)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        EXPECT_EQ(bytes.size() % HBX_PANEL_RECORD_SIZE, 0u);
        std::vector<PanelRecord> records;
        for (std::size_t i = 0; i + HBX_PANEL_RECORD_SIZE <= bytes.size(); i += HBX_PANEL_RECORD_SIZE)
        {
            hbx_panel_command_record record;
            std::memcpy(&record, &bytes[i], sizeof record);
            const std::uint32_t parameter = hbx_panel_command_parameter(&record);
            records.push_back({hbx_panel_command_code(&record), std::uint8_t(parameter >> 8),
                               std::uint8_t(parameter), std::uint16_t(parameter >> 16)});
        }
        return records;
    }

  private:
    std::string mPath;
    int mReader = -1;
    int mWriter = -1;
};

} // namespace Quorvane::Test
