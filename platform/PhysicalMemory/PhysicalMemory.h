#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quorvane::Platform
{
// A window of the board's physical memory. On the board these come from
// "/dev/mem"; here each window is a shared-memory file, named after its
// physical base, that the DSP stand-in and outside tools map as well.
class PhysicalMemoryWindow
{
  public:
    enum class Access
    {
        ReadWrite,
        ReadOnly
    };
    enum class Content
    {
        Keep,   // map what is there (the far side of a window)
        PowerOn // start from zeroed memory, as after a reset
    };

    PhysicalMemoryWindow() = default;
    ~PhysicalMemoryWindow();
    PhysicalMemoryWindow(const PhysicalMemoryWindow&) = delete;
    PhysicalMemoryWindow& operator=(const PhysicalMemoryWindow&) = delete;
    PhysicalMemoryWindow(PhysicalMemoryWindow&& other) noexcept;
    PhysicalMemoryWindow& operator=(PhysicalMemoryWindow&& other) noexcept;

    // Maps [physicalBase, physicalBase + length). Large windows are only
    // reserved: pages are committed when first written. False on failure.
    bool Map(uint64_t physicalBase, size_t length, Access access, Content content);
    // The same for a stand-in file of its own (not a physical window).
    bool MapFile(const std::string& path, size_t length, Access access, Content content);
    void Unmap();

    void* GetAddress() const { return mAddress; }
    size_t GetLength() const { return mLength; }
    bool IsMapped() const { return mAddress != nullptr; }

    // The file behind the window at physicalBase.
    static std::string FilePath(uint64_t physicalBase);

  private:
    void* mAddress = nullptr;
    size_t mLength = 0;
};

} // namespace Quorvane::Platform
