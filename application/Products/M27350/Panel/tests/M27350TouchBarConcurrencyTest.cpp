// A touch bar touched on one thread while remote changes of its bar reach
// it on another: both write its last sent value.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "M27350LedTestSupport.h"
#include "application/Products/M27350/Panel/AnalogValueHandlers.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

TEST(M27350TouchBarConcurrency, TouchesAndRemoteChangesShareTheLastSentValue)
{
    LedTestTree tree;
    tree.AddPlayingModePaths();
    AnalogValueHandler_TouchSense bar(13);
    std::thread frontPanel(
        [&]
        {
            TavuProtocolMessage::AnalogValueEvent event;
            event.set_channel(13);
            for (int i = 0; i < 20000; ++i)
            {
                event.set_value((i * 37) % 1024);
                bar.HandleEvent(event);
            }
        });
    std::thread client(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                tree.Set("|M27350|Matrix Control|Matrix Bar 1", i % 17);
        });
    frontPanel.join();
    client.join();
    // The bars run 0..16: value 4 is a quarter of the way.
    tree.Set("|M27350|Matrix Control|Matrix Bar 1", 4);
    EXPECT_EQ(bar.GetLastSentTouchValue(), static_cast<int>(std::lround(0.25 * 127.0)));
}
