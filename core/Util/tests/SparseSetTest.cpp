/*
 * Checks a set of integers kept as sorted half-open ranges, then the helpers that copy such sets
 * through protobuf fields and small vector and string helpers. The set tests build a set, change
 * it and compare its flat boundary list, which holds start, end, start, end. Table cases work on a
 * copy of one starting set, so no row depends on an earlier one. A random run then compares the
 * ranges with a plain std::set holding the same values.
 */
#include "Util/SparseSet.h"
#include "Util/ProtobufUtil.h"
#include "Util/STLHelper.h"

#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Quorvane;

namespace
{
using Set64 = SparseSet<int64_t>;

Set64 Make(std::initializer_list<Range<int64_t>> ranges)
{
    Set64 set;
    for (const auto& r : ranges)
        set.AddRange(r);
    return set;
}

std::vector<int64_t> B(const Set64& set)
{
    return set.GetBoundaries();
}
} // namespace

TEST(SparseSet, AddMergesTouchingRanges)
{
    Set64 set;
    set.AddRange({5, 10});
    // Ends are exclusive: 5..9 and 10..14 share no value, yet leave no gap, so one range remains.
    set.AddRange({10, 15});
    EXPECT_EQ(B(set), (std::vector<int64_t>{5, 15}));
    set.AddValue(4);
    EXPECT_EQ(B(set), (std::vector<int64_t>{4, 15}));

    struct Case
    {
        Range<int64_t> added;
        std::vector<int64_t> expected;
    } cases[] = {
        {{20, 30}, {4, 15, 20, 30}}, // apart
        {{0, 4}, {0, 15}},           // touching below
        {{15, 20}, {4, 20}},         // touching above
        {{2, 40}, {2, 40}},          // covering
        {{6, 9}, {4, 15}},           // inside
        {{10, 10}, {4, 15}},         // empty
        {{12, 3}, {4, 15}},          // reversed
        {{-5, -1}, {-5, -1, 4, 15}}, // negative values
    };
    for (const Case& c : cases)
    {
        Set64 copy = set;
        copy.AddRange(c.added);
        EXPECT_EQ(B(copy), c.expected) << c.added.start << ".." << c.added.end;
    }
    // Bridging two ranges exactly fills the gap.
    Set64 two = Make({{1, 3}, {5, 8}});
    // The gap holds 3 and 4; filling it touches both neighbours, so three ranges collapse into
    // one.
    two.AddRange({3, 5});
    EXPECT_EQ(B(two), (std::vector<int64_t>{1, 8}));
}

