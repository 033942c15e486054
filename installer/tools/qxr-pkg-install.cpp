/*
 * Command line front end that completes an upgrade by running the installer object inside a Qt
 * event loop. The options are read first, and a request for the version or the help is answered
 * and ends the program before any Qt application object exists. Otherwise the configuration and
 * package paths go to the installer, its main timer is started, and the result of the event loop
 * becomes the exit code.
 */
#include "installer/InstallApp.h"
#include "installer/InstallerSettings.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace
{

const char* const kProgram = "qxr-pkg-install";
const char* const kVersion = "1.30.0";

void printHelp()
{
    const QByteArray library = Quorvane::fullPackageLibraryVersion().toLatin1();
    std::printf("%s v%s\n", kProgram, kVersion);
    std::printf("Completes upgrade process.\n");
    std::printf("Pkg lib v%s.\n", library.constData());
    std::printf("\n");
    std::printf("Usage: %s [-x <xml_fname>] [-p <pkg_fname>] [-s <timeout>]\n", kProgram);
    std::printf("\n");
    std::printf("Files arguments:\n");
    std::printf("   -x: xml config file.\n");
    std::printf("   -p: pkg file.\n");
    std::printf("       If present OCM_RAM will not be read and the following assumed:\n");
    std::printf("       * installFlags = 0\n");
    std::printf("       * log file name: 001_error.log\n");
    std::printf("\n");
    std::printf("Options description:\n");
    std::printf("   -v: displays application version.\n");
    std::printf("   -h: displays this help.\n");
}

} // namespace

int main(int argc, char** argv)
{
    QString configPath;
    QString packagePath;
    bool version = false;
    bool help = false;
    int option;
    // Options not handled here fall through to the default branch and do not stop the program. A
    // path that is not given stays a null string.
    while ((option = ::getopt(argc, argv, "hvq:x:p:s:")) != -1)
    {
        switch (option)
        {
        case 'x':
            configPath = QString::fromLocal8Bit(optarg);
            break;
        case 'p':
            packagePath = QString::fromLocal8Bit(optarg);
            break;
        case 'v':
            version = true;
            break;
        case 'h':
            help = true;
            break;
        default:
            break;
        }
    }
    // The version wins when both -v and -h are given.
    if (version)
    {
        std::printf("app-v%s pkg-v%s\n", kVersion,
                    Quorvane::fullPackageLibraryVersion().toLatin1().constData());
        return 0;
    }
    if (help)
    {
        printHelp();
        return 0;
    }
    // The application object has to exist before the installer and its timer, which depend on the
    // event loop.
    QCoreApplication application(argc, argv);
    Quorvane::Q206EInstallApp installer(configPath, packagePath);
    Quorvane::printLine(QStringLiteral("starting the installer!"));
    installer.mainTimer()->start();
    return application.exec();
}
