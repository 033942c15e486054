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
    bool aborted() const { return status_ == Aborted; }

    FlacSampleBlock* freeQueue_[BlockCount] = {};
    std::uint32_t freeWrite_ = 0, freeRead_ = 0;
    FlacSampleBlock* filledQueue_[BlockCount] = {};
    std::uint32_t filledWrite_ = 0, filledRead_ = 0;
    std::unique_ptr<char[]> ring_;
    std::uint32_t ringWritten_ = 0, ringRead_ = 0;
    int inputOpen_ = 0;
    int decodeState_ = NotStarted;
    int status_ = New;

    std::mutex ringMutex_;
    std::mutex queueMutex_;
    std::condition_variable ringHasData_, ringHasSpace_, filledAvailable_, freeAvailable_;
};

class FlacDecoder : public FLAC::Decoder::Stream
{
  public:
    FlacDecoder(Chunk* chunk, FlacPipe* pipe);
    bool isUsable() const { return is_valid(); }
    bool start();
    bool decodeAll();

    std::uint64_t totalSamples() const { return totalSamples_; }
    unsigned channels() const { return channels_; }
    unsigned bitsPerSample() const { return bitsPerSample_; }

  protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) override;
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

  private:
    std::uint64_t totalSamples_ = 0;
    unsigned sampleRate_ = 0;
    unsigned channels_ = 0;
    unsigned bitsPerSample_ = 0;
    int error_ = 0;
    bool streamInfoSeen_ = false;
    std::uint64_t decodedSamples_ = 0;
    Chunk* chunk_;
    FlacPipe* pipe_;
};

class FlacDecodeThread : public QThread
{
  public:
    FlacDecodeThread(Chunk* chunk, FlacPipe* pipe) : chunk_(chunk), pipe_(pipe) {}

  protected:
    void run() override;

  private:
    Chunk* chunk_;
    FlacPipe* pipe_;
};

class FlacWriteThread : public QThread
{
  public:
    FlacWriteThread(FlacPipe* pipe, int fd, InstallProgressNotifier* notifier)
        : notifier_(notifier), pipe_(pipe), fd_(fd)
    {
    }

  protected:
    void run() override;

  private:
    InstallProgressNotifier* notifier_;
    FlacPipe* pipe_;
    int fd_;
};

} // namespace Quorvane
