#include "ProductBase/ProductBase.h"

#include "Database/SoundList.pb.h"
#include "Object/SoundList.h"

namespace Quorvane
{

void ProductBase::CleanUpSoundListBundle(const SoundListBase* list,
                                         TavuProtocolMessage::SoundListBundle& bundle)
{
    const std::string name =
        list != nullptr ? list->GetNameParameter().GetValue().GetString() : std::string();
    for (int i = 0; i < bundle.item_size(); ++i)
    {
        TavuProtocolMessage::SoundListBundle_Item& item = *bundle.mutable_item(i);
        item.mutable_info()->set_collection_name(name);
        item.mutable_info()->set_index_in_collection(static_cast<uint32_t>(i));
        if (item.has_performance())
            CleanUpPerformanceInSoundListBundle(*item.mutable_performance());
    }
}

} // namespace Quorvane
