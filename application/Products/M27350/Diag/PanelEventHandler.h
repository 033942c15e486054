#pragma once

#include <cstdint>

#include "DiagExecutor.h"
#include "DiagJigSetups.h"
#include "MIDI/MidiDevice.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

// The jig's manufacturer byte; the build sets it.
#ifndef QUORVANE_DIAG_MANUFACTURER_ID
#define QUORVANE_DIAG_MANUFACTURER_ID 0x7D
#endif

namespace Quorvane::M27350::Diag
{
// The test control record: the position in the test lists, the switch
// states, the versions seen and the state of the current test.
struct DiagCtrl
{
    uint8_t extTestMode = 0;
    uint8_t testGroup = 0;
    uint8_t testIndex = 0;
    uint8_t swState[44] = {};
    // Panel, sensor, jack and key-scan processor: high byte, low byte.
    uint8_t subCpuVersion[4][2] = {};
    uint8_t mainVersion[3] = {};
    uint8_t adMaxDone = 0;
    uint8_t adMinDone = 0;
    uint8_t adCenterDone = 0;
    const char* calibMaxPath = nullptr;
    const char* calibMinPath = nullptr;
    const char* calibCenterMaxPath = nullptr;
    const char* calibCenterMinPath = nullptr;
    uint16_t adMax = 0;
    uint16_t adMin = 0;
    uint16_t adCenter = 0;
    uint8_t adTestId = 0;
    // 255: no control to silence after the test.
    uint8_t adDoneId = 255;
    uint8_t testStep = 0;
    uint8_t cycleCount = 0;
    uint8_t cycleDone = 0;
    uint8_t adLowThreshold = 0;
    uint8_t adHighThreshold = 0;
    uint16_t lastLeverValue = 0;
    uint8_t intTestPending = 0;
    uint8_t intTestHold = 0;
    // The keyboard test.
    uint8_t keyWaitTop = 0;
    // 0: 61 keys, 1: 73 keys, 2: 88 keys, 255: not known yet.
    uint8_t keyboardSize = 0;
    struct KeyState
    {
        uint8_t type = 0;
        uint8_t velocity = 0;
    } keys[128];
    uint8_t keysRemaining = 0;
    uint8_t keyLimit = 0;
    uint8_t lastKey = 0;
    uint8_t nextKey = 0;
};

using SwFunc = void (*)(int id);
using AdFunc = void (*)(int value, int id);
using KeyFuncPtr = void (*)(int type, int note, int velocity);
using CycleProc = void (*)();
using TestSetup = void (*)(bool arg);

struct SubTest
{
    const char* name;
    TestSetup setup;
};

struct MainTest
{
    const SubTest* subTests;
    int32_t subTestCount;
    int32_t number;
};

struct TestDesk
{
    const MainTest* mainTests;
    int32_t mainTestCount;
};

// The test timer: each tick runs the current cycle procedure.
class DiagCycleLed : public SharedThreadTimer
{
  public:
    static CycleProc m_CycleProcPtr;

    ~DiagCycleLed() override;

  protected:
    void TimerCallback() override;
};

// The factory test's handler set. All test state is class-wide, and every
// entry (construction, panel events, test timer ticks, MIDI from the jig)
// runs through one executor, one at a time.
class PanelEventHandler : public EventHandlerBase, public MidiInputDevice::Listener
{
  public:
    static constexpr int kNumSwitches = 44;
    static constexpr int kNumAnalogs = 22;
    static constexpr int kNumLeds = 236;
    static constexpr int kReverbSwitch = 40;
    static constexpr int kDigitBase[6] = {113, 121, 129, 137, 145, 153};

    // The six-byte head of every message to the jig, after F0.
    static constexpr uint8_t kReportHead[5] = {QUORVANE_DIAG_MANUFACTURER_ID, 0x22, 0x00, 0x01, 0x43};

    // The hexadecimal digits, the letters A to Z and the notes C to B,
    // segments a to g (and the point of a note).
    static const unsigned char kHexGlyphs[16][7];
    static const unsigned char kLetterGlyphs[26][7];
    static const unsigned char kNoteGlyphs[12][8];

