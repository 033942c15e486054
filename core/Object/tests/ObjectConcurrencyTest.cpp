#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterBase.h"
#include "TestObjects.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
namespace
{

using Testing::TestDescriptor;
using Testing::ValueObject;

constexpr int kIterations = 4000;

// Counts what it hears; sometimes removes itself from the object that
// notifies and adds itself again on the next call.
class BusyListener : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* object) override
    {
        if (++calls % 7 == 0)
            object->RemoveListener(this);
    }
    void ChildAdded(Object* object, int, int) override
    {
        ++calls;
        // Reads the child list while other threads change it.
        for (int i = 0; i < object->GetNumChildObjects(); ++i)
        {
            if (Object* child = object->GetMutableChildObject(i))
                (void)child->GetName();
        }
    }
    void ChildRemoved(Object*, int, int) override { ++calls; }
    std::atomic<int> calls{0};
};

TEST(ObjectConcurrencyTest, NotificationsListenersAndDeletionOnFourThreads)
{
    TestDescriptor descriptor(0, 1000000);
    ServerObject root("");
    ServerObject parent("parent");
    ValueObject value("value", &descriptor);
    root.AddChildObject(&parent);
    parent.AddChildObject(&value);

    BusyListener listeners[4];
    std::atomic<bool> go{false};
    std::atomic<std::int64_t> lastDeletedId{0};

    auto notifier = [&]
    {
        while (!go)
            std::this_thread::yield();
        for (int i = 1; i <= kIterations; ++i)
            value.SetValue(ParameterValue(i), Object::ChangeTypeInternal, false);
    };
    auto subscriber = [&]
    {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kIterations; ++i)
        {
            BusyListener& listener = listeners[i % 4];
            value.AddListener(&listener);
            parent.AddListener(&listener);
            if (i % 3 == 0)
            {
                value.RemoveListener(&listener);
                parent.RemoveListener(&listener);
            }
        }
    };
    auto creator = [&]
    {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kIterations; ++i)
        {
            auto* child = new ValueObject("child", &descriptor);
            BusyListener own;
            child->AddListener(&own);
            parent.AddChildObject(child, i % 2 == 0 ? 0 : -1);
            child->SetValue(ParameterValue(i + 1), Object::ChangeTypeInternal, false);
            lastDeletedId = child->GetObjectID();
            if (i % 2 == 0)
            {
                // Through the tree: unlinked under the child-list mutex, then
                // deleted outside it.
                EXPECT_TRUE(parent.DeleteChildObjects(parent.GetIndexOfChildObject(child), 1,
                                                      Object::ChangeTypeInternal));
            }
            else
            {
                // By its owner: unlinked first, so that no lookup on another
                // thread meets it half destroyed.
                parent.RemoveChildObject(parent.GetIndexOfChildObject(child), 1, false);
                delete child;
            }
        }
    };
    auto reader = [&]
    {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kIterations; ++i)
        {
            Object* found = root.GetMutableChildObjectByPath("|parent|value");
            EXPECT_EQ(found, &value);
            (void)value.GetFullPath();
            (void)parent.GetIndexOfChildObject("child");
            EXPECT_EQ(ServerObject::FindObjectByID(value.GetObjectID()), &value);
            // A deleted child's identifier may name nothing or, if the
            // address was reused, a new object; it is never dereferenced here.
            (void)ServerObject::FindObjectByID(lastDeletedId.load());
        }
    };

    std::thread threads[] = {std::thread(notifier), std::thread(subscriber), std::thread(creator),
                             std::thread(reader)};
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(Object::GetNumActiveNotifications(), 0);
    EXPECT_EQ(parent.GetNumChildObjects(), 1);
    EXPECT_EQ(value.GetValue(), ParameterValue(kIterations));
    for (BusyListener& listener : listeners)
    {
        value.RemoveListener(&listener);
        parent.RemoveListener(&listener);
    }
    EXPECT_EQ(value.GetNumListenerEntries(), 0u) << "no null entry is left behind";
    EXPECT_EQ(parent.GetNumListenerEntries(), 0u);
}

TEST(ObjectConcurrencyTest, RearrangeAndReadersShareTheChildList)
{
    ServerObject parent("parent");
    std::vector<std::unique_ptr<ServerObject>> children;
    for (int i = 0; i < 8; ++i)
    {
        children.push_back(std::make_unique<ServerObject>("c"));
        parent.AddChildObject(children.back().get());
    }
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            const std::vector<int> rotate = {1, 2, 3, 4, 5, 6, 7, 0};
            for (int i = 0; i < kIterations; ++i)
                parent.RearrangeChildObjects(rotate, Object::ChangeTypeInternal);
            done = true;
        });
    std::thread readers[2];
    for (std::thread& reader : readers)
    {
        reader = std::thread(
            [&]
            {
                while (!done)
                {
                    for (int i = 0; i < 8; ++i)
                        EXPECT_NE(parent.GetMutableChildObject(i), nullptr);
                }
            });
    }
    writer.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(parent.GetNumChildObjects(), 8);
}

