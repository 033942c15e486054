// Each measurement has a baseline beside it: the same work done by hand,
// without the tree's locks, lookups or notification machinery.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Object/ObjectGroup.h"
#include "Object/ServerObject.h"
#include "Object/tests/TestObjects.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Util/Mutex.h"

namespace
{

using namespace Quorvane;

// Does next to nothing per call, so the time measured is that of the delivery.
class CountingListener : public Object::Listener
{
  public:
    void ObjectValueChanged(Object*) override { ++calls; }
    long calls = 0;
};

IntegerParameterDescriptor gDescriptor("Bench", 0, 1 << 30, false);

void BM_NotifyFourListeners(benchmark::State& state)
{
    Testing::ValueObject object("v", &gDescriptor);
    CountingListener listeners[4];
    for (auto& l : listeners)
        object.AddListener(&l);
    for (auto _ : state)
        object.NotifyObjectValueChanged();
    benchmark::DoNotOptimize(listeners[0].calls);
    // The listeners are destroyed before the object, which was declared first, so they are
    // unregistered while both exist.
    for (auto& l : listeners)
        object.RemoveListener(&l);
}
BENCHMARK(BM_NotifyFourListeners);

// Keeps the four virtual calls but walks a plain vector of pointers, with nothing registered at
// the object.
void BM_NotifyFourListenersBaseline(benchmark::State& state)
{
    Testing::ValueObject object("v", &gDescriptor);
    CountingListener listeners[4];
    std::vector<Object::Listener*> list;
    for (auto& l : listeners)
        list.push_back(&l);
    for (auto _ : state)
    {
        for (Object::Listener* l : list)
            l->ObjectValueChanged(&object);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(listeners[0].calls);
}
BENCHMARK(BM_NotifyFourListenersBaseline);

// A four-deep tree with eight siblings at each level.
struct Tree
{
    // Only the last sibling of each level becomes the parent of the next, so the tree has 32 nodes
    // below the root, not 8 to the fourth power.
    Tree()
    {
        ServerObject* parent = &root;
        for (int depth = 0; depth < 4; ++depth)
        {
            ServerObject* next = nullptr;
            for (int i = 0; i < 8; ++i)
            {
                // Each string has its own heap allocation, so the pointer passed to the node stays
                // valid as the vector grows. A short text held inside a std::string would move
                // with it.
                names.push_back(std::make_unique<std::string>("Level " + std::to_string(depth) + " Item " +
                                                              std::to_string(i)));
                nodes.push_back(std::make_unique<ServerObject>(names.back()->c_str()));
                parent->AddChildObject(nodes.back().get());
                next = nodes.back().get();
            }
            parent = next;
        }
    }
    ~Tree()
    {
        // Reverse order of creation destroys children before their parent: the Level 3 nodes go
        // before Level 2 Item 7.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            it->reset();
    }
    ServerObject root{""};
    std::vector<std::unique_ptr<std::string>> names;
    std::vector<std::unique_ptr<ServerObject>> nodes;
};

void BM_PathLookupFourDeep(benchmark::State& state)
{
    Tree tree;
    // Names the last of eight siblings at every level, the same node that the baseline reaches by
    // index 7.
    const char* path = "|Level 0 Item 7|Level 1 Item 7|Level 2 Item 7|Level 3 Item 7";
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root.GetMutableChildObjectByPath(path));
}
BENCHMARK(BM_PathLookupFourDeep);

// Descends by known index, so neither path parsing nor name comparison is in the time.
void BM_PathLookupFourDeepBaseline(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state)
    {
        Object* object = &tree.root;
        for (int depth = 0; depth < 4 && object != nullptr; ++depth)
            object = object->GetMutableChildObject(7);
        benchmark::DoNotOptimize(object);
    }
}
BENCHMARK(BM_PathLookupFourDeepBaseline);

// The value hangs below a parent, and each pass sets a number different from the one before, so no
// pass repeats the current value.
void BM_SetValueInternal(benchmark::State& state)
{
    ServerObject parent("p");
    Testing::ValueObject value("v", &gDescriptor);
    parent.AddChildObject(&value);
    int i = 0;
    for (auto _ : state)
        value.SetValue(ParameterValue(++i), Object::ChangeTypeInternal, false);
}
BENCHMARK(BM_SetValueInternal);

