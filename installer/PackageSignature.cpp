/*
 * Signs a package with a private key and checks such a signature with the public key, both through
 * OpenSSL's EVP digest calls. Both paths run the same way: load the key from a PEM file, start a
 * SHA-256 context, stream the package through feedPackage, then finish. The signature travels as
 * plain bytes between these functions and the caller, who stores or loads it. The error text is
 * set only when false is returned.
 */
#include "installer/PackageSignature.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

namespace Quorvane
{
namespace
{

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

QString opensslError()
{
    char text[256] = {};
    // Takes the oldest entry of this thread's OpenSSL error queue and removes it.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return QString::fromLatin1(text);
}

Key readKey(const QString& path, bool isPrivate, const QString& passphrase)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return nullptr;
    QByteArray phrase = passphrase.toUtf8();
    // With a null callback the last argument is the passphrase as a terminated string. An empty
    // passphrase passes null, and OpenSSL then asks on the terminal if the key is encrypted.
    EVP_PKEY* key =
        isPrivate ? PEM_read_PrivateKey(file, nullptr, nullptr, phrase.isEmpty() ? nullptr : phrase.data())
                  : PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return Key(key);
}

// Feeds the whole package to the digest in pieces.
template <typename Update> bool feedPackage(CompositeFile& package, Update update)
{
    // Starts at the first byte wherever earlier reads stopped, and on success leaves the package
    // at its end.
    if (!package.seek(0))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;)
    {
        const qint64 n = package.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!update(buffer.constData(), std::size_t(n)))
            return false;
    }
}

} // namespace

QString signaturePath(const QString& packagePath)
{
    return packagePath + QStringLiteral(".sig");
}

bool signPackage(CompositeFile& package, const QString& privateKeyPath, const QString& passphrase,
                 QByteArray& signature, QString& error)
{
    Key key = readKey(privateKeyPath, true, passphrase);
    if (!key)
    {
        error = QStringLiteral("can't read signing key ") + privateKeyPath;
        return false;
    }
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        !feedPackage(package, [&](const char* data, std::size_t n)
                     { return EVP_DigestSignUpdate(context.get(), data, n) == 1; }))
    {
        error = QStringLiteral("signing failed: ") + opensslError();
        return false;
    }
    // The first call, with no buffer, only reports the largest possible size. The second writes
    // the signature and sets length to the real one, which can be shorter, so the array is cut to
    // fit afterwards.
    std::size_t length = 0;
    if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1)
    {
        error = QStringLiteral("signing failed: ") + opensslError();
        return false;
    }
    signature.resize(int(length));
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length) != 1)
    {
        error = QStringLiteral("signing failed: ") + opensslError();
        return false;
    }
    signature.resize(int(length));
    return true;
}

bool verifyPackageSignature(CompositeFile& package, const QByteArray& signature, const QString& publicKeyPath,
                            QString& error)
{
    Key key = readKey(publicKeyPath, false, QString());
    if (!key)
    {
        error = QStringLiteral("can't read public key ") + publicKeyPath;
        return false;
    }
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        !feedPackage(package, [&](const char* data, std::size_t n)
                     { return EVP_DigestVerifyUpdate(context.get(), data, n) == 1; }))
    {
        error = QStringLiteral("signature check failed: ") + opensslError();
        return false;
    }
    // Only 1 means a match; 0 is a mismatch and a negative value another failure, so a plain truth
    // test would accept errors.
    if (EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                              std::size_t(signature.size())) != 1)
    {
        error = QStringLiteral("package signature does not match.");
        return false;
    }
    return true;
}

} // namespace Quorvane
