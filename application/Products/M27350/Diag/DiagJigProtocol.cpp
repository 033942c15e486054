#include "PanelEventHandler.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

namespace Quorvane::M27350::Diag
{
SMidiCtrl PanelEventHandler::MidiCtrl = {};
uint8_t PanelEventHandler::CcValueTable[8] = {0, 0, 0, 0, 0, 0, 0, 1};
const int16_t PanelEventHandler::OutputGainTable[5] = {-1000, -120, 0, -100, -220};
const int16_t PanelEventHandler::OutputFrequencyTable[4] = {997, 100, 20000, 5000};
bool PanelEventHandler::skipOctUpRelease = false;
bool PanelEventHandler::skipOctDownRelease = false;

namespace
{
enum DiagRxState : uint8_t
{
    kDiagRxIdle = 0,
    kDiagRxFixed = 1,
    kDiagRxSysEx = 2,
    kDiagRxJigCommand = 3,
    kDiagRxOwnEcho = 7,
    kDiagRxOtherSysEx = 8
};

constexpr int kDiagRxCapacity = static_cast<int>(sizeof(SMidiCtrl::rxBuffer));
constexpr unsigned char kDiagJigHeader[4] = {0xF0, QUORVANE_DIAG_MANUFACTURER_ID, 0x22, 0x22};
constexpr unsigned char kDiagInquiryTo01[6] = {0xF0, 0x7E, 0x01, 0x06, 0x01, 0xF7};
constexpr unsigned char kDiagInquiryToAll[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// The loop-back message without its F0 and F7.
constexpr int kDiagLoopBackPayload = 134;

constexpr const char* kDiagMcBsp1Path = "|System Preferences|Debug Settings|McBSP1 Output";
constexpr const char* kDiagMcBsp4Path = "|System Preferences|Debug Settings|McBSP4 Output";
constexpr const char* kDiagFrequencyPath = "|System Preferences|Debug Settings|Output Frequency";
constexpr const char* kDiagGainPath = "|System Preferences|Debug Settings|Output Gain";

void DiagSendSysEx(const unsigned char* payload, int size)
{
    if (MidiDeviceGroup* group = MidiEngineServices::GetExternalGroup())
        group->SendMessage(MidiMessage::CreateSysExMessage(payload, size));
}

void DiagWriteDebugSetting(const HandlerData::ObjectRef& parameter, int value)
{
    if (parameter)
        parameter->SetValue(ParameterValue(static_cast<int32_t>(value)), Object::ChangeTypeInternal, false);
}

void DiagAudioControl(int value, int target)
{
    // The command packs the value into four bits.
    TavuHbxDriver::AudioControl(std::clamp(value, 0, 15),
                                static_cast<TavuHbxDriver::AudioControlTarget>(target));
}
} // namespace

int MidiCtrl_GetFixedMessageSize(unsigned char status)
{
    if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF))
        return 3;
    if (status >= 0xC0 && status <= 0xDF)
        return 2;
    switch (status)
    {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

void PanelEventHandler::ResetJigState()
{
    std::memset(&MidiCtrl, 0, sizeof(MidiCtrl));
    static constexpr uint8_t kInitialCcValues[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    std::copy(std::begin(kInitialCcValues), std::end(kInitialCcValues), CcValueTable);
    skipOctUpRelease = false;
    skipOctDownRelease = false;
}

void PanelEventHandler::HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message)
{
    // The jig hangs on the serial port; the other ports carry players.
    if (device == nullptr || device->GetName().compare(0, 6, "Serial") != 0)
        return;
    const uint8_t* bytes = message.GetRawData();
    for (int i = 0; i < message.GetRawDataSize(); ++i)
        AnalyzeMidiMessage(&MidiCtrl, bytes[i]);
}

void PanelEventHandler::AnalyzeMidiMessage(SMidiCtrl* ctrl, unsigned char byte)
{
    if (byte >= 0xF8)
        return;
    if (ctrl->rxState == kDiagRxIdle)
    {
        if (byte >= 0x80)
        {
            ctrl->rxBuffer[0] = byte;
            ctrl->rxCount = 1;
            if (byte == 0xF0)
            {
                ctrl->rxState = kDiagRxSysEx;
                return;
            }
            ctrl->rxLength = static_cast<uint8_t>(MidiCtrl_GetFixedMessageSize(byte));
            ctrl->rxState = kDiagRxFixed;
        }
        else
        {
            // Running status: the last status byte is still the first one.
            ctrl->rxBuffer[1] = byte;
            ctrl->rxCount = 2;
            ctrl->rxLength = static_cast<uint8_t>(MidiCtrl_GetFixedMessageSize(ctrl->rxBuffer[0]));
            if (ctrl->rxLength <= 2)
                return;
            ctrl->rxState = kDiagRxFixed;
            return;
        }
    }
    else if (ctrl->rxCount < kDiagRxCapacity)
    {
        ctrl->rxBuffer[ctrl->rxCount++] = byte;
    }

    if (ctrl->rxState == kDiagRxFixed)
    {
        if (ctrl->rxCount < ctrl->rxLength)
            return;
        if (ctrl->rxBuffer[0] == 0xB0 && ctrl->rxCount >= 3)
            MidiCtrl_MidiCcHandler(ctrl->rxBuffer);
        ctrl->rxState = kDiagRxIdle;
        return;
    }
    MidiCtrl_MidiExRxHandler(ctrl, byte);
}

void PanelEventHandler::MidiCtrl_MidiExRxHandler(SMidiCtrl* ctrl, unsigned char byte)
{
    MidiCtrl_AnalyzeMidiExMessage(ctrl);
    if (byte != 0xF7 || ctrl->rxState == kDiagRxIdle)
        return;
    const uint8_t state = ctrl->rxState;
    // The message ends here, whatever its command then does.
    ctrl->rxState = kDiagRxIdle;
    if (state == kDiagRxJigCommand)
        MidiCtrl_RxSelfSysEx(ctrl->rxBuffer, ctrl->rxCount);
    else if (state == kDiagRxOwnEcho)
        MidiCtrl_RxSelfTxEx(ctrl->rxBuffer, ctrl->rxCount);
}

void PanelEventHandler::MidiCtrl_AnalyzeMidiExMessage(SMidiCtrl* ctrl)
{
    if (ctrl->rxState != kDiagRxSysEx || ctrl->rxCount != 6)
        return;
    if (std::memcmp(ctrl->rxBuffer, kDiagInquiryTo01, 6) == 0 ||
        std::memcmp(ctrl->rxBuffer, kDiagInquiryToAll, 6) == 0)
    {
        MidiCtrl_ReplyDeviceInquiry();
        ctrl->rxState = kDiagRxIdle;
    }
    else if (std::memcmp(ctrl->rxBuffer, kDiagJigHeader, 4) == 0)
        ctrl->rxState = kDiagRxJigCommand;
    else if (std::memcmp(ctrl->rxBuffer + 1, kReportHead, sizeof(kReportHead)) == 0)
        ctrl->rxState = kDiagRxOwnEcho;
    else
        ctrl->rxState = kDiagRxOtherSysEx;
}

void PanelEventHandler::MidiCtrl_ReplyDeviceInquiry()
{
    // Family 0079, member 0001, version 0.0.0.0.
    const unsigned char reply[] = {0x7E, 0x00, 0x06, 0x02, QUORVANE_DIAG_MANUFACTURER_ID,
                                   0x79, 0x00, 0x01, 0x00, 0x00,
                                   0x00, 0x00, 0x00};
    DiagSendSysEx(reply, static_cast<int>(sizeof(reply)));
}

void PanelEventHandler::MidiCtrl_RxSelfSysEx(unsigned char* buffer, unsigned char count)
{
    if (count < 6)
        return;
    switch (buffer[4])
    {
    case 0x03:
    {
        // The bytes after the command, padded so that a short command reads no stale bytes.
        unsigned char data[3] = {0xF7, 0xF7, 0xF7};
        for (int i = 0; i < 3 && 5 + i < count - 1; ++i)
            data[i] = buffer[5 + i];
        MidiCtrl_RxTestNoCommand(data);
        break;
    }
    case 0x07:
        RxVersionRequest();
        break;
    default:
        break;
    }
}

void PanelEventHandler::MidiCtrl_RxTestNoCommand(unsigned char* data)
{
    switch (data[0])
    {
    case 0x00:
        NextExtTest(false);
        break;
    case 0x01:
        PrevExtTest(false);
        break;
    case 0x10:
        if (data[1] < 0x80 && data[2] < 0x80)
            SelectIntTest(static_cast<unsigned char>(data[1] - 1), static_cast<unsigned char>(data[2] - 1));
        break;
    case 0x11:
        if (data[1] < 0x80 && data[2] < 0x80)
            SelectExtTest(static_cast<unsigned char>(data[1] - 1), static_cast<unsigned char>(data[2] - 1));
        break;
    default:
        break;
    }
}

void PanelEventHandler::RxVersionRequest()
{
    const uint8_t items[3] = {0x7F, 0x7E, 0x7D};
    for (int i = 0; i < 3; ++i)
    {
        const uint8_t data[2] = {0x00, items[i]};
        unsigned char payload[sizeof(kReportHead) + 5];
        int size = GenTxMidiPrefix(payload);
        payload[size++] = 0x07;
        payload[size++] = data[0];
        payload[size++] = data[1];
        payload[size++] = 0x00;
        payload[size++] = static_cast<unsigned char>(m_DiagCtrlPtr->mainVersion[i] & 0x7F);
        DiagSendSysEx(payload, size);
    }
}

void PanelEventHandler::MidiCtrl_RxSelfTxEx(unsigned char* buffer, unsigned char count)
{
    if (count < 8 || buffer[6] != 0x06)
        return;
    // Only the waiting loop-back test takes its echo; a late one is dropped.
    DiagCtrl& control = *m_DiagCtrlPtr;
    const TestDesk& desk = *GetTestDeskPtr();
    if (control.extTestMode != 0 || control.intTestPending == 0 || control.testGroup >= desk.mainTestCount ||
        control.testIndex >= desk.mainTests[control.testGroup].subTestCount ||
        desk.mainTests[control.testGroup].subTests[control.testIndex].setup != SetupMidiTest)
        return;
    ContineuInternalTest2();
}

int PanelEventHandler::GenTxMidiPrefix(unsigned char* out)
{
    std::copy(std::begin(kReportHead), std::end(kReportHead), out);
    return static_cast<int>(sizeof(kReportHead));
}

int PanelEventHandler::GenMidiTestCode(unsigned char* out)
{
    int size = GenTxMidiPrefix(out);
    out[size++] = 0x06;
    for (int value = 0; value < 0x80; ++value)
        out[size++] = static_cast<unsigned char>(value);
    return size;
}

void PanelEventHandler::SetupMidiTest(bool)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (control.intTestPending != 0)
    {
        RxMidiTest(&MidiCtrl);
        return;
    }
    control.cycleCount = 0;
    control.intTestPending = 1;
    control.intTestHold = 1;
    DiagCycleLed::m_CycleProcPtr = MidiTestCycleProc;
    StartCycleTimer(200);
}

void PanelEventHandler::MidiTestCycleProc()
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (control.cycleCount == 0)
    {
        unsigned char payload[kDiagLoopBackPayload];
        DiagSendSysEx(payload, GenMidiTestCode(payload));
        DispString("MIDI", 2);
    }
    if (control.cycleCount++ == 99)
    {
        StopCycleTimer();
        TxCurIntSubTestNo(1, "MIDI Time Out");
    }
}

