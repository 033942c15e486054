#pragma once

#include <boost/intrusive_ptr.hpp>

#include "Object/Object.h"

namespace Quorvane
{
class MidiMessage;
class ModulatableIntParameterBase;

namespace M27350
{
// Mirrors panel controls as MIDI messages on the global channel through the
// engine's "External MIDI" group while "Enable External MIDI Output" is 1.
// The variants differ only in how they read the channel, scene and bank.
class ExternalMidiMessageSenderBase
{
  public:
    static constexpr int kUpperLowerController = 112;
    static constexpr int kTouchControllerTargetController = 111;
    // Touch bar n (1 to 9) sends controller 101 + n.
    static constexpr int kTouchBarControllerBase = 101;
    static constexpr int kNumTouchBars = 9;
    static constexpr int kMaxBankOrScene = 3;

    virtual ~ExternalMidiMessageSenderBase() = default;

    // 0 for an unbound or non-integer value.
    virtual int GetGlobalIndex() const = 0;
    virtual int GetBankNumber() const = 0;
    virtual int GetSceneNumber() const = 0;

    // The low 14 bits of value.
    void SendBendLever(int value);
    // Both numbers cut to 7 bits.
    void SendControlChange(int controller, int value);

  protected:
    void SendMidiMessage(const MidiMessage& message);
};

// The panel handlers' sender: reads through the in-process API client.
class ExternalMidiMessageSenderForClient : public ExternalMidiMessageSenderBase
{
  public:
    static constexpr const char* kGlobalChannelPath = "|System Preferences|Global Channel";
    static constexpr const char* kSceneBankPath = "|M27350|Scene Control|Scene Bank";
    static constexpr const char* kScenePath = "|M27350|Scene Control|Scene";

    ExternalMidiMessageSenderForClient();
    ~ExternalMidiMessageSenderForClient() override;

    int GetGlobalIndex() const override;
    int GetBankNumber() const override;
    int GetSceneNumber() const override;

    // Controller 112: 0 for the upper manual, 1 for the lower.
    void SendUpperLower(bool upper);
    // Controller 111: targets 0, 1, 2 send 1, 2, 0; others nothing.
    void SendTouchSwitch(int target);
    // Bars 1 to 9 only.
    void SendTouchControl(int bar, int value);
    void SendBankSceneChange(int bank, int scene);
    // The argument limited to 0..3, the other number as it is.
    void SendSceneChange(int scene);
    void SendBankChange(int bank);

  private:
    boost::intrusive_ptr<Object> mGlobalChannel;
    boost::intrusive_ptr<Object> mSceneBank;
    boost::intrusive_ptr<Object> mScene;
};

// The keyboard object's sender on the panel driver's thread: the server's
// objects are bound once, so a message costs no lookup and no allocation.
class ExternalMidiMessageSenderForServer : public ExternalMidiMessageSenderBase
{
  public:
    static constexpr const char* kGlobalChannelPath = "|System Preferences|Global Channel";
    // Below the product root.
    static constexpr const char* kSceneBankPath = "|Scene Control|Scene Bank";
    static constexpr const char* kScenePath = "|Scene Control|Scene";

    ExternalMidiMessageSenderForServer() = default;

    // The global channel through the object server, the scene and bank
    // below productRoot; once, after construction.
    void InitializeExternalMidiMessageSender(Object* productRoot);

    int GetGlobalIndex() const override;
    int GetBankNumber() const override;
    int GetSceneNumber() const override;

  private:
    // Not owned: they live as long as the product.
    struct Bound
    {
        Object* object = nullptr;
        // The same object when it is an integer parameter, read without
        // building a value.
        const ModulatableIntParameterBase* integer = nullptr;
        void Bind(Object* bound);
        int Read() const;
    };
    Bound mGlobalChannel;
    Bound mSceneBank;
    Bound mScene;
};
} // namespace M27350
} // namespace Quorvane
