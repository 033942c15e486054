/*
 * Checks how a refresh request for one stored performance treats the copy that the pool already
 * holds. Both tests take a pooled performance, rewrite its record in the database, clear its row
 * id and call RefreshObjectInPool. An idle performance is read again by the loader, while an
 * active one only gets its row id back and keeps its values. Both end by releasing the reference
 * that Get gave them.
 */
#include "Bank/ProgramPool.h"
#include "Bank/SoundModelPools.h"

#include "PerformancePoolFixture.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using BankTest::PerformancePoolTest;
using BankTest::WaitFor;

// The stored record of `row` gets another tempo, as a library edit leaves it.
void RefreshRewriteTempo(int64_t row, int tempo)
{
    Performance stored("Stored");
    ASSERT_TRUE(stored.CopyFromDatabase(row, Object::ChangeTypeInternal));
    stored.GetTempo().SetValue(ParameterValue(tempo), Object::ChangeTypeInternal, false);
    // The record keeps its own uuid, and the row that comes back must be the one asked for, so the
    // write replaces the record instead of adding another.
    Poco::UUID uuid = stored.GetDatabaseUuid();
    ASSERT_EQ(stored.WriteToDatabase(row, &uuid), row);
}

TEST_F(PerformancePoolTest, RefreshReloadsAnIdlePooledPerformanceOnTheLoader)
{
    SoundModelPools pools;
    Performance* performance = pool->Get(grand, PoolLoader::LoadPriority3, nullptr);
    ASSERT_EQ(performance->GetTempo().GetInt(), 9000);
    RefreshRewriteTempo(grand, 12500);
    // With the row id cleared, only the refresh can put it back, which the check after the wait
    // relies on.
    performance->SetDatabaseRowId(0);
    pools.RefreshObjectInPool(TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE, grand);
    // The loader owns the record until the reload ends: read it only then.
    EXPECT_TRUE(WaitFor(
        [&]
        {
            return performance->GetStatus() == PoolObject::StatusLoaded &&
                   performance->GetTempo().GetInt() == 12500;
        }));
    EXPECT_EQ(performance->GetDatabaseRowId(), grand);
    EXPECT_EQ(performance->GetReferenceCount(), 1) << "the refresh gave its reference back";
    performance->ReleaseReference(true);
}

TEST_F(PerformancePoolTest, RefreshOfAnActivePerformanceSetsItsRowAndQueuesNoReload)
{
    SoundModelPools pools;
    Performance* performance = pool->Get(grand, PoolLoader::LoadPriority3, nullptr);
    RefreshRewriteTempo(grand, 12500);
    // The active state is what rules out the reload here: the stored tempo is 12500, yet the
    // pooled one stays at 9000 and the loader's queue stays empty.
    performance->EnterSstStateActive();
    performance->SetDatabaseRowId(0);
    pools.RefreshObjectInPool(TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE, grand);
    EXPECT_EQ(performance->GetDatabaseRowId(), grand);
    EXPECT_EQ(performance->GetStatus(), PoolObject::StatusLoaded);
    EXPECT_TRUE(loader->GetQueue().empty());
    EXPECT_EQ(performance->GetTempo().GetInt(), 9000);
    performance->EnterSstStateIdle();
    performance->ReleaseReference(true);

    // Rows no pool holds, and other data types, are passed over.
    pools.RefreshObjectInPool(TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE, 999);
    pools.RefreshObjectInPool(TavuProtocolMessage::SoundDatabase::DATA_TYPE_PROGRAM, 999);
    pools.RefreshObjectInPool(TavuProtocolMessage::SoundDatabase::DATA_TYPE_SCALE, grand);
    EXPECT_FALSE(pool->IsObjectInPool(999));
    EXPECT_FALSE(ProgramPool::GetInstance()->IsObjectInPool(999));
    EXPECT_STREQ(ProgramPool::GetInstance()->GetName(), "Programs");
}

} // namespace
} // namespace Quorvane
