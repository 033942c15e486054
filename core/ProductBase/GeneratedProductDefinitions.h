#pragma once

namespace Quorvane
{
class ProductBase;

// The product this program is built for.
namespace GeneratedProductDefinitions
{
ProductBase* CreateProduct();
const char* GetDefaultDspExecutableName();
} // namespace GeneratedProductDefinitions
} // namespace Quorvane
