/*
 * Registers the two rotary-speaker parameters with their defaults, off and type 0, and moves them
 * to and from the settings message; Store and Recall must cover the same fields.
 */
#include "Bank/VortelleController.h"

namespace Quorvane
{
namespace
{
const BasicParameterDescriptor& RotationTypeDescriptor()
{
    // Built on the first call and kept from then on, so controllers share one descriptor with the
    // range 0 to 3.
    static const BasicParameterDescriptor descriptor("Vortelle Rotation Type", 0, 3, nullptr);
    return descriptor;
}
} // namespace

VortelleController::VortelleController(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mEnableRotarySpeaker, "Enable Rotary Speaker",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0), Enabled);
    RegisterParameter(mRotationType, "Rotation Type", &RotationTypeDescriptor(), ParameterValue(0), Enabled);
}

VortelleController::~VortelleController()
{
    // Detaches the parameters while they still exist, as they are members destroyed after this
    // body.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VortelleController::Store(TavuProtocolMessage::VortelleSettings& message) const
{
    mEnableRotarySpeaker.StoreParameter(message.mutable_enable_rotary_speaker());
    mRotationType.StoreParameter(message.mutable_rotation_type());
}

void VortelleController::Recall(const TavuProtocolMessage::VortelleSettings& message)
{
    mEnableRotarySpeaker.RecallParameter(message.enable_rotary_speaker());
    mRotationType.RecallParameter(message.rotation_type());
}
} // namespace Quorvane
