#include "KernelFixture.h"

namespace Quorvane::KernelTest {
namespace {

using PanelDevice = KernelFixture;

TEST_F(PanelDevice, Smoke)
{
    LoadBoard(0);
    EXPECT_EQ(hbx_panel_dev_open_allowed(), -EPERM);
    StoreText("scan_status", "e");
    EXPECT_EQ(hbx_panel_dev_open_allowed(), 0);
}

}  // namespace
}  // namespace Quorvane::KernelTest
