/*
 * Runs the touch sensor calibration as a panel mode driven by one flag. The constructor raises the
 * flag and listens to it, and when the flag falls back to zero the callback writes panel mode 0.
 */
#include "MatrixControlCalibrationMode.h"

#include "M27350LEDGroups.h"
#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "PreloadProgressMode.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
void WriteCalibrationModeInteger(const HandlerData::ObjectRef& object, int value)
{
    if (object)
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace

MatrixControlCalibrationPanelEventHandler::MatrixControlCalibrationPanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    AddServiceModeLogoLed(*this);
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    mEnableSensorCalibration = client->GetObjectInternal(kEnableSensorCalibrationPath);
    if (mEnableSensorCalibration)
    {
        // Raised before listening starts. Should a notice of this write still arrive,
        // ObjectValueChanged ignores it because the value is non-zero.
        WriteCalibrationModeInteger(mEnableSensorCalibration, 1);
        mEnableSensorCalibration->AddListener(this);
    }
    // MakeHandler cleared this flag just before and clears it again for the next mode, so the
    // destructor need not restore it.
    WriteCalibrationModeInteger(client->GetObjectInternal(M27350Panel::kIgnoreNoteOnPath), 1);
}

MatrixControlCalibrationPanelEventHandler::~MatrixControlCalibrationPanelEventHandler()
{
    // Unsubscribing comes first, so that no new notice can start behind the wait below.
    if (mEnableSensorCalibration)
        mEnableSensorCalibration->RemoveListener(this);
    // A notice the client's thread has begun reads the object: it ends
    // before the object is let go.
    Object::WaitForNotificationsTo(this);
    mEnableSensorCalibration.reset();
}

void MatrixControlCalibrationPanelEventHandler::ObjectValueChanged(Object* object)
{
    if (object == nullptr || object != mEnableSensorCalibration.get() || PanelIsSet(mEnableSensorCalibration))
        return;
    WriteCalibrationModeInteger(
        PanelObjectClient::GetInstalled()->GetObjectInternal(M27350Panel::kPanelModePath), 0);
}
} // namespace Quorvane::M27350
