#define OPENSSL_SUPPRESS_DEPRECATED
#include "installer/BlockCipher.h"

#include "installer/InstallerSettings.h"

#include <QFile>

#include <openssl/blowfish.h>
#include <openssl/des.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

#ifndef QUORVANE_INSTALLER_PAYLOAD_KEY
#define QUORVANE_INSTALLER_PAYLOAD_KEY "51c7a90e3db2f468"
#endif

namespace Quorvane
{
namespace
{

void xorBlock(char* target, const char* with)
{
    for (int i = 0; i < 8; ++i)
        target[i] = char(target[i] ^ with[i]);
}

} // namespace

// ---- modes -----------------------------------------------------------------

int CBlockCipher::padLength(int length, int& pad, int& remainder)
{
    remainder = length % 8;
    pad = 8 - remainder;
    return length + pad;
}

bool CBlockCipher::checkPadding(const char* buffer, int length)
{
    if (length < 1)
        return false;
    const int pad = static_cast<unsigned char>(buffer[length - 1]);
    if (pad < 1 || pad > 8 || pad > length)
        return false;
    for (int i = length - pad; i < length - 1; ++i)
        if (static_cast<unsigned char>(buffer[i]) != pad)
            return false;
    return true;
}

int CBlockCipher::encryptCbc(char* buffer, int length)
{
    int pad, remainder;
    const int padded = padLength(length, pad, remainder);
    // Work backwards: the output lies one block further on than its
    // plaintext, so move the plaintext first and pad it in place.
    std::memmove(buffer + 8, buffer, std::size_t(length));
    std::memset(buffer + 8 + length, pad, std::size_t(pad));
    unsigned char iv[8];
    // The vector only needs to be unpredictable; readers take it as stored.
    if (RAND_bytes(iv, sizeof iv) != 1)
        return 0;
    std::memcpy(buffer, iv, 8);
    for (int offset = 8; offset < padded + 8; offset += 8)
    {
        xorBlock(buffer + offset, buffer + offset - 8);
        encryptBlock(buffer + offset, buffer + offset);
    }
    return padded + 8;
}

int CBlockCipher::decryptCbc(char* buffer, int length)
{
    if (length < 16 || length % 8 != 0)
        return 0;
    char previous[8];
    std::memcpy(previous, buffer, 8);
    for (int offset = 8; offset < length; offset += 8)
    {
        char cipherText[8];
        std::memcpy(cipherText, buffer + offset, 8);
        char plain[8];
        decryptBlock(cipherText, plain);
        xorBlock(plain, previous);
        std::memcpy(buffer + offset - 8, plain, 8);
        std::memcpy(previous, cipherText, 8);
    }
    const int plainLength = length - 8;
    if (!checkPadding(buffer, plainLength))
        return 0;
    return plainLength - static_cast<unsigned char>(buffer[plainLength - 1]);
}

int CBlockCipher::encryptEcb(char* buffer, int length)
{
    int pad, remainder;
    const int padded = padLength(length, pad, remainder);
    std::memset(buffer + length, pad, std::size_t(pad));
    for (int offset = 0; offset < padded; offset += 8)
        encryptBlock(buffer + offset, buffer + offset);
    return padded;
}

int CBlockCipher::decryptEcb(char* buffer, int length)
{
    if (length < 8 || length % 8 != 0)
        return 0;
    for (int offset = 0; offset < length; offset += 8)
        decryptBlock(buffer + offset, buffer + offset);
    if (!checkPadding(buffer, length))
        return 0;
    return length - static_cast<unsigned char>(buffer[length - 1]);
}

int CBlockCipher::encryptCbcToNew(const char* input, int length, char*& output)
{
    output = new char[std::size_t(length) + 16];
    std::memcpy(output, input, std::size_t(length));
    return encryptCbc(output, length);
}

int CBlockCipher::decryptCbcToNew(const char* input, int length, char*& output)
{
    output = nullptr;
    if (length < 16 || length % 8 != 0)
        return 0;
    auto* buffer = new char[std::size_t(length)];
    std::memcpy(buffer, input, std::size_t(length));
    const int plain = decryptCbc(buffer, length);
    if (plain == 0 && !checkPadding(buffer, length - 8))
    {
        delete[] buffer;
        return 0;
    }
    output = buffer;
    return plain;
}

int CBlockCipher::encryptEcbToNew(const char* input, int length, char*& output)
{
    output = new char[std::size_t(length) + 8];
    std::memcpy(output, input, std::size_t(length));
    return encryptEcb(output, length);
}

int CBlockCipher::decryptEcbToNew(const char* input, int length, char*& output)
{
    output = nullptr;
    if (length < 8 || length % 8 != 0)
        return 0;
    auto* buffer = new char[std::size_t(length)];
    std::memcpy(buffer, input, std::size_t(length));
    const int plain = decryptEcb(buffer, length);
    if (plain == 0 && !checkPadding(buffer, length))
    {
        delete[] buffer;
        return 0;
    }
    output = buffer;
    return plain;
}

// ---- the two published ciphers, from libcrypto ------------------------------

struct CBlowFish::Schedule
{
    BF_KEY key;
};

CBlowFish::CBlowFish(const unsigned char* key, int length) : mSchedule(std::make_unique<Schedule>())
{
    BF_set_key(&mSchedule->key, length, key);
}

CBlowFish::~CBlowFish()
{
    OPENSSL_cleanse(mSchedule.get(), sizeof(Schedule));
}

void CBlowFish::encryptBlock(const char in[8], char out[8])
{
    BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(out),
                   &mSchedule->key, BF_ENCRYPT);
}

