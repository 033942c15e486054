/*
 * Generates one panel test method for each row of the audio test list and shares the steps that
 * start and end them. A row's method sends its routing as MIDI control changes through the
 * ordinary controller handler, then puts the exit handler in the tap switch's table slot. That
 * handler sets controllers 0 and 1 back to zero before it moves to the next test.
 */
#include "PanelEventHandler.h"

namespace Quorvane::M27350::Diag
{
namespace
{
constexpr int kDiagAudioTap = 42;

void DiagControlChange(unsigned char controller, unsigned char value)
{
    // 0xB0 is a control change on the first MIDI channel; controller and value must stay within 0
    // to 127.
    const unsigned char message[3] = {0xB0, controller, value};
    PanelEventHandler::MidiCtrl_MidiCcHandler(message);
}

// The audio controls to normal first, then the row's routing, so each test's
// signal stands whatever the previous test left.
void DiagSetAudioSignal(int left, int right, int gain, int frequency, int select, int extra, int extraValue)
{
    DiagControlChange(4, 1);
    DiagControlChange(5, 1);
    DiagControlChange(6, 1);
    DiagControlChange(0, static_cast<unsigned char>(left));
    DiagControlChange(1, static_cast<unsigned char>(right));
    DiagControlChange(2, static_cast<unsigned char>(gain));
    DiagControlChange(3, static_cast<unsigned char>(frequency));
    DiagControlChange(7, static_cast<unsigned char>(select));
    // An extra of 128 or more, beyond the MIDI controller range, means the row has no extra
    // control.
    if (extra < 128)
        DiagControlChange(static_cast<unsigned char>(extra), static_cast<unsigned char>(extraValue));
    PanelEventHandler::SwFuncTable[kDiagAudioTap] = PanelEventHandler::ExitAudioTest;
}
} // namespace

#define QUORVANE_DIAG_DEFINE_AUDIO_TEST(name, left, right, gain, frequency, select, extra, extraValue)       \
    void PanelEventHandler::name(bool)                                                                       \
    {                                                                                                        \
        DiagSetAudioSignal(left, right, gain, frequency, select, extra, extraValue);                         \
    }
QUORVANE_DIAG_AUDIO_TESTS(QUORVANE_DIAG_DEFINE_AUDIO_TEST)
#undef QUORVANE_DIAG_DEFINE_AUDIO_TEST

void PanelEventHandler::ExitAudioTest(int)
{
    DiagControlChange(0, 0);
    DiagControlChange(1, 0);
    if (m_DiagCtrlPtr->extTestMode != 0)
        NextExtTest(true);
    else
        NextIntTest();
}

void PanelEventHandler::SetupAudioTestInt(bool)
{
    DispString("ATEST", 1);
    SwFuncTable[kDiagAudioTap] = NextTestSw;
    m_DiagCtrlPtr->intTestHold = 1;
}

void PanelEventHandler::SetupWaitAudioTest(bool)
{
    // Only the jig's next or select commands leave this test.
}
} // namespace Quorvane::M27350::Diag
