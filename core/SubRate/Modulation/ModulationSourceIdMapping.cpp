/*
 * Translates between internal source ids and stored numbers with one table of contiguous blocks.
 * Both functions scan the same table and carry the offset within a block across, so an id covered
 * by a block comes back unchanged after a round trip. The table is constant, so the functions
 * share no mutable state.
 */
#include "SubRate/Modulation/ModulationSourceIdMapping.h"

#include "SubRate/Modulation/ModulationSource.pb.h"

namespace Quorvane
{

namespace
{
using Type = TavuProtocolMessage::ModulationSource;

// Contiguous blocks: internal [first, first + count) <-> stored [stored, stored + count).
struct Block
{
    int first;
    int count;
    int stored;
};

// The first matching block wins, so blocks must not overlap in their internal or their stored
// ranges. Each block also relies on the stored numbers running on in the same order as the ids. Id
// 4 (None) has no block and is therefore stored as OFF.
constexpr Block kBlocks[] = {
    {0, 1, Type::OFF},
    {1, 1, Type::TEMPO},
    {2, 1, Type::PERFORMANCE_NOTE_COUNT},
    {3, 1, Type::PERFORMANCE_VOICE_COUNT},
    {5, 119, Type::UNIPOLAR_CC1},
    {124, 119, Type::BIPOLAR_CC1},
    {243, 7, Type::PITCH_BEND}, // pitch bend .. note-on trigger plus damper
    {250, 1, Type::CHANNEL_NOTE_COUNT},
    {251, 1, Type::CHANNEL_VOICE_COUNT},
    {252, 4, Type::NOTE_NUMBER}, // note number, velocity, exp. velocity, release velocity
    {256, 6, Type::PROGRAM_MACRO_ATTACK_TIME},
    {263, 2, Type::PROGRAM_MACRO_PITCH_LFO_AMOUNT},
    {265, 8, Type::PROGRAM_MACRO_ASSIGNABLE_FIRST},
    {273, 1, Type::POLY_LEGATO},
    {274, 1, Type::PATCH_VOICE_COUNT},
    {275, 32, Type::PERFORMANCE_MODULATOR_FIRST},
    {307, 32, Type::PROGRAM_MODULATOR_FIRST},
    {339, 32, Type::PATCH_COMMON_MODULATOR_FIRST},
    {371, 32, Type::PATCH_VOICE_MODULATOR_FIRST},
    {403, Type::VOICE_MODEL_LAST - Type::VOICE_MODEL_FIRST, Type::VOICE_MODEL_FIRST}, // stored up to 49998
};
} // namespace

int ModulationSourceIdMapping::ToStored(ModulationSourceId id)
{
    for (const Block& block : kBlocks)
    {
        // Id 130 lies 6 into the block that starts at 124, so it is stored as BIPOLAR_CC1 + 6.
        // Testing the lower bound first keeps the difference from being negative.
        if (id >= block.first && id - block.first < block.count)
            return block.stored + (id - block.first);
    }
    return Type::OFF;
}

ModulationSourceId ModulationSourceIdMapping::FromStored(int stored)
{
    for (const Block& block : kBlocks)
    {
        // The mirror image of ToStored: BIPOLAR_CC1 + 6 gives 124 + 6 = 130.
        if (stored >= block.stored && stored - block.stored < block.count)
            return block.first + (stored - block.stored);
    }
    return ModulationSourceIds::Off;
}

} // namespace Quorvane