TEST(SparseSet, RemoveSplitsAndTrims)
{
    Set64 set = Make({{5, 15}});
    // Removing one value from the middle splits the range: 5, 6 and 8 to 14 stay, nine values in
    // all.
    set.RemoveValue(7);
    EXPECT_EQ(B(set), (std::vector<int64_t>{5, 7, 8, 15}));
    EXPECT_EQ(set.Size(), 9);
    EXPECT_EQ(set[0], 5);
    // An index counts values across ranges: 5 and 6 take 0 and 1, so 2 lands on 8.
    EXPECT_EQ(set[2], 8);
    EXPECT_EQ(set[8], 14);
    // An index outside the set yields 0, which looks the same as a stored 0; compare with Size()
    // to tell them apart.
    EXPECT_EQ(set[9], 0);
    EXPECT_EQ(set[-1], 0);

    struct Case
    {
        Range<int64_t> removed;
        // Boundaries left after the removal. For example, 6..10 trims the first range to 5..6 and
        // the second to 10..15.
        std::vector<int64_t> expected;
    } cases[] = {
        {{0, 100}, {}},
        {{20, 30}, {5, 7, 8, 15}},
        {{0, 5}, {5, 7, 8, 15}},
        {{15, 16}, {5, 7, 8, 15}},
        {{3, 6}, {6, 7, 8, 15}},
        {{6, 10}, {5, 6, 10, 15}},
        {{14, 99}, {5, 7, 8, 14}},
        {{5, 7}, {8, 15}},
        {{7, 8}, {5, 7, 8, 15}},
        {{9, 9}, {5, 7, 8, 15}},
        {{9, 2}, {5, 7, 8, 15}},
    };
    for (const Case& c : cases)
    {
        Set64 copy = set;
        copy.RemoveRange(c.removed);
        EXPECT_EQ(B(copy), c.expected) << c.removed.start << ".." << c.removed.end;
    }
    Set64 empty;
    empty.RemoveRange({0, 10});
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(SparseSet, ContainsAndSortedAdds)
{
    Set64 set = Make({{5, 7}, {8, 15}});
    struct Case
    {
        int64_t v;
        bool in;
    } cases[] = {{4, false}, {5, true},  {6, true},   {7, false},
                 {8, true},  {14, true}, {15, false}, {-100, false}};
    for (const Case& c : cases)
        EXPECT_EQ(set.Contains(c.v), c.in) << c.v;
    EXPECT_FALSE(Set64().Contains(0));

    Set64 sorted;
    for (int64_t v : {1, 2, 3, 7})
        sorted.AddSortedValue(v);
    EXPECT_EQ(B(sorted), (std::vector<int64_t>{1, 4, 7, 8}));
    sorted.AddSortedValue(2); // not ascending: falls back to a normal add
    // Adding 5 leaves a gap at 4, which the next call fills, joining 1..4 with 5..6; 6 is still
    // absent, so 7..8 stays separate.
    sorted.AddSortedValue(5);
    sorted.AddSortedValue(4);
    EXPECT_EQ(B(sorted), (std::vector<int64_t>{1, 6, 7, 8}));
}

// Random operations against a std::set model; the invariants hold throughout.
TEST(SparseSet, MatchesASetModelUnderRandomOperations)
{
    // The fixed seed repeats the same operations on every run, so a reported step can be
    // reproduced.
    std::mt19937 random(7);
    SparseSet<int32_t> set;
    std::set<int32_t> model;
    for (int step = 0; step < 3000; ++step)
    {
        int32_t s = static_cast<int32_t>(random() % 200) - 20;
        // The end falls between s - 3 and s + 21, so some ranges are empty or reversed. The model
        // loops then run zero times, and the set must stay unchanged too.
        int32_t e = s + static_cast<int32_t>(random() % 25) - 3;
        switch (random() % 4)
        {
        case 0:
            set.AddRange({s, e});
            for (int32_t v = s; v < e; ++v)
                model.insert(v);
            break;
        case 1:
            set.RemoveRange({s, e});
            for (int32_t v = s; v < e; ++v)
                model.erase(v);
            break;
        case 2:
            set.AddValue(s);
            model.insert(s);
            break;
        default:
            set.RemoveValue(s);
            model.erase(s);
            break;
        }
        const auto& b = set.GetBoundaries();
        ASSERT_EQ(b.size() % 2, 0u);
        // Written as i + 1 < size because size() - 1 would wrap around for an empty set.
        for (std::size_t i = 0; i + 1 < b.size(); ++i)
            ASSERT_LT(b[i], b[i + 1]) << "step " << step; // non-empty, disjoint, never touching
        ASSERT_EQ(set.Size(), static_cast<int64_t>(model.size()));
    }
    // Values can only lie in -20..199, so this also probes beyond both ends.
    for (int32_t v = -30; v < 210; ++v)
        EXPECT_EQ(set.Contains(v), model.count(v) == 1) << v;
    int64_t n = 0;
    // std::set iterates in ascending order, so index n must give the n-th smallest value.
    for (int32_t v : model)
        EXPECT_EQ(set[n++], v);
}

TEST(ProtobufUtil, SparseSetsAndSetsThroughRepeatedFields)
{
    google::protobuf::RepeatedField<int64_t> field;
    field.Add(99); // cleared first
    ProtobufUtil::CopySparseSet(Make({{1, 3}, {5, 6}}), &field);
    EXPECT_EQ(std::vector<int64_t>(field.begin(), field.end()), (std::vector<int64_t>{1, 3, 5, 6}));

    struct Case
    {
        std::vector<int64_t> field;
        std::vector<int64_t> boundaries;
    } cases[] = {
        {{1, 3, 5}, {1, 3}},    // odd last element ignored
        {{1, 3, 3, 6}, {1, 6}}, // touching pairs merge
        {{8, 2, 1, 3}, {1, 3}}, // reversed pair is empty
        {{5, 9, 1, 6}, {1, 9}}, // overlapping, out of order
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        google::protobuf::RepeatedField<int64_t> in(c.field.begin(), c.field.end());
        // Filled beforehand to show that reading replaces the old content, even when the field is
        // empty.
        Set64 set = Make({{100, 200}});
        ProtobufUtil::CopySparseSet(in, set);
        EXPECT_EQ(B(set), c.boundaries);
    }

    google::protobuf::RepeatedField<int32_t> small;
    for (int v : {4, 1, 4, 9})
        small.Add(v);
    // The 7 survives: CopySet adds to its target, where CopySparseSet replaces it.
    std::set<int> plain{7};
    ProtobufUtil::CopySet(small, plain);
    EXPECT_EQ(plain, (std::set<int>{1, 4, 7, 9}));

    SparseSet<int32_t> set32;
    // The same numbers now read as pairs: 4, 1 is reversed and adds nothing, 4, 9 gives the range.
    ProtobufUtil::CopySparseSet(small, set32);
    EXPECT_EQ(set32.GetBoundaries(), (std::vector<int32_t>{4, 9}));
}

TEST(STLHelper, VectorHelpers)
{
    int a = 1, b = 2;
    std::vector<int*> listeners;
    EXPECT_TRUE(STLHelper::push_back_unique(listeners, &a));
    EXPECT_FALSE(STLHelper::push_back_unique(listeners, &a));
    boost::mutex mutex;
    boost::recursive_mutex recursive;
    // Both mutex kinds are accepted, and the result still tells whether the pointer was added.
    EXPECT_TRUE(STLHelper::push_back_unique(mutex, listeners, &b));
    EXPECT_FALSE(STLHelper::push_back_unique(recursive, listeners, &b));
    EXPECT_EQ(listeners, (std::vector<int*>{&a, &b}));

    std::vector<int> values{3, 1, 3, 2};
    // Only the first match goes, and the others keep their order.
    EXPECT_TRUE(STLHelper::erase_value(values, 3));
    EXPECT_EQ(values, (std::vector<int>{1, 3, 2}));
    EXPECT_FALSE(STLHelper::erase_value(values, 7));

    std::vector<std::pair<int, int>> sorted{{1, 0}, {3, 0}, {5, 0}};
    // Compared as pairs; an equal key with a lower second goes first.
    STLHelper::insert_to_sorted_container(sorted, std::pair<int, int>{3, -1});
    STLHelper::insert_to_sorted_container(sorted, std::pair<int, int>{0, 0});
    STLHelper::insert_to_sorted_container(sorted, std::pair<int, int>{9, 0});
    EXPECT_EQ(sorted, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {3, -1}, {3, 0}, {5, 0}, {9, 0}}));
}

