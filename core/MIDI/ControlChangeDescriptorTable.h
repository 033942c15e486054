#pragma once

#include <array>
#include <cstdint>

#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

namespace Quorvane
{

// Defaults of every control change, read for controllers never received.
class ControlChangeDescriptorTable : public DeletedAtShutdown,
                                     public Singleton<ControlChangeDescriptorTable, true>
{
  public:
    struct Descriptor
    {
        std::uint8_t defaultValue; // 7-bit
        std::int16_t unipolarQ14;
        std::int16_t bipolarQ14;
    };

    // An all-zero entry outside 0..127.
    const Descriptor& GetDescriptor(int number) const;

    // The table itself, also when the singleton is gone at shutdown.
    static const Descriptor& GetDefault(int number);

  private:
    friend class Singleton<ControlChangeDescriptorTable, true>;
    ControlChangeDescriptorTable() = default;
};

} // namespace Quorvane
