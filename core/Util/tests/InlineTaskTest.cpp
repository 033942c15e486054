#include "Util/InlineTask.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace Quorvane
{
namespace
{
// Counts its live copies, so that every copy and move is seen to be released.
struct Tracked
{
    explicit Tracked(int* live) : live(live) { ++*live; }
    Tracked(const Tracked& other) : live(other.live) { ++*live; }
    Tracked(Tracked&& other) noexcept : live(other.live) { ++*live; }
    ~Tracked() { --*live; }
    int* live;
};

// A closure whose copy throws.
struct Throwing
{
    Throwing() = default;
    Throwing(const Throwing&) { throw std::runtime_error("copy"); }
    Throwing(Throwing&&) noexcept = default;
    void operator()() const {}
};

TEST(InlineTask, CommonClosuresStayInlineLargerOnesGoToTheHeap)
{
    int runs = 0;
    int live = 0;
    {
        // What the object tree queues: an object, its identifier, a value, a change type.
        struct Value
        {
            int64_t number;
            std::string text;
        };
        Value value{7, "short"};
        InlineTask small = [&runs, id = int64_t{42}, value, type = 3]() mutable
        {
            runs += static_cast<int>(id) + type + static_cast<int>(value.number);
            value.number = 0;
        };
        EXPECT_TRUE(small.IsInline());
        std::array<char, InlineTask::kInlineBytes + 1> big{};
        big[0] = 1;
        InlineTask large = [&runs, big, tracked = Tracked(&live)] { runs += big[0]; };
        EXPECT_FALSE(large.IsInline());
        EXPECT_EQ(live, 1);

        small();
        large();
        EXPECT_EQ(runs, 42 + 3 + 7 + 1);

        InlineTask copies[] = {small, large};
        InlineTask moved = std::move(copies[1]);
        EXPECT_TRUE(copies[1].empty());
        EXPECT_EQ(live, 2);
        moved();
        copies[0]();
        // The copy of small took its state after the first run cleared the number.
        EXPECT_EQ(runs, 53 + 1 + 45);
        large = small;
        EXPECT_EQ(live, 1);
        moved = nullptr;
        EXPECT_EQ(live, 0);
    }
    EXPECT_EQ(live, 0);

    InlineTask empty;
    EXPECT_FALSE(empty);
    EXPECT_THROW(empty(), std::bad_function_call);
    void (*none)() = nullptr;
    EXPECT_TRUE(InlineTask(none).empty());
}

// Assigned to an empty task, as a queue entry takes its closure: the copy is
// made in place, and a copy that throws leaves the task empty.
TEST(InlineTask, CopyAssignedIntoAnEmptyTask)
{
    int live = 0;
    int runs = 0;
    std::array<char, InlineTask::kInlineBytes + 1> big{};
    const InlineTask sources[] = {
        InlineTask([&runs, tracked = Tracked(&live)] { ++runs; }),
        InlineTask([&runs, big, tracked = Tracked(&live)] { runs += 1 + big[0]; }),
    };
    for (const InlineTask& source : sources)
    {
        InlineTask target;
        target = source;
        EXPECT_EQ(live, 3);
        target();
        EXPECT_EQ(target.IsInline(), source.IsInline());
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(live, 2);
    InlineTask target;
    target = InlineTask();
    EXPECT_TRUE(target.empty());
    const InlineTask throwing = Throwing();
    EXPECT_THROW(target = throwing, std::runtime_error);
    EXPECT_TRUE(target.empty());
}
// Emplaced, as a queue entry takes a pushed closure: built once in place,
// after what the task held went; a closure whose building throws leaves the
// task empty.
TEST(InlineTask, EmplacedInPlaceOfWhatItHeld)
{
    struct Counted
    {
        Counted(int* copies, int* moves) : copies(copies), moves(moves) {}
        Counted(const Counted& other) : copies(other.copies), moves(other.moves) { ++*copies; }
        Counted(Counted&& other) noexcept : copies(other.copies), moves(other.moves) { ++*moves; }
        void operator()() const {}
        int* copies;
        int* moves;
    };
    int live = 0;
    int runs = 0;
    int copies = 0;
    int moves = 0;
    std::array<char, InlineTask::kInlineBytes + 1> big{};
    InlineTask task = [tracked = Tracked(&live)] {};
    const Counted counted(&copies, &moves);
    task.Emplace(counted);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(moves, 0);
    task.Emplace([&runs, big, tracked = Tracked(&live)] { runs += 1 + big[0]; });
    EXPECT_FALSE(task.IsInline());
    task();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(live, 1);
    const Throwing throwing;
    EXPECT_THROW(task.Emplace(throwing), std::runtime_error);
    EXPECT_TRUE(task.empty());
    EXPECT_EQ(live, 0);
}
} // namespace
} // namespace Quorvane
