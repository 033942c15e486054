#pragma once

#include <cstdint>
#include <functional>

namespace Quorvane
{

// The identifier by which clients name an object: the object's full address
// as a 64-bit integer. It is only ever turned back into a pointer after the
// registry of live server objects has vouched for it.
class ObjectID
{
  public:
    constexpr ObjectID() = default;
    constexpr ObjectID(std::int64_t value) : mValue(value) {}

    constexpr std::int64_t GetValue() const { return mValue; }
    constexpr operator std::int64_t() const { return mValue; }

    static const ObjectID Null;
    static const ObjectID ServerBroadcast;

  private:
    std::int64_t mValue = 0;
};

inline constexpr ObjectID ObjectID::Null{0};
inline constexpr ObjectID ObjectID::ServerBroadcast{1};

} // namespace Quorvane
