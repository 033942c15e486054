/*
 * Runs the panel mode in which a bank and scene are picked as the target of a write. One shared
 * WriteScenePositionContainer holds the position, sends changes to the product's parameters and
 * tells the listed LEDs. The switch handlers change it through SetBank and SetScene, and either
 * conclude or reset it before setting the panel mode to 0. WriteScenePanelEventHandler resets the
 * container before making the LEDs, since the reset empties the LED lists, and its destructor
 * takes its LEDs out again. The position, the lists and the choice flag are guarded by mMutex.
 */
#include "WriteSceneMode.h"

#include <algorithm>

#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
using TavuProtocolMessage::SwitchEvent;

constexpr int kWriteSceneLogoKind = 3;
constexpr int kWriteSceneLogoThreshold = 50;
constexpr const char* kWriteSceneLogoPath = "|M27350|JEX Logo LED";
constexpr const char* kWriteSceneNormalState = "Normal";
constexpr int kWriteSceneCancelId = 29;
constexpr int kWriteSceneBankUpId = 32;
constexpr int kWriteSceneBankDownId = 31;
constexpr int kWriteSceneFirstSceneId = 33;
constexpr int kWriteSceneDecideId = 30;
constexpr int kWriteSceneTubeLeds[] = {1, 234, 235};

bool WriteSceneIsPress(const SwitchEvent& event)
{
    return event.type() == SwitchEvent::TYPE_ON;
}

void WriteSceneInternally(const HandlerData::ObjectRef& object, int value, bool wait)
{
    if (object)
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, wait);
}

// The handlers' current parameter 0 is the panel mode.
void WriteSceneLeaveToNormal(HandlerData& handler)
{
    WriteSceneInternally(handler.GetCurrentParameter(0), 0, false);
}
} // namespace

// WriteScenePositionContainer

WriteScenePositionContainer* WriteScenePositionContainer::mInstance = nullptr;

WriteScenePositionContainer* WriteScenePositionContainer::GetInstance()
{
    // Made on first use and kept for the whole run, once even when two
    // threads ask first.
    static WriteScenePositionContainer* const instance = mInstance = new WriteScenePositionContainer;
    return instance;
}

// Runs while GetInstance is still making its static, so neither this nor Initialize may call
// GetInstance.
WriteScenePositionContainer::WriteScenePositionContainer()
{
    Initialize();
}

// Puts the position back to the stored bank and scene, with nothing chosen, and empties the LED
// lists; LEDs that should follow the position have to be made afterwards. A client must already be
// installed.
void WriteScenePositionContainer::Initialize()
{
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    // Resolved at every build: a client connected anew hands out new proxies.
    HandlerData::ObjectRef bankProxy = client->GetObjectInternal(kWriteBankPath);
    HandlerData::ObjectRef numberProxy = client->GetObjectInternal(kWriteNumberPath);
    HandlerData::ObjectRef triggerProxy = client->GetObjectInternal(kTriggerWritingPath);
    // Missing or not an integer: 0. Taken as stored, without clamping.
    const int bank = PanelIntegerOf(client->GetObjectInternal(kSceneBankPath));
    const int scene = PanelIntegerOf(client->GetObjectInternal(kScenePath));
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWriteBank = bank;
        mWriteScene = scene;
        mBankLEDs.clear();
        mSceneLEDs.clear();
        mWriteBankProxy = bankProxy;
        mWriteNumberProxy = numberProxy;
        mTriggerProxy = triggerProxy;
    }
    // Written after the lock is released, because these writes wait; the getters stay usable
    // meanwhile.
    WriteSceneInternally(bankProxy, bank, true);
    WriteSceneInternally(numberProxy, scene, true);
    std::lock_guard<std::mutex> lock(mMutex);
    mSceneChosen = false;
}

// An out-of-range bank is held at the nearest end, so -1 becomes 0. The choice flag is left as it
// is, so the bank can still be changed after a scene has been chosen.
void WriteScenePositionContainer::SetBank(int bank)
{
    bank = std::clamp(bank, 0, kLastBank);
    std::lock_guard<std::mutex> lock(mMutex);
    mWriteBank = bank;
    WriteSceneInternally(mWriteBankProxy, bank, false);
    // The lock is kept during the calls: ForgetLEDs needs it too, so the panel handler's
    // destructor cannot go on to delete a listed LED halfway. BankValueChanged must therefore not
    // call back into the container.
    for (WriteSceneModeLED* led : mBankLEDs)
        led->BankValueChanged(bank);
}

