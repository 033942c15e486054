#pragma once

#include <functional>
#include <memory>

namespace Quorvane
{
// What the object server needs of the legacy sample-upload service: it is
// started with the server on its own port and stopped with it. The service
// itself is made by a factory the program installs (none: nothing listens).
class LegacySampleServer
{
  public:
    using Factory = std::function<std::unique_ptr<LegacySampleServer>()>;

    virtual ~LegacySampleServer() = default;
    virtual bool Start(int port) = 0;
    virtual void Stop() = 0;
};
} // namespace Quorvane
