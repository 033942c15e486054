// Linear and table remappings, their lists and their stored form.
#include "API/Client/ParameterDescriptorRemapping.h"
#include "API/Client/ParameterDescriptorRemapping.pb.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/Value.pb.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Quorvane
{
namespace
{
using RemappingMessage = TavuProtocolMessage::ParameterDescriptorRemapping;

// Writes both ends as typed messages, so an int range stays an int range and a float range a float
// one. The linear tests rely on this, since integers are rounded and floats are not.
void SetRange(TavuProtocolMessage::ParameterDescriptor& descriptor, const ParameterValue& min,
              const ParameterValue& max)
{
    min.ToMessageValue(descriptor.mutable_min_value());
    max.ToMessageValue(descriptor.mutable_max_value());
}

// A server descriptor with the given range, as a remote one recalls it.
std::unique_ptr<ParameterDescriptorStorage> ServerRange(const ParameterValue& min, const ParameterValue& max)
{
    // The descriptor is filled through Recall from a message instead of through setters. Its name
    // "Server" equals the remap_from_descriptor_name that LinearMessage and TableMessage use.
    TavuProtocolMessage::ParameterDescriptor message;
    message.set_name("Server");
    SetRange(message, min, max);
    auto descriptor = std::make_unique<ParameterDescriptorStorage>();
    descriptor->Recall(message);
    return descriptor;
}

// The range given here is the presented one, on the far side from the server's. The server's range
// isn't part of the message, and the tests hand it over with each transform call. The type of the
// presented descriptor stays unset, so a test that needs one sets it afterwards.
RemappingMessage LinearMessage(const ParameterValue& min, const ParameterValue& max)
{
    RemappingMessage message;
    message.set_remap_from_descriptor_name("Server");
    message.mutable_remap_to_descriptor()->set_name("Presented");
    SetRange(*message.mutable_remap_to_descriptor(), min, max);
    message.set_transform_type(RemappingMessage::TRANSFORM_LINEAR);
    return message;
}

// Entries keep the order of the vector, and a repeated key is added as a second entry, not merged.
// An empty vector still yields a message of table type, which the pass-through test depends on.
RemappingMessage TableMessage(const std::vector<std::pair<ParameterValue, ParameterValue>>& entries)
{
    RemappingMessage message;
    message.set_remap_from_descriptor_name("Server");
    message.set_transform_type(RemappingMessage::TRANSFORM_TABLE);
    for (const auto& [from, to] : entries)
    {
        RemappingMessage::TransformValue* entry = message.add_transform_table();
        from.ToMessageValue(entry->mutable_from());
        to.ToMessageValue(entry->mutable_to());
    }
    return message;
}

TEST(ParameterDescriptorRemapping, LinearIntegersRoundToEvenBothWays)
{
    auto server = ServerRange(ParameterValue(0), ParameterValue(127));
    auto remapping =
        ParameterDescriptorRemapping::CreateAndRecall(LinearMessage(ParameterValue(0), ParameterValue(100)));
    ASSERT_NE(remapping, nullptr);
    // Ranges are 0..127 on the server and 0..100 as presented. Server 64 gives 64 * 100 / 127 =
    // 50.4, so 50. Presented 50 gives 50 * 127 / 100 = 63.5, a tie that goes to the even 64, where
    // cutting off would give 63. Presented 30 gives 38.1, so 38. The ends map exactly onto each
    // other.
    struct Case
    {
        bool fromServer;
        int in;
        int out;
    };
    for (const Case& c : {Case{true, 64, 50}, Case{false, 50, 64}, Case{false, 30, 38}, Case{true, 0, 0},
                          Case{true, 127, 100}, Case{false, 100, 127}})
    {
        const ParameterValue result =
            c.fromServer ? remapping->TransformValueFromServer(server.get(), ParameterValue(c.in))
                         : remapping->TransformValueToServer(server.get(), ParameterValue(c.in));
        // The type is checked apart from the number, because a float result of the right size
        // would still be wrong for an integer range.
        EXPECT_EQ(result.GetType(), ParameterValue::TypeInt32);
        EXPECT_EQ(result.GetInt32(), c.out) << (c.fromServer ? "from " : "to ") << c.in;
    }
    EXPECT_EQ(remapping->TransformValueToServer(server.get(), ParameterValue("text")).GetInt32(), 0)
        << "a string counts as 0";
}

TEST(ParameterDescriptorRemapping, LinearFloatsAreNotRounded)
{
    auto server = ServerRange(ParameterValue(0.0f), ParameterValue(1.0f));
    auto remapping = ParameterDescriptorRemapping::CreateAndRecall(
        LinearMessage(ParameterValue(0.0f), ParameterValue(100.0f)));
    // The scale is 100, so 0.25 becomes 25 and 25 / 100 gives 0.25 again. Both values are exact in
    // binary, which lets the test compare for equality without a tolerance.
    const ParameterValue presented = remapping->TransformValueFromServer(server.get(), ParameterValue(0.25f));
    EXPECT_EQ(presented, ParameterValue(25.0f));
    EXPECT_EQ(remapping->TransformValueToServer(server.get(), presented), ParameterValue(0.25f));
}

TEST(ParameterDescriptorRemapping, EqualRangeEndsAndAnEmptyTablePassTheValue)
{
    // A range such as 5..5 has width zero. As the source it would mean a division by zero, and as
    // the target it would press every value onto one number. The expected answer in both roles is
    // the input itself, here 9, even though it lies outside the range.
    auto degenerateServer = ServerRange(ParameterValue(5), ParameterValue(5));
    auto server = ServerRange(ParameterValue(0), ParameterValue(127));
    auto linear =
        ParameterDescriptorRemapping::CreateAndRecall(LinearMessage(ParameterValue(0), ParameterValue(100)));
    // The same rule with the presented side collapsed to 3..3 while the server's range is a normal
    // one.
    auto degenerate =
        ParameterDescriptorRemapping::CreateAndRecall(LinearMessage(ParameterValue(3), ParameterValue(3)));
    EXPECT_EQ(linear->TransformValueFromServer(degenerateServer.get(), ParameterValue(9)), ParameterValue(9));
    EXPECT_EQ(linear->TransformValueToServer(degenerateServer.get(), ParameterValue(9)), ParameterValue(9));
    EXPECT_EQ(degenerate->TransformValueFromServer(server.get(), ParameterValue(9)), ParameterValue(9));
    EXPECT_EQ(degenerate->TransformValueToServer(server.get(), ParameterValue(9)), ParameterValue(9));
    // With a float range the value has to come back unrounded: 0.5 stays 0.5 although the server's
    // own range is made of integers.
    auto floats = ParameterDescriptorRemapping::CreateAndRecall(
        LinearMessage(ParameterValue(1.0f), ParameterValue(1.0f)));
    EXPECT_EQ(floats->TransformValueToServer(server.get(), ParameterValue(0.5f)), ParameterValue(0.5f));

    // A table without entries is still a valid remapping, hence the check for non-null. It hands 7
    // through in both directions and doesn't apply the fallback to 0 that a filled table shows for
    // unlisted server values.
    auto empty = ParameterDescriptorRemapping::CreateAndRecall(TableMessage({}));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->TransformValueFromServer(server.get(), ParameterValue(7)), ParameterValue(7));
    EXPECT_EQ(empty->TransformValueToServer(server.get(), ParameterValue(7)), ParameterValue(7));
}

TEST(ParameterDescriptorRemapping, TableMapsListedValuesAndFallsBackAsDefined)
{
    auto table = ParameterDescriptorRemapping::CreateAndRecall(
        TableMessage({{ParameterValue(0), ParameterValue(10)}, {ParameterValue(1), ParameterValue(20)}}));
    ASSERT_NE(table, nullptr);
    // Towards the server the key is the "from" column, so 1 gives 20, and from the server the
    // columns swap, so 20 gives 1. The fallbacks differ: an unlisted integer 5 goes to the server
    // unchanged, while an unlisted 30 from the server becomes 0. A float does not match an integer
    // entry: 20.0 gives 0, not 1, and 2.5 gives 10, the value listed for 0.
    struct Case
    {
        bool fromServer;
        ParameterValue in;
        ParameterValue out;
    };
    for (const Case& c : {Case{false, ParameterValue(1), ParameterValue(20)},
                          Case{false, ParameterValue(5), ParameterValue(5)},
                          Case{false, ParameterValue(2.5f), ParameterValue(10)},
                          Case{true, ParameterValue(20), ParameterValue(1)},
                          Case{true, ParameterValue(10), ParameterValue(0)},
                          Case{true, ParameterValue(30), ParameterValue(0)},
                          Case{true, ParameterValue(20.0f), ParameterValue(0)}})
    {
        // The table needs no range to do its work, so a null server descriptor is enough here,
        // unlike in the linear tests.
        const ParameterValue result = c.fromServer ? table->TransformValueFromServer(nullptr, c.in)
                                                   : table->TransformValueToServer(nullptr, c.in);
        EXPECT_EQ(result, c.out) << (c.fromServer ? "from " : "to ") << c.in.ToString();
    }
}

TEST(ParameterDescriptorRemapping, ARepeatedKeyKeepsTheLaterValue)
{
    auto table = ParameterDescriptorRemapping::CreateAndRecall(
        TableMessage({{ParameterValue(3), ParameterValue(30)},
                      {ParameterValue(3), ParameterValue(33)},
                      {ParameterValue(4), ParameterValue(40)}}));
    // The cast relies on the transform type in the message having selected the table class. Three
    // stored entries with keys 3, 3 and 4 leave two in the table, and key 3 answers with 33
    // instead of 30.
    const auto& entries = static_cast<const ParameterDescriptorTableRemapping&>(*table).GetTable();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(table->TransformValueToServer(nullptr, ParameterValue(3)), ParameterValue(33));
}

TEST(ParameterDescriptorRemapping, TextConvertersFollowTheTargetType)
{
    // The type of the presented descriptor decides whether there is a converter. An integer type
    // gets one that works in both directions without a server, as "7" and 42 show.
    RemappingMessage numeric = LinearMessage(ParameterValue(0), ParameterValue(10));
    numeric.mutable_remap_to_descriptor()->set_type(TavuProtocolMessage::ParameterDescriptor::NUMERIC_INT);
    auto withConverter = ParameterDescriptorRemapping::CreateAndRecall(numeric);
    ASSERT_NE(withConverter->GetTextConverter(), nullptr);
    EXPECT_EQ(withConverter->GetTextConverter()->ConvertValueToText(7), "7");
    EXPECT_EQ(withConverter->GetTextConverter()->ConvertTextToValue("42"), 42);

    // Copied from the numeric message so that the descriptor type is the single difference. For a
    // string list the remapping is still created, but it has no converter, so callers must check
    // for null.
    RemappingMessage list = numeric;
    list.mutable_remap_to_descriptor()->set_type(TavuProtocolMessage::ParameterDescriptor::STRING_LIST);
    EXPECT_EQ(ParameterDescriptorRemapping::CreateAndRecall(list)->GetTextConverter(), nullptr);

    RemappingMessage unknown = numeric;
    // A transform type outside the known ones gives no remapping at all instead of a default kind,
    // so the result of CreateAndRecall has to be checked before use.
    unknown.set_transform_type(static_cast<RemappingMessage::TransformType>(7));
    EXPECT_EQ(ParameterDescriptorRemapping::CreateAndRecall(unknown), nullptr);
}

TEST(ParameterDescriptorRemappingList, TheFirstAddedAnswersAndUnknownTypesAreSkipped)
{
    auto first =
        ParameterDescriptorRemapping::CreateAndRecall(LinearMessage(ParameterValue(0), ParameterValue(1)));
    auto second =
        ParameterDescriptorRemapping::CreateAndRecall(LinearMessage(ParameterValue(0), ParameterValue(2)));
    // Both remappings carry the name "Server", so the order of adding decides which one is found.
    // Once the first is removed, the second takes over.
    ParameterDescriptorRemappingList list;
    list.AddParameterDescriptorRemapping(first);
    list.AddParameterDescriptorRemapping(second);
    EXPECT_EQ(list.GetRemapping("Server"), first);
    EXPECT_EQ(list.GetRemapping("server"), nullptr) << "byte for byte";
    list.RemoveParameterDescriptorRemapping(first);
    EXPECT_EQ(list.GetRemapping("Server"), second);
    // Removing an entry that has already gone must leave the others alone, so the count stays at
    // 1.
    list.RemoveParameterDescriptorRemapping(first);
    EXPECT_EQ(list.GetNumRemappings(), 1u);

    TavuProtocolMessage::ParameterDescriptorRemappingList stored;
    *stored.add_remapping() = LinearMessage(ParameterValue(0), ParameterValue(1));
    RemappingMessage unknown = TableMessage({});
    unknown.set_transform_type(static_cast<RemappingMessage::TransformType>(9));
    *stored.add_remapping() = unknown;
    *stored.add_remapping() = TableMessage({{ParameterValue(1), ParameterValue(2)}});
    // The list still holds the second remapping at this point. Three stored entries less the one
    // of unknown type make 2, so Recall replaces the old content; appending would give 3.
    list.Recall(stored);
    EXPECT_EQ(list.GetNumRemappings(), 2u);
}

TEST(ParameterDescriptorRemappingList, AStoredListDecodesWithTheSchema)
{
    ParameterDescriptorRemappingList list;
    list.AddParameterDescriptorRemapping(
        ParameterDescriptorRemapping::CreateAndRecall(LinearMessage(ParameterValue(0), ParameterValue(100))));
    // The second entry maps to an empty value on purpose: it has to survive storing as a null
    // value, which the decoded text is checked for below.
    list.AddParameterDescriptorRemapping(ParameterDescriptorRemapping::CreateAndRecall(
        TableMessage({{ParameterValue(0), ParameterValue(10)}, {ParameterValue(1), ParameterValue()}})));
    TavuProtocolMessage::ParameterDescriptorRemappingList stored;
    list.Store(stored);

    ParameterDescriptorRemappingList recalled;
    recalled.Recall(stored);
    TavuProtocolMessage::ParameterDescriptorRemappingList again;
    recalled.Store(again);
    EXPECT_EQ(again.SerializeAsString(), stored.SerializeAsString()) << "a round trip keeps every field";

    const Testing::TemporaryFolder folder("quorvane-remapping");
    const std::filesystem::path file = folder / "stored.bin";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the shell command opens the file. Binary mode keeps the bytes as serialized.
    std::ofstream(file, std::ios::binary) << stored.SerializeAsString();
    // Paths stand in single quotes so that spaces in them survive the shell, while the schema
    // roots are left bare and may expand to several arguments. Error output is merged into the
    // pipe, so a failed decode explains itself in the assertion text.
    const std::string command = std::string("'") + QUORVANE_PROTOC + "' " + QUORVANE_SCHEMA_ROOTS +
                                " --decode=TavuProtocolMessage.ParameterDescriptorRemappingList '" +
                                QUORVANE_SCHEMA_ROOT + "/API/Client/ParameterDescriptorRemapping.proto' < '" +
                                file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char buffer[512];
    // fread gives 0 at the end of the output, which ends the loop. Reading everything before
    // pclose also keeps the child from blocking on a full pipe.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        decoded.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << decoded;
    EXPECT_NE(decoded.find("remap_from_descriptor_name: \"Server\""), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("transform_type: TRANSFORM_TABLE"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("null_value: 0"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("int_value: 10"), std::string::npos) << decoded;
}
} // namespace
} // namespace Quorvane
