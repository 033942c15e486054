#pragma once

#include "installer/CompositeFile.h"

#include <QString>

namespace Quorvane
{

// The bytes of one chunk payload. Every read of package data goes through a
// window so a lying size or a missing terminator can never reach past the
// payload it belongs to.
class PayloadWindow
{
  public:
    // The payload starts at the file's current position.
    PayloadWindow(CompositeFile& file, qint64 size);

    CompositeFile& file() { return mFile; }
    qint64 size() const { return mEnd - mStart; }
    qint64 remaining() const;
    // Whether the whole payload lies inside the file.
    bool fits() const { return mEnd <= mFile.size(); }

    qint64 read(char* data, qint64 maxSize);
    bool readExact(void* data, qint64 size);
    // A NUL-terminated Latin-1 string; the bytes consumed (terminator
    // included), or -1 when no terminator lies inside the window.
    int readString(QString& out);
    bool skip(qint64 size);
    // Moves behind the payload and its padding, whatever was consumed.
    bool finish();

  private:
    CompositeFile& mFile;
    qint64 mStart;
    qint64 mEnd;
};

} // namespace Quorvane
