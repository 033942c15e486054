#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace Quorvane
{
// The values start <= v < end.
template <class T> struct Range
{
    T start;
    T end;
};

// A set of integers kept as sorted half-open ranges: boundaries holds start
// and end of each range in turn. Ranges are non-empty, disjoint, ascending and
// never touch (touching ranges are merged). No lock: the owner guards it.
template <class T> class SparseSet
{
  public:
    void AddRange(Range<T> range)
    {
        if (range.end <= range.start)
            return;
        RemoveRange(range);
        Insert(range.start);
        Insert(range.end);
        Simplify();
    }

    void RemoveRange(Range<T> range)
    {
        const T s = range.start;
        const T e = range.end;
        if (e <= s || mBoundaries.empty() || s >= mBoundaries.back() || e <= mBoundaries.front())
            return;
        const bool below = s != std::numeric_limits<T>::min() && Contains(s - 1);
        const T last = std::min(e, mBoundaries.back());
        const bool above = Contains(last);
        auto first = std::lower_bound(mBoundaries.begin(), mBoundaries.end(), s);
        auto past = std::upper_bound(first, mBoundaries.end(), last);
        mBoundaries.erase(first, past);
        if (below)
            Insert(s);
        if (above)
            Insert(last);
        Simplify();
    }

    void AddValue(T v) { AddRange({v, static_cast<T>(v + 1)}); }
    void RemoveValue(T v) { RemoveRange({v, static_cast<T>(v + 1)}); }

    // Fast for values that arrive in ascending order.
    void AddSortedValue(T v)
    {
        if (mBoundaries.empty() || v > mBoundaries.back())
        {
            mBoundaries.push_back(v);
            mBoundaries.push_back(static_cast<T>(v + 1));
        }
        else if (v == mBoundaries.back())
        {
            ++mBoundaries.back();
        }
        else
        {
            AddValue(v);
        }
    }

    bool Contains(T v) const
    {
        if (mBoundaries.empty() || v < mBoundaries.front())
            return false;
        auto it = std::upper_bound(mBoundaries.begin(), mBoundaries.end(), v);
        if (it == mBoundaries.end())
            return false;
        return ((it - mBoundaries.begin()) & 1) != 0;
    }

    int64_t Size() const
    {
        int64_t size = 0;
        for (std::size_t i = 0; i + 1 < mBoundaries.size(); i += 2)
            size += static_cast<int64_t>(mBoundaries[i + 1]) - static_cast<int64_t>(mBoundaries[i]);
        return size;
    }

    // The n-th smallest value; 0 when n is not below the size.
    T operator[](int64_t n) const
    {
        if (n < 0)
            return 0;
        for (std::size_t i = 0; i + 1 < mBoundaries.size(); i += 2)
        {
            int64_t length = static_cast<int64_t>(mBoundaries[i + 1]) - static_cast<int64_t>(mBoundaries[i]);
            if (n < length)
                return static_cast<T>(mBoundaries[i] + n);
            n -= length;
        }
        return 0;
    }

    // Removes adjacent equal boundaries, merging touching ranges.
    void Simplify()
    {
        std::size_t out = 0;
        for (std::size_t i = 0; i < mBoundaries.size(); ++i)
        {
            if (out > 0 && mBoundaries[out - 1] == mBoundaries[i])
                --out;
            else
                mBoundaries[out++] = mBoundaries[i];
        }
        mBoundaries.resize(out);
    }

    bool IsEmpty() const { return mBoundaries.empty(); }
    void Clear() { mBoundaries.clear(); }
    std::size_t GetNumberOfRanges() const { return mBoundaries.size() / 2; }
    Range<T> GetRange(std::size_t k) const { return {mBoundaries[2 * k], mBoundaries[2 * k + 1]}; }
    const std::vector<T>& GetBoundaries() const { return mBoundaries; }
    bool operator==(const SparseSet& other) const { return mBoundaries == other.mBoundaries; }

  private:
    void Insert(T b) { mBoundaries.insert(std::lower_bound(mBoundaries.begin(), mBoundaries.end(), b), b); }

    std::vector<T> mBoundaries;
};
} // namespace Quorvane
