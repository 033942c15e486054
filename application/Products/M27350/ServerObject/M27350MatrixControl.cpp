/*
 * Lets nine matrix bars control nine parameters of the organ, the key/layer section or the master
 * equaliser, whichever the target selects. A bar move goes through HandleChildValueChanged to its
 * target, and a target change comes back through ObjectValueChanged to the bar; mBusy and
 * mRecalling keep the two directions from feeding each other. Initialize must run before a target
 * change rebinds the bars. The view type and the sensor positions follow the organ's state, and
 * sensor calibration records are fetched from the panel driver one bar at a time.
 */
#include "M27350MatrixControl.h"

#include "Engine/Engine.h"
#include "M27350MainOutput.h"
#include "M27350RootObject.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "ServerObject/Components/Controllers/M27350SensorCalibrationData.pb.h"
#include "UI/PanelDriver/Event/SensorCalibrationEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include <cstdio>

namespace Quorvane::M27350
{
namespace
{
// The position in this list is the value mTarget holds, so the order must agree with the Target
// constants used in UpdateMatrixBars.
const char* const kTargetNames[] = {"ORGAN", "KEY/LAYER", "EQ"};
// Indexed by mMatrixViewType, so the order must agree with the View constants that
// UpdateMatrixViewType picks from.
const char* const kViewTypeNames[] = {
    "TW3 Upper Drawbar", "TW3 Lower Drawbar", "Jex Upper Drawbar", "Jex Lower Drawbar",
    "Compact MTB On",    "Compact MTB Off",   "Key/Layer",         "EQ"};
const char* const kBarNames[MatrixControl::kNumBars] = {"Matrix Bar 1", "Matrix Bar 2", "Matrix Bar 3",
                                                        "Matrix Bar 4", "Matrix Bar 5", "Matrix Bar 6",
                                                        "Matrix Bar 7", "Matrix Bar 8", "Matrix Bar 9"};
// Slots of mWatched, filled by Initialize. These objects decide the view and the bar direction;
// they are separate from mTargets, the objects the bars drive.
enum Watched : int
{
    kOrganType = 0,
    kUpperLower = 1,
    kPercussion = 2,
    kAssignableType1 = 3,
    kAssignableType2 = 4,
};
constexpr int kNumWatched = 5;
constexpr int kOrganTypeCompact = 2;

const BasicParameterDescriptor& BrightnessDescriptor()
{
    static const BasicParameterDescriptor descriptor("M27350 Matrix Brightness", 0, 127, nullptr);
    return descriptor;
}

const ParameterDescriptor* BarDescriptor()
{
    return &*PercentHundredthsParameterDescriptor::UnsignedNonModulatableInstance;
}

// The integer an object holds; false when there is none to read.
bool MatrixIntegerOf(const Object* object, int& value)
{
    if (object == nullptr)
        return false;
    const ParameterValue held = object->GetValue();
    // On failure the caller's value stays untouched, so a variable preset to 0 still reads 0.
    if (held.GetType() != ParameterValue::TypeInt32 && held.GetType() != ParameterValue::TypeInt64)
        return false;
    value = held.GetInt32();
    return true;
}
} // namespace

const ParameterDescriptor& MatrixControl::GetTargetDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor("M27350 Control Target", kTargetNames, 3);
    return descriptor;
}

const ParameterDescriptor& MatrixControl::GetViewTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor("M27350 Matrix View Type", kViewTypeNames, 8);
    return descriptor;
}

void MatrixControl::UpdateMatrixViewTypeSharedThreadTimer::TimerCallback()
{
    // Stopping first makes the timer one-shot: each start leads to a single view update.
    StopTimerInternal(false);
    mControl->UpdateMatrixViewType();
}

