#include "installer/FlacPipe.h"

#include "installer/InstallProgressNotifier.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Quorvane
{

FlacPipe::FlacPipe() : ring_(new char[RingSize])
{
    for (int i = 0; i < BlockCount; ++i)
        freeQueue_[freeWrite_++ % BlockCount] = new FlacSampleBlock();
}

FlacPipe::~FlacPipe()
{
    // Blocks still queued as filled after an abort are owned here as well.
    while (freeRead_ != freeWrite_)
        delete freeQueue_[freeRead_++ % BlockCount];
    while (filledRead_ != filledWrite_)
        delete filledQueue_[filledRead_++ % BlockCount];
}

void FlacPipe::openInput()
{
    std::lock_guard lock(ringMutex_);
    inputOpen_ = 1;
}

int FlacPipe::writeBytes(const char* data, int length)
{
    std::unique_lock lock(ringMutex_);
    while (RingSize - (ringWritten_ - ringRead_) == 0)
    {
        if (aborted())
            return -1;
        ringHasSpace_.wait(lock);
    }
    if (aborted())
        return -1;
    const std::uint32_t space = RingSize - (ringWritten_ - ringRead_);
    const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(std::max(length, 0)), space);
    const std::uint32_t at = ringWritten_ & (RingSize - 1);
    const std::uint32_t first = std::min(n, RingSize - at);
    std::memcpy(ring_.get() + at, data, first);
    std::memcpy(ring_.get(), data + first, n - first);
    ringWritten_ += n;
    ringHasData_.notify_one();
    return int(n);
}

int FlacPipe::readBytes(char* buffer, unsigned length)
{
    std::unique_lock lock(ringMutex_);
    while (ringWritten_ == ringRead_)
    {
        if (aborted())
            return -1;
        if (!inputOpen_)
            return 0;
        ringHasData_.wait(lock);
    }
    if (aborted())
        return -1;
    const std::uint32_t n = std::min<std::uint32_t>(length, ringWritten_ - ringRead_);
    const std::uint32_t at = ringRead_ & (RingSize - 1);
    const std::uint32_t first = std::min(n, RingSize - at);
    std::memcpy(buffer, ring_.get() + at, first);
    std::memcpy(buffer + first, ring_.get(), n - first);
    ringRead_ += n;
    ringHasSpace_.notify_one();
    return int(n);
}

bool FlacPipe::putSamples(const std::int32_t samples[], int count)
{
    if (count < 0 || count > FlacSampleBlock::Capacity)
        return false;
    std::unique_lock lock(queueMutex_);
    while (freeRead_ == freeWrite_)
    {
        if (aborted())
            return false;
        freeAvailable_.wait(lock);
    }
    if (aborted())
        return false;
    FlacSampleBlock* block = freeQueue_[freeRead_++ % BlockCount];
    lock.unlock();
    for (int i = 0; i < count; ++i)
        block->samples[i] = static_cast<std::int16_t>(samples[i]);
    block->count = count;
    lock.lock();
    filledQueue_[filledWrite_++ % BlockCount] = block;
    filledAvailable_.notify_one();
    return true;
}

FlacSampleBlock* FlacPipe::nextFilledBlock()
{
    std::unique_lock lock(queueMutex_);
    while (filledRead_ == filledWrite_)
    {
        if (aborted() || decodeState_ == Finished)
            return nullptr;
        filledAvailable_.wait(lock);
    }
    if (aborted())
        return nullptr;
    return filledQueue_[filledRead_++ % BlockCount];
}

void FlacPipe::releaseBlock(FlacSampleBlock* block)
{
    std::lock_guard lock(queueMutex_);
    block->count = 0;
    freeQueue_[freeWrite_++ % BlockCount] = block;
    freeAvailable_.notify_one();
}

void FlacPipe::returnBlockNoWake(FlacSampleBlock* block)
{
    std::lock_guard lock(queueMutex_);
    block->count = 0;
    freeQueue_[freeWrite_++ % BlockCount] = block;
}

FlacSampleBlock* FlacPipe::takeFreeBlockNoWait()
{
    std::lock_guard lock(queueMutex_);
    if (freeRead_ == freeWrite_)
        return nullptr;
    return freeQueue_[freeRead_++ % BlockCount];
}

void FlacPipe::closeInput()
{
    std::lock_guard lock(ringMutex_);
    inputOpen_ = 0;
    ringHasData_.notify_all();
}

void FlacPipe::finishDecoding()
{
    std::lock_guard lock(queueMutex_);
    decodeState_ = Finished;
    filledAvailable_.notify_all();
}

