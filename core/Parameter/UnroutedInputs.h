#pragma once

#include <array>
#include <cstddef>

namespace Quorvane
{
// Whether any of the parameters has a route.
template <class... P> bool AnyRouted(const P&... parameters)
{
    return (parameters.GetNumChildObjectsUnlocked() | ...) != 0;
}

// The values a component's words were last worked out of, kept while no
// route counted. Read them before the words are worked out: a value that
// changes in between is then taken as a change on the next step.
template <std::size_t N> class UnroutedInputs
{
  public:
    using Values = std::array<int, N>;

    // True when nothing routes the inputs and the values are the kept ones;
    // keeps the values either way.
    bool Unchanged(bool routed, const Values& values)
    {
        const bool same = mValid && !routed && values == mValues;
        mValues = values;
        mValid = !routed;
        return same;
    }

  private:
    Values mValues{};
    bool mValid = false;
};
} // namespace Quorvane