MatrixControl::MatrixControl(RootObject* root) : SectionBase("Matrix Control", root), EventHandlerBase("")
{
    const ParameterDescriptor* onOff = &*BoolParameterDescriptor::NonModulatableInstance;
    RegisterParameter(mTarget, "Target", &GetTargetDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mMatrixViewType, "Matrix View Type", &GetViewTypeDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mEnableSensorCalibration, "Enable Sensor Calibration", onOff, ParameterValue(0),
                      Enabled);
    RegisterParameter(mRequestSensorCalibrationData, "Request Sensor Calibration Data", onOff,
                      ParameterValue(0), Enabled);
    // The bars start disabled because they have nothing to drive until UpdateMatrixBars binds
    // their targets.
    for (int i = 0; i < kNumBars; ++i)
        RegisterParameter(mBars[i], kBarNames[i], BarDescriptor(), ParameterValue(0), Disabled);
    RegisterParameter(mZeroOnBrightness, "Matrix LED Zero On Brightness", &BrightnessDescriptor(),
                      ParameterValue(25), Disabled);
    RegisterParameter(mZeroOffBrightness, "Matrix LED Zero Off Brightness", &BrightnessDescriptor(),
                      ParameterValue(14), Disabled);
    RegisterParameter(mOffBrightness, "Matrix LED Off Brightness", &BrightnessDescriptor(),
                      ParameterValue(14), Disabled);
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->AddEventHandler(this, PanelEventManager::kCallbackQueued);
    UpdateMatrixViewType();
}

MatrixControl::~MatrixControl()
{
    // Neither the timer nor the panel may reach this object as it goes.
    mViewTypeTimer.StopTimer();
    // Uses the lookup that does not create a manager, so teardown cannot bring one to life, and
    // the same callback kind as the registration in the constructor.
    if (PanelEventManager* manager = PanelEventManager::GetInstanceWithoutCreating())
        manager->RemoveEventHandler(this, PanelEventManager::kCallbackQueued);
    StopListeningToTargets();
    StopListeningToWatched();
}

MainOutput* MatrixControl::GetMainOutput() const
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    // Null when there is no engine or when its main output is of another class; the bars then have
    // no equaliser bands to drive.
    return engine != nullptr ? dynamic_cast<MainOutput*>(engine->GetMainOutput()) : nullptr;
}

void MatrixControl::SetInternal(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), ChangeTypeInternal, false);
}

void MatrixControl::Initialize()
{
    RootObject* root = GetRootObject();
    if (root == nullptr)
        return;
    // Drops the listeners of an earlier call, so calling this again does not leave old objects
    // registered.
    StopListeningToWatched();
    mWatched[kOrganType] = &root->GetOrgan().GetCategory();
    mWatched[kUpperLower] = &root->GetOrgan().GetUpperLower();
    mWatched[kPercussion] = &root->GetOrgan().GetPercussion();
    mWatched[kAssignableType1] = &root->GetKeyLayer().GetAssignableType(0);
    mWatched[kAssignableType2] = &root->GetKeyLayer().GetAssignableType(1);
    for (Object* watched : mWatched)
        watched->AddListener(this);
    // Until this is set, a change of mTarget is only remembered and no bars are bound. The calls
    // below then catch up with the target chosen so far.
    mInitialized = true;
    UpdateMatrixViewType();
    UpdateMatrixBars(mTarget.GetInt());
}

void MatrixControl::SetTarget(int target)
{
    // Sets the parameter only; the bars are rebound in HandleChildValueChanged when the change
    // arrives.
    SetInternal(mTarget, target);
}

// Leaves the pointers in place, unlike StopListeningToWatched; UpdateMatrixBars overwrites all of
// them right afterwards.
void MatrixControl::StopListeningToTargets()
{
    for (Object* target : mTargets)
        if (target != nullptr)
            target->RemoveListener(this);
}

void MatrixControl::StopListeningToWatched()
{
    for (Object*& watched : mWatched)
    {
        if (watched != nullptr)
            watched->RemoveListener(this);
        watched = nullptr;
    }
}

void MatrixControl::UpdateMatrixBars(int target)
{
    RootObject* root = GetRootObject();
    if (root == nullptr || target < TargetOrgan || target > TargetEQ)
        return;
    // Must come before the pointers are replaced, otherwise the old targets could no longer be
    // reached to remove the listener.
    StopListeningToTargets();
    MainOutput* output = target == TargetEQ ? GetMainOutput() : nullptr;
    for (int i = 0; i < kNumBars; ++i)
    {
        if (target == TargetOrgan)
            mTargets[i] = &root->GetOrgan().GetDrawbar(i);
        else if (target == TargetKeyLayer)
            mTargets[i] = &root->GetKeyLayer().GetBar(i);
        else
            mTargets[i] = output != nullptr ? &output->GetMasterEQ().GetBand(i) : nullptr;
    }
    // A second loop, so that all nine pointers already belong to the new target group when the
    // first listener is added and the first bar is recalled.
    for (int i = 0; i < kNumBars; ++i)
    {
        if (mTargets[i] != nullptr)
        {
            mBars[i].SetEnabled(mTargets[i]->IsEnabled());
            mTargets[i]->AddListener(this);
        }
        RecallMatrixBarValue(i);
    }
    UpdateMatrixViewType();
}

