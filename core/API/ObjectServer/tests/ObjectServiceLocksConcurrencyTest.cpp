// The object service's locks with a ticking sub-rate thread: child-list
// rpcs take the background-deletion mutex inside a slice while readers,
// pool loads, object creation and background program deletion take it
// (and the registry) on other threads. Run under ThreadSanitizer; a
// deadlock shows as a test that never ends.
#include "SubRateDspFixture.h"

#include "API/Application.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/ObjectPath.pb.h"
#include "API/ObjectServer/Server.h"
#include "API/RpcChannel.h"
#include "API/ZeroMQContext.h"
#include "Bank/Program.h"
#include "Bank/ProgramPool.h"
#include "Object/ObjectAlias.h"
#include "Object/ObjectGroup.h"
#include "Object/RetirableObject.h"
#include "TestObjects.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <atomic>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace TavuProtocolMessage;

// Loads a priority-3 request at once on the calling thread, as the
// background loader does; the read itself fails quickly without a library.
class LockTestLoader : public PoolLoader
{
  public:
    // Loads before returning, so the caller's thread keeps whatever locks it holds during
    // DoBackgroundLoad. Requests of another priority, and objects already loaded, are ignored.
    void AddLoadRequest(PoolObject* object, LoadPriority priority) override
    {
        if (priority != LoadPriority3 || object->GetStatus() == PoolObject::StatusLoaded)
            return;
        bool cancel = false;
        // The status passes through loading and ends as whatever DoBackgroundLoad returns, success
        // or not.
        object->SetStatus(PoolObject::StatusLoading);
        object->SetStatus(object->DoBackgroundLoad(&cancel));
        // Counts attempts, including failed ones; the first test uses the count to prove that
        // loads really ran.
        loads.fetch_add(1);
    }
    // Nothing is ever queued, so there is nothing to cancel.
    void CancelLoadRequest(PoolObject*, bool) override {}
    bool IsLoaderThread() const override { return false; }
    PoolObject* GetObjectBeingLoaded() const override { return nullptr; }
    std::atomic<int> loads{0};
};

// Joins a running sub-rate thread, a server reached over in-process endpoints and one container
// that the tests change. Tests call through stubs made from the shared client application, and
// their objects hang below the server for the length of the test.
class ObjectServiceLocks : public Testing::SubRateWithDsp
{
  protected:
    void SetUp() override
    {
        Boot(false);
        engine->StartSubRate();
        // The loader is in place before the server starts, so the first request for a program
        // already finds it.
        PoolLoader::SetInstance(&loader);
        server.AddChildObject(&container);
        // In-process endpoints: the race checker sees through them.
        server.Start("inproc://object-service-locks", "inproc://object-service-locks-publish");
        rpcz::application::options options;
        options.connection_manager_threads = 1;
        options.zeromq_context = API::GetZeroMQContext();
        client = std::make_unique<rpcz::application>(options);
    }
    void TearDown() override
    {
        // Requests are shut off first, the client and then the server, so that none is running
        // while the engine, the loader and the child lists are taken apart.
        client.reset();
        server.Stop();
        Testing::SubRateWithDsp::TearDown();
        // The loader is a member of the fixture, so the global pointer to it is cleared before the
        // fixture is destroyed.
        PoolLoader::SetInstance(nullptr);
        container.RemoveChildObject(0, container.GetNumChildObjects(), true);
        // The container is a fixture member, so it is detached with false as the last argument, as
        // are the other member and local objects in these tests. The children that requests made
        // inside the container are removed with true.
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
    }

    // Each client thread calls this for a stub and channel of its own. The stub owns the channel
    // and must be gone before TearDown resets the client application.
    std::unique_ptr<ObjectService_Stub> Stub()
    {
        return std::make_unique<ObjectService_Stub>(
            client->create_rpc_channel("inproc://object-service-locks"), true);
    }
    static ObjectPath ContainerPath()
    {
        ObjectPath path;
        path.set_path("|Container");
        return path;
    }