void PanelEventHandler::RxMidiTest(SMidiCtrl* ctrl)
{
    StopCycleTimer();
    unsigned char expected[kDiagLoopBackPayload];
    GenMidiTestCode(expected);
    // F0, the payload, F7: a shorter echo differs where its bytes end.
    uint8_t result = 0;
    if (ctrl->rxCount < kDiagLoopBackPayload + 2 ||
        std::memcmp(ctrl->rxBuffer + 1, expected, kDiagLoopBackPayload) != 0)
        result = 2;
    TxCurIntSubTestNo(result, "MIDI Test Error.");
    DiagCtrl& control = *m_DiagCtrlPtr;
    ++control.testGroup;
    control.testIndex = 0;
    control.intTestPending = 0;
    control.intTestHold = 0;
}

void PanelEventHandler::MidiCtrl_MidiCcHandler(const unsigned char* message)
{
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    const HandlerData::ObjectRef mcBsp1 = client->GetObjectInternal(kDiagMcBsp1Path);
    const HandlerData::ObjectRef mcBsp4 = client->GetObjectInternal(kDiagMcBsp4Path);
    const HandlerData::ObjectRef gain = client->GetObjectInternal(kDiagGainPath);
    const HandlerData::ObjectRef frequency = client->GetObjectInternal(kDiagFrequencyPath);

    const unsigned controller = message[1];
    if (controller < 8)
        CcValueTable[controller] = message[2];

    const bool left = CcValueTable[0] != 0;
    const bool right = CcValueTable[1] != 0;
    const int mode = left && right ? 2 : left ? 3 : right ? 4 : 0;
    if (CcValueTable[7] != 0)
    {
        DiagWriteDebugSetting(mcBsp4, 0);
        DiagWriteDebugSetting(mcBsp1, mode);
    }
    else
    {
        DiagWriteDebugSetting(mcBsp1, 5);
        DiagWriteDebugSetting(mcBsp4, mode);
    }

    // Indexes past the tables leave the setting as it was.
    switch (controller)
    {
    case 2:
        if (CcValueTable[2] < std::size(OutputGainTable))
            DiagWriteDebugSetting(gain, OutputGainTable[CcValueTable[2]]);
        break;
    case 3:
        if (CcValueTable[3] < std::size(OutputFrequencyTable))
            DiagWriteDebugSetting(frequency, OutputFrequencyTable[CcValueTable[3]]);
        break;
    case 4:
        DiagAudioControl((CcValueTable[4] + 1) % 2, 4);
        break;
    case 5:
        DiagAudioControl(CcValueTable[5], 2);
        break;
    case 6:
        DiagAudioControl(CcValueTable[6], 5);
        break;
    default:
        break;
    }
}
} // namespace Quorvane::M27350::Diag