// Calls the bare store that takes no change type, on a value without a parent.
void BM_SetValueInternalBaseline(benchmark::State& state)
{
    Testing::ValueObject value("v", &gDescriptor);
    int i = 0;
    for (auto _ : state)
    {
        value.SetParameterValueInternal(ParameterValue(++i));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetValueInternalBaseline);

void BM_RegistryLookup(benchmark::State& state)
{
    std::vector<std::unique_ptr<ServerObject>> objects;
    for (int i = 0; i < 10000; ++i)
        objects.push_back(std::make_unique<ServerObject>("o"));
    // Takes the id of an object from the middle of 10000 live ones; they stay alive for the whole
    // loop.
    const ObjectID id = objects[5000]->GetObjectID();
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerObject::FindObjectByID(id));
}
BENCHMARK(BM_RegistryLookup);

void BM_RegistryLookupBaseline(benchmark::State& state)
{
    // The ordered set the registry could have been, without its mutex.
    std::vector<std::unique_ptr<ServerObject>> objects;
    // Ordered by address and searched by pointer, not by id. A balanced tree of 10000 entries
    // takes about 14 levels.
    std::set<const Object*> set;
    for (int i = 0; i < 10000; ++i)
    {
        objects.push_back(std::make_unique<ServerObject>("o"));
        set.insert(objects.back().get());
    }
    const Object* wanted = objects[5000].get();
    for (auto _ : state)
        benchmark::DoNotOptimize(set.find(wanted));
}
BENCHMARK(BM_RegistryLookupBaseline);

void BM_GroupChildByIndex(benchmark::State& state)
{
    DynamicSizeObjectGroup<ServerObject, 0> group("g");
    group.CreateChildObjectsAt(0, 100, Object::ChangeTypeInternal);
    int i = 0;
    // The index runs 0 to 99 and starts over, so all children are read in turn.
    for (auto _ : state)
        benchmark::DoNotOptimize(group.GetMutableChildObject(i++ % 100));
}
BENCHMARK(BM_GroupChildByIndex);

void BM_GroupChildByIndexBaseline(benchmark::State& state)
{
    // Borrowed pointers; the group keeps ownership. The index uses the same modulo as the measured
    // loop, so its cost is on both sides.
    std::vector<ServerObject*> children;
    DynamicSizeObjectGroup<ServerObject, 0> group("g");
    group.CreateChildObjectsAt(0, 100, Object::ChangeTypeInternal);
    for (int i = 0; i < 100; ++i)
        children.push_back(static_cast<ServerObject*>(group.GetMutableChildObject(i)));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(children[i++ % 100]);
}
BENCHMARK(BM_GroupChildByIndexBaseline);

void BM_RenumberGroupOf100(benchmark::State& state)
{
    DynamicSizeObjectGroup<ServerObject, 0> group("g");
    group.CreateChildObjectsAt(0, 100, Object::ChangeTypeInternal);
    for (auto _ : state)
    {
        // Shift every name by one and back, so that each pass renames all.
        group.GetMutableChildObject(0)->SetName("x");
        // Child 0 was just named "x", so the renumbering finds at least that name to put back.
        group.RenumberChildObjects(0);
    }
}
BENCHMARK(BM_RenumberGroupOf100);

void BM_RenumberGroupOf100Baseline(benchmark::State& state)
{
    // The same hundred name comparisons and stores without locks or notifications.
    std::vector<const char*> names(100, "");
    for (auto _ : state)
    {
        names[0] = "x";
        for (int i = 0; i < 100; ++i)
        {
            const char* wanted = LiteralNumberStrings::Get(i);
            // Stores only where the text differs. The vector starts with empty strings; once a
            // pass has written the numbers, the next one finds just names[0] changed.
            if (std::strcmp(names[i], wanted) != 0)
                names[i] = wanted;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenumberGroupOf100Baseline);

// Pairs with the benchmark below, which does the same read of the same value; the difference
// between the two is the price of the lock.
void BM_ReadIntParameterWithoutLock(benchmark::State& state)
{
    IntParameter parameter;
    parameter.InitializeValue("p", &gDescriptor, ParameterValue(17), Object::Enabled);
    for (auto _ : state)
        benchmark::DoNotOptimize(parameter.GetInt());
}
BENCHMARK(BM_ReadIntParameterWithoutLock);

void BM_ReadIntParameterUnderValueMutex(benchmark::State& state)
{
    // What every read would cost if reads took the value mutex.
    IntParameter parameter;
    parameter.InitializeValue("p", &gDescriptor, ParameterValue(17), Object::Enabled);
    for (auto _ : state)
    {
        // Taken inside the loop, so each read pays for one lock and one unlock. This benchmark
        // starts no other thread, so it shows the cost without contention.
        MutexLock<LightRecursiveMutex> lock(ParameterBase::sValueMutex);
        benchmark::DoNotOptimize(parameter.GetInt());
    }
}
BENCHMARK(BM_ReadIntParameterUnderValueMutex);

} // namespace

// Defines main, so this file has to be linked as a program of its own.
BENCHMARK_MAIN();
