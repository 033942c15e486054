/* Programming bus of the multi-byte-protocol panel controllers and the keybed. */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_board_tables.h"

static const uint32_t hbx_stmicro_reset_lines[4] = { 47, 46, 64, 65 };
static const uint32_t hbx_stmicro_reset_active_polarities[4] = { 0, 0, 0, 1 };

struct hbx_stmicro_icp_config stmicro_icp_config = {
    hbx_stmicro_reset_lines, 4, hbx_stmicro_reset_active_polarities, { 65, 1, 95, 1 },
    "/dev/ttyS1", 115200, 3456000
};
