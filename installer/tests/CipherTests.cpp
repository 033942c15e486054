/*
 * The block ciphers are checked from the bottom up: single blocks against published vectors, then
 * CBC and ECB framing, then whole messages exchanged with openssl. Above them, EncryptionStrategy
 * and DecryptionStrategy pull data from a reader one message at a time, and KeyProviderDefault
 * supplies the key they need. That provider is one object for the process, so the test that
 * changes its key file puts the built-in key back at the end.
 */
#include "installer/BlockCipher.h"
#include "installer/InstallerSettings.h"

#include "Sandbox.h"

#include <QRandomGenerator>

#include <cstring>
#include <sys/stat.h>

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Code 1 gives Blowfish, any other value DES. CDes takes no length, so its key must hold at least
// 8 bytes.
std::unique_ptr<CBlockCipher> makeCipher(int code, const QByteArray& key)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.constData());
    if (code == 1)
        return std::make_unique<CBlowFish>(bytes, key.size());
    return std::make_unique<CDes>(bytes);
}

// Feeds a strategy from memory. It returns fewer bytes than asked for near the end and 0 once the
// data is used up, as a file would.
class ByteReader : public ProcessingStrategyReader
{
  public:
    explicit ByteReader(QByteArray data) : mData(std::move(data)) {}
    qint64 read(char* buffer, qint64 length) override
    {
        const qint64 n = std::min<qint64>(length, mData.size() - mAt);
        std::memcpy(buffer, mData.constData() + mAt, std::size_t(n));
        mAt += n;
        return n;
    }

  private:
    QByteArray mData;
    qint64 mAt = 0;
};

} // namespace

