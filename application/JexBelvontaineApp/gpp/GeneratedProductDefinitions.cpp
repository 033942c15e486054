#include "ProductBase/GeneratedProductDefinitions.h"

#include "ProductBase/ProductBase.h"

namespace Quorvane::GeneratedProductDefinitions
{
// The bare product base until the product's own model exists.
ProductBase* CreateProduct()
{
    return new ProductBase;
}

const char* GetDefaultDspExecutableName()
{
    return "JexBelvontaineDsp";
}
} // namespace Quorvane::GeneratedProductDefinitions