// Records the scene as an explicit choice, which the decide switch and a second press of the same
// scene switch require before they conclude. Afterwards only the listed LED of this scene blinks;
// the others go off.
void WriteScenePositionContainer::SetScene(int scene)
{
    scene = std::clamp(scene, 0, kLastScene);
    std::lock_guard<std::mutex> lock(mMutex);
    mWriteScene = scene;
    WriteSceneInternally(mWriteNumberProxy, scene, false);
    for (WriteSceneModeLED* led : mSceneLEDs)
        led->SceneValueChanged(scene);
    mSceneChosen = true;
}

void WriteScenePositionContainer::ConcludeWriteBankScene()
{
    HandlerData::ObjectRef trigger;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        trigger = mTriggerProxy;
    }
    // The mode ends right after: the product must have the trigger first.
    WriteSceneInternally(trigger, 1, true);
    std::lock_guard<std::mutex> lock(mMutex);
    // The index works because the scene LEDs were listed in scene order. The test is needed
    // because the list may be empty after Initialize, which also takes the stored scene unclamped.
    if (mWriteScene >= 0 && static_cast<std::size_t>(mWriteScene) < mSceneLEDs.size())
        mSceneLEDs[static_cast<std::size_t>(mWriteScene)]->SetManner(TriMannerBinaryLED::kOn);
    mSceneChosen = false;
}

int WriteScenePositionContainer::GetWriteBank()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWriteBank;
}

int WriteScenePositionContainer::GetWriteScene()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWriteScene;
}

bool WriteScenePositionContainer::IsSceneChosen()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSceneChosen;
}

void WriteScenePositionContainer::AddBankLED(WriteSceneModeLED* led)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mBankLEDs.push_back(led);
}

void WriteScenePositionContainer::AddSceneLED(WriteSceneModeLED* led)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSceneLEDs.push_back(led);
}

// Takes out only the given LEDs, so those of a panel handler built in the meantime stay listed.
// Pointers already dropped by Initialize are simply not found.
void WriteScenePositionContainer::ForgetLEDs(const std::vector<WriteSceneModeLED*>& leds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto gone = [&](WriteSceneModeLED* led)
    { return std::find(leds.begin(), leds.end(), led) != leds.end(); };
    mBankLEDs.erase(std::remove_if(mBankLEDs.begin(), mBankLEDs.end(), gone), mBankLEDs.end());
    mSceneLEDs.erase(std::remove_if(mSceneLEDs.begin(), mSceneLEDs.end(), gone), mSceneLEDs.end());
}

std::size_t WriteScenePositionContainer::GetNumListedLEDs()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBankLEDs.size() + mSceneLEDs.size();
}

// WriteSceneModeLED

WriteSceneModeLED::WriteSceneModeLED(int id, int value)
    : TriMannerBinaryLED(id, kWriteSceneMode), mValue(value)
{
    WriteScenePositionContainer* container = WriteScenePositionContainer::GetInstance();
    // Scene LEDs start blinking because no scene is chosen yet, while a bank LED starts lit only
    // if its value is the current write bank. An id outside both ranges is not listed.
    if (id >= kFirstSceneLed && id <= kLastSceneLed)
    {
        container->AddSceneLED(this);
        SetManner(kBlink);
    }
    else if (id >= kFirstBankLed && id <= kLastBankLed)
    {
        container->AddBankLED(this);
        SetManner(container->GetWriteBank() == mValue ? kOn : kOff);
    }
}

void WriteSceneModeLED::BankValueChanged(int value)
{
    SetManner(value == mValue ? kOn : kOff);
}

void WriteSceneModeLED::SceneValueChanged(int value)
{
    SetManner(value == mValue ? kBlink : kOff);
}

// Switch handlers

SwitchHandler_WriteBankSelectBase::SwitchHandler_WriteBankSelectBase(int id) : SwitchHandlerBase(id)
{
    AddState(kWriteSceneNormalState);
    SetCurrentState(kWriteSceneNormalState, false);
}

bool SwitchHandler_WriteBankSelectBase::HandleEventSub(const SwitchEvent& event)
{
    if (WriteSceneIsPress(event))
    {
        WriteScenePositionContainer* container = WriteScenePositionContainer::GetInstance();
        // The derived class works out the new bank from the current one, and SetBank clamps the
        // result.
        container->SetBank(ProcessBankValue(container->GetWriteBank()));
    }
    return true;
}

SwitchHandler_WriteCancel::SwitchHandler_WriteCancel(int id) : SwitchHandlerBase(id)
{
    AddParameter(kWriteSceneNormalState, M27350Panel::kPanelModePath);
    SetCurrentState(kWriteSceneNormalState, false);
}