TEST(BlockCipher, PublishedTestVectors)
{
    struct Case
    {
        int cipher;
        const char* key;
        const char* plain;
        const char* encrypted;
    };
    const Case cases[] = {
        // Blowfish (Schneier's vectors).
        {1, "0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {1, "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {1, "0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {1, "fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        // DES (FIPS 81 and the classic worked example).
        {2, "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {2, "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {2, "0101010101010101", "95f8a5e5dd31d900", "8000000000000000"},
    };
    for (const Case& c : cases)
    {
        auto cipher = makeCipher(c.cipher, hex(c.key));
        // Each vector is run both ways, and decryption starts from the computed block, so a wrong
        // encryption shows up in the first comparison.
        char out[8];
        cipher->encryptBlock(hex(c.plain).constData(), out);
        EXPECT_EQ(QByteArray(out, 8).toHex(), QByteArray(c.encrypted)) << c.key;
        char back[8];
        cipher->decryptBlock(out, back);
        EXPECT_EQ(QByteArray(back, 8).toHex(), QByteArray(c.plain)) << c.key;
    }
}

TEST(BlockCipher, CbcAndEcbFraming)
{
    auto cipher = makeCipher(2, hex("0123456789abcdef"));
    struct Case
    {
        int length;
        int cbc;
        int ecb;
    };
    // ECB adds 1 to 8 padding bytes, and a whole block when the length is already a multiple of 8:
    // 7 becomes 8, but 8 becomes 16. CBC adds its 8-byte vector to that, so the same lengths give
    // 16 and 24.
    const Case cases[] = {{0, 16, 8},           {1, 16, 8}, {7, 16, 8}, {8, 24, 16}, {65535, 65544, 65536},
                          {65536, 65552, 65544}};
    for (const Case& c : cases)
    {
        QByteArray plain(c.length, '\0');
        for (int i = 0; i < c.length; ++i)
            plain[i] = char(i * 31);
        // Encryption works in place and grows the data by up to 16 bytes, 8 for the vector and 8
        // for padding, so the buffer needs that much room behind the text.
        QByteArray buffer = plain + QByteArray(16, '\0');
        EXPECT_EQ(cipher->encryptCbc(buffer.data(), c.length), c.cbc);
        EXPECT_EQ(cipher->decryptCbc(buffer.data(), c.cbc), c.length);
        EXPECT_EQ(buffer.left(c.length), plain);
        // The ECB round starts from a fresh copy, because the CBC calls have overwritten the
        // buffer.
        buffer = plain + QByteArray(16, '\0');
        EXPECT_EQ(cipher->encryptEcb(buffer.data(), c.length), c.ecb);
        EXPECT_EQ(cipher->decryptEcb(buffer.data(), c.ecb), c.length);
        EXPECT_EQ(buffer.left(c.length), plain);

        char* out = nullptr;
        // The ToNew forms leave their input alone and allocate the result, which the caller must
        // release with delete[].
        const int stored = cipher->encryptCbcToNew(plain.constData(), c.length, out);
        char* back = nullptr;
        EXPECT_EQ(cipher->decryptCbcToNew(out, stored, back), c.length);
        EXPECT_EQ(QByteArray(back, c.length), plain);
        delete[] out;
        delete[] back;
    }
    // Two encipherings of one text differ by their vectors.
    QByteArray a = QByteArray(8, 'x') + QByteArray(16, '\0'), b = a;
    cipher->encryptCbc(a.data(), 8);
    cipher->encryptCbc(b.data(), 8);
    EXPECT_NE(a.left(8), b.left(8));
}

TEST(BlockCipher, PaddingAndLengthChecks)
{
    // The last byte n must be 1 to 8, and the last n bytes must all equal n. The final row ends in
    // 3, but its last three bytes are 04 03 03, so it fails.
    const std::pair<QByteArray, bool> paddings[] = {
        {hex("4141414141414101"), true},  {hex("4141414141030303"), true},  {hex("0808080808080808"), true},
        {hex("4141414141414100"), false}, {hex("4141414141414109"), false}, {hex("4141414141040303"), false},
    };
    for (const auto& [bytes, ok] : paddings)
        EXPECT_EQ(CBlockCipher::checkPadding(bytes.constData(), bytes.size()), ok)
            << bytes.toHex().constData();
    auto cipher = makeCipher(1, hex("0011223344556677"));
    QByteArray buffer(32, 'a');
    // 8 bytes are a vector without a message, and 20 is not a multiple of 8. Failure is reported
    // as 0, the same value that an empty plaintext gives.
    EXPECT_EQ(cipher->decryptCbc(buffer.data(), 8), 0);
    EXPECT_EQ(cipher->decryptCbc(buffer.data(), 20), 0);
    // Starts as a non-null dummy, so the check below proves that a failed call sets the pointer to
    // null.
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(cipher->decryptEcbToNew(buffer.constData(), 12, out), 0);
    EXPECT_EQ(out, nullptr);
    int pad, remainder;
    // 13 leaves a remainder of 5 when divided by 8, so 3 bytes of padding bring it to 16.
    EXPECT_EQ(CBlockCipher::padLength(13, pad, remainder), 16);
    EXPECT_EQ(pad, 3);
    EXPECT_EQ(remainder, 5);
}

TEST(BlockCipher, DesCbcAgreesWithOpenssl)
{
    Sandbox sandbox;
    const QByteArray key = hex("0123456789abcdef");
    auto cipher = makeCipher(2, key);
    QByteArray plain(1000, '\0');
    QRandomGenerator random(11);
    for (auto& c : plain)
        c = char(random.generate());
    QByteArray buffer = plain + QByteArray(16, '\0');
    const int stored = cipher->encryptCbc(buffer.data(), plain.size());
    // openssl takes the vector as an argument, so the first 8 bytes go to -iv in hex and the file
    // holds just the ciphertext. Single DES needs the legacy provider in OpenSSL 3.
    sandbox.writeFile("cipher.bin", buffer.mid(8, stored - 8));
    const std::string iv = buffer.left(8).toHex().toStdString();
    shellOutput("openssl enc -d -des-cbc -provider legacy -provider default -K 0123456789abcdef -iv " + iv +
                " -in '" + sandbox.path("cipher.bin").toStdString() + "' -out '" +
                sandbox.path("plain.bin").toStdString() + "'");
    EXPECT_EQ(sandbox.readFile("plain.bin"), plain);

    // And the other way round: openssl's message read by the library.
    sandbox.writeFile("p2", plain);
    shellOutput(
        "openssl enc -e -des-cbc -provider legacy -provider default -K 0123456789abcdef -iv 0001020304050607 "
        "-in '" +
        sandbox.path("p2").toStdString() + "' -out '" + sandbox.path("c2").toStdString() + "'");
    // The library expects the vector in front of the ciphertext, so it is joined on by hand.
    QByteArray message = hex("0001020304050607") + sandbox.readFile("c2");
    EXPECT_EQ(cipher->decryptCbc(message.data(), message.size()), plain.size());
    EXPECT_EQ(message.left(plain.size()), plain);
}

TEST(BlockCipher, DecryptionStrategyTakesWholeMessages)
{
    Sandbox sandbox;
    const QByteArray plain(65536 + 15, 'p');
    EncryptionStrategy encrypt(2);
    ByteReader reader(plain);
    qint64 remaining = plain.size();
    QByteArray stored;
    // Sized for the largest enciphered message, and therefore also large enough for the decrypted
    // pieces below.
    QByteArray buffer(int(encrypt.outputSize()), '\0');
    while (remaining > 0)
    {
        const qint64 n = encrypt.process(reader, remaining, buffer.data());
        // Stops the loop on an error; without it a failing call that leaves remaining unchanged
        // would repeat forever.
        ASSERT_GT(n, 0);
        stored += buffer.left(int(n));
    }
    // The full piece of 65536 gives 65552, and the other 15 bytes give 16 plus the vector, 24.
    ASSERT_EQ(stored.size(), 65552 + 24);
    DecryptionStrategy decrypt(2);
    ByteReader storedReader(stored);
    remaining = stored.size();
    // Each call consumes one stored message and lowers remaining by its size. Once nothing is
    // left, the next call returns -1, as does a strategy with an unknown cipher code.
    EXPECT_EQ(decrypt.process(storedReader, remaining, buffer.data()), 65536);
    EXPECT_EQ(decrypt.process(storedReader, remaining, buffer.data()), 15);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(decrypt.process(storedReader, remaining, buffer.data()), -1);
    DecryptionStrategy none(9);
    remaining = 16;
    EXPECT_EQ(none.process(storedReader, remaining, buffer.data()), -1);
}

TEST(KeyProvider, KeyFileOrBuiltInDefault)
{
    Sandbox sandbox;
    KeyProviderDefault& provider = KeyProviderDefault::instance();
    provider.setKeyFile(QString());
    ASSERT_NE(provider.key(), nullptr);
    // Copied, because the provider's key changes below and the original value is needed at the
    // end.
    const QByteArray builtIn(reinterpret_cast<const char*>(provider.key()), 8);
    EXPECT_EQ(provider.keyLength(), 8);

    // The space and the newline are accepted and skipped, leaving 16 hex digits for 8 bytes. The
    // file lies in the sandbox, while the provider is given the path as /etc/payload.key.
    sandbox.writeFile("etc/payload.key", "00112233 44556677\n");
    ::chmod(QFile::encodeName(sandbox.path("etc/payload.key")).constData(), 0600);
    provider.setKeyFile("/etc/payload.key");
    ASSERT_NE(provider.key(), nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(provider.key()), 8).toHex(), "0011223344556677");

    // A key others may read, or one that is not 16 hex digits, is refused.
    ::chmod(QFile::encodeName(sandbox.path("etc/payload.key")).constData(), 0644);
    // Set again after the mode change so that the file is judged anew. A refused key file gives a
    // null key and no return to the built-in one.
    provider.setKeyFile("/etc/payload.key");
    EXPECT_EQ(provider.key(), nullptr);
    sandbox.writeFile("etc/bad.key", "0011223344zz6677");
    ::chmod(QFile::encodeName(sandbox.path("etc/bad.key")).constData(), 0600);
    provider.setKeyFile("/etc/bad.key");
    EXPECT_EQ(provider.key(), nullptr);
    provider.setKeyFile("/etc/missing.key");
    EXPECT_EQ(provider.key(), nullptr);
    // Created while the provider has no key, so processing must fail even though the cipher code
    // is known.
    DecryptionStrategy withoutKey(1);
    ByteReader reader(QByteArray(16, 0));
    qint64 remaining = 16;
    char out[65552];
    EXPECT_EQ(withoutKey.process(reader, remaining, out), -1);

    // An empty name selects the built-in key again. Leaving the missing file set would take the
    // key away from tests that run later in the same process.
    provider.setKeyFile(QString());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(provider.key()), 8), builtIn);
}