    PanelEventHandler();
    ~PanelEventHandler() override;

    bool HandleSensorCalibrationEvent(const TavuProtocolMessage::SensorCalibrationEvent& event) override;
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override;

    static DiagCtrl* m_DiagCtrlPtr;
    static SwFunc SwFuncTable[kNumSwitches];
    static AdFunc AdFuncTable[kNumAnalogs];
    static KeyFuncPtr KeyFunc;
    static DiagCycleLed* m_CycleLedPtr;

    // The switch registration order of the handler set.
    static const int kSwitchRegistrationOrder[40];

    // Runs the work through the executor while a handler set exists.
    template <class F> static void Serialised(F&& work);
    static DiagExecutor& Executor();

    // Dispatch of the handler objects' events.
    static void SwitchHandler(unsigned id, unsigned state);
    static void VolumeHandler(unsigned id, int value);
    static void KeyboardHandler(int type, int note, int velocity);

    // Table entries that do nothing, and the wrong-control errors.
    static void SwitchNop(int id);
    static void CycleProcNop();
    static void VolumeNop(int value, int id);
    static void KeyNop(int type, int note, int velocity);
    static void SwError(int id);
    static void AdError(int value, int id);
    static void KeyError(int type, int note, int velocity);

    // The test timer: stopping waits for a running tick.
    static void StartCycleTimer(int periodMs);
    static void StopCycleTimer();

    // Display.
    static void Disp7seg1SegExec(int ledBase, int dot, const unsigned char* glyph);
    static void DispString(const char* text, int startPos);
    static void DispNote1Seg(int ledBase, int pitchClass);
    static void DispOrg7seg10(int value, int dotTens, int dotUnits);
    static void DispKey7seg10(int value, int dotTens, int dotUnits);
    static void DispHex8(int value, int firstDigit, int dotHigh, int dotLow);
    static void PanelEvent_AllLedOnOff(int on);
    static void LedCycleIndicate(int ledBase, int count);
    static void LedCycleTableIndicate(const int* ledIds, int count);
    static void SetLed(int id, bool on);
    static void DispPanelTestNo();
    static void DispErr(const char* text, int code);

    // Test lists.
    static const TestDesk* GetTestDeskPtr();
    // The boot mode's two lists: internal, then external.
    static const TestDesk* GetTestDeskPair();
    static const SubTest* GetExtTestTablePtr(int group);
    static int GetExtTestTableNum(int group);
    static int GetExtTestTableSize();
    static int GetMainTestNo();
    // The index of the first external main test numbered so (and the
    // external tests made current), or -1 when none is.
    static int SearchMainTestNoIndex(unsigned char number);

    // Sequencer.
    static void ExecCurrentTest(bool arg);
    static void InternalTest(bool report, bool arg);
    static void UpdateTestNo();
    static void NextIntTest();
    static void NextTest(bool restoreAd);
    static void NextExtTest(bool restoreAd);
    static void PrevExtTest(bool restoreAd);
    static void SetupExtTest(bool restoreAd, bool arg);
    static void ExternalTest();
    static void ClearError(int id);
    static void RetryInternalTest(int id);
    static void SelectIntTest(unsigned char group, unsigned char index);
    static void SelectExtTest(unsigned char group, unsigned char index);
    static void ContineuInternalTest2();
    static void GotoPanelTest1(int id);
    static void GotoPanelTest2(int id);
    static void GotoPanelTest3(int id);
    static void GotoPanelTest4(int id);
    static void GotoPanelTest5(int id);
    static void GotoPanelTest6(int id);
    static void GotoPanelTest7(int id);
    static void GotoPanelTest8(int id);
    static void SetupPanelTestInt(bool arg);

