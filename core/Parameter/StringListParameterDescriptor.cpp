/*
 * Gives the string list tables their run-time failure path, which ends the process.
 */
#include "Parameter/StringListParameterDescriptor.h"

#include <cstdlib>

namespace Quorvane
{

void StringListTableRowsInvalid()
{
    std::abort();
}

} // namespace Quorvane
