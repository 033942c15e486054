/*
 * Picks the product the engine runs and the DSP executable used when the command line names none.
 */
#include "ProductBase/GeneratedProductDefinitions.h"

#include "application/Products/M27350/ServerObject/M27350Product.h"

namespace Quorvane::GeneratedProductDefinitions
{
ProductBase* CreateProduct()
{
    return new M27350::Product;
}

const char* GetDefaultDspExecutableName()
{
    return "JexBelvontaineDsp";
}
} // namespace Quorvane::GeneratedProductDefinitions
