// Prints, for a dense sweep of x over [-2, 5] and a few special inputs, the
// bits of x and of FastPow10(x), one pair of hexadecimal words per line.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "Util/FastPow10.h"

namespace
{

void Print(float x)
{
    std::printf("%08x %08x\n", std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(Quorvane::FastPow10(x)));
}

} // namespace

int main()
{
    // Steps of 1/4096 plus an odd offset, so most inputs fall between table
    // positions; then each float next to every whole number and 1/256 step.
    for (int i = 0; i <= 7 * 4096; ++i)
    {
        Print(-2.0f + static_cast<float>(i) / 4096.0f + 0.0001234f);
    }
    for (int i = -2 * 256; i <= 5 * 256; ++i)
    {
        const float x = static_cast<float>(i) / 256.0f;
        Print(x);
        Print(std::nextafter(x, -10.0f));
        Print(std::nextafter(x, 10.0f));
    }
    const float specials[] = {-0.0f,
                              -1e-9f,
                              -2.98e-8f,
                              -3.0e-8f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    for (float x : specials)
    {
        Print(x);
    }
    return 0;
}