TEST(STLHelper, DuplicatesGetNumbers)
{
    struct Case
    {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"A", "A", "B", "A"}, {"A (1)", "A (2)", "B", "A (3)"}},
        {{"A", "B", "C"}, {"A", "B", "C"}},
        {{"B", "A", "B", "A"}, {"B (1)", "A (1)", "B (2)", "A (2)"}},
        {{}, {}},
        {{"", ""}, {" (1)", " (2)"}},
    };
    for (Case& c : cases)
    {
        // Works in place. A name's first occurrence is numbered too, but only if another follows,
        // so B stays bare in the first row.
        STLHelper::append_numbers_to_duplicates(c.in, " (", ")");
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(STLHelper, StringHelpers)
{
    const uint8_t bytes[] = {0x0A, 0xFF};
    std::string hex = "old";
    // Replaces the old text; each byte becomes two lowercase digits and a space, including the
    // last.
    STLHelper::to_hex_string(bytes, 2, hex);
    EXPECT_EQ(hex, "0a ff ");
    STLHelper::to_hex_string(bytes, 0, hex);
    EXPECT_EQ(hex, "");

    EXPECT_TRUE(STLHelper::starts_with("Keyboard (hw:1)", "Keyboard (hw:"));
    EXPECT_FALSE(STLHelper::starts_with("Key", "Keyboard"));
    EXPECT_TRUE(STLHelper::starts_with("x", ""));

    const char full[4] = {'a', 'b', 'c', 'd'};
    // With a null in the last place, the text ends at the first null and x, y are dropped; middle
    // ends in c, so its inner null is kept.
    const char terminated[6] = {'a', 'b', '\0', 'x', 'y', '\0'};
    const char middle[4] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(STLHelper::string_from_char_array(full, 4), "abcd");
    EXPECT_EQ(STLHelper::string_from_char_array(terminated, 6), "ab");
    // The explicit length is needed, as a plain literal would stop at the inner null.
    EXPECT_EQ(STLHelper::string_from_char_array(middle, 4), std::string("a\0bc", 4));
    EXPECT_EQ(STLHelper::string_from_char_array(full, 0), "");

    EXPECT_TRUE(STLHelper::empty_string().empty());
    // Both calls must return a reference to the same object, not a fresh temporary.
    EXPECT_EQ(&STLHelper::empty_string(), &STLHelper::empty_string());
    EXPECT_TRUE(STLHelper::empty_string_vector().empty());
}
