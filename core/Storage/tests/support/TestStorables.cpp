/*
 * Copies sound state to and from its message, and has Recall note whether the counting hooks hold
 * a block at that moment, which needs BlockCounter::Install to have run first.
 */
#include "TestStorables.h"

namespace Quorvane::StorageTests
{

int BlockCounter::depth = 0;
int BlockCounter::begins = 0;

void BlockCounter::Install()
{
    depth = 0;
    begins = 0;
    SubRateBlocker::Install(&BlockCounter::Begin, &BlockCounter::End);
}

void BlockCounter::Remove()
{
    SubRateBlocker::Install(nullptr, nullptr);
}

void Sound::Store(StorageTest::Performance& message) const
{
    message.set_name(state.name);
    message.set_tempo(state.tempo);
    for (const auto& [name, value] : state.parameters)
    {
        StorageTest::Parameter* parameter = message.add_parameters();
        parameter->set_name(name);
        parameter->set_value(value);
    }
}

void Sound::Recall(const StorageTest::Performance& message)
{
    blockedDuringRecall = BlockCounter::depth > 0;
    // Thrown before state or recallCount change, so a failed recall leaves both as they were;
    // blockedDuringRecall is already updated.
    if (throwOnRecall)
        throw std::runtime_error("recall failed");
    SoundState next;
    next.name = message.name();
    next.tempo = message.tempo();
    for (const auto& parameter : message.parameters())
        next.parameters.emplace_back(parameter.name(), parameter.value());
    // Filled aside and moved in whole: the message's parameters replace the old list rather than
    // adding to it.
    state = std::move(next);
    ++recallCount;
}

SoundState MakeSoundState(int parameterCount)
{
    SoundState state;
    state.name = "Grand Hall";
    state.tempo = 120;
    for (int i = 0; i < parameterCount; ++i)
        state.parameters.emplace_back("Parameter " + std::to_string(i), i * 37 - 500);
    return state;
}

} // namespace Quorvane::StorageTests
