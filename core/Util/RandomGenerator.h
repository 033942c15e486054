#pragma once

#include <cstdint>

namespace Quorvane
{
// Linear congruential generator; each call advances the state first.
class RandomGenerator
{
  public:
    explicit RandomGenerator(uint32_t state = 0) : mState(state) {}
    virtual ~RandomGenerator() = default;

    void SetState(uint32_t state) { mState = state; }
    uint32_t GetState() const { return mState; }

    uint32_t GetData32() { return Advance(); }
    // -2^30 to about +2^30.
    int32_t GetDataSignedQ30()
    {
        uint64_t v = (static_cast<uint64_t>(Advance()) * 0x80000001ull) >> 32;
        return static_cast<int32_t>(static_cast<int64_t>(v) - (1ll << 30));
    }
    // 0 to about 2^30.
    int32_t GetDataUnsignedQ30()
    {
        return static_cast<int32_t>((static_cast<uint64_t>(Advance()) * 0x40000001ull) >> 32);
    }
    // 0 to n - 1.
    uint32_t GetDataUnsignedModulo(uint32_t n)
    {
        return static_cast<uint32_t>((static_cast<uint64_t>(n) * Advance()) >> 32);
    }

  private:
    uint32_t Advance()
    {
        mState = mState * 196314165u + 907633515u;
        return mState;
    }

    uint32_t mState;
};
} // namespace Quorvane