    // Analog control and touch-bar tests.
    static void SetupValveDriveKnobTest(bool arg);
    static void SetupTouchKnobTest(bool arg);
    static void SetupOrganLevelKnobTest(bool arg);
    static void SetupEpLevelKnobTest(bool arg);
    static void SetupApLevelKnobTest(bool arg);
    static void SetupKeyLayerLevelKnobTest(bool arg);
    static void SetupEffectLevelKnobTest(bool arg);
    static void SetupDelayLevelKnobTest(bool arg);
    static void SetupReverbLevelKnobTest(bool arg);
    static void SetupControlPedalTest(bool arg);
    static void SetupRotorSpeedPedalTest(bool arg);
    static void SetupDamplerPedalTest(bool arg);
    static void SetupBendLeverTest(bool arg);
    static void SetupSensorTest0(bool arg);
    static void SetupSensorTest1(bool arg);
    static void SetupSensorTest2(bool arg);
    static void SetupSensorTest3(bool arg);
    static void SetupSensorTest4(bool arg);
    static void SetupSensorTest5(bool arg);
    static void SetupSensorTest6(bool arg);
    static void SetupSensorTest7(bool arg);
    static void SetupSensorTest8(bool arg);
    static void AdTest(int value, int id);
    static void AdTest_woCenter(int value, int id);
    static void AdTest_Expression(int value, int id);
    static void AdTest_FsDp(int value, int id);
    static void AdTest_PB(int value, int id);
    static void ExitPedalTest();
    static void ExitPbTest(int id);
    static void DispAdVal(int value);
    static void DispAdMeter(int value);
    static void DispPbTest(int value);
    // A 32-bit setting written by path as an internal change; a path the
    // client does not resolve is skipped.
    static void WriteIntSetting(const char* path, int value);
    static void RequestGlobalSettingsWrite();

    // Keyboard tests.
    static void SetupKeyboardTestVaruduzu(bool arg);
    static void SetupKeyboardTestRJ(bool arg);
    static void SetupKeyboardTest(bool arg, KeyFuncPtr handler);
    static void KeyboardTestVaruduzu(int type, int note, int velocity);
    static void KeyboardTestRJ(int type, int note, int velocity);
    static void KeyboardTest1stVaruduzu(int type, int note, int velocity);
    static void KeyboardTest1stRJ(int type, int note, int velocity);
    static void KeyboardTest2nd(int type, int note, int velocity);
    static void KeyTestNoteOn(int note, int velocity);
    static void KeyTestNoteOff();
    static void ExitKeyTest();
    static void DispKeyTestRslt(int type);
    static void DispKeyVelocity(int velocity);
    // The test tone of notes 21 to 108, in Hz.
    static const int kKeyTestToneHz[88];

    // System, firmware and version checks.
    static int ReadSubCpuVerFile();
    static int ReadKeyScanVersion();
    static const char* GetSubCpuVer(const char* hex, int entry);
    static int GetFwFileVer(const char* path, unsigned char* high, unsigned char* low);
    static int CheckSubCpuVer();
    static void GetMainCpuVersion(char* out);
    static void SetupVersionTest(bool arg);
    static void SetupEmmcCidTest(bool arg);
    static void SetupEmmcSidTest(bool arg);
    static void SetupLpddrTest(bool arg);
    static void SetupJackCpuTest(bool arg);
    static void SetupKeyScanCpuTest(bool arg);
    static void SetupPanelCpuTest(bool arg);
    static void SetupSensorCpuTest(bool arg);
    static void SetupUsbTest(bool arg);
    static void SetupUsbOvercurrentTest(bool arg);
    static void UsbOvercurrentTest(int id);
    static void UsbOvercurrentTestCycleProc();
    static void SetupPowerOffTest(bool arg);
    static void SetupPowerOffTestFinish(bool arg);

    // Reports to the jig.
    static void TxCurIntMainTestNo();
    static void TxCurIntSubTestNo(unsigned char code, const char* text);
    static void TxCurExtTestNo();
    static void SendReport(uint8_t command, const uint8_t* data, int length);

