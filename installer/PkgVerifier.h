#pragma once

#include "installer/CompositeFile.h"

namespace Quorvane
{

class IPkgVerifier
{
  public:
    virtual ~IPkgVerifier() = default;
    virtual bool verify(CompositeFile& file) = 0;
    virtual qint64 bytesVerified() const = 0;
    virtual qint64 bytesToVerify() const = 0;
};

class DoNothingVerifier : public IPkgVerifier
{
  public:
    bool verify(CompositeFile&) override { return true; }
    qint64 bytesVerified() const override { return 0; }
    qint64 bytesToVerify() const override { return 0; }
};

// Compares the package's 16-byte head with the MD5 of everything behind it.
class Md5HeadVerifier : public IPkgVerifier
{
  public:
    bool verify(CompositeFile& file) override;
    qint64 bytesVerified() const override { return mVerified; }
    qint64 bytesToVerify() const override { return mTotal; }

  private:
    qint64 mVerified = 0;
    qint64 mTotal = 0;
};

} // namespace Quorvane
