#include "installer/FlacPipe.h"

#include "installer/InstallProgressNotifier.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Quorvane
{

FlacPipe::FlacPipe() : mRing(new char[RingSize])
{
    for (int i = 0; i < BlockCount; ++i)
        mFreeQueue[mFreeWrite++ % BlockCount] = new FlacSampleBlock();
}

FlacPipe::~FlacPipe()
{
    // Blocks still queued as filled after an abort are owned here as well.
    while (mFreeRead != mFreeWrite)
        delete mFreeQueue[mFreeRead++ % BlockCount];
    while (mFilledRead != mFilledWrite)
        delete mFilledQueue[mFilledRead++ % BlockCount];
}

void FlacPipe::openInput()
{
    std::lock_guard lock(mRingMutex);
    mInputOpen = 1;
}

int FlacPipe::writeBytes(const char* data, int length)
{
    std::unique_lock lock(mRingMutex);
    while (RingSize - (mRingWritten - mRingRead) == 0)
    {
        if (aborted())
            return -1;
        mRingHasSpace.wait(lock);
    }
    if (aborted())
        return -1;
    const std::uint32_t space = RingSize - (mRingWritten - mRingRead);
    const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(std::max(length, 0)), space);
    const std::uint32_t at = mRingWritten & (RingSize - 1);
    const std::uint32_t first = std::min(n, RingSize - at);
    std::memcpy(mRing.get() + at, data, first);
    std::memcpy(mRing.get(), data + first, n - first);
    mRingWritten += n;
    mRingHasData.notify_one();
    return int(n);
}

int FlacPipe::readBytes(char* buffer, unsigned length)
{
    std::unique_lock lock(mRingMutex);
    while (mRingWritten == mRingRead)
    {
        if (aborted())
            return -1;
        if (!mInputOpen)
            return 0;
        mRingHasData.wait(lock);
    }
    if (aborted())
        return -1;
    const std::uint32_t n = std::min<std::uint32_t>(length, mRingWritten - mRingRead);
    const std::uint32_t at = mRingRead & (RingSize - 1);
    const std::uint32_t first = std::min(n, RingSize - at);
    std::memcpy(buffer, mRing.get() + at, first);
    std::memcpy(buffer + first, mRing.get(), n - first);
    mRingRead += n;
    mRingHasSpace.notify_one();
    return int(n);
}

bool FlacPipe::putSamples(const std::int32_t samples[], int count)
{
    if (count < 0 || count > FlacSampleBlock::Capacity)
        return false;
    std::unique_lock lock(mQueueMutex);
    while (mFreeRead == mFreeWrite)
    {
        if (aborted())
            return false;
        mFreeAvailable.wait(lock);
    }
    if (aborted())
        return false;
    FlacSampleBlock* block = mFreeQueue[mFreeRead++ % BlockCount];
    lock.unlock();
    for (int i = 0; i < count; ++i)
        block->samples[i] = static_cast<std::int16_t>(samples[i]);
    block->count = count;
    lock.lock();
    mFilledQueue[mFilledWrite++ % BlockCount] = block;
    mFilledAvailable.notify_one();
    return true;
}

FlacSampleBlock* FlacPipe::nextFilledBlock()
{
    std::unique_lock lock(mQueueMutex);
    while (mFilledRead == mFilledWrite)
    {
        if (aborted() || mDecodeState == Finished)
            return nullptr;
        mFilledAvailable.wait(lock);
    }
    if (aborted())
        return nullptr;
    return mFilledQueue[mFilledRead++ % BlockCount];
}

void FlacPipe::releaseBlock(FlacSampleBlock* block)
{
    std::lock_guard lock(mQueueMutex);
    block->count = 0;
    mFreeQueue[mFreeWrite++ % BlockCount] = block;
    mFreeAvailable.notify_one();
}

void FlacPipe::returnBlockNoWake(FlacSampleBlock* block)
{
    std::lock_guard lock(mQueueMutex);
    block->count = 0;
    mFreeQueue[mFreeWrite++ % BlockCount] = block;
}

FlacSampleBlock* FlacPipe::takeFreeBlockNoWait()
{
    std::lock_guard lock(mQueueMutex);
    if (mFreeRead == mFreeWrite)
        return nullptr;
    return mFreeQueue[mFreeRead++ % BlockCount];
}

