/*
 * Keeps a ring of file pages filled ahead of the playing position for each streaming voice.
 * InitializeBuffer takes a ring from the free stack, works out the sample's pages and requests the
 * first ones; ConsumeBytesInBuffer then releases played bytes and requests more; FreeBuffer
 * cancels what is still queued and gives the ring back. Requests carry the ring's index as their
 * owner key. Open files are shared by path and counted under their own lock. Initialize must run
 * before a ring can be taken.
 */
#include "Engine/StreamingManager.h"

#include "Engine/pvn_lib.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace Quorvane
{
std::atomic<StreamingManager*> StreamingManager::sInstance{nullptr};

void CircularBuffer::Consume(int bytes)
{
    // The count is not checked here: ConsumeBytesInBuffer clamps it to the fill first. A ring
    // without a size stays at 0, as the modulo would divide by 0.
    mReadPosition = mSize > 0 ? (mReadPosition + bytes) % mSize : 0;
    mFilled.fetch_sub(bytes);
}

void StreamingBuffer::InitializeBuffer(int index, int size)
{
    mIndex = index;
    mSize = size;
    mWritePosition = 0;
    mReadPosition = 0;
    mFilled.store(0);
}

int StreamingBuffer::ConvertBytesToMs(int bytes, float rate) const
{
    if (mFrameBytes <= 0 || rate <= 0)
        return 0;
    // Whole frames only, at 48 output samples per ms: 32768 bytes of 4-byte frames are 8192
    // frames, 170 ms at rate 1 and 85 ms at rate 2.
    return static_cast<int>(static_cast<float>(bytes / mFrameBytes) / rate / 48.0);
}

void StreamingBuffer::Prepare(StreamingManager& manager, StreamedSampleSource* source, int startFrame,
                              int endFrame, bool loop, int loopFrame, bool reverse, int cachedFrames,
                              int rate)
{
    mManager = &manager;
    mWritePosition = 0;
    mReadPosition = 0;
    mFilled.store(0);
    mSource = source;
    mFileHandle = source->GetFileHandle();

    const int header = source->GetFileHeaderSize();
    auto absolute = [&](int frame) { return header + source->GetFilePositionOfFrame(frame); };
    // Pages count from the start of the file, header included: byte 20000 behind a header of 44
    // lies in page 20044 / 8192 = 2.
    mFirstPage = absolute(startFrame) / kPageSize;
    mEndPage = absolute(endFrame) / kPageSize;
    mLoopPage = absolute(loopFrame) / kPageSize;
    mNextPage = mFirstPage;

    mReverse = reverse;
    mLoop = loop;
    mCompressed = source->GetCompressionType() == 1;
    mFrameBytes = source->GetNumChannels() * source->GetBytesPerSample();
    mFramesPerPage = mFrameBytes > 0 ? kPageSize / mFrameBytes : 0;
    mConstant16 = 16;
    mEnded = false;
    // A ring holds 131072 / 8192 = 16 pages, so a forward loop this short fits whole and is not
    // requested again after the end page.
    mShortLoop = mEndPage - mLoopPage < 16;
    // Frames read but not played at the loop seam: the rest of the end page and the start of the
    // loop page. With 4-byte frames, no header, end frame 49999 and loop frame 1000, that is
    // 204800 - 200000 = 4800 bytes and 4000 bytes, or 2200 frames.
    mLoopSkipFrames = loop && mFrameBytes > 0 ? ((mEndPage + 1) * kPageSize - absolute(endFrame + 1) +
                                                 absolute(loopFrame) - mLoopPage * kPageSize) /
                                                    mFrameBytes
                                              : 0;
    // Cached frames add to the buffered time, not to the fill, so the minimum of bytes is still
    // requested.
    RequestReadPages(rate, mFrameBytes * cachedFrames);
}

int StreamingBuffer::RequestReadPages(int rate, int extraBytes)
{
    // A rate of 0 or less would divide by zero below; such a stream is refused.
    if (rate <= 0 || mManager == nullptr || mFrameBytes <= 0)
        return -1;
    const float r = static_cast<float>(rate) / static_cast<float>(kRateOne);
    const int msPerPage = static_cast<int>(mFramesPerPage / r / 48.0);
    int buffered = ConvertBytesToMs(extraBytes + mFilled.load(), r);
    const int bufferedAtStart = buffered;
    bool requested = false;
    // With 4-byte frames at rate 1 a page lasts 42 ms, so an empty ring gets 4 pages: 64 ms are
    // passed after 2, but 32767 bytes only with the fourth. At rate 4 a page lasts 10 ms and 7 are
    // needed.
    while (!mEnded)
    {
        const int filled = mFilled.load();
        if (buffered >= kMinimumBufferedMs && filled > kMinimumBufferedBytes)
            break;
        if (mSize - filled < kPageSize)
            break;
        // A refused request (the device's pool is full) is not counted as
        // filled: the page is asked for again on the next tick.
        if (mManager->RequestReadPage(mFileHandle, mIndex, mIndex * kBufferSize + mWritePosition, mNextPage,
                                      buffered, this) != 0)
            break;
        requested = true;
        mWritePosition = (mWritePosition + kPageSize) % mSize;
        // Counted when the device accepts the page, not when its data arrives.
        mFilled.fetch_add(kPageSize);
        if (mNextPage != mEndPage)
            mNextPage += mReverse ? -1 : 1;
        else if (mLoop && !mShortLoop)
            mNextPage = mLoopPage;
        else
        {
            mEnded = true;
            break;
        }
        buffered += msPerPage;
    }
    return requested ? 0 : bufferedAtStart;
}

StreamingManager* StreamingManager::GetInstance()
{
    static std::once_flag once;
    // The constructor publishes the instance itself, so the result of new is not kept, and a
    // manager made directly beforehand is used as it is.
    std::call_once(once,
                   []
                   {
                       if (sInstance.load() == nullptr)
                           new StreamingManager();
                   });
    return sInstance.load();
}

StreamingManager* StreamingManager::GetInstanceWithoutCreating()
{
    return sInstance.load();
}

StreamingManager::StreamingManager()
{
    StreamingManager* none = nullptr;
    sInstance.compare_exchange_strong(none, this);
    mFreeStack.reserve(kNumBuffers);
}

StreamingManager::~StreamingManager()
{
    std::map<std::string, FileHandle> open;
    {
        std::lock_guard<std::mutex> lock(mOpenFilesMutex);
        open.swap(mOpenFiles);
    }
    // One close per slot, whatever its count, and all before the library is shut down.
    for (const auto& [path, handle] : open)
        pvn_lib_close_file(handle.slot);
    pvn_lib_deinitilize();
    StreamingManager* self = this;
    sInstance.compare_exchange_strong(self, nullptr);
}

void StreamingManager::Initialize()
{
    // Puts every ring on the free stack, so no voice may hold one at this time. Ring 255 is taken
    // first.
    mFreeStack.clear();
    for (int i = 0; i < kNumBuffers; ++i)
    {
        mBuffers[i].InitializeBuffer(i, StreamingBuffer::kBufferSize);
        mBuffers[i].mHeld = false;
        mFreeStack.push_back(&mBuffers[i]);
    }
}

int StreamingManager::GetFileHandle(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mOpenFilesMutex);
    auto it = mOpenFiles.find(path);
    if (it == mOpenFiles.end())
        return -1;
    // Takes a reference as OpenFile does, so a successful lookup needs its own CloseFile.
    ++it->second.openCount;
    return it->second.slot;
}

