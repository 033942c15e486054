#pragma once

#include <FLAC++/decoder.h>

#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Quorvane
{

class Chunk;
class InstallProgressNotifier;

struct FlacSampleBlock
{
    static constexpr int Capacity = 65536;
    std::int32_t count = 0;
    std::int16_t samples[Capacity];
};

// Hands a FLAC stream from the install thread to a decode thread, and the
// decoded sample blocks on to a write thread.
class FlacPipe
{
  public:
    static constexpr int BlockCount = 32;
    static constexpr std::uint32_t RingSize = 16777216;

    enum Status
    {
        New = 0,
        Running = 1,
        Aborted = -1,
        Done = 2
    };
    enum DecodeState
    {
        NotStarted = 0,
        Decoding = 1,
        Finished = 2
    };

    FlacPipe();
    ~FlacPipe();
    FlacPipe(const FlacPipe&) = delete;
    FlacPipe& operator=(const FlacPipe&) = delete;

    void openInput();
    int writeBytes(const char* data, int length);
    int readBytes(char* buffer, unsigned length);
    bool putSamples(const std::int32_t samples[], int count);
    FlacSampleBlock* nextFilledBlock();
    void releaseBlock(FlacSampleBlock* block);
    void closeInput();
    void finishDecoding();
    void abort();

    bool isInputClosed();
    int filledCount();
    bool allFilled();
    FlacSampleBlock* takeFreeBlockNoWait();
    void returnBlockNoWake(FlacSampleBlock* block);

    int status();
    void setStatus(int status);
    int decodeState();
    void setDecodeState(int state);

  private:
    bool aborted() const { return mStatus == Aborted; }

    FlacSampleBlock* mFreeQueue[BlockCount] = {};
    std::uint32_t mFreeWrite = 0, mFreeRead = 0;
    FlacSampleBlock* mFilledQueue[BlockCount] = {};
    std::uint32_t mFilledWrite = 0, mFilledRead = 0;
    std::unique_ptr<char[]> mRing;
    std::uint32_t mRingWritten = 0, mRingRead = 0;
    int mInputOpen = 0;
    int mDecodeState = NotStarted;
    int mStatus = New;

    std::mutex mRingMutex;
    std::mutex mQueueMutex;
    std::condition_variable mRingHasData, mRingHasSpace, mFilledAvailable, mFreeAvailable;
};

class FlacDecoder : public FLAC::Decoder::Stream
{
  public:
    FlacDecoder(Chunk* chunk, FlacPipe* pipe);
    bool isUsable() const { return is_valid(); }
    bool start();
    bool decodeAll();

    std::uint64_t totalSamples() const { return mTotalSamples; }
    unsigned channels() const { return mChannels; }
    unsigned bitsPerSample() const { return mBitsPerSample; }

  protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) override;
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

  private:
    std::uint64_t mTotalSamples = 0;
    unsigned mSampleRate = 0;
    unsigned mChannels = 0;
    unsigned mBitsPerSample = 0;
    int mError = 0;
    bool mStreamInfoSeen = false;
    std::uint64_t mDecodedSamples = 0;
    FlacPipe* mPipe;
};

class FlacDecodeThread : public QThread
{
  public:
    FlacDecodeThread(Chunk* chunk, FlacPipe* pipe) : mChunk(chunk), mPipe(pipe) {}

  protected:
    void run() override;

  private:
    Chunk* mChunk;
    FlacPipe* mPipe;
};

class FlacWriteThread : public QThread
{
  public:
    FlacWriteThread(FlacPipe* pipe, int fd, InstallProgressNotifier* notifier)
        : mNotifier(notifier), mPipe(pipe), mFd(fd)
    {
    }

  protected:
    void run() override;

  private:
    InstallProgressNotifier* mNotifier;
    FlacPipe* mPipe;
    int mFd;
};

} // namespace Quorvane
