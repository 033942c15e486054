#pragma once

#include "Engine/StreamedSampleSource.h"
#include "Util/DeletedAtShutdown.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{
// A ring of bytes: pages go in at the write position, the DSP takes them
// from the read position. The fill count is shared with nothing else but is
// kept with full barriers, as the voice code reads it.
class CircularBuffer
{
  public:
    virtual ~CircularBuffer() = default;

    void Consume(int bytes);
    int GetSize() const { return mSize; }
    int GetWritePosition() const { return mWritePosition; }
    int GetReadPosition() const { return mReadPosition; }
    int GetFilled() const { return mFilled.load(); }

  protected:
    int32_t mSize = 0;
    int32_t mWritePosition = 0;
    int32_t mReadPosition = 0;
    std::atomic<int32_t> mFilled{0};
};

class StreamingManager;

// One of the 256 ring buffers of the streaming area, held by one voice.
class StreamingBuffer : public CircularBuffer
{
  public:
    static constexpr int kPageSize = 8192;
    static constexpr int kBufferSize = 0x20000;
    static constexpr int kMinimumBufferedMs = 64;
    static constexpr int kMinimumBufferedBytes = 32767;
    // Rates are source frames per output sample with 26 fraction bits.
    static constexpr int kRateOne = 1 << 26;

    StreamingBuffer() = default;

    void InitializeBuffer(int index, int size);
    void Prepare(StreamingManager& manager, StreamedSampleSource* source, int startFrame, int endFrame,
                 bool loop, int loopFrame, bool reverse, int cachedFrames, int rate);
    // Requests pages until enough is queued. The buffered time in ms when
    // nothing was requested, 0 when pages were, -1 for a rate of 0 or less.
    int RequestReadPages(int rate, int extraBytes);
    int ConvertBytesToMs(int bytes, float rate) const;

    StreamedSampleSource* GetSource() const { return mSource; }
    int GetIndex() const { return mIndex; }
    int GetFileHandle() const { return mFileHandle; }
    int GetNextPage() const { return mNextPage; }
    int GetFirstPage() const { return mFirstPage; }
    int GetEndPage() const { return mEndPage; }
    int GetLoopPage() const { return mLoopPage; }
    int GetLoopSkipFrames() const { return mLoopSkipFrames; }
    int GetFramesPerPage() const { return mFramesPerPage; }
    bool IsShortLoop() const { return mShortLoop; }
    bool IsLoop() const { return mLoop; }
    bool IsReverse() const { return mReverse; }
    bool IsCompressed() const { return mCompressed; }
    bool IsEnded() const { return mEnded; }

  private:
    friend class StreamingManager;

    StreamingManager* mManager = nullptr;
    StreamedSampleSource* mSource = nullptr;
    int32_t mIndex = 0;
    int32_t mFileHandle = -1;
    int32_t mNextPage = 0;
    int32_t mFirstPage = 0;
    int32_t mEndPage = 0;
    int32_t mLoopPage = 0;
    int32_t mLoopSkipFrames = 0;
    int32_t mFramesPerPage = 0;
    int32_t mConstant16 = 0;
    int32_t mFrameBytes = 0;
    bool mShortLoop = false;
    bool mLoop = false;
    bool mReverse = false;
    bool mCompressed = false;
    bool mEnded = false;
    bool mHeld = false;
};

// The 256 streaming buffers, the files open on the streaming device and the
// listeners that count streamed bytes. Buffers are taken, fed and freed on
// the sub-rate thread only; files are opened and closed from any thread.
class StreamingManager : public DeletedAtShutdown
{
  public:
    static constexpr int kNumBuffers = 256;

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void BytesRead(int /*bytes*/) {}
    };

    struct FileHandle
    {
        int slot;
        int openCount;
    };

    // The manager of the system, created on first use.
    static StreamingManager* GetInstance();
    static StreamingManager* GetInstanceWithoutCreating();

    StreamingManager();
    ~StreamingManager() override;

    void Initialize();

    int OpenFile(const std::string& path);
    int GetFileHandle(const std::string& path);
    bool CloseFile(int slot);
    // A new slot on the file that takes over the path's references, so that
    // a file rewritten in place is read again from its new contents with no
    // moment without a slot: the slot the path had is handed out in retired
    // (-1 when it had none), still open for whoever reads it, and closed by
    // CloseRetiredFile. -1 when the file cannot be opened; nothing changes then.
    int ReopenFile(const std::string& path, int& retired);
    void CloseRetiredFile(int slot);

    StreamingBuffer* InitializeBuffer(StreamedSampleSource* source, int startFrame, int endFrame, bool loop,
                                      int loopFrame, bool reverse, int cachedFrames, int rate);
    int ConsumeBytesInBuffer(StreamingBuffer* buffer, int bytes, int rate);
    void FreeBuffer(StreamingBuffer* buffer);

    int RequestReadPage(int slot, int ownerKey, int destinationOffset, int page, int deadlineMs,
                        StreamingBuffer* buffer);
    void CancelReadPages(int slot, int ownerKey);

    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);
    void Notify(void (Listener::*member)(int), int value);

    StreamingBuffer& GetBuffer(int index) { return mBuffers[index]; }
    size_t GetNumFreeBuffers() const { return mFreeStack.size(); }
    size_t GetNumOpenFiles();

  private:
    static std::atomic<StreamingManager*> sInstance;

    std::map<std::string, FileHandle> mOpenFiles;
    StreamingBuffer mBuffers[kNumBuffers];
    std::vector<StreamingBuffer*> mFreeStack;
    std::mutex mOpenFilesMutex;
    std::vector<Listener*> mListeners;
    std::mutex mListenersMutex;
};
} // namespace Quorvane
