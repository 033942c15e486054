/*
 * Builds collection files in memory for the storage tests. The layout is the magic "Tavu", a
 * size-prefixed header, then every item with its own size prefix, in the order of the header's
 * payload entries.
 */
#pragma once

#include "Storage/FileInfo.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "TempFolder.h"
#include "TestStorables.h"

namespace Quorvane::StorageTests
{

// A collection file as outside tools write it: `count` sounds in payload 0
// (their tempo is their index), then their metadata in payload 1.
inline std::string CollectionBytes(int count, bool withInfo = true, int claimedCount = -1)
{
    TavuProtocolMessage::FileInfo header;
    header.set_tavu_file_version(1);
    auto* sounds = header.add_payload_info();
    sounds->set_type("Performance");
    sounds->set_version(2);
    // Lets the header disagree with the data: count 6 with claimedCount 10 announces ten sounds
    // but writes six. Any negative value means the true count, while 0 is a claim of its own.
    sounds->set_num_items(claimedCount >= 0 ? claimedCount : count);
    if (withInfo)
    {
        auto* infos = header.add_payload_info();
        infos->set_type("ObjectInfo");
        infos->set_num_items(count);
    }
    std::string items;
    for (int i = 0; i < count; ++i)
    {
        StorageTest::Performance sound;
        sound.set_tempo(i);
        items += Sized(sound.SerializeAsString());
    }
    for (int i = 0; withInfo && i < count; ++i)
    {
        TavuProtocolMessage::ObjectInfo info;
        info.set_name("member " + std::to_string(i));
        // Lets a reader check that the metadata belongs to the same member as the sound.
        info.set_index_in_collection(static_cast<unsigned>(i));
        items += Sized(info.SerializeAsString());
    }
    return "Tavu" + Sized(header.SerializeAsString()) + items;
}

} // namespace Quorvane::StorageTests