void FlacPipe::abort()
{
    {
        std::scoped_lock lock(ringMutex_, queueMutex_);
        status_ = Aborted;
        inputOpen_ = 0;
    }
    {
        std::lock_guard lock(ringMutex_);
        ringHasData_.notify_all();
        ringHasSpace_.notify_all();
    }
    {
        std::lock_guard lock(queueMutex_);
        filledAvailable_.notify_all();
        freeAvailable_.notify_all();
    }
}

bool FlacPipe::isInputClosed()
{
    std::lock_guard lock(ringMutex_);
    return inputOpen_ == 0;
}

int FlacPipe::filledCount()
{
    std::lock_guard lock(queueMutex_);
    return int(filledWrite_ - filledRead_);
}

bool FlacPipe::allFilled()
{
    return filledCount() == BlockCount;
}

int FlacPipe::status()
{
    std::scoped_lock lock(ringMutex_, queueMutex_);
    return status_;
}

void FlacPipe::setStatus(int status)
{
    std::scoped_lock lock(ringMutex_, queueMutex_);
    if (status_ != Aborted)
        status_ = status;
}

int FlacPipe::decodeState()
{
    std::lock_guard lock(queueMutex_);
    return decodeState_;
}

void FlacPipe::setDecodeState(int state)
{
    std::lock_guard lock(queueMutex_);
    decodeState_ = state;
}

// ---- decoder ---------------------------------------------------------------

FlacDecoder::FlacDecoder(Chunk* chunk, FlacPipe* pipe) : chunk_(chunk), pipe_(pipe) {}

bool FlacDecoder::start()
{
    set_md5_checking(false);
    return init() == FLAC__STREAM_DECODER_INIT_STATUS_OK;
}

bool FlacDecoder::decodeAll()
{
    const bool decoded = process_until_end_of_stream();
    const bool finished = finish();
    // A stream cut at a frame boundary decodes cleanly; the sample count
    // its header promised tells the difference.
    const bool complete = totalSamples_ == 0 || decodedSamples_ == totalSamples_;
    return decoded && finished && error_ == 0 && streamInfoSeen_ && complete;
}

::FLAC__StreamDecoderReadStatus FlacDecoder::read_callback(FLAC__byte buffer[], size_t* bytes)
{
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    const int n =
        pipe_->readBytes(reinterpret_cast<char*>(buffer), unsigned(std::min<size_t>(*bytes, 1u << 30)));
    if (n == 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    if (n < 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = size_t(n);
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

::FLAC__StreamDecoderWriteStatus FlacDecoder::write_callback(const ::FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[])
{
    // Items are stored as one channel of 16-bit samples; anything else
    // cannot give back the item's bytes.
    if (error_ || !streamInfoSeen_ || frame->header.channels != 1 || frame->header.bits_per_sample != 16)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (!pipe_->putSamples(buffer[0], int(frame->header.blocksize)))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    decodedSamples_ += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacDecoder::metadata_callback(const ::FLAC__StreamMetadata* metadata)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    totalSamples_ = metadata->data.stream_info.total_samples;
    sampleRate_ = metadata->data.stream_info.sample_rate;
    channels_ = metadata->data.stream_info.channels;
    bitsPerSample_ = metadata->data.stream_info.bits_per_sample;
    streamInfoSeen_ = true;
    if (channels_ != 1 || bitsPerSample_ != 16)
        error_ = 1;
}

void FlacDecoder::error_callback(::FLAC__StreamDecoderErrorStatus)
{
    error_ = 1;
}

// ---- threads ---------------------------------------------------------------

void FlacDecodeThread::run()
{
    auto decoder = std::make_unique<FlacDecoder>(chunk_, pipe_);
    if (decoder->isUsable() && decoder->start())
    {
        pipe_->setDecodeState(FlacPipe::Decoding);
        if (decoder->decodeAll())
        {
            pipe_->finishDecoding();
            return;
        }
    }
    pipe_->abort();
}

void FlacWriteThread::run()
{
    while (FlacSampleBlock* block = pipe_->nextFilledBlock())
    {
        const qint64 bytes = qint64(block->count) * 2;
        const char* data = reinterpret_cast<const char*>(block->samples);
        qint64 done = 0;
        while (done < bytes)
        {
            const ssize_t written = ::write(fd_, data + done, std::size_t(bytes - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                pipe_->releaseBlock(block);
                pipe_->abort();
                return;
            }
            done += written;
        }
        if (bytes > 0 && notifier_)
            notifier_->notify(bytes);
        pipe_->releaseBlock(block);
    }
}

} // namespace Quorvane