// Holds every value change until let go, so a call stays in flight.
class HoldingListener : public Object::Listener
{
  public:
    void ObjectValueChanged(Object*) override
    {
        ++entered;
        while (!release)
            std::this_thread::yield();
        ++left;
    }
    std::atomic<bool> release{false};
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
};

TEST(ObjectConcurrencyTest, WaitingForAListenerOutlastsTheCallsInFlightOnOtherThreads)
{
    TestDescriptor descriptor(0, 1000);
    ValueObject value("value", &descriptor);
    HoldingListener listener;
    value.AddListener(&listener);

    std::thread notifier([&] { value.SetValue(ParameterValue(5), Object::ChangeTypeInternal, false); });
    while (listener.entered == 0)
        std::this_thread::yield();
    value.RemoveListener(&listener);

    std::atomic<bool> waited{false};
    std::thread waiter(
        [&]
        {
            Object::WaitForNotificationsTo(&listener);
            waited = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waited) << "the call is still running";
    listener.release = true;
    waiter.join();
    EXPECT_EQ(listener.left, 1) << "the wait ended only after the call";
    notifier.join();

    value.SetValue(ParameterValue(6), Object::ChangeTypeInternal, false);
    EXPECT_EQ(listener.entered, 1) << "a removed listener hears nothing more";
    Object::WaitForNotificationsTo(&listener);
}

// A listener waiting for itself inside its own call must not wait for good.
class SelfWaitingListener : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* object) override
    {
        object->RemoveListener(this);
        Object::WaitForNotificationsTo(this);
        ++calls;
    }
    int calls = 0;
};

TEST(ObjectConcurrencyTest, AListenerWaitingInsideItsOwnCallGoesOn)
{
    TestDescriptor descriptor(0, 1000);
    ValueObject value("value", &descriptor);
    SelfWaitingListener listener;
    value.AddListener(&listener);
    value.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(listener.calls, 1);
}

} // namespace
} // namespace Quorvane

namespace Quorvane
{
namespace
{
// Logs the bracket around each call it hears.
class BracketedListener : public Object::Listener
{
  public:
    void EnterNotification() override { log += "["; }
    void LeaveNotification() override { log += "]"; }
    void ObjectValueChanged(Object*) override { log += "v"; }
    void ObjectRenamed(Object*) override { log += "r"; }
    std::string log;
};
} // namespace

TEST(ObjectConcurrencyTest, EveryCallIsBracketedExceptOnTheSubRateThread)
{
    TestDescriptor descriptor(0, 1000);
    ValueObject value("value", &descriptor);
    BracketedListener listener;
    value.AddListener(&listener);
    value.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    value.SetName("renamed");
    // The first bracket holds the about-to-change call it does not log.
    EXPECT_EQ(listener.log, "[][v][r]");

    // The sub-rate thread may not wait on a listener's lock.
    listener.log.clear();
    std::thread subRate(
        [&]
        {
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
            value.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        });
    subRate.join();
    EXPECT_EQ(listener.log, "v");
    value.RemoveListener(&listener);
}
} // namespace Quorvane

namespace Quorvane
{
namespace
{
// What takes the memory of a listener that died: it logs any call it gets.
class Newcomer : public Object::Listener
{
  public:
    explicit Newcomer(std::string& log) : mLog(log) {}
    void EnterNotification() override { mLog += "!"; }
    void LeaveNotification() override { mLog += "!"; }
    void ObjectValueAboutToChange(Object*) override { mLog += "!"; }
    void ObjectValueChanged(Object*) override { mLog += "!"; }

  private:
    std::string& mLog;
};

// Destroyed by its own value-change call, as a program patch is when the
// change recalls a performance; its memory goes at once to a newcomer, as
// the allocator may hand it on. What they hear goes to a log that outlives
// both.
class SelfDestroyingListener : public Object::Listener
{
  public:
    SelfDestroyingListener(std::string& log, Object* leaveOnDeath) : mLog(log), mLeaveOnDeath(leaveOnDeath) {}
    ~SelfDestroyingListener() override
    {
        mLog += "~";
        if (mLeaveOnDeath != nullptr)
            mLeaveOnDeath->RemoveListener(this);
    }
    void EnterNotification() override { mLog += "["; }
    void LeaveNotification() override { mLog += "]"; }
    void ObjectValueAboutToChange(Object*) override { mLog += "a"; }
    void ObjectValueChanged(Object*) override
    {
        mLog += "v";
        std::string& log = mLog;
        this->~SelfDestroyingListener();
        new (this) Newcomer(log);
    }

