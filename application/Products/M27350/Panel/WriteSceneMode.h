#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
class WriteSceneModeLED;

// The scene slot the write-scene mode writes into, kept across the mode's
// sets; the scene section does the write when "Trigger Writing" is set.
class WriteScenePositionContainer
{
  public:
    static constexpr const char* kSceneBankPath = "|M27350|Scene Control|Scene Bank";
    static constexpr const char* kScenePath = "|M27350|Scene Control|Scene";
    static constexpr const char* kWriteBankPath = "|M27350|Scene Control|Write Position|Bank";
    static constexpr const char* kWriteNumberPath = "|M27350|Scene Control|Write Position|Number";
    static constexpr const char* kTriggerWritingPath = "|M27350|Scene Control|Trigger Writing";
    static constexpr int kLastBank = 3;
    static constexpr int kLastScene = 3;

    static WriteScenePositionContainer* GetInstance();

    // The scene in use becomes the write position; nothing is chosen and
    // no LED is listed.
    void Initialize();
    void SetBank(int bank);
    void SetScene(int scene);
    // Writes the chosen slot, waiting until the product has taken it.
    void ConcludeWriteBankScene();

    int GetWriteBank();
    int GetWriteScene();
    bool IsSceneChosen();

    void AddBankLED(WriteSceneModeLED* led);
    void AddSceneLED(WriteSceneModeLED* led);
    // A going mode takes its LEDs off the lists; a mode built meanwhile
    // keeps its own.
    void ForgetLEDs(const std::vector<WriteSceneModeLED*>& leds);
    std::size_t GetNumListedLEDs();

  private:
    WriteScenePositionContainer();

    static WriteScenePositionContainer* mInstance;

    int32_t mWriteBank = 0;
    int32_t mWriteScene = 0;
    bool mSceneChosen = false;
    HandlerData::ObjectRef mWriteBankProxy;
    HandlerData::ObjectRef mWriteNumberProxy;
    HandlerData::ObjectRef mTriggerProxy;
    std::vector<WriteSceneModeLED*> mBankLEDs;
    std::vector<WriteSceneModeLED*> mSceneLEDs;
    // The going mode's set is deleted on the timer thread while the next
    // set's switches may already run on "Front Panel". Never held across
    // a write that waits.
    std::mutex mMutex;
};

// A bank LED (10 to 13) lit at its bank, or a scene LED (6 to 9) blinking
// while its scene may be or is chosen.
class WriteSceneModeLED : public TriMannerBinaryLED
{
  public:
    static constexpr int kWriteSceneMode = 13;
    static constexpr int kFirstSceneLed = 6;
    static constexpr int kLastSceneLed = 9;
    static constexpr int kFirstBankLed = 10;
    static constexpr int kLastBankLed = 13;

    WriteSceneModeLED(int id, int value);

    virtual void BankValueChanged(int value);
    virtual void SceneValueChanged(int value);

    int GetValue() const { return mValue; }

  private:
    int32_t mValue;
};

// Moves the write bank by one within 0..3.
class SwitchHandler_WriteBankSelectBase : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_WriteBankSelectBase(int id);

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    virtual int ProcessBankValue(int value) = 0;
};

class SwitchHandler_WriteBankSelectInc : public SwitchHandler_WriteBankSelectBase
{
  public:
    using SwitchHandler_WriteBankSelectBase::SwitchHandler_WriteBankSelectBase;
    int ProcessBankValue(int value) override { return value + 1; }
};

class SwitchHandler_WriteBankSelectDec : public SwitchHandler_WriteBankSelectBase
{
  public:
    using SwitchHandler_WriteBankSelectBase::SwitchHandler_WriteBankSelectBase;
    int ProcessBankValue(int value) override { return value - 1; }
};

// Back to the scene in use and to mode 0, writing nothing.
class SwitchHandler_WriteCancel : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_WriteCancel(int id);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// Writes the chosen slot and returns to mode 0; nothing before a choice.
class SwitchHandler_WriteDecide : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_WriteDecide(int id);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// Chooses its scene; pressed again on the chosen scene it writes.
class SwitchHandler_WriteSceneSelect : public EventHandlerBase::SwitchHandlerBase
{
  public:
    SwitchHandler_WriteSceneSelect(int id, int scene);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  private:
    int32_t mScene;
};

// Panel mode 13: chooses a bank and a scene and writes the sound into it.
class WriteScenePanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Write Mode";

    WriteScenePanelEventHandler();
    ~WriteScenePanelEventHandler() override;

  private:
    void Initialize();

    // Owned by the set; listed by the container while the set lives.
    std::vector<WriteSceneModeLED*> mModeLEDs;
};
} // namespace Quorvane::M27350
