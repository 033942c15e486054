#pragma once

#include <string>

namespace Quorvane
{

// The fixed program categories and their sub-categories offered for filing
// programs; categories without a name read as "User <n>".
class TalvorCategoryNames
{
  public:
    static int GetNumProgramSubCategories(int category);
    static std::string GetProgramCategoryName(int category);
    static std::string GetProgramSubCategoryName(int category, int subCategory);
};

} // namespace Quorvane
