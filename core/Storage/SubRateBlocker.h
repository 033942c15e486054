#pragma once

namespace Quorvane
{

// Holds the engine's sub-rate processing off while stored data is read into
// sounding objects. The engine installs its block functions; until it does,
// a block does nothing.
class SubRateBlocker
{
  public:
    using Hook = void (*)();

    // Both null removes the hooks.
    static void Install(Hook begin, Hook end);
    static Hook GetBeginHook();
    static Hook GetEndHook();
};

// Begins a block when asked to and ends it on destruction, also when the
// scope is left by an exception.
class ScopedSubRateBlock
{
  public:
    explicit ScopedSubRateBlock(bool block);
    ~ScopedSubRateBlock();

    ScopedSubRateBlock(const ScopedSubRateBlock&) = delete;
    ScopedSubRateBlock& operator=(const ScopedSubRateBlock&) = delete;

    bool IsBlocking() const { return mEnd != nullptr; }

  private:
    SubRateBlocker::Hook mEnd = nullptr;
};

} // namespace Quorvane
