#pragma once

#include <atomic>

namespace Quorvane
{

// A readable byte stream.
class DataStreamReadBase
{
  public:
    // Any value other than the first two counts as from the end.
    enum SeekOrigin
    {
        FromStart = 0,
        FromCurrent = 1,
        FromEnd = 2
    };

    virtual ~DataStreamReadBase() = default;

    virtual void Close() {}
    virtual int GetSize() = 0;
    virtual bool Seek(int offset, SeekOrigin origin) = 0;
    virtual int Tell() = 0;
    virtual bool Read(void* buffer, unsigned count) = 0;
};

// A writable byte stream.
class DataStreamWriteBase
{
  public:
    enum SeekOrigin
    {
        FromStart = 0,
        FromCurrent = 1,
        FromEnd = 2
    };

    virtual ~DataStreamWriteBase() = default;

    virtual void Close() {}
    virtual bool Seek(int offset, SeekOrigin origin) = 0;
    virtual int Tell() = 0;
    virtual bool Write(const void* buffer, unsigned count) = 0;
};

// A file read through a POSIX descriptor; a failed open may be retried by the
// class-wide error handler.
class BinaryFileRead : public DataStreamReadBase
{
  public:
    class ErrorHandler
    {
      public:
        virtual ~ErrorHandler() = default;
        // True asks the reader to try opening again.
        virtual bool HandleOpenFailure(BinaryFileRead& reader, const char* path) = 0;
    };

    BinaryFileRead() = default;
    ~BinaryFileRead() override;

    BinaryFileRead(const BinaryFileRead&) = delete;
    BinaryFileRead& operator=(const BinaryFileRead&) = delete;

    bool Open(const char* path);
    void Close() override;
    int GetSize() override { return mSize; }
    bool Seek(int offset, SeekOrigin origin) override;
    int Tell() override;
    // True only when exactly count bytes arrived.
    bool Read(void* buffer, unsigned count) override;

    // Null installs the built-in handler, which never retries.
    static void SetErrorHandler(ErrorHandler* handler);

  private:
    int mFileDescriptor = -1;
    int mSize = 0;

    static std::atomic<ErrorHandler*> sErrorHandler;
};

class BinaryFileWrite : public DataStreamWriteBase
{
  public:
    BinaryFileWrite() = default;
    ~BinaryFileWrite() override;

    BinaryFileWrite(const BinaryFileWrite&) = delete;
    BinaryFileWrite& operator=(const BinaryFileWrite&) = delete;

    // Creates or truncates the file.
    bool Open(const char* path);
    // False when the close itself failed (data may not have reached the medium).
    bool CloseChecked();
    void Close() override { CloseChecked(); }
    bool Seek(int offset, SeekOrigin origin) override;
    int Tell() override;
    // True only when all count bytes were written.
    bool Write(const void* buffer, unsigned count) override;

  private:
    int mFileDescriptor = -1;
};

} // namespace Quorvane
