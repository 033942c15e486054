/*
 * Tests when a track's EQ starts, and what it does to its track when the cost budget refuses it.
 * Each test drives an EffectRackThreeBandEQ directly, without a performance or a mixer, and looks
 * at its activation state and at the processingOn flag in a parameter block. The EQ can start in
 * two ways, by the owner's Activate or by a tick, and only the tick asks whether the track can be
 * and is enabled.
 */
#include "Bank/Track.h"
#include "Bank/TrackEffectRack.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorvane
{
namespace TrackEQTestImpl
{
// A track that may be enabled, and otherwise does nothing.
class EnablableTrack : public OffTrack
{
  public:
    EnablableTrack() : OffTrack(nullptr) { AddMixerParameters(false); }
    bool CanEnable() const override { return canEnable; }
    bool canEnable = true;
};

void Set(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// An EQ with its track, its budget and the block it writes. With `refuse` the cost object is left
// without CPU information or a threshold, so it has no budget to grant.
struct TrackEQ
{
    explicit TrackEQ(bool refuse) : eq("EQ", true, &track, true, true, 80.0f, 3200.0f, 10000.0f, 18.0f, &cost)
    {
        // The tick count is global, so each case starts it from the same value whatever ran
        // before.
        AudioTick::sCurrent = 100;
        if (!refuse)
        {
            ::testing::internal::CaptureStdout();
            CpuInfo::GetInstance()->Initialize(720, 430);
            ::testing::internal::GetCapturedStdout();
            cost.SetCpuInfo(CpuInfo::GetInstance());
            cost.InitializeCpuUsageThreshold();
        }
        std::memset(&block, 0, sizeof block);
        Set(eq.GetEnable(), 1);
    }
    void Tick()
    {
        eq.ProcessSubRate(nullptr, &block, nullptr);
        ++AudioTick::sCurrent;
    }

    // The cost and the track are declared before the EQ, which gets their addresses, so they are
    // built first and destroyed last.
    SystemCost cost;
    EnablableTrack track;
    EffectRackThreeBandEQ eq;
    ThreeBandEQAudioRateParams block;
};

TEST(TrackEQTest, ATickStartsATracksEQOnlyWhileTheTrackCanBeAndIsEnabled)
{
    // A tick starts the EQ only when both conditions hold; each of the other rows takes one of
    // them away.
    struct Case
    {
        bool canEnable;
        bool enabled;
        bool starts;
    } const cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases)
    {
        TrackEQ t(false);
        t.track.canEnable = c.canEnable;
        Set(t.track.GetEnable(), c.enabled ? 1 : 0);
        t.Tick();
        EXPECT_EQ(t.eq.IsActive(), c.starts) << c.canEnable << c.enabled;
        EXPECT_EQ(t.block.processingOn, c.starts ? 1 : 0);
        // The owner's Activate starts it regardless of the track.
        t.eq.Activate();
        t.Tick();
        EXPECT_TRUE(t.eq.IsActive());
        EXPECT_EQ(t.block.processingOn, 1);
        EXPECT_EQ(t.cost.GetAllocatedFixedCost(), Cost(5000, 9000));
    }
}

TEST(TrackEQTest, ARefusedTrackEQSwitchesItsTrackOff)
{
    TrackEQ t(true);
    ASSERT_TRUE(t.track.IsEnabledOn());
    // The refusal reaches past the EQ: it switches the owning track off, and that keeps the next
    // tick from asking for the budget again.
    t.eq.Activate();
    EXPECT_FALSE(t.track.IsEnabledOn()) << "DisableTrackForInsufficientResources";
    EXPECT_TRUE(t.eq.IsEnabledOn()) << "the EQ keeps its own switch";
    EXPECT_EQ(t.eq.GetActivationState(), DelayedActivationBase::Inactive);
    t.Tick();
    EXPECT_EQ(t.block.processingOn, 0);
    EXPECT_FALSE(t.eq.IsActive()) << "a switched-off track does not retry at a tick";
}

TEST(TrackEQTest, ARefusedEQOwnedByATrackWithoutOneDoesNothing)
{
    SystemCost cost;
    // The third argument is the owning track. Without one, a refusal has nothing to switch off and
    // must leave the EQ's own switch alone.
    EffectRackThreeBandEQ eq("EQ", true, nullptr, true, true, 80.0f, 3200.0f, 10000.0f, 18.0f, &cost);
    Set(eq.GetEnable(), 1);
    eq.Activate();
    EXPECT_TRUE(eq.IsEnabledOn());
    EXPECT_EQ(eq.GetActivationState(), DelayedActivationBase::Inactive);
}
} // namespace TrackEQTestImpl
} // namespace Quorvane
