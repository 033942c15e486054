#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace Quorvane
{

// The block of on-chip RAM through which the boot side hands an update to
// the installer and the installer reports success back. Mapped anew for
// each use and released afterwards.
class UpdateHandoverBlock
{
  public:
    static constexpr std::size_t BlockSize = 0x10000;
    static constexpr std::size_t MaxTextSize = 2048;

    UpdateHandoverBlock() = default;
    ~UpdateHandoverBlock();
    UpdateHandoverBlock(const UpdateHandoverBlock&) = delete;
    UpdateHandoverBlock& operator=(const UpdateHandoverBlock&) = delete;

    bool map();
    void unmap();

    bool readParameters(QString& path, QString& log, int& flags);
    bool readShortParameters(QString& path, QString& log);
    bool writeParameters(const QString& path, const QString& log, int word16, int flags);
    bool writeShortParameters(const QString& path, const QString& log);
    bool writeSuccessTag();

    // Field accessors over the cursor; each advances it by what it moved.
    void startAtWords();
    std::uint32_t readWord();
    void writeWord(std::uint32_t value);
    void readBytes(void* data, std::size_t size);
    void writeBytes(const void* data, std::size_t size);
    QString readString();
    void writeString(const QString& text);
    void writeTag(const char* tag);
    void clearTag();

  private:
    std::size_t remaining() const;

    int mDevice = 0;
    unsigned char* mBlock = nullptr;
    unsigned char* mCursor = nullptr;
};

class ParametersReader
{
  public:
    virtual bool read(QString& packagePath, QString& logFileName, int& installFlags) = 0;

  protected:
    ~ParametersReader() = default;
};

class ParametersReaderDefault : public ParametersReader
{
  public:
    static ParametersReaderDefault& instance();
    bool read(QString& packagePath, QString& logFileName, int& installFlags) override;
};

} // namespace Quorvane