void MatrixControl::RecallMatrixBarValue(int bar)
{
    if (bar < 0 || bar >= kNumBars)
        return;
    // While the flag is set, HandleChildValueChanged does not pass the bar's new value on to the
    // target it was just read from. The earlier state is put back at the end, so a nested recall
    // does not clear the flag too soon.
    const bool previous = mRecalling;
    mRecalling = true;
    if (Object* target = mTargets[bar])
    {
        // Target and bar may have different ranges, so the value crosses over as a control
        // position: the target's descriptor turns it into one and the bar's descriptor turns that
        // into a bar value.
        const float position =
            target->GetParameterDescriptor()->TransformValueToControlPosition(target->GetValue());
        mBars[bar].SetValue(BarDescriptor()->TransformControlPositionToValue(position), ChangeTypeInternal,
                            false);
    }
    else
    {
        mBars[bar].SetEnabled(false);
        SetInternal(mBars[bar], 0);
    }
    ResetSensorSmoother(bar);
    mRecalling = previous;
}

// Converts a position from 0.0 to 1.0 into the driver's 0 to 255, cutting off the fraction.
// Position 0.25 gives 63 upright and 191 upside down. Outside the organ target the bars are
// upright.
int MatrixControl::SensorPosition(int bar, float position) const
{
    const int upright = static_cast<int>(position * 255.0f);
    const int upsideDown = static_cast<int>((1.0f - position) * 255.0f);
    if (mTarget.GetInt() != TargetOrgan)
        return upright;
    int type = 0;
    // An organ type that cannot be read counts as type 0, as it does in UpdateMatrixViewType.
    if (!MatrixIntegerOf(mWatched[kOrganType], type) || type == 0 || type == 1)
        return upsideDown;
    if (type == kOrganTypeCompact)
    {
        int percussion = 0;
        // On the compact organ only the last bar can be upright, and only while percussion is
        // non-zero.
        return bar == kNumBars - 1 && MatrixIntegerOf(mWatched[kPercussion], percussion) && percussion != 0
                   ? upright
                   : upsideDown;
    }
    return upright;
}

void MatrixControl::ResetSensorSmoother(int bar)
{
    if (bar < 0 || bar >= kNumBars)
        return;
    const float position = BarDescriptor()->TransformValueToControlPosition(mBars[bar].GetValue());
    const int sensor = SensorPosition(bar, position);
    // The driver is told only about real differences. After a bar move BackupLastBarPosition has
    // already recorded the position, so the sensor's own movement is not sent back to it.
    if (sensor == mLastSensorPositions[bar])
        return;
    mLastSensorPositions[bar] = sensor;
    TavuHbxDriver::ResetSensorSmoother(bar, sensor);
}

// Records where the sensor already stands without calling the driver; used when the bar itself was
// moved.
void MatrixControl::BackupLastBarPosition(int bar, float position)
{
    if (bar >= 0 && bar < kNumBars)
        mLastSensorPositions[bar] = SensorPosition(bar, position);
}

