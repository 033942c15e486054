#include <gtest/gtest.h>

#include <vector>

#include "DiagControlTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;

// The pedals pass half a second after their last position, by the clock.
TEST(DiagAnalog, PedalsPassHalfASecondAfterTheirLastPosition)
{
    AnalogWorld a;
    // The control pedal must be low first.
    ASSERT_TRUE(DiagControlsStartTest(H::SetupControlPedalTest));
    std::vector<int> position = DiagWorld::PositionNow();
    a.Move(1, 1023);
    a.Move(1, 0);
    EXPECT_EQ(DiagWorld::Control().adMaxDone, 0);
    a.Move(1, 1023);
    EXPECT_EQ(DiagWorld::Control().adMaxDone, 1);
    a.Move(1, 0);
    EXPECT_EQ(H::AdFuncTable[1], H::VolumeNop);
    EXPECT_EQ(DiagWorld::PositionNow(), position) << "the final position stands first";
    EXPECT_TRUE(DiagControlsWaitFor([&] { return DiagWorld::PositionNow() != position; }));
    // The next test's set-up may still be filling the table when the position moves.
    EXPECT_TRUE(DiagControlsWaitFor([&] { return H::AdFuncTable[1] == H::VolumeNop; }))
        << "the passed pedal stays inert";

    // Damper: thresholds 115 and 225, a position step of 13.
    ASSERT_TRUE(DiagControlsStartTest(H::SetupDamplerPedalTest));
    position = DiagWorld::PositionNow();
    const auto positionLamps = [&](int v)
    {
        a.world.TakeCalls();
        a.Move(0, v << 2);
        a.world.TakeCalls();
        std::vector<int> lit;
        for (int id = 185; id <= 208; ++id)
            if (a.world.panel.IsLit(id))
                lit.push_back(id);
        return lit;
    };
    EXPECT_EQ(positionLamps(230), (std::vector<int>{185, 193, 201})) << "not yet low";
    EXPECT_EQ(DiagWorld::Control().testStep, 0);
    EXPECT_EQ(positionLamps(110), (std::vector<int>{192, 200, 208}));
    EXPECT_EQ(positionLamps(218), (std::vector<int>{185, 192, 193, 200, 201, 208}));
    for (int v = 219; v <= 224; ++v)
        EXPECT_EQ(positionLamps(v), (std::vector<int>{192, 200, 208})) << v;
    EXPECT_EQ(positionLamps(225).size(), 6u);
    EXPECT_TRUE(DiagControlsWaitFor([&] { return DiagWorld::PositionNow() != position; }));
}
