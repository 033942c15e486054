// A thread that finds an object by identifier keeps it from destruction
// while it uses it; a deletion on another thread waits for that use.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Object/ServerObject.h"

namespace Quorvane
{
namespace
{
template <class Condition> bool Eventually(Condition condition)
{
    for (int i = 0; i < 2000000 && !condition(); ++i)
        std::this_thread::yield();
    return condition();
}

TEST(ServerObjectLiveUse, ADeletionOnAnotherThreadWaitsForTheUse)
{
    // Deleted through the tree, as the tree deletes a child, and plainly.
    for (const bool throughTheTree : {true, false})
    {
        SCOPED_TRACE(throughTheTree ? "through the tree" : "plainly");
        ServerObject parent("parent");
        auto* object = new ServerObject("used");
        parent.AddChildObject(object);
        if (!throughTheTree)
            parent.RemoveChildObject(0, 1, false);
        const ObjectID id = object->GetObjectID();
        std::atomic<bool> deleted{false};
        std::thread deleter;
        {
            const ServerObject::LiveUse use(id);
            ASSERT_EQ(use.Get(), object);
            deleter = std::thread(
                [&]
                {
                    if (throughTheTree)
                        parent.RemoveChildObject(0, 1, true);
                    else
                        delete object;
                    deleted = true;
                });
            // Out of the registry: the deletion has begun and now waits.
            ASSERT_TRUE(Eventually([&] { return ServerObject::FindObjectByID(id) == nullptr; }));
            EXPECT_FALSE(deleted.load());
            EXPECT_EQ(std::string(use.Get()->GetName()), "used") << "still whole";
            EXPECT_FALSE(ServerObject::LiveUse(id)) << "no new use of an object on its way out";
        }
        deleter.join();
        EXPECT_TRUE(deleted.load());
        EXPECT_EQ(parent.GetNumChildObjects(), 0);
    }
}

TEST(ServerObjectLiveUse, ADeadOrReservedIdentifierGivesNoUseAndAUserMayDeleteWhatItUses)
{
    EXPECT_FALSE(ServerObject::LiveUse(ObjectID::Null));
    EXPECT_FALSE(ServerObject::LiveUse(ObjectID::ServerBroadcast));
    ObjectID gone;
    {
        ServerObject brief("brief");
        gone = brief.GetObjectID();
    }
    EXPECT_FALSE(ServerObject::LiveUse(gone));

    auto* object = new ServerObject("self");
    const ServerObject::LiveUse use(object->GetObjectID());
    ASSERT_TRUE(use);
    // The thread that holds the use deletes the object itself: nothing to
    // wait for.
    const ObjectID id = object->GetObjectID();
    delete object;
    EXPECT_EQ(ServerObject::FindObjectByID(id), nullptr);
    // A use begun after that still ends as any other, and the other object
    // can go once it has.
    auto* other = new ServerObject("other");
    {
        const ServerObject::LiveUse next(other->GetObjectID());
        EXPECT_EQ(next.Get(), other);
    }
    delete other;
}
} // namespace
} // namespace Quorvane
