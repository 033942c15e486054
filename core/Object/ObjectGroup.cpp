/*
 * Creates, names and removes the children of groups that change size at run time.
 * DoCreateChildObjects builds and links in one go, while PrepareChildObjects does the building and
 * reserving early so that AddPreparedChildObjects only has to link. Removal for freeing is split
 * the same way: children are unlinked and quietened at once but deleted when their RetiredChildren
 * holder is destroyed. The change handlers then rename the children whose positions moved.
 */
#include "Object/ObjectGroup.h"

#include <cstdio>

#include "Object/RetirableObject.h"

#include <boost/thread/locks.hpp>

namespace Quorvane
{

namespace
{

struct NumberTable
{
    NumberTable()
    {
        for (int i = 0; i < LiteralNumberStrings::kNumStrings; ++i)
        {
            std::snprintf(text[i], sizeof text[i], "%d", i);
            // Points into this same object's text array, so a copied table would still refer to
            // the original's strings; Table() therefore hands out a reference.
            pointers[i] = text[i];
        }
    }
    // Five characters hold the longest name, "2999", and its terminator.
    char text[LiteralNumberStrings::kNumStrings][5];
    const char* pointers[LiteralNumberStrings::kNumStrings];
};

const NumberTable& Table()
{
    static const NumberTable table;
    return table;
}

} // namespace

const char* LiteralNumberStrings::Get(int index)
{
    if (index >= kNumStrings)
        return ">2999";
    if (index < 0)
        return "";
    return Table().pointers[index];
}

const char* const* LiteralNumberStrings::sNumberStrings()
{
    return Table().pointers;
}

DynamicSizeObjectGroupBase::~DynamicSizeObjectGroupBase()
{
    DeleteAllChildObjects();
}

void DynamicSizeObjectGroupBase::DeleteAllChildObjects()
{
    const int n = GetNumChildObjects();
    if (n > 0)
        DeleteChildObjects(0, n, ChangeTypeInternal);
}

int DynamicSizeObjectGroupBase::GetNumCreatableChildObjects(int requested) const
{
    const int maximum = GetMaxNumObjects();
    if (maximum <= 0)
        return requested;
    // With a maximum of 8 and 6 children, a request for 5 yields 2; a group already at or over its
    // maximum yields 0 rather than a negative number.
    return std::min(requested, std::max(0, maximum - GetNumChildObjects()));
}

int DynamicSizeObjectGroupBase::DoCreateChildObjects(int index, int count)
{
    const int n = GetNumCreatableChildObjects(count);
    if (n <= 0)
        return n;
    std::vector<Object*> children;
    children.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        children.push_back(ConstructChildObject(index + i));
    AddChildObjects(children.data(), n, index);
    return n;
}

namespace
{
// As the tree deletes a child: out of the registry before any destructor.
void DeleteChild(Object* child)
{
    child->WillBeDeleted();
    if (auto* retirable = dynamic_cast<RetirableObject*>(child))
        RetirableObject::Delete(retirable);
    else
        delete child;
}
} // namespace

DynamicSizeObjectGroupBase::PreparedChildren::~PreparedChildren()
{
    // The first mTaken children belong to the group by now, so deleting starts behind them.
    for (std::size_t i = static_cast<std::size_t>(mTaken); i < mChildren.size(); ++i)
        if (mChildren[i] != nullptr)
            DeleteChild(mChildren[i]);
    delete mList;
}

void DynamicSizeObjectGroupBase::PrepareChildObjects(int index, int count, PreparedChildren& prepared)
{
    const int n = GetNumCreatableChildObjects(count);
    prepared.mIndex = index;
    if (n <= 0)
        return;
    prepared.mChildren.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        prepared.mChildren.push_back(ConstructChildObject(index + i));
    prepared.mList = new std::vector<Object*>();
    // Reserved for the present children plus the new ones, so that the later linking step need not
    // allocate.
    prepared.mList->reserve(static_cast<std::size_t>(GetNumChildObjects() + n));
}

int DynamicSizeObjectGroupBase::AddPreparedChildObjects(PreparedChildren& prepared)
{
    const int made = static_cast<int>(prepared.mChildren.size());
    // The limit is asked again because the group may have filled since the preparation: with 4
    // children made and room for 1, one is taken and the other three die with `prepared`.
    const int n = std::min(made, GetNumCreatableChildObjects(made));
    if (n <= 0 || prepared.mIndex > GetNumChildObjectsUnlocked())
        return 0;
    // Checked for the whole batch before anything is linked, so a null child means that none is
    // added.
    for (int i = 0; i < n; ++i)
        if (prepared.mChildren[static_cast<std::size_t>(i)] == nullptr)
            return 0;
    AddChildObjectsInRoom(prepared.mChildren.data(), n, prepared.mIndex, prepared.mList);
    prepared.mTaken = n;
    return n;
}

DynamicSizeObjectGroupBase::RetiredChildren::RetiredChildren(int room)
{
    // A negative room counts as 0; cast to size_t it would become an enormous reservation.
    mChildren.reserve(static_cast<std::size_t>(std::max(room, 0)));
}

DynamicSizeObjectGroupBase::RetiredChildren::~RetiredChildren()
{
    for (Object* child : mChildren)
        DeleteChild(child);
}

bool DynamicSizeObjectGroupBase::RemoveChildObjectsForFreeing(int index, int count, RetiredChildren& retired)
{
    if (count < 1 || index < 0 || index >= GetNumChildObjects())
        return false;
    HandleChildAboutToBeRemoved(index, count);
    int removed = 0;
    const std::size_t before = retired.mChildren.size();
    {
        boost::unique_lock<RecursiveMutex> lock(*GetChildListMutex());
        // Clipped under the lock, since the list may have changed after the check above. In a list
        // of 6, index 4 with count 5 removes 2.
        removed = std::min(GetNumChildObjects() - index, count);
        if (removed < 1)
            return false;
        for (int slot = index; slot < index + removed; ++slot)
        {
            Object* child = GetMutableChildObject(slot);
            if (child == nullptr)
                continue;
            child->SetParent(nullptr);
            retired.mChildren.push_back(child);
        }
        // Done after the loop, because taking entries out one by one would shift the slots still
        // to be visited.
        RemoveFromChildList(index, removed);
    }
    // Starts at `before` since the holder may already carry children from an earlier call, and
    // runs once the child list lock is released.
    for (std::size_t i = before; i < retired.mChildren.size(); ++i)
        if (auto* retirable = dynamic_cast<RetirableObject*>(retired.mChildren[i]))
            RetirableObject::Quiet(retirable);
    HandleChildRemoved(index, removed);
    NotifyChildRemoved(index, removed);
    return true;
}

void DynamicSizeObjectGroupBase::TransferParameterValuesWithModulations(const Object* source)
{
    if (source == nullptr)
        return;
    // A parameter takes the source's value (clipped to its own range), then
    // its routes.
    if (HasValue() && source->HasValue())
        SetValue(source->GetValue(), ChangeTypeInternal, false);
    DeleteAllChildObjects();
    const int wanted = source->GetNumChildObjects();
    if (wanted > 0)
        CreateChildObjectsAt(-1, wanted, ChangeTypeInternal);
    ServerObject::TransferParameterValuesWithModulations(source);
}

void DynamicSizeObjectGroupBase::HandleChildAdded(int index, int count)
{
    // Relies on the new children having been named for their positions when constructed, so only
    // those pushed back need new names: two added at 3 start the renaming at 5.
    RenumberChildObjects(index + count);
}

void DynamicSizeObjectGroupBase::HandleChildRemoved(int index, int /*count*/)
{
    RenumberChildObjects(index);
}

void DynamicSizeObjectGroupBase::HandleChildRearranged(const std::vector<int>& /*newPositions*/)
{
    RenumberChildObjects(0);
}

void DynamicSizeObjectGroupBase::RenumberChildObjects(int firstIndex)
{
    boost::unique_lock<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjects();
    // Names depend on the index alone, so running this again over the same range changes nothing.
    for (int i = std::max(0, firstIndex); i < n; ++i)
    {
        if (Object* child = GetMutableChildObject(i))
            child->SetName(LiteralNumberStrings::Get(i));
    }
}

} // namespace Quorvane