    // The test-jig protocol, the lamp and switch tests and the audio tests.
    static SMidiCtrl MidiCtrl;
    static uint8_t CcValueTable[8];
    static const int16_t OutputGainTable[5];
    static const int16_t OutputFrequencyTable[4];
    static bool skipOctUpRelease;
    static bool skipOctDownRelease;
    static void ResetJigState();
    static void AnalyzeMidiMessage(SMidiCtrl* ctrl, unsigned char byte);
    static void MidiCtrl_MidiExRxHandler(SMidiCtrl* ctrl, unsigned char byte);
    static void MidiCtrl_AnalyzeMidiExMessage(SMidiCtrl* ctrl);
    static void MidiCtrl_ReplyDeviceInquiry();
    static void MidiCtrl_RxSelfSysEx(unsigned char* buffer, unsigned char count);
    static void MidiCtrl_RxTestNoCommand(unsigned char* data);
    static void RxVersionRequest();
    static void MidiCtrl_RxSelfTxEx(unsigned char* buffer, unsigned char count);
    static int GenTxMidiPrefix(unsigned char* out);
    static int GenMidiTestCode(unsigned char* out);
    static void MidiTestCycleProc();
    static void RxMidiTest(SMidiCtrl* ctrl);
    static void MidiCtrl_MidiCcHandler(const unsigned char* message);
    static void SwitchRelease(unsigned id);
    static void SetupSwTest(int switchId, int ledId);
    static void SwTest(int id);
    static void NextExtTestSw(int id);
    static void NextTestSw(int id);
    static void DiagnosticSw(int id);
    static void LogoLedTest();
    static void ExitAudioTest(int id);
#define QUORVANE_DIAG_DECLARE_SWITCH_TEST(name, switchId, lamp) static void name(bool arg);
    QUORVANE_DIAG_SWITCH_TESTS(QUORVANE_DIAG_DECLARE_SWITCH_TEST)
#undef QUORVANE_DIAG_DECLARE_SWITCH_TEST
#define QUORVANE_DIAG_DECLARE_CYCLE_TEST(name, cycleProc, exit, exitSwitch)                                  \
    static void name(bool arg);                                                                              \
    static void cycleProc();                                                                                 \
    static void exit(int id);
    QUORVANE_DIAG_LEVEL_TESTS(QUORVANE_DIAG_DECLARE_CYCLE_TEST)
    QUORVANE_DIAG_DIGIT_TESTS(QUORVANE_DIAG_DECLARE_CYCLE_TEST)
#undef QUORVANE_DIAG_DECLARE_CYCLE_TEST
#define QUORVANE_DIAG_DECLARE_AUDIO_TEST(name, left, right, gain, frequency, select, extra, extraValue)      \
    static void name(bool arg);
    QUORVANE_DIAG_AUDIO_TESTS(QUORVANE_DIAG_DECLARE_AUDIO_TEST)
#undef QUORVANE_DIAG_DECLARE_AUDIO_TEST
#define QUORVANE_DIAG_DECLARE_SETUP(name) static void name(bool arg);
    QUORVANE_DIAG_JIG_SETUPS(QUORVANE_DIAG_DECLARE_SETUP)
#undef QUORVANE_DIAG_DECLARE_SETUP

  private:
    void Initialize();
    static void SetAllEntries(SwFunc switches, AdFunc analogs, KeyFuncPtr keys);
    static void GotoPanelTest(int group);
    static void ShowWrongControl(const char* text, int id);
    static void ResetTablesForError();
    static void SetupKnobTest(int id, AdFunc handler, int lamp);
    static void SetupPedalTest(int id, int low, int high, AdFunc handler);
    static void SetupSensorTest(int line);
    static void PassPedalTest(int id, int value);
};

// Searches the file for the text: 0 found, 1 not (an empty file too), 2 the
// file cannot be opened, 3 no memory to read it with.
int PanelEventHandler_SearchSuccess(const char* path, const char* text);
} // namespace Quorvane::M27350::Diag

namespace Quorvane::M27350::Diag
{
template <class F> void PanelEventHandler::Serialised(F&& work)
{
    Executor().Run(
        [&work]
        {
            if (m_DiagCtrlPtr != nullptr)
                work();
        });
}
} // namespace Quorvane::M27350::Diag
