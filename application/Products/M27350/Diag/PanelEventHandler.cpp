/*
 * Panel switches, analog controls, the keyboard, MIDI messages and a periodic timer all feed one
 * set of static test tables and one control block. Events pass through a serialised entry, which
 * records switch states and calls the function the current test has placed in a table slot; timer
 * ticks are posted to the same executor that building and teardown run on. A handler set fills the
 * shared state before it becomes reachable from MIDI, and detaches that state before freeing it.
 * Wrong input replaces the tables so that only one switch still acts, and results go out as short
 * SysEx reports.
 */
#include "PanelEventHandler.h"

#include <atomic>

#include "DiagHandlers.h"
#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/MidiMessage.h"
#include "UI/PanelDriver/Event/SensorCalibrationEvent.pb.h"

namespace Quorvane::M27350::Diag
{
// Static state shared by whichever handler set is current. It is null before the first set and
// after the current one is torn down, which is why timer work checks it before running.
DiagCtrl* PanelEventHandler::m_DiagCtrlPtr = nullptr;
// Indexed by switch id, and null in every slot until something fills it.
SwFunc PanelEventHandler::SwFuncTable[kNumSwitches] = {};
AdFunc PanelEventHandler::AdFuncTable[kNumAnalogs] = {};
KeyFuncPtr PanelEventHandler::KeyFunc = nullptr;
DiagCycleLed* PanelEventHandler::m_CycleLedPtr = nullptr;
// Starts as a function that does nothing, because the tick calls through this pointer without a
// null check.
CycleProc DiagCycleLed::m_CycleProcPtr = PanelEventHandler::CycleProcNop;

// The order in which Initialize adds the switch handlers: 5 to 40 first, then 42, 4, 43, 41. Each
// id occurs once; a handler whose id is missing here is never created.
const int PanelEventHandler::kSwitchRegistrationOrder[40] = {
    5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 4,  43, 41};

namespace
{
// The switch handler of an id, none for an id without one.
EventHandlerBase::SwitchHandlerBase* MakeDiagSwitchHandler(int id)
{
    // Case labels must be distinct constants, so two handler types given the same id would not
    // compile. Each call allocates a new handler, and Initialize skips an id that gives null.
    switch (id)
    {
    case SwitchHandler_TubeOn::kId:
        return new SwitchHandler_TubeOn;
    case SwitchHandler_Master_OctaveUp::kId:
        return new SwitchHandler_Master_OctaveUp;
    case SwitchHandler_Master_OctaveDown::kId:
        return new SwitchHandler_Master_OctaveDown;
    case SwitchHandler_PartSelect_Organ::kId:
        return new SwitchHandler_PartSelect_Organ;
    case SwitchHandler_PartSelect_E_Piano::kId:
        return new SwitchHandler_PartSelect_E_Piano;
    case SwitchHandler_PartSelect_Piano::kId:
        return new SwitchHandler_PartSelect_Piano;
    case SwitchHandler_PartSelect_KeyLayer::kId:
        return new SwitchHandler_PartSelect_KeyLayer;
    case SwitchHandler_Organ_VariationInc::kId:
        return new SwitchHandler_Organ_VariationInc;
    case SwitchHandler_Organ_VariationDec::kId:
        return new SwitchHandler_Organ_VariationDec;
    case SwitchHandler_Organ_Type::kId:
        return new SwitchHandler_Organ_Type;
    case SwitchHandler_Organ_UpperLower::kId:
        return new SwitchHandler_Organ_UpperLower;
    case SwitchHandler_Organ_Split::kId:
        return new SwitchHandler_Organ_Split;
    case SwitchHandler_Organ_Percussion::kId:
        return new SwitchHandler_Organ_Percussion;
    case SwitchHandler_Organ_VibCho::kId:
        return new SwitchHandler_Organ_VibCho;
    case SwitchHandler_Organ_Rotary::kId:
        return new SwitchHandler_Organ_Rotary;
    case SwitchHandler_E_Piano_VariationInc::kId:
        return new SwitchHandler_E_Piano_VariationInc;
    case SwitchHandler_E_Piano_VariationDec::kId:
        return new SwitchHandler_E_Piano_VariationDec;
    case SwitchHandler_E_Piano_Type::kId:
        return new SwitchHandler_E_Piano_Type;
    case SwitchHandler_Piano_VariationInc::kId:
        return new SwitchHandler_Piano_VariationInc;
    case SwitchHandler_Piano_VariationDec::kId:
        return new SwitchHandler_Piano_VariationDec;
    case SwitchHandler_Piano_Type::kId:
        return new SwitchHandler_Piano_Type;
    case SwitchHandler_KeyLayer_VariationInc::kId:
        return new SwitchHandler_KeyLayer_VariationInc;
    case SwitchHandler_KeyLayer_VariationDec::kId:
        return new SwitchHandler_KeyLayer_VariationDec;
    case SwitchHandler_KeyLayer_Type::kId:
        return new SwitchHandler_KeyLayer_Type;
    case SwitchHandler_TouchController_ControlMode::kId:
        return new SwitchHandler_TouchController_ControlMode;
    case SwitchHandler_TouchController_TransposeShift::kId:
        return new SwitchHandler_TouchController_TransposeShift;
    case SwitchHandler_Scene_Write::kId:
        return new SwitchHandler_Scene_Write;
    case SwitchHandler_Scene_BankInc::kId:
        return new SwitchHandler_Scene_BankInc;
    case SwitchHandler_Scene_BankDec::kId:
        return new SwitchHandler_Scene_BankDec;
    case SwitchHandler_Scene_1::kId:
        return new SwitchHandler_Scene_1;
    case SwitchHandler_Scene_2::kId:
        return new SwitchHandler_Scene_2;
    case SwitchHandler_Scene_3::kId:
        return new SwitchHandler_Scene_3;
    case SwitchHandler_Scene_4::kId:
        return new SwitchHandler_Scene_4;
    case SwitchHandler_Effects_Type::kId:
        return new SwitchHandler_Effects_Type;
    case SwitchHandler_Effects_OnOff::kId:
        return new SwitchHandler_Effects_OnOff;
    case SwitchHandler_Delay_OnOff::kId:
        return new SwitchHandler_Delay_OnOff;
    case SwitchHandler_Reverb_OnOff::kId:
        return new SwitchHandler_Reverb_OnOff;
    case SwitchHandler_EqOn::kId:
        return new SwitchHandler_EqOn;
    case SwitchHandler_TapTempo::kId:
        return new SwitchHandler_TapTempo;
    case SwitchHandler_TouchOn::kId:
        return new SwitchHandler_TouchOn;
    default:
        return nullptr;
    }
}

// Counts the stops of the test timer: a tick that was already due when the
// timer stopped finds the count moved on and does nothing.
std::atomic<unsigned> sDiagTimerStops{0};

// The "External MIDI" group's listener. It outlives every handler set, so a
// message on its way while a set goes reaches it and not a gone set.
class DiagMidiInput : public MidiInputDevice::Listener
{
  public:
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override;
    // Written inside the executor, but also read outside it by the destructor's first check, so it
    // has to be atomic.
    std::atomic<PanelEventHandler*> handlerSet{nullptr};
};

DiagMidiInput& TheDiagMidiInput()
{
    // Allocated once on first use and never deleted, so no destructor runs at program exit while a
    // message may still be arriving.
    static DiagMidiInput* input = new DiagMidiInput;
    return *input;
}

void DiagMidiInput::HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message)
{
    // The pointer is loaded inside the serialised block and not before it. A message that waited
    // while its set was taken down then sees null and is dropped, instead of calling through a
    // stale pointer.
    PanelEventHandler::Serialised(
        [&]
        {
            if (PanelEventHandler* set = handlerSet.load())
                set->HandleMidiMessage(device, message);
        });
}
} // namespace

