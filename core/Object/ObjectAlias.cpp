/*
 * Stands in for another object by storing only its ID as the parameter value. Child and database
 * queries look the target up afresh through Target() and forward to it, so a changed ID takes
 * effect on the next call. With no target they answer zero, nullptr or a null UUID.
 */
#include "Object/ObjectAlias.h"

#include "Object/ServerObject.h"

namespace Quorvane
{

ObjectAlias::ObjectAlias(const char* name, Object* target) : ObjectIdParameter(name)
{
    InitializeAlias(name, target);
}

void ObjectAlias::InitializeAlias(const char* name, Object* target)
{
    // A null target is stored as 0, which Target() reads as no target.
    const long long id = target == nullptr ? 0 : static_cast<long long>(target->GetObjectID().GetValue());
    InitializeValue(name, &ObjectIdParameterDescriptor::sInstance, ParameterValue(id), Enabled);
}

boost::intrusive_ptr<Object> ObjectAlias::Target() const
{
    // The value can come from a client: it is trusted only as far as the
    // registry of live objects vouches for it.
    const long long id = GetNativeValue();
    if (id == 0)
        return nullptr;
    boost::intrusive_ptr<Object> target = ServerObject::FindObjectReferenceByID(ObjectID(id));
    // An alias holding its own ID would otherwise forward GetNumChildObjects() to itself without
    // end.
    if (target.get() == this)
        return nullptr;
    return target;
}

// Follows one step: a target that is itself an alias is returned unresolved.
boost::intrusive_ptr<Object> ObjectAlias::ResolveAlias()
{
    return Target();
}

int ObjectAlias::GetNumChildObjects() const
{
    auto target = Target();
    return target ? target->GetNumChildObjects() : 0;
}

// The child stays the target's own; the caller gets a plain pointer without a reference.
Object* ObjectAlias::GetMutableChildObject(int index) const
{
    auto target = Target();
    return target ? target->GetMutableChildObject(index) : nullptr;
}

Poco::UUID ObjectAlias::GetDatabaseUuid() const
{
    auto target = Target();
    return target ? target->GetDatabaseUuid() : Poco::UUID::null();
}

std::int64_t ObjectAlias::GetDatabaseRowId() const
{
    auto target = Target();
    return target ? target->GetDatabaseRowId() : 0;
}

Poco::UUID ObjectAlias::GetCopiedFromDatabaseUuid() const
{
    auto target = Target();
    return target ? target->GetCopiedFromDatabaseUuid() : Poco::UUID::null();
}

std::int64_t ObjectAlias::GetCopiedFromDatabaseRowId() const
{
    auto target = Target();
    return target ? target->GetCopiedFromDatabaseRowId() : 0;
}

} // namespace Quorvane
