/*
 * Saves a group of sound lists as one message and rebuilds the group from it. Recall first drops
 * the present lists, then creates one per stored entry; an entry whose list cannot be created is
 * skipped.
 */
#include "Object/SoundLists.h"

#include <boost/thread/locks.hpp>

namespace Quorvane
{

void SoundLists::Store(TavuProtocolMessage::SoundLists& message) const
{
    // Held over the whole loop so that the count n stays valid.
    boost::unique_lock<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        if (const SoundList* list = GetChild(i))
            list->Store(*message.add_list());
    }
}

void SoundLists::Recall(const TavuProtocolMessage::SoundLists& message)
{
    DeleteChildObjects(0, GetNumChildObjects(), ChangeTypeInternal);
    for (const auto& stored : message.list())
    {
        if (auto* list = dynamic_cast<SoundList*>(CreateChildObjectAt(-1, ChangeTypeInternal)))
            list->Recall(stored);
    }
}

} // namespace Quorvane
