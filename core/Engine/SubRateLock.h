#pragma once

#include "Util/LightMutex.h"

namespace Quorvane
{
// The sub-rate lock: recursive, held by every slice, and taken by other
// threads only for a few moves of state or to wait for a slice to end, so an
// uncontended take must cost the slice next to nothing.
using SubRateLock = LightRecursiveMutex;
} // namespace Quorvane