void FlacPipe::closeInput()
{
    std::lock_guard lock(mRingMutex);
    mInputOpen = 0;
    mRingHasData.notify_all();
}

void FlacPipe::finishDecoding()
{
    std::lock_guard lock(mQueueMutex);
    mDecodeState = Finished;
    mFilledAvailable.notify_all();
}

void FlacPipe::abort()
{
    {
        std::scoped_lock lock(mRingMutex, mQueueMutex);
        mStatus = Aborted;
        mInputOpen = 0;
    }
    {
        std::lock_guard lock(mRingMutex);
        mRingHasData.notify_all();
        mRingHasSpace.notify_all();
    }
    {
        std::lock_guard lock(mQueueMutex);
        mFilledAvailable.notify_all();
        mFreeAvailable.notify_all();
    }
}

bool FlacPipe::isInputClosed()
{
    std::lock_guard lock(mRingMutex);
    return mInputOpen == 0;
}

int FlacPipe::filledCount()
{
    std::lock_guard lock(mQueueMutex);
    return int(mFilledWrite - mFilledRead);
}

bool FlacPipe::allFilled()
{
    return filledCount() == BlockCount;
}

int FlacPipe::status()
{
    std::scoped_lock lock(mRingMutex, mQueueMutex);
    return mStatus;
}

void FlacPipe::setStatus(int status)
{
    std::scoped_lock lock(mRingMutex, mQueueMutex);
    if (mStatus != Aborted)
        mStatus = status;
}

int FlacPipe::decodeState()
{
    std::lock_guard lock(mQueueMutex);
    return mDecodeState;
}

void FlacPipe::setDecodeState(int state)
{
    std::lock_guard lock(mQueueMutex);
    mDecodeState = state;
}

// ---- decoder ---------------------------------------------------------------

// The chunk's bytes come through the pipe.
FlacDecoder::FlacDecoder(Chunk* /*chunk*/, FlacPipe* pipe) : mPipe(pipe) {}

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
    const bool complete = mTotalSamples == 0 || mDecodedSamples == mTotalSamples;
    return decoded && finished && mError == 0 && mStreamInfoSeen && complete;
}

::FLAC__StreamDecoderReadStatus FlacDecoder::read_callback(FLAC__byte buffer[], size_t* bytes)
{
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    const int n =
        mPipe->readBytes(reinterpret_cast<char*>(buffer), unsigned(std::min<size_t>(*bytes, 1u << 30)));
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
    if (mError || !mStreamInfoSeen || frame->header.channels != 1 || frame->header.bits_per_sample != 16)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (!mPipe->putSamples(buffer[0], int(frame->header.blocksize)))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    mDecodedSamples += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacDecoder::metadata_callback(const ::FLAC__StreamMetadata* metadata)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    mTotalSamples = metadata->data.stream_info.total_samples;
    mSampleRate = metadata->data.stream_info.sample_rate;
    mChannels = metadata->data.stream_info.channels;
    mBitsPerSample = metadata->data.stream_info.bits_per_sample;
    mStreamInfoSeen = true;
    if (mChannels != 1 || mBitsPerSample != 16)
        mError = 1;
}

void FlacDecoder::error_callback(::FLAC__StreamDecoderErrorStatus)
{
    mError = 1;
}

// ---- threads ---------------------------------------------------------------

void FlacDecodeThread::run()
{
    auto decoder = std::make_unique<FlacDecoder>(mChunk, mPipe);
    if (decoder->isUsable() && decoder->start())
    {
        mPipe->setDecodeState(FlacPipe::Decoding);
        if (decoder->decodeAll())
        {
            mPipe->finishDecoding();
            return;
        }
    }
    mPipe->abort();
}

void FlacWriteThread::run()
{
    while (FlacSampleBlock* block = mPipe->nextFilledBlock())
    {
        const qint64 bytes = qint64(block->count) * 2;
        const char* data = reinterpret_cast<const char*>(block->samples);
        qint64 done = 0;
        while (done < bytes)
        {
            const ssize_t written = ::write(mFd, data + done, std::size_t(bytes - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                mPipe->releaseBlock(block);
                mPipe->abort();
                return;
            }
            done += written;
        }
        if (bytes > 0 && mNotifier)
            mNotifier->notify(bytes);
        mPipe->releaseBlock(block);
    }
}

} // namespace Quorvane
