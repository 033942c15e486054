#pragma once

#include <cstdint>

namespace Quorvane::IndexLinkedList
{
// Lists the DSP walks: nodes live in fixed arrays and link by index, because
// the blocks are copied between address spaces. -1 means none.
struct Head
{
    int16_t last;
    int16_t first;
};
static_assert(sizeof(Head) == 4);

// Node is any block that starts with {int16_t previous; int16_t next;}.
template <typename Node> class List
{
  public:
    List(Head& head, Node* nodes, int count) : mHead(head), mNodes(nodes), mCount(count) {}

    bool IsValidIndex(int index) const { return index >= 0 && index < mCount; }

    bool IsMember(int index) const
    {
        if (!IsValidIndex(index))
            return false;
        return mNodes[index].next != -1 || mHead.last == index;
    }

    void Append(int index)
    {
        if (!IsValidIndex(index))
            return;
        Node& node = mNodes[index];
        node.previous = mHead.last;
        node.next = -1;
        if (mHead.last == -1)
            mHead.first = static_cast<int16_t>(index);
        else if (IsValidIndex(mHead.last))
            mNodes[mHead.last].next = static_cast<int16_t>(index);
        mHead.last = static_cast<int16_t>(index);
    }

    bool Remove(int index)
    {
        if (!IsMember(index))
            return false;
        Node& node = mNodes[index];
        if (mHead.last == index)
            mHead.last = node.previous;
        if (mHead.first == index)
            mHead.first = node.next;
        if (IsValidIndex(node.previous))
            mNodes[node.previous].next = node.next;
        if (IsValidIndex(node.next))
            mNodes[node.next].previous = node.previous;
        node.previous = -1;
        node.next = -1;
        return true;
    }

  private:
    Head& mHead;
    Node* mNodes;
    int mCount;
};
} // namespace Quorvane::IndexLinkedList
