// The jig's serial port fed outside bytes through a factory test handler set:
// whatever the bytes, the receive state stays in its buffer and names one of
// its states, and the test position stays inside the lists.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "DiagJigTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Quorvane::M27350::Diag::PanelEventHandler;
    Quorvane::M27350::Diag::Testing::DiagJigWorld world("factory-test");
    world.Start();
    // Cut the input where the bytes say, as a port delivers it in pieces.
    size_t at = 0;
    while (at < size)
    {
        const size_t piece = std::min<size_t>(size - at, 1 + data[at] % 40);
        world.engine.externalGroup.HandleMidiMessage(
            &world.serial, Quorvane::MidiMessage(data + at, static_cast<int>(piece)));
        at += piece;
        const Quorvane::M27350::Diag::SMidiCtrl& ctrl = PanelEventHandler::MidiCtrl;
        const uint8_t state = ctrl.rxState;
        if (ctrl.rxCount > sizeof(ctrl.rxBuffer) || (state > 3 && state != 7 && state != 8))
            std::abort();
        PanelEventHandler::Serialised(
            []
            {
                const auto& control = *PanelEventHandler::m_DiagCtrlPtr;
                const auto* desk = PanelEventHandler::GetTestDeskPtr();
                if (control.extTestMode > 1 || control.testGroup >= desk->mainTestCount)
                    std::abort();
            });
    }
    world.TakeCalls();
    world.TakeReports();
    return 0;
}
