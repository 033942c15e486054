#pragma once

#include "Object/ChangeBroadcaster.h"
#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{
class MidiDeviceType;

// The ports of one device type as a string list: the value is the index of a
// port name, -1 for none, and stored selections are port names, so they
// survive ports that come and go. Input selects the input list, otherwise
// the output list.
template <bool Input>
class MidiDeviceParameterDescriptor : public IntParameterDescriptor, public ChangeListener
{
  public:
    MidiDeviceParameterDescriptor(const char* name, MidiDeviceType* type);
    ~MidiDeviceParameterDescriptor() override;

    int GetMinValue() const override { return -1; }
    int GetMaxValue() const override;
    ParameterType GetParameterType() const override { return TypeStringList; }
    int GetMaxTextLength() const override { return 0; }
    std::string GetUnitText() const override { return std::string(); }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;

    void ChangeListenerCallback(ChangeBroadcaster* source) override;

    MidiDeviceType* GetDeviceType() const { return mDeviceType; }

  private:
    MidiDeviceType* mDeviceType;
};

extern template class MidiDeviceParameterDescriptor<true>;
extern template class MidiDeviceParameterDescriptor<false>;
} // namespace Quorvane
