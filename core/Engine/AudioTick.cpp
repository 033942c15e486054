#include "Engine/AudioTick.h"

namespace Quorvane
{
// 1 before main runs, so the working block built during start-up carries tick 1.
std::atomic<int32_t> AudioTick::sCurrent{1};
} // namespace Quorvane
