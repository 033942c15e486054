/*
 * Answers questions about program categories from one constant table, indexed by category and then
 * by sub-category. The functions check their indexes before touching the table, so out-of-range
 * numbers are valid input, and names are returned as copies.
 */
#include "Database/TalvorCategoryNames.h"

namespace
{
constexpr int kNumCategories = 18;
constexpr int kMaxSubCategories = 8;

struct CategoryRow
{
    const char* name;
    const char* sub[kMaxSubCategories];
};

// Entries not listed in a row are null, and that null marks the end of its sub-categories. The
// last two rows have no name, so category 16 reads "User 16".
const CategoryRow kRows[kNumCategories] = {
    {"Keyboard", {"A.Piano", "Synth E.Piano", "Real E.Piano", "Clav/Harpsi"}},
    {"Organ", {"E.Organ", "Pipe Organ", "Drawbar Control"}},
    {"Bell/Mallet", {"Bell", "Mallet"}},
    {"Strings", {"Ensemble", "Solo"}},
    {"Vocal/Airy", {"Vocal", "Airy"}},
    {"Brass", {"Ensemble", "Solo"}},
    {"Woodwind/Reed", {"Woodwind", "Reed"}},
    {"Guitar/Plucked", {"A.Guitar", "E.Guitar", "Plucked"}},
    {"Bass/Synth Bass", {"Synth Bass", "A.Bass", "E.Bass"}},
    {"SlowSynth", {"Bright", "Dark", "Sweep"}},
    {"FastSynth", {"Short Release", "Long Release"}},
    {"LeadSynth", {"Hard", "Soft"}},
    {"MotionSynth", {"Motion", "Rhythmic"}},
    {"SFX", {"Natural", "Synthetic"}},
    {"Short Decay/Hit", {"Short Decay", "Hit"}},
    {"Drums", {"Natural Drums", "Dance Drums", "Perc"}},
    {nullptr, {}},
    {nullptr, {}},
};

std::string UserName(int category)
{
    return "User " + std::to_string(category);
}
} // namespace

namespace Quorvane
{

int TalvorCategoryNames::GetNumProgramSubCategories(int category)
{
    if (category < 0 || category > 15)
        return 0;
    // Counts up to the first null, so category 0 gives 4 and category 3 gives 2. The limit is
    // tested first because a full row of eight would have no null to stop at.
    int count = 0;
    while (count < kMaxSubCategories && kRows[category].sub[count] != nullptr)
        ++count;
    return count;
}

std::string TalvorCategoryNames::GetProgramCategoryName(int category)
{
    if (category >= 0 && category < kNumCategories && kRows[category].name != nullptr)
        return kRows[category].name;
    // Also reached by numbers outside the table: 20 gives "User 20".
    return UserName(category);
}

std::string TalvorCategoryNames::GetProgramSubCategoryName(int category, int subCategory)
{
    // The range tests must come before the table access. Category 1 with sub-category 2 gives
    // "Drawbar Control".
    if (category >= 0 && category < kNumCategories && subCategory >= 0 && subCategory < kMaxSubCategories &&
        kRows[category].sub[subCategory] != nullptr)
        return kRows[category].sub[subCategory];
    return UserName(category);
}

} // namespace Quorvane