void CBlowFish::decryptBlock(const char in[8], char out[8])
{
    BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(out),
                   &mSchedule->key, BF_DECRYPT);
}

struct CDes::Schedule
{
    DES_key_schedule key;
};

CDes::CDes(const unsigned char* key) : mSchedule(std::make_unique<Schedule>())
{
    DES_cblock block;
    std::memcpy(block, key, 8);
    DES_set_key_unchecked(&block, &mSchedule->key);
    OPENSSL_cleanse(block, sizeof block);
}

CDes::~CDes()
{
    OPENSSL_cleanse(mSchedule.get(), sizeof(Schedule));
}

void CDes::encryptBlock(const char in[8], char out[8])
{
    DES_cblock input, output;
    std::memcpy(input, in, 8);
    DES_ecb_encrypt(&input, &output, &mSchedule->key, DES_ENCRYPT);
    std::memcpy(out, output, 8);
}

void CDes::decryptBlock(const char in[8], char out[8])
{
    DES_cblock input, output;
    std::memcpy(input, in, 8);
    DES_ecb_encrypt(&input, &output, &mSchedule->key, DES_DECRYPT);
    std::memcpy(out, output, 8);
}

// ---- key -------------------------------------------------------------------

KeyProviderDefault::KeyProviderDefault() = default;

KeyProviderDefault& KeyProviderDefault::instance()
{
    static KeyProviderDefault provider;
    return provider;
}

void KeyProviderDefault::setKeyFile(const QString& path)
{
    mKeyFile = path;
    mLoaded = false;
}

bool KeyProviderDefault::parseKey(const QByteArray& text, unsigned char key[8])
{
    const QByteArray digits = text.simplified().replace(' ', QByteArray());
    if (digits.size() != 16)
        return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    const QByteArray bytes = QByteArray::fromHex(digits);
    std::memcpy(key, bytes.constData(), 8);
    return true;
}

const unsigned char* KeyProviderDefault::key()
{
    if (!mLoaded)
    {
        mLoaded = true;
        mValid = false;
        if (mKeyFile.isEmpty())
        {
            mValid = parseKey(QUORVANE_INSTALLER_PAYLOAD_KEY, mKey);
        }
        else
        {
            QFile file(platformPath(mKeyFile));
            struct stat info
            {
            };
            // A key others can read is no secret: refuse it rather than use it.
            if (::stat(QFile::encodeName(file.fileName()).constData(), &info) == 0 &&
                (info.st_mode & 077) == 0 && file.open(QIODevice::ReadOnly))
                mValid = parseKey(file.read(256), mKey);
        }
    }
    return mValid ? mKey : nullptr;
}

// ---- strategies ------------------------------------------------------------

qint64 ReadingStrategy::process(ProcessingStrategyReader& in, qint64& remaining, char* out)
{
    const qint64 n = std::min(mBlockSize, remaining);
    const qint64 got = in.read(out, n);
    if (got > 0)
        remaining -= got;
    return got;
}

BlockCipherStrategy::BlockCipherStrategy(int cipherCode)
{
    KeyProvider& provider = KeyProviderDefault::instance();
    const unsigned char* key = provider.key();
    if (!key)
        return;
    if (cipherCode == 1)
        mCipher = std::make_unique<CBlowFish>(key, provider.keyLength());
    else if (cipherCode == 2)
        mCipher = std::make_unique<CDes>(key);
}

qint64 DecryptionStrategy::process(ProcessingStrategyReader& in, qint64& remaining, char* out)
{
    if (remaining <= 0 || !mCipher)
        return -1;
    const qint64 n = std::min(remaining, StoredMessageSize);
    if (n < 16 || n % 8 != 0)
        return -1;
    if (in.read(out, n) != n)
        return -1;
    const int plain = mCipher->decryptCbc(out, int(n));
    // 0 is also the length of an empty message, whose padding then checks.
    if (plain == 0 && !CBlockCipher::checkPadding(out, int(n) - 8))
        return -1;
    remaining -= n;
    return plain;
}

qint64 EncryptionStrategy::process(ProcessingStrategyReader& in, qint64& remaining, char* out)
{
    if (remaining <= 0 || !mCipher)
        return -1;
    const qint64 n = std::min(remaining, PlainMessageSize);
    if (in.read(out, n) != n)
        return -1;
    const int stored = mCipher->encryptCbc(out, int(n));
    if (stored == 0)
        return -1;
    remaining -= n;
    return stored;
}

} // namespace Quorvane