DiagExecutor& PanelEventHandler::Executor()
{
    // Like the MIDI listener, it is never destroyed, so timer ticks and late destructors can still
    // use it.
    static DiagExecutor* executor = new DiagExecutor;
    return *executor;
}

// The test timer

DiagCycleLed::~DiagCycleLed()
{
    // Stops the timer while this object is still whole, before destruction moves on to the base
    // part.
    StopTimer();
}

void DiagCycleLed::TimerCallback()
{
    // Remembers the stop count at the moment of the tick. If it is 3 here and StopCycleTimer
    // raises it to 4 before the posted work runs, the comparison fails and the work is skipped.
    const unsigned stops = sDiagTimerStops.load();
    PanelEventHandler::Executor().Post(
        [stops]
        {
            // Both checks are made when the work runs, not when it is posted. The null check
            // covers teardown, which clears the control block without moving the count; the count
            // covers an ordinary stop.
            if (PanelEventHandler::m_DiagCtrlPtr != nullptr && stops == sDiagTimerStops.load())
                m_CycleProcPtr();
        });
}

void PanelEventHandler::StartCycleTimer(int periodMs)
{
    // Does nothing when no timer object exists, that is, before a set is built or once it is gone.
    if (m_CycleLedPtr != nullptr)
        m_CycleLedPtr->StartTimer(periodMs);
}

