#pragma once

#include "Object/Object.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350::Proto1Test
{
// The debug settings the prototype's switches and LEDs drive.
namespace DebugSettingPaths
{
constexpr const char* kEnableBusyLoop = "|System Preferences|Debug Settings|Enable Busy Loop";
constexpr const char* kEnableEMMCAccess = "|System Preferences|Debug Settings|Enable eMMC Access";
constexpr const char* kPanic = "|System Preferences|Debug Settings|Panic";
constexpr const char* kMcBsp1Output = "|System Preferences|Debug Settings|McBSP1 Output";
constexpr const char* kMcBsp4Output = "|System Preferences|Debug Settings|McBSP4 Output";
constexpr const char* kAllLedOn = "|System Preferences|Debug Settings|All LED On";
} // namespace DebugSettingPaths

// A switch bound to one debug setting in the state "Normal", resolved when
// the handler is made.
class DebugSettingSwitchHandler : public EventHandlerBase::SwitchHandlerBase
{
  public:
    DebugSettingSwitchHandler(int id, const char* path);

  protected:
    // Null when the state is missing or the path did not resolve.
    ObjectRef GetSetting();
};

// A press steps the setting by one, wrapping at the descriptor's maximum,
// as a user change.
class SteppingSwitchHandler : public DebugSettingSwitchHandler
{
  public:
    using DebugSettingSwitchHandler::DebugSettingSwitchHandler;
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// A press sets one output mode as an internal change.
class SettingSwitchHandler : public DebugSettingSwitchHandler
{
  public:
    SettingSwitchHandler(int id, const char* path, int value);
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  private:
    int mValue;
};

// A press walks the three test signals 2, 3, 4; from any other value (or
// one that is no integer) it starts at 2.
class CyclingSwitchHandler : public DebugSettingSwitchHandler
{
  public:
    static constexpr int kFirstTestSignal = 2;
    static constexpr int kLastTestSignal = 4;

    using DebugSettingSwitchHandler::DebugSettingSwitchHandler;
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

class SwitchHandler_Master_OctaveDown : public SteppingSwitchHandler
{
  public:
    static constexpr int kId = 6;
    SwitchHandler_Master_OctaveDown() : SteppingSwitchHandler(kId, DebugSettingPaths::kEnableBusyLoop) {}
};

class SwitchHandler_Master_OctaveUp : public SteppingSwitchHandler
{
  public:
    static constexpr int kId = 5;
    SwitchHandler_Master_OctaveUp() : SteppingSwitchHandler(kId, DebugSettingPaths::kEnableEMMCAccess) {}
};

class SwitchHandler_Organ_Type : public SteppingSwitchHandler
{
  public:
    static constexpr int kId = 13;
    SwitchHandler_Organ_Type() : SteppingSwitchHandler(kId, DebugSettingPaths::kPanic) {}
};

class SwitchHandler_Scene_1 : public SettingSwitchHandler
{
  public:
    static constexpr int kId = 33;
    SwitchHandler_Scene_1() : SettingSwitchHandler(kId, DebugSettingPaths::kMcBsp1Output, 0) {}
};

class SwitchHandler_Scene_2 : public CyclingSwitchHandler
{
  public:
    static constexpr int kId = 34;
    SwitchHandler_Scene_2() : CyclingSwitchHandler(kId, DebugSettingPaths::kMcBsp1Output) {}
};

class SwitchHandler_Scene_3 : public SettingSwitchHandler
{
  public:
    static constexpr int kId = 35;
    // "Tube"
    SwitchHandler_Scene_3() : SettingSwitchHandler(kId, DebugSettingPaths::kMcBsp1Output, 5) {}
};

class SwitchHandler_PartSelect_Organ : public SettingSwitchHandler
{
  public:
    static constexpr int kId = 7;
    SwitchHandler_PartSelect_Organ() : SettingSwitchHandler(kId, DebugSettingPaths::kMcBsp4Output, 0) {}
};

class SwitchHandler_PartSelect_E_Piano : public CyclingSwitchHandler
{
  public:
    static constexpr int kId = 8;
    SwitchHandler_PartSelect_E_Piano() : CyclingSwitchHandler(kId, DebugSettingPaths::kMcBsp4Output) {}
};

// Steps "All LED On", and switches the LED bars to follow it: lit whole
// while it is on, their normal behaviour while it is off. Nothing is sent
// until the setting first changes.
class SwitchHandler_TapTempo : public SteppingSwitchHandler, public Object::Listener
{
  public:
    static constexpr int kId = 42;

    SwitchHandler_TapTempo();
    ~SwitchHandler_TapTempo() override;

    void ObjectValueChanged(Object* object) override;
    // It sends panel commands.
    bool IsNotifiedOffTheSubRateThread() const override { return true; }

  private:
    ObjectRef mFollowed;
};
} // namespace Quorvane::M27350::Proto1Test
