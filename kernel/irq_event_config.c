/* Interrupt-event module of the q203b and q205b boards. */
#include "hbx_os.h"
#include "hbx_framework.h"
#include "hbx_board_tables.h"

struct hbx_irq_event_config irq_event_config = { { 157, 9, 32, 32 }, "irq_event_gpio" };