namespace
{
// A slot of the streaming device on a regular file, or -1.
int OpenSlot(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return pvn_lib_open_file(path.c_str());
}
} // namespace

int StreamingManager::OpenFile(const std::string& path)
{
    // Held across the device call, so two threads asking for a new path share one slot instead of
    // opening two.
    std::lock_guard<std::mutex> lock(mOpenFilesMutex);
    auto it = mOpenFiles.find(path);
    if (it != mOpenFiles.end())
    {
        ++it->second.openCount;
        return it->second.slot;
    }
    const int slot = OpenSlot(path);
    if (slot < 0)
        return -1;
    mOpenFiles[path] = FileHandle{slot, 1};
    return slot;
}

bool StreamingManager::CloseFile(int slot)
{
    {
        std::lock_guard<std::mutex> lock(mOpenFilesMutex);
        auto it = std::find_if(mOpenFiles.begin(), mOpenFiles.end(),
                               [slot](const auto& entry) { return entry.second.slot == slot; });
        if (it == mOpenFiles.end())
            return false;
        if (--it->second.openCount > 0)
            return true;
        // The entry goes first, so OpenFile cannot hand out the slot while it is being closed.
        mOpenFiles.erase(it);
    }
    pvn_lib_close_file(slot);
    return true;
}

int StreamingManager::ReopenFile(const std::string& path, int& retired)
{
    retired = -1;
    std::lock_guard<std::mutex> lock(mOpenFilesMutex);
    const int slot = OpenSlot(path);
    if (slot < 0)
        return -1;
    auto it = mOpenFiles.find(path);
    if (it == mOpenFiles.end())
    {
        mOpenFiles[path] = FileHandle{slot, 1};
        return slot;
    }
    retired = it->second.slot;
    // The count stays, but holders must switch to the new slot: CloseFile looks up the current
    // slot, not the retired one.
    it->second.slot = slot;
    return slot;
}