void PanelEventHandler::StopCycleTimer()
{
    if (m_CycleLedPtr == nullptr)
        return;
    // The tick only posts its work, so waiting for it here cannot wait on us.
    if (m_CycleLedPtr->IsTimerRunning())
        m_CycleLedPtr->StopTimer();
    // Must come after StopTimer: a tick that slips in during the stop has still taken the old
    // count. Raised first, that tick would take the new count and pass the check. It is raised
    // even when the timer was not running, since work from an earlier tick may still be queued.
    ++sDiagTimerStops;
}

// The handler set

PanelEventHandler::PanelEventHandler() : EventHandlerBase("")
{
    SetName("M27350_Diag");
    DiagMidiInput& input = TheDiagMidiInput();
    // The set is published only after Initialize has returned, in the same executor run, so a
    // message finds either no set or one with its tables and control block in place.
    Executor().Run(
        [this, &input]
        {
            Initialize();
            input.handlerSet.store(this);
        });
    // The jig is heard only once the first test is up.
    if (MidiDeviceGroup* group = MidiEngineServices::GetExternalGroup())
        group->AddListener(&input);
}

PanelEventHandler::~PanelEventHandler()
{
    DiagMidiInput& input = TheDiagMidiInput();
    // Only the set currently published may take the shared state down. If a newer set has replaced
    // this one, the timer, control block and listener belong to that set and must be left alone.
    if (input.handlerSet.load() != this)
        return;
    if (MidiDeviceGroup* group = MidiEngineServices::GetExternalGroup())
        group->RemoveListener(&input);
    // Waits for an entry running on another thread; none acts afterwards.
    DiagCycleLed* timer = nullptr;
    DiagCtrl* control = nullptr;
    // Moves the timer and control block into locals and clears the shared pointers in one step, so
    // no serialised work sees a half-removed set. The locals then own the objects until the
    // deletes below.
    Executor().Run(
        [&]
        {
            input.handlerSet.store(nullptr);
            timer = m_CycleLedPtr;
            control = m_DiagCtrlPtr;
            m_CycleLedPtr = nullptr;
            m_DiagCtrlPtr = nullptr;
        });
    // Stopped and waited for with nothing held: a tick due now finds no set.
    delete timer;
    delete control;
}

void PanelEventHandler::Initialize()
{
    // Ids without a handler are skipped, so the order table may hold one without harm.
    for (int id : kSwitchRegistrationOrder)
        if (EventHandlerBase::SwitchHandlerBase* handler = MakeDiagSwitchHandler(id))
            AddHandler(id, handler);
    AddHandler(AnalogValueHandler_DamperPedal::kId, new AnalogValueHandler_DamperPedal);
    AddHandler(AnalogValueHandler_ExpressionPedal::kId, new AnalogValueHandler_ExpressionPedal);
    AddHandler(AnalogValueHandler_RotorSpeed::kId, new AnalogValueHandler_RotorSpeed);
    AddHandler(AnalogValueHandler_TubeDrive::kId, new AnalogValueHandler_TubeDrive);
    AddHandler(AnalogValueHandler_Touch::kId, new AnalogValueHandler_Touch);
    AddHandler(AnalogValueHandler_Organ_Level::kId, new AnalogValueHandler_Organ_Level);
    AddHandler(AnalogValueHandler_E_Piano_Level::kId, new AnalogValueHandler_E_Piano_Level);
    AddHandler(AnalogValueHandler_Piano_Level::kId, new AnalogValueHandler_Piano_Level);
    AddHandler(AnalogValueHandler_KeyLayer_Level::kId, new AnalogValueHandler_KeyLayer_Level);
    AddHandler(AnalogValueHandler_Effects_Depth::kId, new AnalogValueHandler_Effects_Depth);
    AddHandler(AnalogValueHandler_DelayDepth::kId, new AnalogValueHandler_DelayDepth);
    AddHandler(AnalogValueHandler_ReverbDepth::kId, new AnalogValueHandler_ReverbDepth);
    AddHandler(AnalogValueHandler_BendLever::kId, new AnalogValueHandler_BendLever);
    AddHandler(AnalogValueHandler_TouchSense1::kId, new AnalogValueHandler_TouchSense1);
    AddHandler(AnalogValueHandler_TouchSense2::kId, new AnalogValueHandler_TouchSense2);
    AddHandler(AnalogValueHandler_TouchSense3::kId, new AnalogValueHandler_TouchSense3);
    AddHandler(AnalogValueHandler_TouchSense4::kId, new AnalogValueHandler_TouchSense4);
    AddHandler(AnalogValueHandler_TouchSense5::kId, new AnalogValueHandler_TouchSense5);
    AddHandler(AnalogValueHandler_TouchSense6::kId, new AnalogValueHandler_TouchSense6);
    AddHandler(AnalogValueHandler_TouchSense7::kId, new AnalogValueHandler_TouchSense7);
    AddHandler(AnalogValueHandler_TouchSense8::kId, new AnalogValueHandler_TouchSense8);
    AddHandler(AnalogValueHandler_TouchSense9::kId, new AnalogValueHandler_TouchSense9);
    AddHandler(0, new KeyboardHandler_BuiltIn);

    // A set built while an earlier one still stands finds that set's objects here and replaces
    // them; on a first start both pointers are null and the deletes do nothing.
    delete m_CycleLedPtr;
    delete m_DiagCtrlPtr;
    m_DiagCtrlPtr = new DiagCtrl;
    m_CycleLedPtr = new DiagCycleLed;
    // Drops whatever the previous test ran on each tick, so the new timer cannot continue it.
    DiagCycleLed::m_CycleProcPtr = CycleProcNop;
    ResetJigState();
    // Comes last, since starting the first test relies on the control block, the timer and the
    // reset state set up above.
    InternalTest(true, false);
}

