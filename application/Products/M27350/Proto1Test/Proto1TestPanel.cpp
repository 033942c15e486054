/*
 * Builds the prototype's panel application: switches write debug settings, LEDs follow the same
 * settings, and one MIDI input is forwarded to one output. Constructing the application installs
 * the switch definitions and opens the ports, while MakeHandler supplies the handler set whose
 * Initialize registers the switches and creates the rows, OR LEDs and test LEDs. After that,
 * control arrives through callbacks: setting changes reach the LEDs as listener notifications and
 * MIDI messages reach HandleMidiMessage. Callbacks can overlap teardown, so the destructors detach
 * each listener and wait for running deliveries before releasing what those use.
 */
#include "Proto1TestPanel.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "MIDI/MidiDeviceManager.h"
#include "Parameter/ParameterValue.h"
#include "Proto1TestHandlers.h"
#include "Proto1TestLEDGroups.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "application/Products/M27350/Panel/PanelSwitch.h"

namespace Quorvane::M27350::Proto1Test
{
namespace
{
using TavuProtocolMessage::LED_BLINK_RATE_1_HZ;

// The all-LEDs-on test LEDs are plain LEDs lit while the setting is not 0.
constexpr int kLitWhenNotZero = 0;
constexpr int kUnusedThreshold = 50;

bool Proto1NonZeroInteger(const Object& object)
{
    // A value of another type counts as zero; the type is checked first so that GetInt32 is called
    // on 32-bit integers alone.
    const ParameterValue value = object.GetValue();
    return value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() != 0;
}

template <std::size_t N> bool Proto1Contains(const int (&ids)[N], int id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

void Proto1SetLed(int id, TavuProtocolMessage::LedState state, int brightness)
{
    // With no manager installed the command is dropped. The 1 Hz rate goes along with steady on
    // and off commands too.
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->SetLedState(id, state, brightness, LED_BLINK_RATE_1_HZ);
}

// The first listed name that begins with the prefix, or "".
std::string Proto1FirstNameWithPrefix(const std::vector<std::string>& names, const char* prefix)
{
    // The match is anchored at position 0, so "X USB MIDI (hw:2,0)" does not satisfy "USB MIDI".
    // Among several matches the list order decides.
    const std::string wanted(prefix);
    for (const std::string& name : names)
        if (name.compare(0, wanted.size(), wanted) == 0)
            return name;
    return std::string();
}

// Removes the listener and waits for a change being delivered to it.
void Proto1StopFollowing(LEDParamManager& led)
{
    // Removal comes before the wait: the other way round, a new delivery could start after the
    // wait had returned.
    led.RemoveCurrentListner();
    Object::WaitForNotificationsTo(&led);
}
} // namespace

// One LED lit while any of its parameters holds a non-zero integer. It
// sends only when that result changes. Its parameters may change while it
// is still being given more, so the list is guarded.
class MultiParameterLedOr : public PanelObjectBase, public Object::Listener
{
  public:
    explicit MultiParameterLedOr(int ledId) : PanelObjectBase("", ledId)
    {
        // The LED is sent dark to agree with mOn starting false; otherwise the first "off" result
        // would be taken as already shown.
        Proto1SetLed(GetId(), TavuProtocolMessage::LED_STATE_OFF, LEDUnit::kMaxBrightness);
    }
    ~MultiParameterLedOr() override
    {
        // The list is moved out under the lock, but removal and waiting happen without it. A
        // delivery in progress needs mMutex to finish, so waiting while holding it would never
        // end. A delivery that arrives after the swap sees an empty list and evaluates to off.
        std::vector<HandlerData::ObjectRef> parameters;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            parameters.swap(mParameters);
        }
        for (const HandlerData::ObjectRef& parameter : parameters)
            parameter->RemoveListener(this);
        Object::WaitForNotificationsTo(this);
    }

    // Nothing is shown until one of the parameters changes.
    void AddParameter(const char* path)
    {
        // A setting that does not resolve is skipped, and the LED follows the remaining ones.
        HandlerData::ObjectRef parameter = PanelObjectClient::GetInstalled()->GetObjectInternal(path);
        if (!parameter)
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mParameters.push_back(parameter);
        }
        // Added after the parameter is in the list, so that a change delivered at once is already
        // counted, and outside the lock that ObjectValueChanged takes.
        parameter->AddListener(this);
    }

    void ObjectValueChanged(Object* /*object*/) override
    {
        // Held across both the evaluation and the send, so two settings changing on different
        // threads cannot send their results in the wrong order.
        std::lock_guard<std::mutex> lock(mMutex);
        const bool on = std::any_of(mParameters.begin(), mParameters.end(),
                                    [](const HandlerData::ObjectRef& p) { return Proto1NonZeroInteger(*p); });
        // With one setting already at 1, a second going to 1 leaves the result true and sends
        // nothing.
        if (on == mOn)
            return;
        mOn = on;
        if (on)
            Proto1SetLed(GetId(), TavuProtocolMessage::LED_STATE_ON, LEDUnit::kMaxBrightness);
        else
            Proto1SetLed(GetId(), TavuProtocolMessage::LED_STATE_OFF, 0);
    }
    bool IsNotifiedOffTheSubRateThread() const override { return true; }

  private:
    std::mutex mMutex;
    std::vector<HandlerData::ObjectRef> mParameters;
    bool mOn = false;
};

