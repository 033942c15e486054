#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"

#include <array>
#include <cstdint>
#include <string>

namespace Quorvane
{
// "Panel App Type": 0 "None", n the product's panel application n - 1.
class PanelAppTypeParameterDescriptor : public BasicParameterDescriptor
{
  public:
    PanelAppTypeParameterDescriptor();
    ~PanelAppTypeParameterDescriptor() override;

    // The maximum from the engine's product (0 without one); listeners are told.
    void UpdateMaxValue();
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    int GetMaxTextLength() const override;
};

namespace RootObjectBaseDetail
{
// The panel switches off its LEDs, connects when an application is chosen,
// and the engine builds the chosen one (value - 1; -1 leaves none).
void RelaunchPanelApp(IntParameter& panelAppType, const PanelAppTypeParameterDescriptor& descriptor);
} // namespace RootObjectBaseDetail

// The generic part of a product's root object: the panel application type
// and the start-up performance recalled from the product settings.
template <class Message> class RootObjectBase : public StorableServerObject<Message, ServerObject, false>
{
  public:
    using Uuid = std::array<uint8_t, 16>;

    explicit RootObjectBase(const char* name)
    {
        this->SetName(name);
        mPanelAppTypeDescriptor.UpdateMaxValue();
        this->RegisterParameter(mPanelAppType, "Panel Application Type", &mPanelAppTypeDescriptor,
                                ParameterValue(mPanelAppTypeDescriptor.GetMinValue()), Object::Enabled);
    }
    ~RootObjectBase() override = default;

    virtual void SetInitialPanelApp() {}
    virtual void UpdateAllSections() = 0;

    void HandleChildValueChanged(Object* child, Object::ChangeType) override
    {
        if (child == &mPanelAppType)
            UpdatePanelAppType();
    }

    // A name no panel application has gives 0, which leaves none.
    void SetPanelAppType(const std::string& name)
    {
        mPanelAppType.SetValue(mPanelAppTypeDescriptor.ConvertTextToValue(name), Object::ChangeTypeInternal,
                               false);
    }
    void UpdatePanelAppType()
    {
        mPanelAppType.SetEnabled(false);
        RelaunchPanelApp();
    }
    void RelaunchPanelApp()
    {
        RootObjectBaseDetail::RelaunchPanelApp(mPanelAppType, mPanelAppTypeDescriptor);
        mPanelAppType.SetEnabled(true);
    }

    IntParameter& GetPanelAppType() { return mPanelAppType; }
    const Uuid& GetStartupPerformanceUuid() const { return mStartupPerformanceUuid; }
    // Anything but 16 bytes is no performance.
    void SetStartupPerformanceUuid(const std::string& bytes)
    {
        mStartupPerformanceUuid.fill(0);
        if (bytes.size() == mStartupPerformanceUuid.size())
            std::copy(bytes.begin(), bytes.end(), mStartupPerformanceUuid.begin());
    }

  private:
    PanelAppTypeParameterDescriptor mPanelAppTypeDescriptor;
    IntParameter mPanelAppType;
    Uuid mStartupPerformanceUuid{};
};
} // namespace Quorvane
