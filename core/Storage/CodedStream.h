#pragma once

#include <memory>
#include <string>

namespace google::protobuf
{
class MessageLite;
namespace io
{
class CodedInputStream;
class CodedOutputStream;
class FileInputStream;
class FileOutputStream;
} // namespace io
} // namespace google::protobuf

namespace Quorvane
{

// Reads a file or a memory buffer through the protocol-buffer coded stream,
// with the framing of object files: a sized message is a 4-byte little-endian
// length followed by that many bytes. Positions are signed 32-bit.
class CodedStreamInput
{
  public:
    CodedStreamInput();
    virtual ~CodedStreamInput();

    CodedStreamInput(const CodedStreamInput&) = delete;
    CodedStreamInput& operator=(const CodedStreamInput&) = delete;

    // Reads end at the file's end as it was when opened.
    bool Open(const std::string& path, int offset);
    // No copy: the memory must outlive the stream.
    bool OpenBuffer(const void* data, int length);
    void UseFileDescriptor(int fileDescriptor, bool closeOnDestroy);

    bool ReadMessage(int length, google::protobuf::MessageLite& message);
    bool ReadSizedMessage(google::protobuf::MessageLite& message);
    bool SkipSizedMessage();

    bool ReadRaw(void* buffer, int length);
    bool ReadLittleEndian32(unsigned int* value);
    bool Skip(int count);
    // Moves forward to an absolute offset; never backwards.
    bool SkipTo(int offset);
    // Absolute offset in the file (or buffer) of the next byte to read.
    int Tell() const;
    // Bytes left before the end of the data; -1 when the end is not known.
    int BytesRemaining() const;
    bool IsOpen() const { return mCodedStream != nullptr; }

  private:
    void Reset();

    int mFileDescriptor = -1;
    bool mCloseOnDestroy = true;
    std::unique_ptr<google::protobuf::io::FileInputStream> mFileStream;
    std::unique_ptr<google::protobuf::io::CodedInputStream> mCodedStream;
    int mStartOffset = 0;
};

// Writes a file through the protocol-buffer coded stream. Every write error
// (a full medium, a failed close) is remembered and reported by Close.
class CodedStreamOutput
{
  public:
    CodedStreamOutput();
    virtual ~CodedStreamOutput();

    CodedStreamOutput(const CodedStreamOutput&) = delete;
    CodedStreamOutput& operator=(const CodedStreamOutput&) = delete;

    bool DoOpen(const std::string& path, int offset, bool truncate, bool createDirectories);
    // Writes a temporary file beside path; a successful Close syncs it and
    // renames it over path. Until then, or when any write fails, path keeps
    // its old content, and the temporary file is removed.
    bool OpenReplacement(const std::string& path, bool createDirectories);
    void UseFileDescriptor(int fileDescriptor, bool closeOnDestroy);

    bool WriteMessage(const google::protobuf::MessageLite& message);
    bool WriteSizedMessage(const google::protobuf::MessageLite& message);
    bool WriteRaw(const void* data, int length);
    bool WriteLittleEndian32(unsigned int value);
    // Writes out what is buffered first, so the cut applies to the final bytes.
    bool Truncate(int length);
    int Tell() const;

    // Writes out the buffers and closes the descriptor; false when any write
    // since opening failed.
    bool Close();
    // Drops a replacement without touching its target; a plain file is closed.
    void Abandon();
    bool HadError() const;

  private:
    bool Flush();
    bool CloseDescriptor();

    int mFileDescriptor = -1;
    bool mCloseOnDestroy = true;
    std::unique_ptr<google::protobuf::io::FileOutputStream> mFileStream;
    std::unique_ptr<google::protobuf::io::CodedOutputStream> mCodedStream;
    int mStartOffset = 0;
    bool mFailed = false;
    // The first system error of a replacement write, for its report.
    int mErrorNumber = 0;
    // Set while a replacement is open.
    std::string mReplacedPath;
    std::string mTemporaryPath;
};

} // namespace Quorvane
