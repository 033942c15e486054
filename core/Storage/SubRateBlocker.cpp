#include "Storage/SubRateBlocker.h"

#include <atomic>

namespace Quorvane
{

namespace
{

std::atomic<SubRateBlocker::Hook> sBegin{nullptr};
std::atomic<SubRateBlocker::Hook> sEnd{nullptr};

} // namespace

void SubRateBlocker::Install(Hook begin, Hook end)
{
    // A half-installed pair would begin blocks that never end.
    if (!begin || !end)
        begin = end = nullptr;
    sEnd.store(end);
    sBegin.store(begin);
}

SubRateBlocker::Hook SubRateBlocker::GetBeginHook()
{
    return sBegin.load();
}

SubRateBlocker::Hook SubRateBlocker::GetEndHook()
{
    return sEnd.load();
}

ScopedSubRateBlock::ScopedSubRateBlock(bool block)
{
    if (!block)
        return;
    const SubRateBlocker::Hook begin = sBegin.load();
    const SubRateBlocker::Hook end = sEnd.load();
    if (!begin || !end)
        return;
    begin();
    // Remembered so that the block ends through the hooks it began with.
    mEnd = end;
}

ScopedSubRateBlock::~ScopedSubRateBlock()
{
    if (mEnd)
        mEnd();
}

} // namespace Quorvane
