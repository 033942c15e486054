/*
 * Builds short MIDI messages from panel values and passes them to the engine's external output.
 * The send methods all end in SendMidiMessage, which drops the message when there is no engine or
 * the output is disabled, and otherwise puts it on the global channel. Channel, bank and scene
 * come from virtual getters. The client variant looks its objects up in the constructor and holds
 * references to them, while the server variant reads 0 until InitializeExternalMidiMessageSender
 * has bound its pointers.
 */
#include "M27350ExternalMidiMessageSender.h"

#include "API/ObjectServer/QDMServer.h"
#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelObjectClient.h"

#include <algorithm>
#include <cstdint>

namespace Quorvane::M27350
{
namespace
{
// A null object and a value of another type both read as 0, so an unresolved global channel means
// channel index 0.
int SenderIntegerValueOf(const Object* object)
{
    if (object == nullptr)
        return 0;
    const ParameterValue value = object->GetValue();
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// Missing preferences count as disabled, and no setting other than exactly 1 enables the output.
bool ExternalMidiOutputEnabled(Engine& engine)
{
    SystemPreferences* preferences = engine.GetSystemPreferences();
    return preferences != nullptr &&
           preferences->GetDebugSettings().GetEnableExternalMidiOutput().GetInt() == 1;
}
} // namespace

// --- base ---------------------------------------------------------------------

void ExternalMidiMessageSenderBase::SendBendLever(int value)
{
    // Pitch bend carries 14 bits, low 7 bits first. The centre value 8192 becomes 0x00, 0x40. The
    // channel bits of the status byte stay 0 here, since SendMidiMessage sets the channel.
    const uint8_t bytes[3] = {0xE0, static_cast<uint8_t>(value & 0x7F),
                              static_cast<uint8_t>((value >> 7) & 0x7F)};
    SendMidiMessage(MidiMessage(bytes, 3));
}

void ExternalMidiMessageSenderBase::SendControlChange(int controller, int value)
{
    // A data byte must have its top bit clear, or a receiver would take it for a status byte. The
    // mask wraps rather than limits: 200 is sent as 72.
    const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(controller & 0x7F),
                              static_cast<uint8_t>(value & 0x7F)};
    SendMidiMessage(MidiMessage(bytes, 3));
}

void ExternalMidiMessageSenderBase::SendMidiMessage(const MidiMessage& message)
{
    // Engine and setting are looked up for each message, so a changed setting applies from the
    // next one.
    Engine* engine = Engine::GetInstance();
    if (engine == nullptr || !ExternalMidiOutputEnabled(*engine))
        return;
    engine->GetExternalMidi().SendMessage(message.WithChannelIndex(GetGlobalIndex()));
}

// --- client variant -----------------------------------------------------------

ExternalMidiMessageSenderForClient::ExternalMidiMessageSenderForClient()
{
    // The client must be installed before a sender is constructed, as it is used at once. The
    // intrusive pointers then keep the three objects alive as long as the sender.
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    mGlobalChannel = client->GetObjectInternal(kGlobalChannelPath);
    mSceneBank = client->GetObjectInternal(kSceneBankPath);
    mScene = client->GetObjectInternal(kScenePath);
}

ExternalMidiMessageSenderForClient::~ExternalMidiMessageSenderForClient() = default;

int ExternalMidiMessageSenderForClient::GetGlobalIndex() const
{
    return SenderIntegerValueOf(mGlobalChannel.get());
}

int ExternalMidiMessageSenderForClient::GetBankNumber() const
{
    return SenderIntegerValueOf(mSceneBank.get());
}

int ExternalMidiMessageSenderForClient::GetSceneNumber() const
{
    return SenderIntegerValueOf(mScene.get());
}

void ExternalMidiMessageSenderForClient::SendUpperLower(bool upper)
{
    SendControlChange(kUpperLowerController, upper ? 0 : 1);
}

void ExternalMidiMessageSenderForClient::SendTouchSwitch(int target)
{
    static constexpr int kValues[3] = {1, 2, 0};
    if (target >= 0 && target < 3)
        SendControlChange(kTouchControllerTargetController, kValues[target]);
}

void ExternalMidiMessageSenderForClient::SendTouchControl(int bar, int value)
{
    // Bar 1 sends controller 102 and bar 9 sends 110. Without the limit, bar 10 would send 111,
    // which is the touch target controller.
    if (bar >= 1 && bar <= kNumTouchBars)
        SendControlChange(kTouchBarControllerBase + bar, value);
}

void ExternalMidiMessageSenderForClient::SendBankSceneChange(int bank, int scene)
{
    // A program change has a single data byte, hence two bytes in all. Four scenes make a bank:
    // bank 2, scene 3 gives 3 + 4 * 2 = 11.
    const uint8_t bytes[2] = {0xC0, static_cast<uint8_t>((scene + 4 * bank) & 0x7F)};
    SendMidiMessage(MidiMessage(bytes, 2));
}

void ExternalMidiMessageSenderForClient::SendSceneChange(int scene)
{
    // The limit keeps the scene inside its bank: scene 4 of bank 0 would otherwise be program 4,
    // the same as scene 0 of bank 1.
    SendBankSceneChange(GetBankNumber(), std::clamp(scene, 0, kMaxBankOrScene));
}

void ExternalMidiMessageSenderForClient::SendBankChange(int bank)
{
    SendBankSceneChange(std::clamp(bank, 0, kMaxBankOrScene), GetSceneNumber());
}

// --- server variant -----------------------------------------------------------

void ExternalMidiMessageSenderForServer::Bound::Bind(Object* bound)
{
    object = bound;
    // The cast gives null for a null object or another type, so Read falls back to the generic
    // path, which gives 0 for null.
    integer = dynamic_cast<const ModulatableIntParameterBase*>(bound);
}

int ExternalMidiMessageSenderForServer::Bound::Read() const
{
    if (integer != nullptr)
        return integer->GetInt();
    return SenderIntegerValueOf(object);
}

// Objects that cannot be found, or a null productRoot, leave the binding null instead of failing,
// and the getters then return 0.
void ExternalMidiMessageSenderForServer::InitializeExternalMidiMessageSender(Object* productRoot)
{
    QDMServer* server = QDMServer::GetInstance();
    mGlobalChannel.Bind(server != nullptr ? server->GetMutableObject(kGlobalChannelPath) : nullptr);
    // A path that does not resolve gives the root itself.
    auto child = [productRoot](const char* path) -> Object*
    {
        if (productRoot == nullptr)
            return nullptr;
        Object* found = productRoot->GetMutableChildObjectByPath(path);
        // Without this comparison an unresolved path would bind the root and Read would take its
        // value for a scene or bank.
        return found != productRoot ? found : nullptr;
    };
    mSceneBank.Bind(child(kSceneBankPath));
    mScene.Bind(child(kScenePath));
}

int ExternalMidiMessageSenderForServer::GetGlobalIndex() const
{
    return mGlobalChannel.Read();
}

int ExternalMidiMessageSenderForServer::GetBankNumber() const
{
    return mSceneBank.Read();
}

int ExternalMidiMessageSenderForServer::GetSceneNumber() const
{
    return mScene.Read();
}
} // namespace Quorvane::M27350
