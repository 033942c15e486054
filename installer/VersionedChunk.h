#pragma once

#include "installer/Chunk.h"

namespace Quorvane
{

// A chunk whose payload starts with a two-byte format version.
class VersionedChunk : public Chunk
{
  public:
    explicit VersionedChunk(quint32 type) : Chunk(type) {}
    VersionedChunk(quint32 type, quint8 major, quint8 minor) : Chunk(type), mMajor(major), mMinor(minor) {}

    virtual bool isVersionSupported(quint8 major, quint8 minor) const = 0;

    bool writeVersion(CompositeFile& file);
    bool readVersion(PayloadWindow& window);
    quint8 majorVersion() const { return mMajor; }
    quint8 minorVersion() const { return mMinor; }

  private:
    quint8 mMajor = 255;
    quint8 mMinor = 255;
};

} // namespace Quorvane