// Dispatch

bool DiagSwitchHandler::HandleEventSub(const TavuProtocolMessage::SwitchEvent& event)
{
    // The test sees the event first. Normal editing follows only when mDefaultEdit is set;
    // otherwise the result is false and DefaultEdit is not called.
    PanelEventHandler::SwitchHandler(static_cast<unsigned>(GetId()), static_cast<unsigned>(event.type()));
    return mDefaultEdit && DefaultEdit(event);
}

bool DiagAnalogHandler::HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event)
{
    // The test gets the value before the base class handles the event, and the base class alone
    // decides the return value.
    PanelEventHandler::VolumeHandler(static_cast<unsigned>(GetId()), event.value());
    return AnalogValueHandlerBase::HandleEvent(event);
}

bool KeyboardHandler_BuiltIn::HandleEvent(const TavuProtocolMessage::KeyboardEvent& event)
{
    PanelEventHandler::KeyboardHandler(event.type(), event.note(), event.velocity());
    return true;
}

void PanelEventHandler::SwitchHandler(unsigned id, unsigned state)
{
    // The handlers cast their id to unsigned, so a negative one becomes very large and this single
    // comparison rejects it as well.
    if (id >= static_cast<unsigned>(kNumSwitches))
        return;
    Serialised(
        [&]
        {
            // The state is stored for presses and releases alike, before the early return, so a
            // test can tell which switches are held. A press stores 1 and stops; the release
            // stores 0 and goes on to SwitchRelease.
            m_DiagCtrlPtr->swState[id] = state != 0 ? 1 : 0;
            // Every test acts on releases.
            if (state != 0)
                return;
            SwitchRelease(id);
        });
}

void PanelEventHandler::VolumeHandler(unsigned id, int value)
{
    if (id >= static_cast<unsigned>(kNumAnalogs))
        return;
    Serialised(
        [&]
        {
            // An empty slot ignores the movement. Note the order of arguments: this method takes
            // id then value, but table entries take value then id.
            if (AdFunc entry = AdFuncTable[id])
                entry(value, static_cast<int>(id));
        });
}

void PanelEventHandler::KeyboardHandler(int type, int note, int velocity)
{
    Serialised(
        [&]
        {
            // One function serves every key, so it gets the note as an argument and there is no
            // table to index.
            if (KeyFunc != nullptr)
                KeyFunc(type, note, velocity);
        });
}

// Table entries

void PanelEventHandler::SwitchNop(int) {}

// Stands in for an idle tick, keeping the tick pointer callable when a test needs no periodic
// work.
void PanelEventHandler::CycleProcNop() {}

void PanelEventHandler::VolumeNop(int, int) {}

void PanelEventHandler::KeyNop(int, int, int) {}

