#pragma once

#include <atomic>

namespace Quorvane
{
// Whether the debug aids may inject panel events and raw panel commands on
// behalf of API clients. Any client can reach them, so they act only while
// the API server listens on loopback alone, or when a debug setting opts in.
class PanelInjectionGate
{
  public:
    static void SetServerLocalOnly(bool localOnly) { sServerLocalOnly.store(localOnly); }
    static void SetRemoteInjectionAllowed(bool allowed) { sRemoteAllowed.store(allowed); }
    static bool IsOpen() { return sServerLocalOnly.load() || sRemoteAllowed.load(); }

  private:
    static inline std::atomic<bool> sServerLocalOnly{false};
    static inline std::atomic<bool> sRemoteAllowed{false};
};
} // namespace Quorvane
