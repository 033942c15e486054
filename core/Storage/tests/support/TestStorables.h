#pragma once

#include "Storage/StorableServerObject.h"
#include "Storage/tests/support/StorageTest.pb.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Quorvane::StorageTests
{

// A stand-in for a tree node: it answers whether it is sounding.
class Node : public StorableObjectBase
{
  public:
    bool IsSounding() const { return mSounding; }
    void SetSounding(bool sounding) { mSounding = sounding; }

  private:
    bool mSounding = false;
};

struct SoundState
{
    std::string name;
    int tempo = 0;
    std::vector<std::pair<std::string, int>> parameters;

    bool operator==(const SoundState&) const = default;
};

// Stored as "Performance", version 2, blocking the sub-rate while sounding.
class Sound : public StorableServerObject<StorageTest::Performance, Node, true>
{
  public:
    int GetStorageVersion() const override { return mVersion; }
    void Store(StorageTest::Performance& message) const override;
    void Recall(const StorageTest::Performance& message) override;

    SoundState state;
    int recallCount = 0;
    int mVersion = 2;
    bool throwOnRecall = false;
    // Whether a sub-rate block was held while the last Recall ran.
    bool blockedDuringRecall = false;
};

// Stored as "Program", version 0, never blocking.
class Patch : public StorableServerObject<StorageTest::Program, Node, false>
{
  public:
    void Store(StorageTest::Program& message) const override { message.set_name(name); }
    void Recall(const StorageTest::Program& message) override
    {
        name = message.name();
        ++recallCount;
    }

    std::string name;
    int recallCount = 0;
};

// A record that is no tree node, on the typed layer alone.
class ListItem : public TypedStorableObjectBase<StorageTest::SoundList_Item, StorableObjectBase>
{
  public:
    void Store(StorageTest::SoundList_Item& message) const override { message.set_value(value); }
    void Recall(const StorageTest::SoundList_Item& message) override { value = message.value(); }

    int value = 0;
};

// Sub-rate hooks that count, installed by the tests that need them.
struct BlockCounter
{
    static int depth;
    static int begins;
    static void Begin() { ++depth, ++begins; }
    static void End() { --depth; }
    static void Install();
    static void Remove();
};

SoundState MakeSoundState(int parameterCount);

} // namespace Quorvane::StorageTests
