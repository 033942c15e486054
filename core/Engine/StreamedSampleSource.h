#pragma once

#include <cstdint>

namespace Quorvane
{
// What streaming needs of a sample's data source. The sample banks'
// SampleDataSourceBase implements it; the streaming layer sits below them.
class StreamedSampleSource
{
  public:
    virtual ~StreamedSampleSource() = default;
    // The streaming device's file slot of the sample's file, or -1.
    virtual int GetFileHandle() const = 0;
    virtual int GetFileHeaderSize() const = 0;
    // Byte position of a frame in the file's data, the header not counted.
    virtual int GetFilePositionOfFrame(int frame) const = 0;
    // 1 = compressed.
    virtual int GetCompressionType() const = 0;
    virtual int GetNumChannels() const = 0;
    virtual int GetBytesPerSample() const = 0;
};
} // namespace Quorvane
