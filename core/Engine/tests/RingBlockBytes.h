#pragma once

// Reads the newest block of the parameter ring the way the DSP sees it: from
// outside the process, through the window's file. Tests that include this
// define QUORVANE_PYTHON.

#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Quorvane::Testing
{
// `length` bytes from `offset` of the newest ring block, as hex.
inline std::string NewestRingBytes(int offset, int length)
{
    const std::string out = ::testing::TempDir() + "/ring_bytes_" + std::to_string(::getpid()) + ".txt";
    const std::string script = "import mmap,sys\n"
                               "f=open(sys.argv[1],'rb'); a=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
                               "b=400+((a[392]-1)%4)*85464+int(sys.argv[2])\n"
                               "print(a[b:b+int(sys.argv[3])].hex())\n";
    const std::string command = std::string(QUORVANE_PYTHON) + " -c \"" + script + "\" \"" +
                                Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "\" " +
                                std::to_string(offset) + " " + std::to_string(length) + " > " + out;
    if (std::system(command.c_str()) != 0)
        return "python failed";
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    std::remove(out.c_str());
    return line;
}

inline int HexByte(const std::string& hex, int offset)
{
    return std::stoi(hex.substr(static_cast<size_t>(2 * offset), 2), nullptr, 16);
}

// The little-endian 32-bit word at byte `offset`.
inline int32_t HexWord(const std::string& hex, int offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint32_t>(HexByte(hex, offset + i));
    return static_cast<int32_t>(v);
}
} // namespace Quorvane::Testing
