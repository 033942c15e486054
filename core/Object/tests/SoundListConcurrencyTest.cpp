#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Object/SoundList.h"
#include "Object/TavuUuid.h"

namespace Quorvane
{
namespace
{

// Lists recalled at the same time from one stored list: exactly one takes
// the stored UUID, every other remembers it as the list it copies.
TEST(SoundListConcurrency, OneStoredUuidGoesToOneLiveList)
{
    constexpr int kLists = 8;
    const Poco::UUID stored = TavuUuid(1, 0, 9, 9);
    TavuProtocolMessage::SoundList message;
    message.set_name("Shared");
    UuidUtil::CopyToBytes(stored, *message.mutable_uuid());

    std::vector<std::unique_ptr<SoundList>> lists;
    for (int i = 0; i < kLists; ++i)
        lists.push_back(std::make_unique<SoundList>("list"));

    std::vector<std::thread> threads;
    for (int i = 0; i < kLists; ++i)
        threads.emplace_back([&, i] { lists[i]->Recall(message); });
    for (std::thread& thread : threads)
        thread.join();

    int owners = 0;
    for (const auto& list : lists)
    {
        if (list->GetDatabaseUuid() == stored)
            ++owners;
        else
            EXPECT_EQ(list->GetCopiedFromDatabaseUuid(), stored);
        EXPECT_EQ(list->GetNameParameter().GetNativeValue(), "Shared");
    }
    EXPECT_EQ(owners, 1);
}

} // namespace
} // namespace Quorvane
