#pragma once

namespace Quorvane
{
// The last result of a function of `Input` alone: computed again only when
// the input differs from the last one. Sub-rate: no heap, no lock.
template <class Input, class Result> class KeptResult
{
  public:
    template <class Compute> const Result& Get(const Input& input, Compute compute)
    {
        if (!mValid || !(input == mInput))
        {
            mInput = input;
            mResult = compute();
            mValid = true;
            ++mCount;
        }
        return mResult;
    }
    // How often the result was computed (the misses).
    unsigned GetCount() const { return mCount; }

  private:
    bool mValid = false;
    Input mInput{};
    Result mResult{};
    unsigned mCount = 0;
};
} // namespace Quorvane