void MatrixControl::UpdateMatrixViewType()
{
    // This update covers whatever a pending timer was started for.
    mViewTypeTimer.StopTimerInternal(false);
    // The timer callback and the object notifications can both arrive here. The mutex is not
    // recursive and stays held to the end, so nothing triggered by the calls below may enter this
    // method again on the same thread.
    std::lock_guard<std::mutex> lock(mViewTypeMutex);
    // Before Initialize has bound the organ's objects there is no state to derive a view from.
    if (mWatched[kOrganType] == nullptr || mWatched[kUpperLower] == nullptr ||
        mWatched[kPercussion] == nullptr)
        return;
    const int target = mTarget.GetInt();
    int view = -1;
    if (target == TargetKeyLayer)
        view = ViewKeyLayer;
    else if (target == TargetEQ)
        view = ViewEQ;
    else if (target == TargetOrgan)
    {
        int type = 0;
        int upperLower = 0;
        int percussion = 0;
        const bool hasType = MatrixIntegerOf(mWatched[kOrganType], type);
        const bool hasUpperLower = MatrixIntegerOf(mWatched[kUpperLower], upperLower);
        const bool lower = hasUpperLower && (upperLower == 1 || upperLower == 2);
        // An unreadable upper/lower setting counts as upper; values 1 and 2 both select the lower
        // view.
        const bool upper = !hasUpperLower || upperLower == 0;
        if (!hasType || type == 0)
            view = upper ? ViewTW3Upper : lower ? ViewTW3Lower : -1;
        else if (type == 1)
            view = upper ? ViewJexUpper : lower ? ViewJexLower : -1;
        else if (type == kOrganTypeCompact)
            view = MatrixIntegerOf(mWatched[kPercussion], percussion) && percussion != 0 ? ViewCompactMTBOn
                                                                                         : ViewCompactMTBOff;
    }
    // A combination without a view, such as an organ type above 2, leaves the previous view
    // showing.
    if (view >= 0)
        SetInternal(mMatrixViewType, view);
    // Organ type and percussion can flip a bar's direction while its value stays the same. At
    // position 0.25 the sensor position then changes between 63 and 191, and the driver has to
    // hear of it.
    for (int i = 0; i < kNumBars; ++i)
        ResetSensorSmoother(i);
}

void MatrixControl::ObjectValueChanged(Object* object)
{
    if (object == nullptr)
        return;
    // The update is delayed, and each further type change restarts the delay, so a quick run of
    // changes ends in one update.
    if (object == mWatched[kOrganType])
    {
        mViewTypeTimer.StopTimerInternal(false);
        mViewTypeTimer.StartTimer(kViewTypeDelayMs);
        return;
    }
    // Non-zero while HandleChildValueChanged is writing a bar's value to its target. The
    // notification caused by that write must not recall the bar, or a target with coarser steps
    // would pull it to a rounded value.
    const bool busy = mBusy.load() != 0;
    if (!busy)
        UpdateMatrixViewType();
    if (object == mWatched[kUpperLower] || object == mWatched[kPercussion])
        return;
    // The two assignable types belong to the last two bars, index 7 and 8. They are recalled even
    // while a bar move is in progress.
    if (object == mWatched[kAssignableType1])
    {
        RecallMatrixBarValue(7);
        return;
    }
    if (object == mWatched[kAssignableType2])
    {
        RecallMatrixBarValue(8);
        return;
    }
    if (busy)
        return;
    for (int i = 0; i < kNumBars; ++i)
        if (mTargets[i] == object)
            RecallMatrixBarValue(i);
}

void MatrixControl::ObjectEnablementChanged(Object* object)
{
    // The null check keeps a missing object from matching an empty target slot.
    for (int i = 0; i < kNumBars; ++i)
        if (object != nullptr && mTargets[i] == object)
            mBars[i].SetEnabled(object->IsEnabled());
}

void MatrixControl::ObjectDeleted(Object* object)
{
    for (Object*& watched : mWatched)
        watched = nullptr;
    // An emptied slot is skipped by StopListeningToTargets, and a move of its bar then drives
    // nothing.
    for (Object*& target : mTargets)
        if (target == object)
            target = nullptr;
}

// The two calibration switches are locked and released together; their enabled state is what tells
// HandleChildValueChanged whether a new run may start.
void MatrixControl::EnableCalibrationParameters(bool enable)
{
    mEnableSensorCalibration.SetEnabled(enable);
    mRequestSensorCalibrationData.SetEnabled(enable);
}

