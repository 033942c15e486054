/*
 * Changes a listener list from inside its own notification and checks who is still called.
 * Counting probes carry the change: when called, one counts the call, then removes or adds the
 * probes its two pointers name, so a test sets the pointers before Notify and reads the counts
 * after it.
 */
#include <gtest/gtest.h>

#include "Util/ListenerList.h"

namespace Quorvane
{
namespace
{

struct Probe
{
    virtual ~Probe() = default;
    virtual void Hear(ListenerList<Probe>& list) = 0;
};

struct Counting : Probe
{
    int calls = 0;
    Probe* toRemove = nullptr;
    Probe* toAdd = nullptr;
    void Hear(ListenerList<Probe>& list) override
    {
        ++calls;
        if (toRemove != nullptr)
            list.Remove(toRemove);
        if (toAdd != nullptr)
            list.Add(toAdd);
    }
};

TEST(ListenerListTest, RemovalDuringNotificationIsDeferredAndCompacted)
{
    ListenerList<Probe> list;
    Counting a, b, c;
    b.toRemove = &b; // removes itself
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.Notify([&list](Probe* p) { p->Hear(list); });
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(list.GetNumEntries(), 2u) << "the nulled entry is compacted after the notification";

    b.toRemove = nullptr;
    a.toRemove = &c; // removes a later listener before it is reached
    // b removed itself in the first round, so just a and c are listed here: b stays at 1 call, and
    // once c is out a is the one entry left.
    list.Notify([&list](Probe* p) { p->Hear(list); });
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(c.calls, 1) << "a listener removed before its turn is not called";
    EXPECT_EQ(list.GetNumEntries(), 1u);
}

TEST(ListenerListTest, AddedDuringNotificationHearsOnlyTheNextOne)
{
    ListenerList<Probe> list;
    Counting a, late;
    a.toAdd = &late;
    list.Add(&a);
    list.Notify([&list](Probe* p) { p->Hear(list); });
    EXPECT_EQ(late.calls, 0);
    // late is listed by now, so this round runs without a change and must reach it.
    a.toAdd = nullptr;
    list.Notify([&list](Probe* p) { p->Hear(list); });
    EXPECT_EQ(late.calls, 1);
}

TEST(ListenerListTest, DuplicatesAndUnknownRemovalsAreIgnored)
{
    ListenerList<Probe> list;
    Counting a, stranger;
    list.Add(&a);
    list.Add(&a);
    list.Add(nullptr);
    list.Remove(&stranger);
    EXPECT_EQ(list.GetNumEntries(), 1u);
    EXPECT_TRUE(list.Contains(&a));
    list.Remove(&a);
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace
} // namespace Quorvane
