// Builds an update package from its description: the tool the package
// library's building side serves.
#include "installer/Chunk.h"
#include "installer/ErrorReport.h"
#include "installer/PackageSignature.h"
#include "installer/Pkg.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{

void usage()
{
    std::fprintf(
        stderr,
        "Usage: qxr-pkg-build -i <installer> -c <installer config> -k <update kernel> -r <update rootfs>\n"
        "                     -o <pkg file> [-x] [-v <volume size>] [-s <private key>] [-t <temp dir>]\n"
        "                     [-e <flac encoder>] <description.xml>\n"
        "   -x: carry the description in the package.\n"
        "   -s: sign the package (detached signature <pkg file>.sig); the key's\n"
        "       passphrase, if any, is read from QXR_PKG_KEY_PASSPHRASE.\n");
}

// Runs after a failed description step and after save whether or not it succeeded, so text
// gathered during a successful build reaches the user too. Writing by length keeps percent signs
// in a message from being read as a format.
void printReport()
{
    const QByteArray text = Quorvane::takeReport().toLocal8Bit();
    if (!text.isEmpty())
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
}

} // namespace

// The exit code is 2 for a wrong command line, 1 when a step of the build fails and 0 once the
// package, and the signature if asked for, is written.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Quorvane::Pkg package(0);
    Quorvane::Pkg::BuildSettings& settings = package.buildSettings();
    QString output, signingKey;
    bool withXml = false;
    // One volume unless asked otherwise.
    qint64 volumeSize = qint64(1) << 40;
    int option;
    // A colon after a letter means the option takes an argument, so -x and -h have none. -h has no
    // case of its own and ends in the default branch with the usage text.
    while ((option = ::getopt(argc, argv, "i:c:k:r:o:xv:s:t:e:h")) != -1)
    {
        // optarg is null for an option without an argument, such as -x.
        const QString value = optarg ? QString::fromLocal8Bit(optarg) : QString();
        switch (option)
        {
        case 'i':
            settings.installerPath = value;
            break;
        case 'c':
            settings.installerConfigPath = value;
            break;
        case 'k':
            settings.updateKernelPath = value;
            break;
        case 'r':
            settings.updateRootfsPath = value;
            break;
        case 'o':
            output = value;
            break;
        case 'x':
            withXml = true;
            break;
        case 'v':
            // toLongLong gives 0 for text that is not a number, so "-v abc" is turned down by the
            // same test as "-v 0" or a negative size.
            volumeSize = value.toLongLong();
            if (volumeSize <= 0)
            {
                usage();
                return 2;
            }
            break;
        case 's':
            signingKey = value;
            break;
        case 't':
            // This and the encoder command are set through functions of the library, not through
            // the package's build settings, and must be in place before the package is processed
            // below.
            Quorvane::temporaryDirectory() = value;
            break;
        case 'e':
            Quorvane::flacEncoderCommand() = value;
            break;
        default:
            usage();
            return 2;
        }
    }
    // Exactly one argument must remain after the options. With "-o a.pkg d.xml" argc is 4 and
    // optind ends at 3, which is argc - 1.
    if (optind != argc - 1 || output.isEmpty())
    {
        usage();
        return 2;
    }
    const QString description = QString::fromLocal8Bit(argv[optind]);
    QDomDocument document;
    // The order matters: loading fills the document that readDescription takes, and verification
    // looks at what was read. The first failure skips the later steps.
    if (!package.loadDescriptionFile(description, document) ||
        !package.readDescription(document, description) || !package.verifyDescription())
    {
        printReport();
        return 1;
    }
    // The file stays open after save, because signPackage works on this same object.
    Quorvane::CompositeFile file(output, volumeSize, Quorvane::CompositeFile::SplitBySize);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
    {
        std::fprintf(stderr, "can't create %s\n", output.toLocal8Bit().constData());
        return 1;
    }
    const bool saved = package.save(file, output, withXml);
    printReport();
    if (!saved)
    {
        file.close();
        return 1;
    }
    if (!signingKey.isEmpty())
    {
        QByteArray signature;
        QString error;
        if (!Quorvane::signPackage(file, signingKey,
                                   QString::fromLocal8Bit(std::getenv("QXR_PKG_KEY_PASSPHRASE")), signature,
                                   error))
        {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        QFile out(Quorvane::signaturePath(output));
        // write returns the number of bytes taken, so a short write counts as a failure just like
        // an error does.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(signature) != signature.size())
        {
            std::fprintf(stderr, "can't write %s\n", out.fileName().toLocal8Bit().constData());
            return 1;
        }
    }
    file.close();
    return 0;
}
