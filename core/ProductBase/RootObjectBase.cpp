/*
 * Lets a product's panel application be chosen through an integer parameter whose range and names
 * come from the current product. The descriptor asks for the product on each call, so it also
 * works before one exists, when "None" is the only choice. RelaunchPanelApp then applies the
 * chosen value to the panel and the engine.
 */
#include "ProductBase/RootObjectBase.h"

#include "Engine/Engine.h"
#include "ProductBase/ProductBase.h"
#include "UI/PanelDriver/PanelEventManager.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
ProductBase* CurrentProduct()
{
    return ProductBase::GetCurrent();
}
} // namespace

PanelAppTypeParameterDescriptor::PanelAppTypeParameterDescriptor()
    : BasicParameterDescriptor("Panel App Type", 0, 0, nullptr, TypeStringList)
{
}

PanelAppTypeParameterDescriptor::~PanelAppTypeParameterDescriptor() = default;

void PanelAppTypeParameterDescriptor::UpdateMaxValue()
{
    ProductBase* product = CurrentProduct();
    // The maximum equals the number of applications because 0 is taken by "None": three
    // applications give 0 to 3.
    SetRange(0, product != nullptr ? product->GetNumPanelApps() : 0);
    NotifyDescriptorChanged();
}

std::string PanelAppTypeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    ProductBase* product = CurrentProduct();
    if (product != nullptr && value.GetType() == ParameterValue::TypeInt32)
    {
        const int v = value.GetInt32();
        if (v >= 1 && v <= product->GetNumPanelApps())
            return product->GetPanelAppName(v - 1);
    }
    return "None";
}

ParameterValue PanelAppTypeParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    if (ProductBase* product = CurrentProduct())
    {
        // The first match wins if two applications share a name, and unknown text falls through to
        // 0.
        for (int i = 0; i < product->GetNumPanelApps(); ++i)
        {
            if (product->GetPanelAppName(i) == text)
                return ParameterValue(i + 1);
        }
    }
    return ParameterValue(0);
}

int PanelAppTypeParameterDescriptor::GetMaxTextLength() const
{
    // Starts at the length of "None", which is shown even when there are no applications.
    std::size_t longest = 4;
    if (ProductBase* product = CurrentProduct())
    {
        for (int i = 0; i < product->GetNumPanelApps(); ++i)
            longest = std::max(longest, product->GetPanelAppName(i).size());
    }
    return static_cast<int>(longest);
}

namespace RootObjectBaseDetail
{
void RelaunchPanelApp(IntParameter& panelAppType, const PanelAppTypeParameterDescriptor& descriptor)
{
    PanelEventManager* panel = PanelEventManager::GetInstanceWithoutCreating();
    if (panel != nullptr)
        panel->AllLedOff();
    const ParameterValue value = panelAppType.GetValue();
    // Comparing the text also rules out values beyond the product's range, which convert to "None"
    // too. The connection is made before the engine is given the application.
    if (panel != nullptr && descriptor.ConvertValueToText(value) != "None")
        panel->MakePanelConnection();
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->SetActivePanelApp(value.GetInt32() - 1);
}
} // namespace RootObjectBaseDetail
} // namespace Quorvane