bool SwitchHandler_WriteCancel::HandleEventSub(const SwitchEvent& event)
{
    if (WriteSceneIsPress(event) && GetCurrentStateEnable())
    {
        // The position is reset before the mode changes, so the abandoned choice is not left
        // behind.
        WriteScenePositionContainer::GetInstance()->Initialize();
        WriteSceneLeaveToNormal(*this);
    }
    return true;
}

SwitchHandler_WriteDecide::SwitchHandler_WriteDecide(int id) : SwitchHandlerBase(id)
{
    AddParameter(kWriteSceneNormalState, M27350Panel::kPanelModePath);
    SetCurrentState(kWriteSceneNormalState, false);
}

bool SwitchHandler_WriteDecide::HandleEventSub(const SwitchEvent& event)
{
    WriteScenePositionContainer* container = WriteScenePositionContainer::GetInstance();
    // Without a chosen scene the press does nothing and the mode goes on.
    if (WriteSceneIsPress(event) && container->IsSceneChosen() && GetCurrentStateEnable())
    {
        container->ConcludeWriteBankScene();
        WriteSceneLeaveToNormal(*this);
    }
    return true;
}

SwitchHandler_WriteSceneSelect::SwitchHandler_WriteSceneSelect(int id, int scene)
    : SwitchHandlerBase(id), mScene(scene)
{
    AddParameter(kWriteSceneNormalState, M27350Panel::kPanelModePath);
    SetCurrentState(kWriteSceneNormalState, false);
}

// The first press chooses and a second press of the same switch writes: pressing 2, 3, 3 chooses
// scene 2, then scene 3, then concludes with scene 3. The flag matters because the position starts
// at the stored scene, whose switch would otherwise write on its first press.
bool SwitchHandler_WriteSceneSelect::HandleEventSub(const SwitchEvent& event)
{
    if (!WriteSceneIsPress(event))
        return true;
    WriteScenePositionContainer* container = WriteScenePositionContainer::GetInstance();
    if (mScene != container->GetWriteScene() || !container->IsSceneChosen())
    {
        container->SetScene(mScene);
        return true;
    }
    container->ConcludeWriteBankScene();
    WriteSceneLeaveToNormal(*this);
    return true;
}

// WriteScenePanelEventHandler

WriteScenePanelEventHandler::WriteScenePanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

WriteScenePanelEventHandler::~WriteScenePanelEventHandler()
{
    // The base deletes the LEDs next: the container must not point at them.
    WriteScenePositionContainer::GetInstance()->ForgetLEDs(mModeLEDs);
}

void WriteScenePanelEventHandler::Initialize()
{
    WriteScenePositionContainer::GetInstance()->Initialize();

    AddHandler(kWriteSceneCancelId, new SwitchHandler_WriteCancel(kWriteSceneCancelId));
    AddHandler(kWriteSceneBankUpId, new SwitchHandler_WriteBankSelectInc(kWriteSceneBankUpId));
    AddHandler(kWriteSceneBankDownId, new SwitchHandler_WriteBankSelectDec(kWriteSceneBankDownId));
    // The scene number is the offset from the first scene switch, so id 33 selects scene 0.
    for (int scene = 0; scene <= WriteScenePositionContainer::kLastScene; ++scene)
        AddHandler(kWriteSceneFirstSceneId + scene,
                   new SwitchHandler_WriteSceneSelect(kWriteSceneFirstSceneId + scene, scene));
    AddHandler(kWriteSceneDecideId, new SwitchHandler_WriteDecide(kWriteSceneDecideId));

    // Both rows run to kLastBank, so banks and scenes have to be equal in number. Ascending values
    // give mSceneLEDs the order by which ConcludeWriteBankScene indexes it. The pointers are also
    // kept in mModeLEDs for the destructor.
    for (int first : {WriteSceneModeLED::kFirstSceneLed, WriteSceneModeLED::kFirstBankLed})
        for (int value = 0; value <= WriteScenePositionContainer::kLastBank; ++value)
        {
            auto* led = new WriteSceneModeLED(first + value, value);
            mModeLEDs.push_back(led);
            AddLED(first + value, static_cast<LEDUnit*>(led));
        }
    AddLED(0, new LED(kWriteSceneLogoKind, 0, kWriteSceneLogoThreshold), kWriteSceneLogoPath);
    for (int id : kWriteSceneTubeLeds)
        AddLED(id, static_cast<LEDUnit*>(new TubeLevelLED(id)));
}
} // namespace Quorvane::M27350
