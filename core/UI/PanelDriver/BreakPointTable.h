#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quorvane::PanelTables
{
struct Point
{
    int x;
    int y;
};

// A byte table through the given points (x ascending), straight between
// them. Rising stretches round down and falling ones round up toward the
// far end, so a step away from a plateau always leaves it.
template <std::size_t N, std::size_t P>
constexpr std::array<uint8_t, N> Build(const Point (&points)[P], int fillAfterLast)
{
    std::array<uint8_t, N> table{};
    for (std::size_t i = 0; i < N; ++i)
    {
        const int x = static_cast<int>(i);
        int y = fillAfterLast;
        if (x <= points[0].x)
            y = points[0].y;
        for (std::size_t p = 0; p + 1 < P; ++p)
        {
            const Point a = points[p];
            const Point b = points[p + 1];
            if (x < a.x || x > b.x)
                continue;
            const int span = b.x - a.x;
            const int dx = x - a.x;
            if (span == 0)
                y = b.y;
            else if (b.y >= a.y)
                y = a.y + (b.y - a.y) * dx / span;
            else
                y = a.y - ((a.y - b.y) * dx + span - 1) / span;
            break;
        }
        if (x == points[P - 1].x)
            y = points[P - 1].y;
        table[i] = static_cast<uint8_t>(y);
    }
    return table;
}

// Each entry weighted between two tables of the same direction, rounded
// down; the result keeps their direction.
template <std::size_t N>
constexpr std::array<uint8_t, N> Blend(const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b,
                                       int step, int steps)
{
    std::array<uint8_t, N> table{};
    for (std::size_t i = 0; i < N; ++i)
    {
        const int d = (static_cast<int>(b[i]) - static_cast<int>(a[i])) * step;
        const int q = d >= 0 ? d / steps : -((-d + steps - 1) / steps);
        table[i] = static_cast<uint8_t>(a[i] + q);
    }
    return table;
}
} // namespace Quorvane::PanelTables
