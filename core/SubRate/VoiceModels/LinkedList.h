#pragma once

// Intrusive doubly linked lists for the voice framework: a voice or a cluster
// carries one link per list it may be in, so moving it between lists never
// allocates. Sub-rate thread only.

namespace Quorvane
{
template <class T> class LinkedList;

template <class T> struct ListLink
{
    ListLink* next = nullptr;
    ListLink* previous = nullptr;
    T* owner = nullptr;
    // The list the link is in; null while unlinked.
    LinkedList<T>* list = nullptr;

    bool IsLinked() const { return list != nullptr; }
    // Leaves whatever list holds the link.
    void Unlink();
};

template <class T> class LinkedList
{
  public:
    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    ListLink<T>* First() const { return mFirst; }
    ListLink<T>* Last() const { return mLast; }
    T* Head() const { return mFirst != nullptr ? mFirst->owner : nullptr; }
    T* Tail() const { return mLast != nullptr ? mLast->owner : nullptr; }
    int GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

    // Each of these first takes the link out of any list it is in.
    void PushTail(ListLink<T>* link) { InsertBefore(link, nullptr); }
    void PushHead(ListLink<T>* link) { InsertBefore(link, mFirst); }
    // Before `before` (a link of this list), or at the end for null.
    void InsertBefore(ListLink<T>* link, ListLink<T>* before)
    {
        if (link == before)
            return;
        link->Unlink();
        link->list = this;
        link->next = before;
        link->previous = before != nullptr ? before->previous : mLast;
        if (link->previous != nullptr)
            link->previous->next = link;
        else
            mFirst = link;
        if (before != nullptr)
            before->previous = link;
        else
            mLast = link;
        ++mCount;
    }
    void Remove(ListLink<T>* link)
    {
        if (link->list != this)
            return;
        if (link->previous != nullptr)
            link->previous->next = link->next;
        else
            mFirst = link->next;
        if (link->next != nullptr)
            link->next->previous = link->previous;
        else
            mLast = link->previous;
        link->next = nullptr;
        link->previous = nullptr;
        link->list = nullptr;
        --mCount;
    }
    T* PopHead()
    {
        ListLink<T>* link = mFirst;
        if (link == nullptr)
            return nullptr;
        Remove(link);
        return link->owner;
    }
    // Every link of `from` to the end of this list, in order.
    void AppendAll(LinkedList& from)
    {
        while (ListLink<T>* link = from.mFirst)
            PushTail(link);
    }

  private:
    ListLink<T>* mFirst = nullptr;
    ListLink<T>* mLast = nullptr;
    int mCount = 0;
};

template <class T> void ListLink<T>::Unlink()
{
    if (list != nullptr)
        list->Remove(this);
}

// N lists keyed by an enumeration or a note number; an object is in at most
// one of them, through the link the accessor yields.
template <class T, int N, class Key, ListLink<T>& (T::*GetLink)()> class LinkedListGroup
{
  public:
    static constexpr int kNumLists = N;

    LinkedList<T>& operator[](Key key) { return mLists[static_cast<int>(key)]; }
    const LinkedList<T>& operator[](Key key) const { return mLists[static_cast<int>(key)]; }

    void PushTail(T* object, Key key) { mLists[static_cast<int>(key)].PushTail(&(object->*GetLink)()); }
    void PushHead(T* object, Key key) { mLists[static_cast<int>(key)].PushHead(&(object->*GetLink)()); }
    void Remove(T* object)
    {
        ListLink<T>& link = (object->*GetLink)();
        if (IsInGroup(link))
            link.Unlink();
    }
    bool Has(Key key, T* object) const { return (object->*GetLink)().list == &mLists[static_cast<int>(key)]; }
    bool Contains(T* object) const { return IsInGroup((object->*GetLink)()); }
    // The key of the list that holds the object, or -1.
    int KeyOf(T* object) const
    {
        const LinkedList<T>* list = (object->*GetLink)().list;
        return IsInGroup((object->*GetLink)()) ? static_cast<int>(list - mLists) : -1;
    }
    void MoveAll(Key from, Key to) { mLists[static_cast<int>(to)].AppendAll(mLists[static_cast<int>(from)]); }
    int GetTotalCount() const
    {
        int total = 0;
        for (const LinkedList<T>& list : mLists)
            total += list.GetCount();
        return total;
    }

  private:
    bool IsInGroup(const ListLink<T>& link) const { return link.list >= mLists && link.list < mLists + N; }

    LinkedList<T> mLists[N];
};
} // namespace Quorvane