    LockTestLoader loader;
    // Declared ahead of the container, which is given its address; members are destroyed in
    // reverse order, so the descriptor outlives it.
    Testing::TestDescriptor descriptor{0, 100};
    Server server{"_quorvane._tcp"};
    Testing::OwningContainer container{"Container", 8, &descriptor};
    std::unique_ptr<rpcz::application> client;
};

// Three threads work through rpcs and the fourth uses the objects directly, all without any
// ordering between them. The assertions cover only what holds under every interleaving: the
// results that must succeed, and the number of digests in a batch.
TEST_F(ObjectServiceLocks, RpcsRunBesideCreationDeletionAndBackgroundProgramDeletion)
{
    constexpr int kRounds = 40;
    // Threads only count their failures; the one assertion on the total is made after they have
    // all been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;

    // Child lists change on the sub-rate thread, under the deletion mutex.
    threads.emplace_back(
        [&]
        {
            auto stub = Stub();
            for (int i = 0; i < kRounds; ++i)
            {
                CreateChildRequest create;
                *create.mutable_object_path() = ContainerPath();
                create.set_change_type(OBJECT_CHANGED_INTERNALLY);
                create.set_start_index(-1);
                create.set_num_objects(2);
                CreateChildResponse created;
                stub->CreateChildObject(create, &created, 10000);
                RearrangeChildRequest rearrange;
                *rearrange.mutable_object_path() = ContainerPath();
                rearrange.set_change_type(OBJECT_CHANGED_INTERNALLY);
                // Adds 1 and then 0, which asks for the two children at the front to change
                // places.
                for (int p = 0; p < 2; ++p)
                    rearrange.add_index(1 - p);
                RearrangeChildResponse rearranged;
                stub->RearrangeChildObject(rearrange, &rearranged, 10000);
                DeleteChildRequest remove;
                *remove.mutable_object_path() = ContainerPath();
                remove.set_change_type(OBJECT_CHANGED_INTERNALLY);
                remove.set_start_index(0);
                remove.set_num_objects(2);
                DeleteChildResponse removed;
                stub->DeleteChildObject(remove, &removed, 10000);
                // A refusal for lack of memory is an accepted outcome of a create. The results of
                // the rearrange and the delete are not examined, since they depend on what the
                // create left behind.
                if (created.result() != RESULT_OK && created.result() != RESULT_MEMORY_ERROR)
                    failures.fetch_add(1);
            }
        });
    // Readers describe the container and its children as they come and go.
    threads.emplace_back(
        [&]
        {
            auto stub = Stub();
            for (int i = 0; i < kRounds * 2; ++i)
            {
                GetDigestRequest request;
                *request.mutable_object_path() = ContainerPath();
                GetDigestResponse digest;
                stub->GetDigest(request, &digest, 10000);
                if (digest.result() != RESULT_OK)
                    failures.fetch_add(1);
                GetMultipleDigestsRequest batch;
                // A child may be deleted between the two calls, so an id in this batch can name an
                // object that is already gone.
                for (const int64_t id : digest.child_id())
                    batch.add_object_path()->set_id(id);
                GetMultipleDigestsResponse digests;
                stub->GetMultipleDigests(batch, &digests, 10000);
                // Only the count is compared: one digest is expected for each path asked for,
                // whether or not its child still exists.
                if (digests.digest_size() != batch.object_path_size())
                    failures.fetch_add(1);
                GetNumChildrenRequest count;
                *count.mutable_object_path() = ContainerPath();
                GetNumChildrenResponse counted;
                // This result goes unread; the call is here to add another reader of the child
                // list.
                stub->GetNumChildren(count, &counted, 10000);
            }
        });
    // Pool loads at priority 3 on a worker, holding the deletion mutex.
    threads.emplace_back(
        [&]
        {
            auto stub = Stub();
            for (int i = 0; i < kRounds; ++i)
            {
                GetProgramFromPoolRequest request;
                // Cycles through ids 1000 to 1003, so the 40 rounds ask for each program ten times
                // and repeat requests meet objects that have been tried before.
                request.set_pool_id(1000 + i % 4);
                GetProgramFromPoolResponse response;
                stub->GetProgramFromPool(request, &response, 10000);
                if (response.result() != RESULT_OK)
                    failures.fetch_add(1);
            }
        });
    // Objects made and destroyed elsewhere, and programs dropped in the
    // background under the deletion mutex.
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                auto program = Program::Create("Doomed");
                Program::BackgroundDeleteProgramHook(program);
                // Constructed and destroyed within the round, so an object comes and goes 40 times
                // while the other threads look objects up.
                ServerObject passing("Passing");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Without this check the test could pass with the pool thread never having reached the loader.
    EXPECT_GT(loader.loads.load(), 0);
}
// An alias named by its identifier is described while the registry is held;
// describing it never looks its target up there, and the child lists are
// held only while they are copied, so the sub-rate thread taking them (as
// modulation lists do every slice) never waits behind a request.
TEST_F(ObjectServiceLocks, AliasesAreDescribedByIdBesideChildListChangesAndTheSlice)
{
    // Both aliases live on the stack and are children of the server, so the test has to detach
    // them before it ends.
    ObjectAlias alias("Alias", &container);
    server.AddChildObject(&alias);
    ObjectAlias orphan("Orphan");
    server.AddChildObject(&orphan);
    container.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal);
    // The ids are taken before any other thread runs, so the comparison below can demand the same
    // three children in the same order.
    std::vector<int64_t> children;
    for (int i = 0; i < container.GetNumChildObjects(); ++i)
        children.push_back(container.GetMutableChildObject(i)->GetObjectID().GetValue());
    const int64_t aliasId = alias.GetObjectID().GetValue();

    auto stub = Stub();
    {
        GetDigestRequest request;
        request.mutable_object_path()->set_id(aliasId);
        GetDigestResponse digest;
        stub->GetDigest(request, &digest, 10000);
        ASSERT_EQ(digest.result(), RESULT_OK);
        EXPECT_EQ(digest.object_id(), aliasId);
        // Named by its id, the alias reports its own object id but the children of the container
        // it points to.
        EXPECT_EQ(std::vector<int64_t>(digest.child_id().begin(), digest.child_id().end()), children);
        // A path through the alias names what it stands for.
        request.mutable_object_path()->set_path("|Alias");
        stub->GetDigest(request, &digest, 10000);
        // Named by path, the same alias gives the container's id instead of its own.
        EXPECT_EQ(digest.object_id(), container.GetObjectID().GetValue());
        // An alias whose target is gone stands for nothing.
        request.mutable_object_path()->set_id(orphan.GetObjectID().GetValue());
        stub->GetDigest(request, &digest, 10000);
        EXPECT_EQ(digest.result(), RESULT_OK);
        EXPECT_EQ(digest.child_id_size(), 0);
        EXPECT_EQ(digest.database_row_id(), 0);
    }

    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    // The describer does a fixed 60 rounds and then clears this, which ends the other two threads;
    // the overlap lasts as long as there is describing to do.
    std::atomic<bool> describing{true};
    std::vector<std::thread> threads;
    threads.emplace_back(
        [&]
        {
            auto describer = Stub();
            for (int i = 0; i < kRounds; ++i)
            {
                GetDigestRequest request;
                request.mutable_object_path()->set_id(aliasId);
                GetDigestResponse digest;
                describer->GetDigest(request, &digest, 10000);
                if (digest.result() != RESULT_OK)
                    failures.fetch_add(1);
                GetMultipleDigestsRequest batch;
                // The alias goes in first so that digest(0) below is known to be its answer. The
                // orphan and the children, which may have gone by then, only add to the expected
                // count.
                batch.add_object_path()->set_id(aliasId);
                batch.add_object_path()->set_id(orphan.GetObjectID().GetValue());
                for (const int64_t id : digest.child_id())
                    batch.add_object_path()->set_id(id);
                GetMultipleDigestsResponse digests;
                describer->GetMultipleDigests(batch, &digests, 10000);
                // The size is compared first, so digest(0) is not read from an empty answer.
                if (digests.digest_size() != batch.object_path_size() ||
                    digests.digest(0).result() != RESULT_OK)
                    failures.fetch_add(1);
                CanCreateChildRequest query;
                query.mutable_object_path()->set_id(aliasId);
                CanCreateChildResponse answer;
                describer->CanCreateChildObject(query, &answer, 10000);
                if (answer.result() != RESULT_OK)
                    failures.fetch_add(1);
            }
            describing.store(false);
        });
    threads.emplace_back(
        [&]
        {
            auto changer = Stub();
            // Each round puts one child in at the front and takes the front one out again. With
            // children a, b, c the list becomes n, a, b, c and then a, b, c once more, so the
            // original three stay while the list keeps changing.
            for (int i = 0; i < kRounds && describing.load(); ++i)
            {
                CreateChildRequest create;
                *create.mutable_object_path() = ContainerPath();
                create.set_change_type(OBJECT_CHANGED_INTERNALLY);
                create.set_start_index(0);
                create.set_num_objects(1);
                CreateChildResponse created;
                changer->CreateChildObject(create, &created, 10000);
                DeleteChildRequest remove;
                *remove.mutable_object_path() = ContainerPath();
                remove.set_change_type(OBJECT_CHANGED_INTERNALLY);
                remove.set_start_index(0);
                remove.set_num_objects(1);
                DeleteChildResponse removed;
                changer->DeleteChildObject(remove, &removed, 10000);
            }
        });
    // Slices that read child lists under the guard the sub-rate thread keeps.
    std::atomic<int> slicesRead{0};
    threads.emplace_back(
        [&]
        {
            while (describing.load())
            {
                // The task captures locals by reference, which holds because the push waits until
                // the task has run.
                SubRateTasks::PushTaskAndWait(
                    [&]
                    {
                        UniqueLockIfNotSubrate<RecursiveMutex> lock(ServerObject::sChildListMutex);
                        // A slice counts only if it got the lock and found the alias's own list
                        // empty. The three children belong to the container, even though a digest
                        // reports them under the alias.
                        if (lock.OwnsLock() && alias.GetNumChildObjectsUnlocked() == 0)
                            slicesRead.fetch_add(1);
                    });
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // One counted slice is enough; how many there are depends on scheduling.
    EXPECT_GT(slicesRead.load(), 0);
    // The index is looked up anew for each removal because taking one child out can shift the
    // others. Both aliases must leave the server's list before they go out of scope.
    server.RemoveChildObject(server.GetIndexOfChildObject(&orphan), 1, false);
    server.RemoveChildObject(server.GetIndexOfChildObject(&alias), 1, false);
}
// A part of a group whose children are built and freed by the asking
// worker, the slice only adding and taking them out.
class PreparedPart : public ServerObject, public RetirableObject
{
  public:
    PreparedPart(const char* name, const ParameterDescriptor* descriptor)
        : ServerObject(name), value("Value", descriptor)
    {
        // The value is a member of the part, not a separate allocation, so it shares the part's
        // lifetime.
        AddChildObject(&value);
    }
    // Members are destroyed before the base class, so the value has to leave the child list here,
    // or the base would be left with a pointer to a dead object.
    ~PreparedPart() override { RemoveChildObject(0, GetNumChildObjects(), false); }
    Testing::ValueObject value;
};

// Holds at most eight parts, the bound that the test checks at its end.
class PreparingGroup : public DynamicSizeObjectGroup<PreparedPart, 8>
{
  public:
    explicit PreparingGroup(const ParameterDescriptor* descriptor)
        : DynamicSizeObjectGroup("Prepared"), mDescriptor(descriptor)
    {
    }
    // Deleting the children here, and not leaving it to the base, means that this class's
    // overrides still apply while they are freed.
    ~PreparingGroup() override { DeleteAllChildObjects(); }
    // Makes a new part on the heap, named after its index; the group deletes it.
    Object* ConstructChildObject(int index) override
    {
        return new PreparedPart(LiteralNumberStrings::Get(index), mDescriptor);
    }
    bool PreparesChildObjects() const override { return true; }
    bool FreesChildObjectsOffTheSlice() const override { return true; }

  private:
    // Borrowed, and handed to each part as it is built, so it must outlive the group; the test
    // passes the fixture's.
    const ParameterDescriptor* mDescriptor;
};

// Children made and freed by one client's worker while another client
// describes them by id and the slice walks the list without its lock.
TEST_F(ObjectServiceLocks, ChildrenBuiltAndFreedByTheWorkerBesideReadersAndTheSlice)
{
    // Declared before the threads that use it and detached at the end, after they have been
    // joined. Its remaining children are freed by its own destructor.
    PreparingGroup group(&descriptor);
    server.AddChildObject(&group);
    const int64_t groupId = group.GetObjectID().GetValue();
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::atomic<bool> changing{true};
    std::vector<std::thread> threads;
    threads.emplace_back(
        [&]
        {
            auto changer = Stub();
            for (int i = 0; i < kRounds; ++i)
            {
                CreateChildRequest create;
                create.mutable_object_path()->set_id(groupId);
                create.set_change_type(OBJECT_CHANGED_INTERNALLY);
                // The start index runs 0, 1, 2 and the count alternates 1, 2, so round 0 asks for
                // one child at 0, round 1 for two at 1 and round 2 for one at 2. Two rounds ask
                // for three children and delete two. Over 60 rounds that would leave 30, far above
                // the bound of eight, so a memory error is an expected answer once the group fills
                // up.
                create.set_start_index(i % 3);
                create.set_num_objects(1 + i % 2);
                CreateChildResponse created;
                changer->CreateChildObject(create, &created, 10000);
                if (created.result() != RESULT_OK && created.result() != RESULT_MEMORY_ERROR)
                    failures.fetch_add(1);
                DeleteChildRequest remove;
                remove.mutable_object_path()->set_id(groupId);
                remove.set_change_type(OBJECT_CHANGED_INTERNALLY);
                remove.set_start_index(0);
                remove.set_num_objects(1);
                DeleteChildResponse removed;
                changer->DeleteChildObject(remove, &removed, 10000);
                // Here the delete must succeed, unlike in the first test where its result is
                // ignored, so every round needs at least one child to be present.
                if (removed.result() != RESULT_OK)
                    failures.fetch_add(1);
            }
            changing.store(false);
        });
    threads.emplace_back(
        [&]
        {
            auto reader = Stub();
            // Reads for as long as the changer works instead of a set number of rounds, so reading
            // overlaps with the whole run of changes.
            while (changing.load())
            {
                GetDigestRequest request;
                request.mutable_object_path()->set_id(groupId);
                GetDigestResponse digest;
                reader->GetDigest(request, &digest, 10000);
                if (digest.result() != RESULT_OK)
                    failures.fetch_add(1);
                GetMultipleDigestsRequest batch;
                // Children are passed on by id and not by pointer, so one freed in the meantime is
                // merely an id to look up.
                for (const int64_t id : digest.child_id())
                    batch.add_object_path()->set_id(id);
                GetMultipleDigestsResponse digests;
                reader->GetMultipleDigests(batch, &digests, 10000);
                if (digests.digest_size() != batch.object_path_size())
                    failures.fetch_add(1);
            }
        });
    std::atomic<int> slicesRead{0};
    threads.emplace_back(
        [&]
        {
            while (changing.load())
            {
                SubRateTasks::PushTaskAndWait(
                    [&]
                    {
                        int named = 0;
                        // No lock is taken: children are added and taken out on the slice, the
                        // thread this task runs on, so the list stays put during the walk. Reading
                        // the name touches the child's memory, which would expose a part freed
                        // while still listed.
                        for (int i = 0; i < group.GetNumChildObjectsUnlocked(); ++i)
                            named += group.GetChildObjectUnlocked(i)->GetName()[0] != '\0' ? 1 : 0;
                        // Counts the slice if every child had a name; an empty group passes too,
                        // as 0 equals 0.
                        if (named == group.GetNumChildObjectsUnlocked())
                            slicesRead.fetch_add(1);
                    });
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(slicesRead.load(), 0);
    // The exact number left depends on which creates were refused, so only the upper bound is
    // checked.
    EXPECT_LE(group.GetNumChildObjects(), 8);
    server.RemoveChildObject(server.GetIndexOfChildObject(&group), 1, false);
}
} // namespace
} // namespace Quorvane
