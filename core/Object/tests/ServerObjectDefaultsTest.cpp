/*
 * Writes an object's settings as user defaults and recalls them into another object of the same
 * class, with and without an undo step. The fixture points the shared defaults manager at a
 * temporary folder, which the tests then inspect or fill directly. A plain server object is the
 * counterpart: it refuses all three operations even when a matching file exists.
 */
#include "Object/ServerObject.h"
#include "Object/UndoManager.h"
#include "Parameter/Value.pb.h"
#include "Storage/DefaultsManager.h"
#include "Storage/StorableServerObject.h"
#include "TestObjects.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Quorvane
{
namespace
{

using Testing::ScopedDirectory;

// A storable server object holding one number, stored as "Value".
class Number : public StorableServerObject<TavuProtocolMessage::Value, ServerObject, false>
{
  public:
    explicit Number(const char* name) : StorableServerObject(name) {}
    void Store(TavuProtocolMessage::Value& message) const override { message.set_int_value(number); }
    void Recall(const TavuProtocolMessage::Value& message) override { number = message.int_value(); }

    int number = 0;
};

class ServerObjectDefaults : public ::testing::Test
{
  protected:
    ServerObjectDefaults()
    {
        mDefaults = DefaultsManager::GetInstance();
        // The manager is a shared instance, so each test gives it its own folder before reading or
        // writing anything.
        mDefaults->SetDataRoot(mRoot.Path());
    }

    Testing::TemporaryFolder mRoot;
    DefaultsManager* mDefaults = nullptr;
};

TEST_F(ServerObjectDefaults, WriteRecallAndUndoThroughTheObject)
{
    ASSERT_NE(mDefaults, nullptr);
    ServerObject root("");
    ScopedDirectory directory(&root);
    UndoManager manager(1000, 1);
    struct Holder : ServerObject
    {
        explicit Holder(UndoManager& m) : ServerObject("holder"), undo(m) {}
        // The number below the holder gets its undo manager from here, so the recall is recorded
        // in the local manager.
        UndoManagerBase* GetUndoManager() const override { return &undo; }
        UndoManager& undo;
    } holder(manager);
    root.AddChildObject(&holder);
    Number number("number");
    holder.AddChildObject(&number);

    // Another object writes the defaults that number recalls. The file is called "Value" after the
    // message, not after either object, which is why they share it.
    Number source("source");
    source.number = 42;
    ASSERT_TRUE(source.WriteAsDefaults());
    EXPECT_TRUE(std::filesystem::exists(mRoot / "Defaults/User/Value.defaults"));
    EXPECT_TRUE(number.HasDefaultSettings());

    // The recall replaces 7 with the stored 42, and the undo has to bring back 7.
    number.number = 7;
    ASSERT_TRUE(number.UndoableRecallDefaultSettings());
    EXPECT_EQ(number.number, 42);
    ASSERT_TRUE(manager.CanUndo());
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(number.number, 7);

    number.number = 8;
    ASSERT_TRUE(number.RecallDefaultSettings());
    EXPECT_EQ(number.number, 42);
}

TEST_F(ServerObjectDefaults, PlainServerObjectsHaveNone)
{
    ASSERT_NE(mDefaults, nullptr);
    // Even with a file for "Unknown", a plain object neither writes nor recalls.
    std::filesystem::create_directories(mRoot / "Defaults/User");
    {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before it is read.
        std::ofstream(mRoot / "Defaults/User/Unknown.defaults") << "x";
    }
    // The file was not written through the manager, so the manager has to read the folder to learn
    // of it.
    mDefaults->ReadDefaultsFiles();
    ServerObject plain("plain");
    EXPECT_FALSE(plain.WriteAsDefaults());
    EXPECT_FALSE(plain.RecallDefaultSettings());
    EXPECT_FALSE(plain.UndoableRecallDefaultSettings());
}

} // namespace
} // namespace Quorvane
