/* Programming bus of the one-byte-protocol panel controllers. */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_board_tables.h"

static const uint32_t hbx_cypress_reset_lines[3] = { 46, 47, 175 };

struct hbx_cypress_issp_config cypress_issp_config = {
    hbx_cypress_reset_lines, 3, { 1, 94, 104, 62, 1000, 104, 95, 176, 0 }
};
