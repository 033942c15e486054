/*
 * Sets the panel up and turns a panel mode number into a newly allocated handler set. The
 * constructor switches the MIDI router on and starts the organ type checker before it installs the
 * handler set for the mode the parameter already holds. The playing set is mode 0, which is also
 * the fallback when that parameter is missing or not an integer.
 */
#include "M27350Panel.h"

#include "AutoImportMode.h"
#include "DemoSongMode.h"
#include "ErrorMessageMode.h"
#include "MatrixControlCalibrationMode.h"
#include "OrganTypeChecker.h"
#include "PanelEventHandler.h"
#include "PanelSwitch.h"
#include "Parameter/ParameterValue.h"
#include "PedalCalibrationMode.h"
#include "PreloadProgressMode.h"
#include "SCEFileModes.h"
#include "SettingModes.h"
#include "ShowIPAddressMode.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "WriteSceneMode.h"

namespace Quorvane::M27350
{
namespace
{
void WritePanelFlag(const char* path, int value, bool wait)
{
    if (HandlerData::ObjectRef object = PanelObjectClient::GetInstalled()->GetObjectInternal(path))
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, wait);
}
} // namespace

M27350Panel::M27350Panel()
{
    WritePanelFlag(kEnableMidiRouterPath, 1, false);
    OrganTypeChecker::GetInstance()->Initialize();
    SetModeParameter(kPanelModePath);
    int mode = 0;
    if (HandlerData::ObjectRef parameter =
            PanelObjectClient::GetInstalled()->GetObjectInternal(kPanelModePath))
    {
        const ParameterValue value = parameter->GetValue();
        mode = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
    }
    SetPanelEventHandler(mode, true);
    SetSwitchDefinitions(new PanelSwitch);
}

// The switch is stopped in this body because, once it ends, a virtual call to MakeHandler no
// longer reaches this class.
M27350Panel::~M27350Panel()
{
    // No mode may be built while the application goes.
    StopModeSwitch();
}

// The flag is cleared before a set is built, so a set that wants note-ons ignored can write 1 in
// its constructor, as mode 15 does. Clearing it afterwards would undo that.
EventHandlerBase* M27350Panel::MakeHandler(int mode)
{
    // Every mode starts with the keyboard's note-ons let through.
    WritePanelFlag(kIgnoreNoteOnPath, 0, true);
    // The unsigned compare covers both ends: -1 becomes a huge number and is refused just like 23.
    if (static_cast<unsigned>(mode) >= static_cast<unsigned>(kNumModes))
        return nullptr;
    if (EventHandlerBase* setting = MakeSettingModeHandler(mode))
        return setting;
    switch (mode)
    {
    case 0:
        return new PanelEventHandler;
    case 13:
        return new WriteScenePanelEventHandler;
    case 14:
        return new PedalCalibrationPanelEventHandler;
    case 15:
        return new MatrixControlCalibrationPanelEventHandler;
    case 16:
        return new ErrorMessagePanelEventHandler;
    case 17:
        return new PreloadProgressPanelEventHandler;
    case 18:
        return new SaveSCEFilePanelEventHandler;
    case 19:
        return new LoadSCEFilePanelEventHandler;
    case 20:
        return new DemoSongPanelEventHandler;
    case 21:
        return new ShowIPAddressPanelEventHandler;
    case 22:
        return new AutoImportPanelEventHandler;
    default:
        // The setting and service modes join with their own sets.
        return nullptr;
    }
}

void M27350Panel::RecallHardAnalogValue()
{
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        for (int id : kRecalledAnalogIds)
            manager->RequestAnalogValue(id);
}
} // namespace Quorvane::M27350