  private:
    std::string& mLog;
    Object* mLeaveOnDeath;
};
} // namespace

// Whether the dying listener leaves the list itself or not, the notification
// that destroyed it neither leaves its bracket nor calls it again, and the
// listeners after it are still called.
TEST(ObjectConcurrencyTest, AListenerDestroyedByItsOwnCallIsNotTouchedAgain)
{
    for (const bool leavesTheList : {true, false})
    {
        SCOPED_TRACE(leavesTheList);
        TestDescriptor descriptor(0, 1000);
        ValueObject value("value", &descriptor);
        std::string log;
        alignas(SelfDestroyingListener) unsigned char
            memory[std::max(sizeof(SelfDestroyingListener), sizeof(Newcomer))];
        value.AddListener(new (memory) SelfDestroyingListener(log, leavesTheList ? &value : nullptr));
        BracketedListener after;
        value.AddListener(&after);

        value.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        EXPECT_EQ(log, "[a][v~");
        EXPECT_EQ(after.log, "[][v]");
        // Later notifications do not reach it either.
        value.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
        EXPECT_EQ(log, "[a][v~");
        EXPECT_EQ(value.GetNumListenerEntries(), 1u);
        value.RemoveListener(&after);
        std::launder(reinterpret_cast<Newcomer*>(memory))->~Newcomer();
    }
}

TEST(ObjectConcurrencyTest, AnEntryNulledWhileAnotherObjectNotifiesGoesAtTheNextRemovalWithNoneRunning)
{
    TestDescriptor descriptor(0, 100);
    ValueObject notifying("notifying", &descriptor);
    ValueObject other("other", &descriptor);
    HoldingListener holding;
    BusyListener leaving;
    notifying.AddListener(&holding);
    std::thread notifier([&] { notifying.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false); });
    while (holding.entered == 0)
        std::this_thread::yield();
    other.AddListener(&leaving);
    other.RemoveListener(&leaving);
    EXPECT_EQ(other.GetNumListenerEntries(), 1u) << "only nulled while a notification runs";
    holding.release = true;
    notifier.join();
    ASSERT_EQ(Object::GetNumActiveNotifications(), 0);
    other.RemoveListener(&leaving);
    EXPECT_EQ(other.GetNumListenerEntries(), 0u);
    notifying.RemoveListener(&holding);
}

} // namespace Quorvane

namespace Quorvane
{
// The sub-rate thread and a thread that does not block it can write one
// parameter at once: a change queued while its holder sounded runs after
// the holder stopped, when other threads write at once. The value mutex
// keeps the value and its normalised form one pair, on the sub-rate thread
// too.
TEST(ObjectConcurrencyTest, ValueAndNormalisedFormStayOnePairWhenTheSubRateAndAnotherThreadWrite)
{
    IntegerParameterDescriptor modulatable("Mod", -64, 63, true);
    const ModulationIntensityParameterDescriptor* intensity = modulatable.GetModulationIntensityDescriptor();
    ASSERT_NE(intensity, nullptr);
    IntParameter parameter;
    parameter.InitializeValue("m", &modulatable, ParameterValue(0), Object::Enabled);
    const auto agree = [&]
    {
        return parameter.GetValueNormalizedQ30() ==
               ModulatableIntParameterBase::Normalize(parameter.GetInt(), intensity->GetMultiplier(),
                                                      intensity->GetShift());
    };

    constexpr int kWrites = 20000;
    std::atomic<int> writersDone{0};
    const auto write = [&](int first)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            ParameterValue value((first + i * 7) % 128 - 64);
            parameter.SetValueInternal(value, Object::ChangeTypeInternal);
        }
        writersDone.fetch_add(1);
    };
    std::thread subRate(
        [&]
        {
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
            write(0);
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        });
    std::thread other([&] { write(61); });
    int splitPairs = 0;
    while (writersDone.load() < 2)
    {
        MutexLock<LightRecursiveMutex> lock(ParameterBase::sValueMutex);
        splitPairs += agree() ? 0 : 1;
    }
    subRate.join();
    other.join();
    EXPECT_EQ(splitPairs, 0) << "seen under the value mutex";
    EXPECT_TRUE(agree()) << "after both writers";
}
} // namespace Quorvane
