/*
 * Runs a table of cluster facts through ModeFor and compares the answers of the four steal passes
 * with the expected modes. The decision rests on the facts alone, so no pool, voice or DSP has to
 * be set up.
 */
#include "SubRate/VoiceModels/VoiceStealPass.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"

#include <gtest/gtest.h>

#include <array>

namespace Quorvane
{
namespace
{
using VoiceStealPass::ClusterFacts;
using VoiceStealPass::ModeFor;
using Holding = TimbreVoiceAllocator::ClusterHoldingState;

// Facts that a case does not name keep their defaults, so each row states just what matters to it.
struct StealPassCase
{
    const char* name;
    ClusterFacts facts;
    std::array<int, 4> modes; // passes A, B, C, D; -1 leaves the cluster
};

TEST(VoiceStealPass, EachPassTakesTheClustersItsRuleNames)
{
    // Pass D takes every cluster here with mode 0, even those that A, B and C leave. For drums the
    // limit is exact: age 1500 still escapes pass B, 1501 does not, and a negative age counts as
    // young.
    const StealPassCase cases[] = {
        {"sympathetic", {.sympathetic = true, .holding = Holding::KeyDown}, {0, -1, -1, 0}},
        {"quick-released", {.holding = Holding::QuickReleased}, {-1, 0, -1, 0}},
        {"released", {.holding = Holding::Released}, {-1, 1, 0, 0}},
        {"damper-held", {.holding = Holding::DamperHeld}, {-1, 2, -1, 0}},
        {"held lowest note", {.holding = Holding::SostenutoHeld, .lastLowest = true}, {-1, -1, -1, 0}},
        {"key down", {.holding = Holding::KeyDown}, {-1, -1, 4, 0}},
        {"key down lowest note", {.holding = Holding::KeyDown, .lastLowest = true}, {-1, -1, -1, 0}},
        // A drum note younger than 1500 ticks outlives pass B.
        {"young released drum",
         {.holding = Holding::Released, .drum = true, .ageTicks = 1500},
         {-1, -1, 0, 0}},
        {"old released drum", {.holding = Holding::Released, .drum = true, .ageTicks = 1501}, {-1, 1, 0, 0}},
        {"young held drum", {.holding = Holding::ReleasedHeld, .drum = true, .ageTicks = 10}, {-1, -1, 0, 0}},
        {"old held drum", {.holding = Holding::DamperHeld, .drum = true, .ageTicks = 2000}, {-1, 2, 0, 0}},
        // Drums keep no lowest note.
        {"drum key down lowest note",
         {.holding = Holding::KeyDown, .drum = true, .lastLowest = true},
         {-1, -1, 4, 0}},
        {"drum of a tick that went back",
         {.holding = Holding::Released, .drum = true, .ageTicks = -5},
         {-1, -1, 0, 0}},
    };
    for (const StealPassCase& c : cases)
    {
        // Names the row in a failure message; the checks do not stop at a failure, so all four
        // passes are reported.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModeFor(VoiceStealPass::PassA, c.facts), c.modes[0]);
        EXPECT_EQ(ModeFor(VoiceStealPass::PassB, c.facts), c.modes[1]);
        EXPECT_EQ(ModeFor(VoiceStealPass::PassC, c.facts), c.modes[2]);
        EXPECT_EQ(ModeFor(VoiceStealPass::PassD, c.facts), c.modes[3]);
    }
}
} // namespace
} // namespace Quorvane