// The handler set

PanelEventHandler::PanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

PanelEventHandler::~PanelEventHandler()
{
    // Each leaves its parameters, and any change still being delivered to
    // it ends, before it goes.
    for (const auto& group : mLedGroups)
        Proto1StopFollowing(*group);
    mLedGroups.clear();
    for (const auto& led : mTestLeds)
        Proto1StopFollowing(*led);
    mTestLeds.clear();
    // The OR LEDs need no separate stop, as their destructor removes the listener and waits.
    mOrLed16.reset();
    mOrLed15.reset();
}

void PanelEventHandler::Initialize()
{
    AddHandler(SwitchHandler_Master_OctaveDown::kId, new SwitchHandler_Master_OctaveDown);
    AddHandler(SwitchHandler_Master_OctaveUp::kId, new SwitchHandler_Master_OctaveUp);
    AddHandler(SwitchHandler_Organ_Type::kId, new SwitchHandler_Organ_Type);
    AddHandler(SwitchHandler_Scene_1::kId, new SwitchHandler_Scene_1);
    AddHandler(SwitchHandler_Scene_2::kId, new SwitchHandler_Scene_2);
    AddHandler(SwitchHandler_Scene_3::kId, new SwitchHandler_Scene_3);
    AddHandler(SwitchHandler_PartSelect_Organ::kId, new SwitchHandler_PartSelect_Organ);
    AddHandler(SwitchHandler_PartSelect_E_Piano::kId, new SwitchHandler_PartSelect_E_Piano);

    LEDGroupFactory* factory = LEDGroupFactory::GetInstance();
    // Rows are stored in index order, so element 0 is "Scene" when both are made; a null from the
    // factory is left out.
    for (int index : {LEDGroupFactory::kSceneGroup, LEDGroupFactory::kPartGroup})
        if (LEDGroup* group = factory->createLEDGroup(index, this))
            mLedGroups.emplace_back(group);

    AddHandler(SwitchHandler_TapTempo::kId, new SwitchHandler_TapTempo);

    mOrLed15 = std::make_unique<MultiParameterLedOr>(15);
    mOrLed15->AddParameter(DebugSettingPaths::kEnableEMMCAccess);
    mOrLed15->AddParameter(DebugSettingPaths::kAllLedOn);
    mOrLed16 = std::make_unique<MultiParameterLedOr>(16);
    mOrLed16->AddParameter(DebugSettingPaths::kEnableBusyLoop);
    mOrLed16->AddParameter(DebugSettingPaths::kAllLedOn);

    // Of the 236 LEDs, 7 are driven elsewhere and 13 are steady, and the two lists do not overlap,
    // which leaves 216 test LEDs.
    for (int id = 0; id < kNumPanelLeds; ++id)
    {
        if (Proto1Contains(kDrivenLedIds, id))
            continue;
        if (Proto1Contains(kSteadyLedIds, id))
        {
            Proto1SetLed(id, TavuProtocolMessage::LED_STATE_ON, LEDUnit::kMaxBrightness);
            continue;
        }
        auto led = std::make_unique<LED>(kLitWhenNotZero, id, kUnusedThreshold);
        led->AddMainParameter(HandlerData::kNormalState, DebugSettingPaths::kAllLedOn);
        led->SetCurrentState(HandlerData::kNormalState, false);
        mTestLeds.push_back(std::move(led));
    }
}

// The application

Proto1TestPanel::Proto1TestPanel()
{
    SetPanelEventHandler(0, true);
    SetSwitchDefinitions(new PanelSwitch);

    // Without a default device type both ports stay null and the panel runs without the forward.
    MidiDeviceType* type = MidiDeviceManager::GetInstance()->GetDefaultDeviceType();
    if (type == nullptr)
        return;
    const std::string inputName = Proto1FirstNameWithPrefix(type->GetInputNames(), kInputPortPrefix);
    const std::string outputName = Proto1FirstNameWithPrefix(type->GetOutputNames(), kOutputPortPrefix);
    // The output first: the input may be publishing already, and the
    // forward reads the output without a lock.
    if (!outputName.empty())
        mOutputPort = type->CreateOutputDevice(outputName);
    if (!inputName.empty())
        mInputPort = type->CreateInputDevice(inputName);
    // Listening starts last, once mOutputPort has its final value.
    if (mInputPort)
        mInputPort->AddListener(this);
}

Proto1TestPanel::~Proto1TestPanel()
{
    // Done while the object is still whole: once this destructor has ended, a virtual call to
    // MakeHandler would no longer land in this class.
    StopModeSwitch();
    if (mInputPort)
        mInputPort->RemoveListenerAndWait(this);
    // Released after the wait above, when HandleMidiMessage can no longer be using the raw pointer
    // it takes from mOutputPort.
    mOutputPort.reset();
    mInputPort.reset();
}

EventHandlerBase* Proto1TestPanel::MakeHandler(int mode)
{
    return mode == 0 ? new PanelEventHandler : nullptr;
}

void Proto1TestPanel::HandleMidiMessage(MidiInputDevice* /*device*/, const MidiMessage& message)
{
    // Without an output the message is dropped. The port is read with no lock because it is set
    // before listening starts and reset after listening has ended.
    if (MidiOutputDevice* output = mOutputPort.get())
        output->SendMessage(message);
}
} // namespace Quorvane::M27350::Proto1Test
