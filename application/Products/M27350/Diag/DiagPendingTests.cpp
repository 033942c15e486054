/*
 * Gives each name in the two pending lists a PanelEventHandler body that ignores its argument: an
 * internal one only sets the hold, an external one is empty.
 */
#include "PanelEventHandler.h"

namespace Quorvane::M27350::Diag
{
// With the hold at 1, InternalTest returns straight after the set-up and leaves the test position
// unchanged.
#define QUORVANE_DIAG_PENDING_INTERNAL(name)                                                                 \
    void PanelEventHandler::name(bool)                                                                       \
    {                                                                                                        \
        m_DiagCtrlPtr->intTestHold = 1;                                                                      \
    }
QUORVANE_DIAG_PENDING_INTERNAL_SETUPS(QUORVANE_DIAG_PENDING_INTERNAL)
#undef QUORVANE_DIAG_PENDING_INTERNAL

#define QUORVANE_DIAG_PENDING_EXTERNAL(name)                                                                 \
    void PanelEventHandler::name(bool) {}
QUORVANE_DIAG_PENDING_EXTERNAL_SETUPS(QUORVANE_DIAG_PENDING_EXTERNAL)
#undef QUORVANE_DIAG_PENDING_EXTERNAL
} // namespace Quorvane::M27350::Diag
