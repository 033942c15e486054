#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace Quorvane
{

// A 64-bit block cipher with the package library's CBC and ECB framing:
// PKCS-style padding of 1 to 8 bytes, and in CBC an 8-byte initial vector
// in front of the ciphertext.
class CBlockCipher
{
  public:
    virtual ~CBlockCipher() = default;
    virtual void encryptBlock(const char in[8], char out[8]) = 0;
    virtual void decryptBlock(const char in[8], char out[8]) = 0;

    // buffer must have room for length + 16 bytes.
    int encryptCbc(char* buffer, int length);
    int decryptCbc(char* buffer, int length);
    int encryptEcb(char* buffer, int length);
    int decryptEcb(char* buffer, int length);
    int encryptCbcToNew(const char* input, int length, char*& output);
    int decryptCbcToNew(const char* input, int length, char*& output);
    int encryptEcbToNew(const char* input, int length, char*& output);
    int decryptEcbToNew(const char* input, int length, char*& output);

    static bool checkPadding(const char* buffer, int length);
    static int padLength(int length, int& pad, int& remainder);
};

class CBlowFish : public CBlockCipher
{
  public:
    CBlowFish(const unsigned char* key, int length);
    ~CBlowFish() override;
    void encryptBlock(const char in[8], char out[8]) override;
    void decryptBlock(const char in[8], char out[8]) override;

  private:
    struct Schedule;
    std::unique_ptr<Schedule> mSchedule;
};

class CDes : public CBlockCipher
{
  public:
    // The first 8 key bytes; parity bits are ignored.
    explicit CDes(const unsigned char* key);
    ~CDes() override;
    void encryptBlock(const char in[8], char out[8]) override;
    void decryptBlock(const char in[8], char out[8]) override;

  private:
    struct Schedule;
    std::unique_ptr<Schedule> mSchedule;
};

class KeyProvider
{
  public:
    virtual const unsigned char* key() = 0;
    virtual int keyLength() = 0;

  protected:
    ~KeyProvider() = default;
};

// The payload key: read from the key file the configuration names (hex
// text, readable by its owner only), or the built-in value when none is
// named so packages made with it still install.
class KeyProviderDefault : public KeyProvider
{
  public:
    static KeyProviderDefault& instance();
    const unsigned char* key() override;
    int keyLength() override { return 8; }

    // Set by the configuration; an empty name means the built-in key.
    void setKeyFile(const QString& path);
    // Parses 16 hex digits (blanks and a trailing newline allowed).
    static bool parseKey(const QByteArray& text, unsigned char key[8]);

  private:
    KeyProviderDefault();
    QString mKeyFile;
    bool mLoaded = false;
    bool mValid = false;
    unsigned char mKey[8] = {};
};

class ProcessingStrategyReader
{
  public:
    virtual ~ProcessingStrategyReader() = default;
    virtual qint64 read(char* buffer, qint64 length) = 0;
};

template <typename Source> class ReaderAdapter : public ProcessingStrategyReader
{
  public:
    explicit ReaderAdapter(Source* source) : mSource(source) {}
    qint64 read(char* buffer, qint64 length) override { return mSource->read(buffer, length); }

  private:
    Source* mSource;
};

class ProcessingStrategy
{
  public:
    virtual ~ProcessingStrategy() = default;
    virtual qint64 process(ProcessingStrategyReader& in, qint64& remaining, char* out) = 0;
    virtual qint64 outputSize() const = 0;
};

class ReadingStrategy : public ProcessingStrategy
{
  public:
    explicit ReadingStrategy(qint64 blockSize) : mBlockSize(blockSize) {}
    qint64 process(ProcessingStrategyReader& in, qint64& remaining, char* out) override;
    qint64 outputSize() const override { return mBlockSize; }

  private:
    qint64 mBlockSize;
};

class BlockCipherStrategy : public ProcessingStrategy
{
  public:
    static constexpr qint64 PlainMessageSize = 65536;
    static constexpr qint64 StoredMessageSize = 65552;

    explicit BlockCipherStrategy(int cipherCode);
    qint64 outputSize() const override { return StoredMessageSize; }

  protected:
    std::unique_ptr<CBlockCipher> mCipher;
};

class DecryptionStrategy : public BlockCipherStrategy
{
  public:
    using BlockCipherStrategy::BlockCipherStrategy;
    qint64 process(ProcessingStrategyReader& in, qint64& remaining, char* out) override;
};

class EncryptionStrategy : public BlockCipherStrategy
{
  public:
    using BlockCipherStrategy::BlockCipherStrategy;
    qint64 process(ProcessingStrategyReader& in, qint64& remaining, char* out) override;
};

} // namespace Quorvane
