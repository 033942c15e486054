/*
 * Checks the registry that deletes its objects at shutdown, newest first, and the singletons that
 * can be built on it. Objects write a tag to DeletionLog from their destructors, and the log is
 * then compared with the expected order. Once DeleteAllInstances has run, later objects are not
 * registered, so tests that call it do so in a child process and answer with its exit code. A
 * deleted singleton is not created again either, which is why each test uses a Tag of its own.
 */
#include "Util/Singleton.h"
#include "Util/DeletedAtShutdown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace Quorvane;

namespace
{
std::vector<std::string>& DeletionLog()
{
    static std::vector<std::string> log;
    return log;
}

class Named : public DeletedAtShutdown
{
  public:
    explicit Named(std::string name) : mName(std::move(name)) {}
    ~Named() override { DeletionLog().push_back(mName); }

  private:
    std::string mName;
};

// Registers a further object from its destructor.
class Spawner : public DeletedAtShutdown
{
  public:
    ~Spawner() override
    {
        // Logged first; the object made next is then the newest in the registry and goes before
        // the older A.
        DeletionLog().push_back("spawner");
        new Named("spawned");
    }
};

template <int Tag> class TestSingleton : public DeletedAtShutdown, public Singleton<TestSingleton<Tag>>
{
  public:
    static inline int constructed = 0;
    // Starts as a non-null value that is never followed, so the null found later proves the
    // constructor stored it.
    static inline TestSingleton* seenInsideConstructor = reinterpret_cast<TestSingleton*>(1);

    ~TestSingleton() override { DeletionLog().push_back("singleton" + std::to_string(Tag)); }

  private:
    // The base creates the object through the private constructor.
    friend class Singleton<TestSingleton<Tag>>;
    TestSingleton()
    {
        ++constructed;
        seenInsideConstructor = TestSingleton::GetInstance();
    }
};

// Not registered for deletion at shutdown, so the test that creates it deletes it.
template <int Tag> class LockedSingleton : public Singleton<LockedSingleton<Tag>, true>
{
  public:
    static inline int constructed = 0;
    LockedSingleton() { ++constructed; }
};

// Each scenario deletes the process's registry for good, so it runs in a
// child process of its own and reports through its exit code.
void ExpectDeletionOrder(void (*scenario)(), const std::vector<std::string>& expected)
{
    EXPECT_EXIT(
        {
            DeletionLog().clear();
            scenario();
            DeletedAtShutdown::DeleteAllInstances();
            std::exit(DeletionLog() == expected && DeletedAtShutdown::GetNumberOfInstances() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace

TEST(DeletedAtShutdown, DeletesNewestFirst)
{
    ExpectDeletionOrder(
        []
        {
            new Named("A");
            new Named("B");
            new Named("C");
        },
        {"C", "B", "A"});
}

TEST(DeletedAtShutdown, ObjectDeletedBeforeShutdownIsNotDeletedAgain)
{
    ExpectDeletionOrder(
        []
        {
            new Named("A");
            Named* b = new Named("B");
            new Named("C");
            delete b;
            // Forgets the "B" logged by the delete above; a second deletion at shutdown would show
            // up in the compared log.
            DeletionLog().clear();
        },
        {"C", "A"});
}

TEST(DeletedAtShutdown, ObjectRegisteredByADestructorIsDeletedInTheSameCall)
{
    ExpectDeletionOrder(
        []
        {
            new Named("A");
            new Spawner;
        },
        {"spawner", "spawned", "A"});
}

TEST(DeletedAtShutdown, EmptyRegistryDeletesNothingAndObjectsAfterwardsAreNotRegistered)
{
    // late is made after the registry has gone, so the second DeleteAllInstances must leave it
    // alone; its own delete writes the single entry counted at the end.
    EXPECT_EXIT(
        {
            DeletionLog().clear();
            DeletedAtShutdown::DeleteAllInstances();
            Named* late = new Named("late");
            bool ok = DeletedAtShutdown::GetNumberOfInstances() == 0;
            DeletedAtShutdown::DeleteAllInstances();
            ok = ok && DeletionLog().empty();
            delete late;
            std::exit(ok && DeletionLog().size() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Singleton, CreatedOnFirstUseAndNeverAgainOnceDeleted)
{
    using S = TestSingleton<1>;
    EXPECT_EQ(S::GetInstanceWithoutCreating(), nullptr);
    S* first = S::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(S::GetInstance(), first);
    EXPECT_EQ(S::constructed, 1);
    // GetInstance from inside the constructor gets null, not a second object.
    EXPECT_EQ(S::seenInsideConstructor, nullptr);
    delete first;
    EXPECT_EQ(S::GetInstance(), nullptr);
    EXPECT_EQ(S::constructed, 1);
}

TEST(Singleton, SingletonsAreDeletedAtShutdownNewestFirst)
{
    ExpectDeletionOrder(
        []
        {
            TestSingleton<2>::GetInstance();
            TestSingleton<3>::GetInstance();
        },
        {"singleton3", "singleton2"});
}

TEST(Singleton, LockedSingletonCreatesOnceAcrossThreads)
{
    using S = LockedSingleton<1>;
    std::vector<std::thread> threads;
    // Sized before the threads start: each writes its own element, so no lock is needed and
    // nothing is reallocated.
    std::vector<S*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = S::GetInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(S::constructed, 1);
    for (S* s : seen)
        EXPECT_EQ(s, seen[0]);
    delete seen[0];
}