void MatrixControl::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mTarget)
    {
        // mLastTarget still holds the target being left, so the global settings are written when
        // the user moves away from the equaliser, not at each band change.
        if (mLastTarget == TargetEQ)
            if (Engine* engine = Engine::GetInstanceWithoutCreating())
                engine->WriteGlobalSettingsAsync();
        const int target = mTarget.GetInt();
        if (mInitialized)
            UpdateMatrixBars(target);
        mLastTarget = target;
        return;
    }
    if (child == &mEnableSensorCalibration)
    {
        if (mEnableSensorCalibration.GetInt() == 1 && mEnableSensorCalibration.IsEnabled())
        {
            // Both switches stay disabled until HandleSensorCalibrationEvent has taken the answer
            // for the last bar.
            EnableCalibrationParameters(false);
            TavuHbxDriver::StartSensorCalibration();
        }
        return;
    }
    if (child == &mRequestSensorCalibrationData)
    {
        // Disabled while a transfer runs: a second request starts nothing.
        if (mRequestSensorCalibrationData.GetInt() == 1 && mRequestSensorCalibrationData.IsEnabled())
        {
            EnableCalibrationParameters(false);
            // Set before the request goes out, so that the answer is filed under bar 0.
            mCalibrationLine.store(0);
            TavuHbxDriver::RequestSensorCalibrationParameter(0);
        }
        return;
    }
    for (int i = 0; i < kNumBars; ++i)
    {
        if (child != &mBars[i])
            continue;
        Object* target = mTargets[i];
        // During a recall the bar is following its target, so there is nothing to write back.
        if (mRecalling || target == nullptr)
            return;
        // Raised before the target is written, because the target's notification may arrive inside
        // SetValue.
        ++mBusy;
        const float position = BarDescriptor()->TransformValueToControlPosition(mBars[i].GetValue());
        BackupLastBarPosition(i, position);
        // Sent as a user change, unlike the internal changes made by SetInternal, since it stems
        // from a move of the bar.
        target->SetValue(target->GetParameterDescriptor()->TransformControlPositionToValue(position),
                         ChangeTypeUser, false);
        --mBusy;
        return;
    }
    SectionBase::HandleChildValueChanged(child, changeType);
}

bool MatrixControl::HandleSensorCalibrationEvent(const TavuProtocolMessage::SensorCalibrationEvent& event)
{
    using TavuProtocolMessage::SensorCalibrationEvent;
    if (event.type() == SensorCalibrationEvent::TYPE_FINISHED)
    {
        mCalibrationLine.store(0);
        TavuHbxDriver::RequestSensorCalibrationParameter(0);
        return false;
    }
    if (event.type() != SensorCalibrationEvent::TYPE_PARAMETER)
        return false;
    const int line = mCalibrationLine.load();
    // The line is -1 once a transfer has completed, so a late or unrequested record is ignored.
    if (line < 0 || line >= kNumBars)
        return false;
    // A record of the wrong size is not stored and the bar keeps its earlier one, but the chain
    // still moves on.
    if (event.parameter().size() == static_cast<std::size_t>(kRecordSize))
        mRecords[line] = event.parameter();
    if (line + 1 < kNumBars)
    {
        mCalibrationLine.store(line + 1);
        TavuHbxDriver::RequestSensorCalibrationParameter(line + 1);
        return false;
    }
    mCalibrationLine.store(-1);
    EnableCalibrationParameters(true);
    // Puts the switch back to 0, so that setting it to 1 again counts as a new change.
    SetInternal(mEnableSensorCalibration, 0);
    return false;
}

void MatrixControl::StoreSensorCalibrationData(
    TavuProtocolMessage::M27350::SensorCalibrationData& message) const
{
    // Empty records are written too, because the position in the message is the bar number.
    // Entries are appended, so the message should hold no data beforehand.
    for (const std::string& record : mRecords)
        message.add_data(record);
}

void MatrixControl::RecallSensorCalibrationData(
    const TavuProtocolMessage::M27350::SensorCalibrationData& message)
{
    // A shorter message leaves the remaining bars as they are, and surplus entries are ignored.
    for (int bar = 0; bar < kNumBars && bar < message.data_size(); ++bar)
    {
        const std::string& record = message.data(bar);
        // Also skips the empty entries stored for bars that had no record, so the driver receives
        // complete records only.
        if (record.size() != static_cast<std::size_t>(kRecordSize))
            continue;
        mRecords[bar] = record;
        TavuHbxDriver::SetSensorCalibrationParameter(bar, record);
    }
}
} // namespace Quorvane::M27350
