#pragma once

#include "Storage/StorageHeap.h"

#include <google/protobuf/arena.h>

#include <cstddef>

namespace Quorvane
{

// The parse target of one read: a message on its own arena whose first block
// lies inline, so small messages parse without touching the heap. Everything
// parsed is released in one step with the reader.
template <class Message> class StorageReader
{
  public:
    static constexpr std::size_t kStartBlockSize = 256;
    static constexpr std::size_t kMaxBlockSize = 8192;
    static constexpr std::size_t kInlineBlockSize = 8192;

    StorageReader() : mOptions(MakeOptions(mInlineBuffer)), mArena(mOptions)
    {
        mMessage = google::protobuf::Arena::CreateMessage<Message>(&mArena);
    }

    StorageReader(const StorageReader&) = delete;
    StorageReader& operator=(const StorageReader&) = delete;

    Message& GetMessage() { return *mMessage; }
    const Message& GetMessage() const { return *mMessage; }
    // Bytes the arena took from the heap beyond the inline block.
    std::size_t SpaceAllocated() const { return mArena.SpaceAllocated(); }

  private:
    static google::protobuf::ArenaOptions MakeOptions(char* inlineBlock)
    {
        google::protobuf::ArenaOptions options;
        options.start_block_size = kStartBlockSize;
        options.max_block_size = kMaxBlockSize;
        options.initial_block = inlineBlock;
        options.initial_block_size = kInlineBlockSize;
        options.block_alloc = &StorageArenaBlockAllocate;
        options.block_dealloc = &StorageArenaBlockFree;
        return options;
    }

    google::protobuf::ArenaOptions mOptions;
    alignas(std::max_align_t) char mInlineBuffer[kInlineBlockSize];
    google::protobuf::Arena mArena;
    Message* mMessage = nullptr;
};

} // namespace Quorvane
