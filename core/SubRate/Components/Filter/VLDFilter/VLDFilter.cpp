#include "SubRate/Components/Filter/VLDFilter/VLDFilter.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Storage/MessageOrDefault.h"

namespace Quorvane
{
VLDFilter::VLDFilter(const char* name) : ServerObject(name)
{
    RegisterParameter(mFilterCutoff, "Filter Cutoff", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(100), Enabled);
}

VLDFilter::~VLDFilter()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VLDFilter::StoreVLDFilter(TavuProtocolMessage::VLDFilter& message) const
{
    mFilterCutoff.StoreParameter(message.mutable_filter_cutoff_percent());
}

void VLDFilter::RecallVLDFilter(const TavuProtocolMessage::VLDFilter& message)
{
    // An absent field recalls the message's default, 0 %.
    mFilterCutoff.RecallParameter(
        MessageOrDefault(message.has_filter_cutoff_percent(), message.filter_cutoff_percent()));
}
} // namespace Quorvane