void StreamingManager::CloseRetiredFile(int slot)
{
    if (slot >= 0)
        pvn_lib_close_file(slot);
}

size_t StreamingManager::GetNumOpenFiles()
{
    std::lock_guard<std::mutex> lock(mOpenFilesMutex);
    return mOpenFiles.size();
}

StreamingBuffer* StreamingManager::InitializeBuffer(StreamedSampleSource* source, int startFrame,
                                                    int endFrame, bool loop, int loopFrame, bool reverse,
                                                    int cachedFrames, int rate)
{
    // A rate or frame size of 0 is refused here because RequestReadPages would return -1 and leave
    // a held ring with nothing queued.
    if (source == nullptr || source->GetFileHandle() == -1 || mFreeStack.empty() || rate <= 0 ||
        source->GetNumChannels() * source->GetBytesPerSample() <= 0)
        return nullptr;
    StreamingBuffer* buffer = mFreeStack.back();
    mFreeStack.pop_back();
    buffer->mHeld = true;
    buffer->Prepare(*this, source, startFrame, endFrame, loop, loopFrame, reverse, cachedFrames, rate);
    return buffer;
}

int StreamingManager::ConsumeBytesInBuffer(StreamingBuffer* buffer, int bytes, int rate)
{
    if (buffer == nullptr)
        return -1;
    if (buffer->IsEnded())
        return 1;
    const int n = std::clamp(bytes, 0, buffer->GetFilled());
    buffer->Consume(n);
    return buffer->RequestReadPages(rate, 0);
}

void StreamingManager::FreeBuffer(StreamingBuffer* buffer)
{
    // A second free would put the ring on the stack twice and give it to two voices.
    if (buffer == nullptr || !buffer->mHeld)
        return;
    // Done before the ring is handed on: pages still queued would be written into its next
    // holder's data. Cancelled pages also come off the listeners' count, so 3 of them report
    // -24576.
    const int cancelled = pvn_lib_cancel_requests(buffer->mFileHandle, buffer->mIndex);
    if (cancelled > 0)
        Notify(&Listener::BytesRead, -StreamingBuffer::kPageSize * cancelled);
    buffer->mSource = nullptr;
    buffer->mHeld = false;
    mFreeStack.push_back(buffer);
}

int StreamingManager::RequestReadPage(int slot, int ownerKey, int destinationOffset, int page, int deadlineMs,
                                      StreamingBuffer* /*buffer*/)
{
    const int result = pvn_lib_enter_request(slot, page, destinationOffset, deadlineMs * 1000, ownerKey);
    // Only pages the device accepted count as read.
    if (result == 0)
        Notify(&Listener::BytesRead, StreamingBuffer::kPageSize);
    return result;
}

void StreamingManager::CancelReadPages(int slot, int ownerKey)
{
    const int cancelled = pvn_lib_cancel_requests(slot, ownerKey);
    if (cancelled > 0)
        Notify(&Listener::BytesRead, -StreamingBuffer::kPageSize * cancelled);
}

void StreamingManager::AddListener(Listener* listener)
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    if (listener != nullptr && std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void StreamingManager::RemoveListener(Listener* listener)
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}

void StreamingManager::Notify(void (Listener::*member)(int), int value)
{
    // Listeners run under the lock: they must not add or remove listeners from the callback, and
    // once RemoveListener returns, no call to that listener is still running.
    std::lock_guard<std::mutex> lock(mListenersMutex);
    for (Listener* listener : mListeners)
        (listener->*member)(value);
}
} // namespace Quorvane