// Overwrites every slot of both tables and the key function, so entries for single controls must
// be set after this call, not before.
void PanelEventHandler::SetAllEntries(SwFunc switches, AdFunc analogs, KeyFuncPtr keys)
{
    for (SwFunc& entry : SwFuncTable)
        entry = switches;
    for (AdFunc& entry : AdFuncTable)
        entry = analogs;
    KeyFunc = keys;
}

void PanelEventHandler::ResetTablesForError()
{
    // Only the reverb switch's release acts until the test starts again.
    SetAllEntries(SwitchNop, VolumeNop, KeyNop);
    // Has to follow the fill above, which would otherwise replace it with the do-nothing entry and
    // leave no way out of the error by switch.
    SwFuncTable[kReverbSwitch] = ClearError;
}

// Shared by the switch and analog errors: lights the LEDs, shows the text, shuts off the tables
// and then shows the id as two decimal digits.
void PanelEventHandler::ShowWrongControl(const char* text, int id)
{
    PanelEvent_AllLedOnOff(1);
    DispString(text, 0);
    ResetTablesForError();
    // Tens go to the fifth digit position and units to the sixth: id 42 gives glyphs 4 and 2, id 7
    // gives 0 and 7. An id above 99 would show only its last two digits.
    Disp7seg1SegExec(kDigitBase[4], 0, kHexGlyphs[(id / 10) % 10]);
    Disp7seg1SegExec(kDigitBase[5], 0, kHexGlyphs[id % 10]);
}

// Has the signature of a switch table entry, so a slot can point straight at it and the dispatcher
// supplies the id.
void PanelEventHandler::SwError(int id)
{
    ShowWrongControl("ILSW", id);
}

// The value is ignored: any movement of a control whose slot holds this entry counts as the wrong
// one.
void PanelEventHandler::AdError(int, int id)
{
    ShowWrongControl("ILAD", id);
}

// Shows only the text, without the two id digits the other errors add, and shuts the tables off in
// the same way.
void PanelEventHandler::KeyError(int, int, int)
{
    PanelEvent_AllLedOnOff(1);
    DispString("ILKYBD", 0);
    ResetTablesForError();
}

// Reports

void PanelEventHandler::SendReport(uint8_t command, const uint8_t* data, int length)
{
    // With no external group the report is dropped silently, and callers are not told.
    MidiDeviceGroup* group = MidiEngineServices::GetExternalGroup();
    if (group == nullptr || length < 0 || length > 2)
        return;
    // Room for the head, the command and at most two data bytes, which is why a length above 2 is
    // refused before this point.
    unsigned char payload[sizeof(kReportHead) + 3];
    int size = 0;
    for (uint8_t byte : kReportHead)
        payload[size++] = byte;
    payload[size++] = command;
    // Data bytes inside a SysEx message must stay below 0x80, so the top bit is cleared. The
    // command is not masked; callers in this file pass 0x6C to 0x6F, which already fit.
    for (int i = 0; i < length; ++i)
        payload[size++] = data[i] & 0x7F;
    group->SendMessage(MidiMessage::CreateSysExMessage(payload, size));
}

void PanelEventHandler::TxCurIntMainTestNo()
{
    const uint8_t number = static_cast<uint8_t>(GetMainTestNo());
    SendReport(0x6E, &number, 1);
}

void PanelEventHandler::TxCurIntSubTestNo(unsigned char code, const char* text)
{
    // testIndex counts from 0 but the report counts from 1: index 2 with code 5 is sent as 3, 5.
    const uint8_t data[2] = {static_cast<uint8_t>(m_DiagCtrlPtr->testIndex + 1), code};
    // Sent before the code is examined, so a result of 0 is reported as well; only a nonzero code
    // goes on to the error display.
    SendReport(0x6C, data, 2);
    if (code == 0)
        return;
    DispErr(text, code);
    // After a failure, releasing the reverb switch repeats the internal test. It is set after
    // DispErr so that nothing done there to this slot can undo it.
    SwFuncTable[kReverbSwitch] = RetryInternalTest;
}

// Sends two reports, main test number first and sub-test second. In factory external mode, group 2
// with testIndex 0 gives 0x6F with 3, then 0x6D with 1.
void PanelEventHandler::TxCurExtTestNo()
{
    const uint8_t number = static_cast<uint8_t>(GetMainTestNo());
    SendReport(0x6F, &number, 1);
    const uint8_t subTest = static_cast<uint8_t>(m_DiagCtrlPtr->testIndex + 1);
    SendReport(0x6D, &subTest, 1);
}
} // namespace Quorvane::M27350::Diag
