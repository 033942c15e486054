/*
 * Keeps a list of rows that mirror modulation routes and source selectors, and moves a route when
 * a row's target is changed. Rows listen to the objects they show and remove themselves when those
 * are deleted, after which the remaining rows are renumbered. Choosing another target creates an
 * undoable action, which builds a copy of the route under the new target, rescales its intensity
 * and queues the deletion of the old route. Undo does the reverse at the old position, with the
 * intensity saved by Perform.
 */
#include "SubRate/Modulation/ModulationMatrix.h"
#include "Util/FixedPoint.h"

#include "Object/ObjectDirectory.h"
#include "Object/ObjectGroup.h"
#include "Object/SubRateTasks.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

namespace Quorvane
{

namespace
{
ParameterValue IdValue(ObjectID id)
{
    return ParameterValue(static_cast<long long>(id.GetValue()));
}

ObjectID IdOf(const Object* object)
{
    return object == nullptr ? ObjectID::Null : object->GetObjectID();
}

// Null when the row has no parent or its parent is not a matrix, so callers must check before
// deleting through it.
ModulationMatrix* MatrixOf(const ServerObject& row)
{
    return dynamic_cast<ModulationMatrix*>(row.GetParent());
}

// The intensity moved onto another range: the ratio to the old limit on the
// same side, in single precision. A limit of 0 (a target range of zero
// width) gives 0 rather than a division by zero.
ParameterValue RescaleIntensity(const ParameterValue& intensity, const ParameterDescriptor& oldDescriptor,
                                const ParameterDescriptor& newDescriptor)
{
    // An intensity of 30 with an old maximum of 60 and a new one of 100 becomes 30 / 60 * 100 =
    // 50. Negative values use the minimums: -16 with limits of -64 and then -100 gives 0.25 * -100
    // = -25.
    const float f = intensity.ToFloat();
    float result = 0.0f;
    if (f >= 0.0f)
    {
        const float oldMax = oldDescriptor.GetMaxValueAsParameterValue().ToFloat();
        if (oldMax != 0.0f)
            result = (f / oldMax) * newDescriptor.GetMaxValueAsParameterValue().ToFloat();
    }
    else
    {
        const float oldMin = oldDescriptor.GetMinValueAsParameterValue().ToFloat();
        if (oldMin != 0.0f)
            result = (f / oldMin) * newDescriptor.GetMinValueAsParameterValue().ToFloat();
    }
    if (newDescriptor.GetParameterType() == ParameterDescriptor::TypeNumericFloat)
        return ParameterValue(result);
    // Integer intensities round half to even, so 2.5 becomes 2 and 3.5 becomes 4.
    return ParameterValue(RoundToEvenInt32(result));
}

// A missing parent or child reads as integer 0. This lets a route without an "Intensity Mod
// Source" child be copied like one that has it.
ParameterValue ChildValue(Object* parent, const char* name)
{
    Object* child = parent == nullptr ? nullptr : parent->GetMutableChildObject(name);
    return child == nullptr ? ParameterValue(0) : child->GetValue();
}

// A child that does not exist is skipped silently, so copying works between routes with different
// children; the parent itself must not be null.
void SetChildValue(Object* parent, const char* name, const ParameterValue& value)
{
    if (Object* child = parent->GetMutableChildObject(name))
        child->SetValue(value, Object::ChangeTypeUndoRedo, false);
}

// The task owns a copy of the path and looks the target up only when it runs, so it depends
// neither on the action nor on the target still existing. The index must still fit the child list
// at that time.
void QueueDeleteModulation(const std::string& path, int index)
{
    // Never in the caller: the sub-rate thread may be summing this list.
    SubRateTasks::PushTask(
        [path, index]()
        { ModulationMatrix::Row::TargetSelector::TargetChangeAction::DoDeleteModulation(path, index); },
        false);
}
} // namespace

// --- Row -------------------------------------------------------------------------------

ModulationMatrix::Row::Row(const ParameterDescriptor* targetDescriptor, ObjectID target, bool enabled)
    : ServerObject("")
{
    RegisterParameter(mTargetSelector, "Modulation Target", targetDescriptor, IdValue(target),
                      enabled ? Enabled : Disabled);
}

ModulationMatrix::Row::~Row() = default;

ModulationMatrix::Row* ModulationMatrix::Row::TargetSelector::GetRow() const
{
    return dynamic_cast<Row*>(GetParent());
}

UndoableAction* ModulationMatrix::Row::TargetSelector::CreateValueChangeAction(const ParameterValue& value)
{
    // Targets travel as Int64 object ids. A value of another type, or an id that finds nothing,
    // leaves the target null, and the action's Perform then returns false.
    Object* target =
        value.GetType() == ParameterValue::TypeInt64 ? FindObjectByID(ObjectID(value.GetInt64())) : nullptr;
    return new TargetChangeAction(this, target);
}

// --- TargetChangeAction --------------------------------------------------------------------

ModulationMatrix::Row::TargetSelector::TargetChangeAction::TargetChangeAction(TargetSelector* selector,
                                                                              Object* newTarget)
{
    // The action remembers paths and indices instead of pointers, because moving a route deletes
    // one object and creates another, and a pointer would not survive a later Undo.
    Row* row = selector->GetRow();
    Object* route = row == nullptr ? nullptr : row->GetModulationObject();
    Object* oldTarget = FindObjectByID(ObjectID(selector->GetNativeValue()));
    // When the selector's id no longer finds an object, the route's parent serves as the old
    // target.
    if (oldTarget == nullptr && route != nullptr)
        oldTarget = route->GetParent();
    if (oldTarget != nullptr)
    {
        mOldTargetPath = oldTarget->GetFullPath();
        mOldRouteIndex = route == nullptr ? -1 : oldTarget->GetIndexOfChildObject(route);
    }
    if (newTarget != nullptr)
        mNewTargetPath = newTarget->GetFullPath();
}

bool ModulationMatrix::Row::TargetSelector::TargetChangeAction::Perform()
{
    // An empty path means that the constructor had no old or no new target.
    if (mOldTargetPath.empty() || mNewTargetPath.empty())
        return false;
    boost::intrusive_ptr<Object> oldTarget = ObjectDirectory::Resolve(mOldTargetPath);
    boost::intrusive_ptr<Object> newTarget = ObjectDirectory::Resolve(mNewTargetPath);
    if (!newTarget || !oldTarget || mOldRouteIndex < 0)
        return false;
    auto* oldRoute = dynamic_cast<ModulationBase*>(oldTarget->GetMutableChildObject(mOldRouteIndex));
    const ModulationIntensityParameterDescriptor* newIntensityDescriptor =
        newTarget->GetParameterDescriptor()->GetModulationIntensityDescriptor();
    // All conditions are checked before anything is created, so a refusal up to here leaves both
    // targets as they were.
    if (oldRoute == nullptr || newIntensityDescriptor == nullptr ||
        oldRoute->GetIntensityDescriptor() == nullptr)
        return false;

    // Undo needs the exact value, since scaling back can lose it: 33 of 100 moved to a limit of 10
    // rounds to 3, which would return as 30.
    mSavedIntensity = oldRoute->GetIntensityParameter().GetValue();
    const ParameterValue rescaled =
        RescaleIntensity(mSavedIntensity, *oldRoute->GetIntensityDescriptor(), *newIntensityDescriptor);

    // The new route is appended, so the child count taken before the creation is its index.
    mNewRouteIndex = newTarget->GetNumChildObjects();
    if (newTarget->CreateChildObjectsAt(-1, 1, Object::ChangeTypeUndoRedo) < 1)
        return false;
    Object* newRoute = newTarget->GetMutableChildObject(mNewRouteIndex);
    if (newRoute == nullptr)
        return false;
    SetChildValue(newRoute, "Source", oldRoute->GetSourceSelector().GetValue());
    SetChildValue(newRoute, "Intensity", rescaled);
    SetChildValue(newRoute, "Intensity Mod Source", ChildValue(oldRoute, "Intensity Mod Source"));

    // The deletion comes last because the values above are read from the old route; if creating
    // the new one fails, the old one stays in place.
    QueueDeleteModulation(mOldTargetPath, mOldRouteIndex);
    return true;
}

bool ModulationMatrix::Row::TargetSelector::TargetChangeAction::Undo()
{
    boost::intrusive_ptr<Object> oldTarget = ObjectDirectory::Resolve(mOldTargetPath);
    boost::intrusive_ptr<Object> newTarget = ObjectDirectory::Resolve(mNewTargetPath);
    if (!oldTarget || !newTarget)
        return false;
    Object* moved = newTarget->GetMutableChildObject(mNewRouteIndex);
    if (moved == nullptr)
        return false;
    // Recreating the route at its former index, not at the end, gives the routes after it their
    // old positions back.
    if (oldTarget->CreateChildObjectsAt(mOldRouteIndex, 1, Object::ChangeTypeUndoRedo) < 1)
        return false;
    Object* restored = oldTarget->GetMutableChildObject(mOldRouteIndex);
    if (restored == nullptr)
        return false;
    // Both sources are read from the moved route, which must therefore still exist here; only the
    // intensity comes from the saved value.
    SetChildValue(restored, "Source", ChildValue(moved, "Source"));
    SetChildValue(restored, "Intensity Mod Source", ChildValue(moved, "Intensity Mod Source"));
    SetChildValue(restored, "Intensity", mSavedIntensity);

    QueueDeleteModulation(mNewTargetPath, mNewRouteIndex);
    return true;
}

void ModulationMatrix::Row::TargetSelector::TargetChangeAction::DoDeleteModulation(
    const std::string& targetPath, int index)
{
    // Does nothing if the target has disappeared between queueing and running.
    if (boost::intrusive_ptr<Object> target = ObjectDirectory::Resolve(targetPath))
        target->DeleteChildObjects(index, 1, Object::ChangeTypeUndoRedo);
}

// --- RowModulation ---------------------------------------------------------------------------

ModulationMatrix::RowModulation::RowModulation(ModulationBase* route,
                                               const ParameterDescriptor* targetDescriptor, ObjectID target,
                                               bool enabled)
    : Row(targetDescriptor, target, enabled), mRoute(route)
{
    // The alias holds the route's object id, not the route, so the row refers to the route without
    // owning it.
    mAlias.InitializeValue("Modulation", &ObjectIdParameterDescriptor::sInstance, IdValue(IdOf(route)),
                           Enabled);
    RegisterParameter(mAlias);
    if (mRoute != nullptr)
        mRoute->AddListener(this);
}

ModulationMatrix::RowModulation::~RowModulation()
{
    if (mRoute != nullptr)
        mRoute->RemoveListener(this);
}

Object* ModulationMatrix::RowModulation::GetModulationObject() const
{
    return mRoute;
}

void ModulationMatrix::RowModulation::ObjectDeleted(Object* object)
{
    if (object != mRoute || object == nullptr)
        return;
    // Cleared first, so that the row's destructor, reached through DeleteRow below, does not call
    // RemoveListener on an object that is going away.
    mRoute = nullptr;
    mAlias.SetValue(IdValue(ObjectID::Null), ChangeTypeInternal, false);
    if (ModulationMatrix* matrix = MatrixOf(*this))
        matrix->DeleteRow(this); // deletes this row
}

// --- RowDynamic ---------------------------------------------------------------------------------

namespace
{
// The offered targets depend on where the route's sources live, so the descriptor has to be asked
// for again whenever one of the sources changes.
const ParameterDescriptor* TargetDescriptorFor(const Modulation& route)
{
    ModulationContext* context = route.GetAvailableTargetContext();
    return context == nullptr ? nullptr : &context->GetTargetDescriptor();
}
} // namespace

// The route is dereferenced while the base class is being built, so it must not be null;
// RegisterModulation checks this.
ModulationMatrix::RowDynamic::RowDynamic(Modulation* route)
    : RowModulation(route, TargetDescriptorFor(*route), IdOf(route->GetParent()), true),
      mSourceSelector(&route->GetSourceSelector()),
      mIntensitySourceSelector(&route->GetIntensityModulationSourceSelector())
{
    mSourceSelector->AddListener(this);
    mIntensitySourceSelector->AddListener(this);
}

ModulationMatrix::RowDynamic::~RowDynamic()
{
    // A selector that was deleted earlier has been nulled by ObjectDeleted and is skipped here.
    if (mSourceSelector != nullptr)
        mSourceSelector->RemoveListener(this);
    if (mIntensitySourceSelector != nullptr)
        mIntensitySourceSelector->RemoveListener(this);
}

void ModulationMatrix::RowDynamic::ObjectDeleted(Object* object)
{
    // A route's selectors go before the route itself.
    if (object == mSourceSelector)
        mSourceSelector = nullptr;
    else if (object == mIntensitySourceSelector)
        mIntensitySourceSelector = nullptr;
    else
        RowModulation::ObjectDeleted(object);
}

// Choosing another source can move the context from which both are reachable, and with it the list
// of targets. If no context is found, the selector keeps its present descriptor.
void ModulationMatrix::RowDynamic::ObjectValueChanged(Object* object)
{
    if (mRoute == nullptr || object == nullptr ||
        (object != mSourceSelector && object != mIntensitySourceSelector))
        return;
    // The cast holds because the constructor accepts nothing but a Modulation, and mRoute is later
    // only set to null.
    if (const ParameterDescriptor* descriptor = TargetDescriptorFor(*static_cast<Modulation*>(mRoute)))
        mTargetSelector.SetParameterDescriptor(descriptor);
}

// --- RowSource -----------------------------------------------------------------------------------

ModulationMatrix::RowSource::RowSource(ModulationSourceSelector* selector,
                                       const ParameterDescriptor* targetDescriptor)
    : Row(targetDescriptor, IdOf(selector), false), mSelector(selector), mModulation("Modulation")
{
    // There is no route to show, so the row gets a "Modulation" child of its own with a "Source"
    // beneath it, matching the child names of rows that show a route. The row's target is the
    // selector's own id.
    mSourceAlias.InitializeValue("Source", &ObjectIdParameterDescriptor::sInstance, IdValue(IdOf(selector)),
                                 Enabled);
    mModulation.RegisterParameter(mSourceAlias);
    AddChildObject(&mModulation);
    if (mSelector != nullptr)
        mSelector->AddListener(this);
}

ModulationMatrix::RowSource::~RowSource()
{
    if (mSelector != nullptr)
        mSelector->RemoveListener(this);
}

void ModulationMatrix::RowSource::ObjectDeleted(Object* object)
{
    if (object != mSelector || object == nullptr)
        return;
    // As with route rows, the pointer is dropped before DeleteRow, whose destructor call would
    // otherwise touch the dying selector.
    mSelector = nullptr;
    mSourceAlias.SetValue(IdValue(ObjectID::Null), ChangeTypeInternal, false);
    if (ModulationMatrix* matrix = MatrixOf(*this))
        matrix->DeleteRow(this); // deletes this row
}

// --- ModulationMatrix -----------------------------------------------------------------------------

ModulationMatrix::ModulationMatrix(const char* name) : ServerObject(name) {}

ModulationMatrix::~ModulationMatrix()
{
    DeleteAllRows();
}

// The row's target selector is registered as Disabled, unlike the one in the row for user routes
// below. A null target is allowed and recorded as the null id.
void ModulationMatrix::RegisterModulation(ModulationBase* route, ModulatableIntParameterBase* target,
                                          ModulationContext* context)
{
    if (route == nullptr || context == nullptr)
        return;
    AddRow(new RowModulation(route, &context->GetTargetDescriptor(), IdOf(target), false));
}

void ModulationMatrix::RegisterModulation(Modulation* route)
{
    if (route != nullptr)
        AddRow(new RowDynamic(route));
}

void ModulationMatrix::RegisterSourceSelector(ModulationSourceSelector* selector, ModulationContext* context)
{
    if (selector == nullptr || context == nullptr)
        return;
    AddRow(new RowSource(selector, &context->GetTargetDescriptor()));
}

void ModulationMatrix::AddRow(Row* row)
{
    // The name is the row's index, taken before the row is added, when the child count equals the
    // index it will get.
    row->SetName(LiteralNumberStrings::Get(GetNumChildObjects()));
    AddChildObject(row);
}

// Rows after the deleted one move up and are renamed to match: deleting row 1 of 0 to 3 turns the
// former 2 and 3 into 1 and 2. The row is destroyed here, so a caller that is the row itself must
// not use its members afterwards. A row that is not in the list is ignored.
void ModulationMatrix::DeleteRow(Row* row)
{
    const int index = GetIndexOfChildObject(row);
    if (index < 0)
        return;
    DeleteChildObjects(index, 1, ChangeTypeInternal);
    const int n = GetNumChildObjects();
    for (int i = index; i < n; ++i)
    {
        if (Object* child = GetMutableChildObject(i))
            child->SetName(LiteralNumberStrings::Get(i));
    }
}

// Removes the rows in one call, which needs no renaming since none remain. Calling it again on an
// empty matrix does nothing, so the destructor may follow an earlier clear.
void ModulationMatrix::DeleteAllRows()
{
    const int n = GetNumChildObjects();
    if (n > 0)
        DeleteChildObjects(0, n, ChangeTypeInternal);
}

} // namespace Quorvane
