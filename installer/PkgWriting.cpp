#include "installer/DirChunk.h"
#include "installer/ErrorReport.h"
#include "installer/FileChunk.h"
#include "installer/HeaderChunk.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/LinkChunk.h"
#include "installer/Pkg.h"
#include "installer/ScriptChunk.h"
#include "installer/SysFileChunk.h"
#include "installer/TarChunk.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTextStream>

#include <cstring>

namespace Quorvane
{
namespace
{

const char* const kImageNames[] = {"UPDATE_KERNEL",  "UPDATE_ROOTFS",   "UPDATE_APP",  "UPDATE_CONFIG",
                                   "SERVICE_KERNEL", "SERVICE_ROOTFS",  "SERVICE_APP", "SERVICE_CONFIG",
                                   "LAUNCHER_APP",   "LAUNCHER_CONFIG", "BOOT_MLO",    "BOOT_UBOOT",
                                   "USER_KERNEL"};

QString imageName(quint32 type)
{
    return QLatin1String(kImageNames[type - 2]);
}

} // namespace

bool Pkg::checkInstallerCompatibility(const QString& installerPath)
{
    QString message = tr("target apps compatibility verify: ");
    const QString versionPath = installerPath + QStringLiteral(".ver");
    QFile versionFile(versionPath);
    if (!versionFile.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        message += tr("can't open ") + versionPath;
        reportError(228, message);
        return false;
    }
    QTextStream stream(&versionFile);
    bool ok = true;
    const auto nullLine = [&](const char* expected)
    {
        message += tr("found null line. Expected: ") + QLatin1String(expected);
        reportError(229, message);
        return false;
    };
    QString line = stream.readLine();
    if (line.isNull())
        return nullLine("PKGLIB_VER_*");
    if (!line.startsWith(QLatin1String("PKGLIB_VER_")))
    {
        message += tr("can't find PKGLIB_VER item");
        reportError(229, message);
        ok = false;
    }
    else if (QString(line).remove(QStringLiteral("PKGLIB_VER_")) != fullPackageLibraryVersion())
    {
        message += tr("selected app (") + installerPath + tr(") not compatible with current pkg lib: v") +
                   fullPackageLibraryVersion();
        reportError(229, message);
        ok = false;
    }
    if (stream.readLine().isNull())
        return nullLine("VER_*");
    line = stream.readLine();
    if (line.isNull())
        return nullLine("MD5_*");
    if (!line.startsWith(QLatin1String("MD5_")))
    {
        message += tr("can't find MD5 item");
        reportError(229, message);
        ok = false;
    }
    else
    {
        QFile program(installerPath);
        if (!program.open(QIODevice::ReadOnly))
        {
            message += tr("can't open (") + installerPath + tr(") for MD5 verify.");
            reportError(229, message);
            ok = false;
        }
        else if (QString::fromLatin1(md5Of(program, program.size()).toHex()) !=
                 QString(line).remove(QStringLiteral("MD5_")))
        {
            message += tr("failed MD5 verify for ") + installerPath + QStringLiteral(".");
            reportError(229, message);
            ok = false;
        }
    }
    return ok;
}

bool Pkg::checkPackageTypeRules()
{
    const quint16 type = processPackageType();
    if (type == 255)
    {
        reportError(108, tr("Unknown pkg type"));
        return false;
    }
    bool ok = true;
    const auto has = [this](quint32 slot) { return mSlots[slot] != nullptr; };
    const auto items = [this](quint32 slot) { return mSlots[slot] ? mSlots[slot]->itemCount() : 0; };
    if (!has(Chunk::XML))
    {
        errorMissingTag(QStringLiteral("XML"), QString(), 0);
        ok = false;
    }
    if (!has(Chunk::HEADER))
    {
        errorMissingTag(QStringLiteral("HEADER"), QString(), 0);
        ok = false;
    }
    for (quint32 image = Chunk::UPDATE_KERNEL; image <= Chunk::UPDATE_CONFIG; ++image)
    {
        if (!has(image))
        {
            errorMissingTypedTag(imageName(image), QStringLiteral("SYS_FILE"));
            ok = false;
        }
    }
    const HeaderChunk* headerChunk = header();
    if (type == 1)
    {
        const auto conflict = [&](const char* text)
        {
            reportError(107, tr(text));
            ok = false;
        };
        if (has(Chunk::USER_KERNEL))
            conflict("User kernel chunk found conflicts with pkg type.");
        if (items(Chunk::SCRIPT) >= 1)
            conflict("Script chunks found conflict with pkg type.");
        if (items(Chunk::FILE) >= 1)
            conflict("File chunks found conflict with pkg type.");
        if (items(Chunk::LINK) >= 1)
            conflict("Link chunks found conflict with pkg type.");
        if (items(Chunk::DIR) >= 1)
            conflict("Dir chunks found conflict with pkg type.");
        if (items(Chunk::TAR) >= 1)
            conflict("Tar chunks found conflict with pkg type.");
        if (!has(Chunk::LAUNCHER_APP))
        {
            errorMissingTypedTag(QStringLiteral("LAUNCHER_APP"), QStringLiteral("SYS_FILE"));
            ok = false;
        }
        const quint32 service[] = {Chunk::SERVICE_KERNEL, Chunk::SERVICE_ROOTFS, Chunk::SERVICE_APP,
                                   Chunk::SERVICE_CONFIG, Chunk::BOOT_MLO,       Chunk::BOOT_UBOOT,
                                   Chunk::LAUNCHER_CONFIG};
        int absent = 0;
        for (quint32 image : service)
        {
            if (!has(image))
            {
                reportWarning(106, tr("No ") + imageName(image) + tr(" chunk defined."));
                ++absent;
            }
        }
        if (absent == 7)
        {
            reportError(104, tr("No one chunk of type service defined."));
            ok = false;
        }
        if (headerChunk && headerChunk->formatRequested())
        {
            reportError(107, tr("Attribute ") + QStringLiteral("FORMAT") + tr(" can't be set to TRUE in ") +
                                 QStringLiteral("HEADER") + tr(" TAG for SERVICE pkg type."));
            ok = false;
        }
    }
    else if (type == 2)
    {
        if (items(Chunk::SCRIPT) == 0)
        {
            reportError(106, tr("No scripts defined."));
            ok = false;
        }
        int absent = 0;
        const auto warnAbsent = [&](bool present, const QString& text)
        {
            if (!present)
            {
                reportWarning(106, text);
                ++absent;
            }
        };
        warnAbsent(has(Chunk::USER_KERNEL),
                   tr("No ") + QStringLiteral("USER_KERNEL") + tr(" chunk defined."));
        warnAbsent(items(Chunk::FILE) > 0, tr("No FILE chunks defined."));
        warnAbsent(items(Chunk::LINK) > 0, tr("No LINK chunks defined."));
        warnAbsent(items(Chunk::DIR) > 0, tr("No DIR chunks defined."));
        warnAbsent(items(Chunk::TAR) > 0, tr("No TAR chunks files defined."));
        const quint32 foreign[] = {Chunk::SERVICE_KERNEL, Chunk::SERVICE_ROOTFS, Chunk::SERVICE_APP,
                                   Chunk::SERVICE_CONFIG, Chunk::LAUNCHER_APP,   Chunk::LAUNCHER_CONFIG,
                                   Chunk::BOOT_MLO,       Chunk::BOOT_UBOOT};
        for (quint32 image : foreign)
        {
            if (has(image))
            {
                reportError(107, imageName(image) + tr(" chunk found conflict with pkg type."));
                ok = false;
            }
        }
        const auto* scripts = dynamic_cast<const ScriptChunk*>(mSlots[Chunk::SCRIPT].get());
        if (scripts && headerChunk && !scripts->hasScript(QStringLiteral("format.sh")))
        {
            if (headerChunk->formatRequested())
                reportWarning(106, tr("No format.sh script defined but ") + QStringLiteral("FORMAT") +
                                       tr(" attribute set TRUE in ") + QStringLiteral("HEADER") +
                                       tr(" TAG."));
            else
                reportWarning(106, tr("No format.sh script defined."));
        }
        if (absent == 5)
        {
            reportError(104, tr("No one chunk of type user defined."));
            ok = false;
        }
    }
    return ok;
}

bool Pkg::verifyDescription()
{
    if (!mDescriptionValid)
    {
        reportError(200, tr("xml file non successfully read."));
        return false;
    }
    mDescriptionVerified = true;
    QList<ErrorItem> errors;
    const auto flush = [&]
    {
        mDescriptionVerified = false;
        for (const ErrorItem& item : errors)
            reportError(item.code, item.text);
        errors.clear();
    };
    for (auto& chunk : mSlots)
        if (chunk && !chunk->verifyItems(errors))
            flush();
    const quint16 type = processPackageType();
    if (type == 2 || type == 3)
    {
        const auto* scripts = dynamic_cast<const ScriptChunk*>(mSlots[Chunk::SCRIPT].get());
        if (scripts)
        {
            const QList<int> ids = scripts->conditionIds();
            for (auto& chunk : mSlots)
                if (chunk && !chunk->verifyConditions(ids, errors))
                    flush();
        }
        else
        {
            reportError(106, tr("No scripts defined."));
            mDescriptionVerified = false;
        }
    }
    return mDescriptionVerified;
}

bool Pkg::save(CompositeFile& file, const QString& packagePath, bool withXml)
{
    if (!mDescriptionVerified)
    {
        reportError(300, tr("xml data veirfy not passed."));
        return false;
    }
    headerTexts()[5] = packagePath;
    std::memset(mDigest, 0xAA, sizeof mDigest);
    if (file.write(mDigest, 16) != 16)
        return false;
    if (!mSlots[Chunk::HEADER])
    {
        reportError(303, tr("null Chunk::HEADER while saving pkg file."));
        return false;
    }
    if (!mSlots[Chunk::HEADER]->save(file))
    {
        reportError(303, tr("failed saving Chunk::HEADER data."));
        return false;
    }
    if (withXml)
    {
        if (!mSlots[Chunk::XML])
        {
            reportError(303, tr("null Chunk::XML while saving pkg file."));
            return false;
        }
        if (!mSlots[Chunk::XML]->save(file))
        {
            reportError(303, tr("failed saving Chunk::XML data."));
            return false;
        }
    }
    for (quint32 type = Chunk::UPDATE_KERNEL; type < Chunk::TypeCount; ++type)
    {
        if (mSlots[type] && !mSlots[type]->save(file))
        {
            reportError(303, tr("failed saving chunk data."));
            return false;
        }
    }
    const qint64 total = file.size();
    if (!file.seek(16))
    {
        reportError(304, tr("failed MD5 packet write."));
        return false;
    }
    const QByteArray digest = md5Of(file, total - 16);
    if (digest.size() != 16 || !file.seek(0) || file.write(digest.constData(), 16) != 16)
    {
        reportError(304, tr("failed MD5 packet write."));
        return false;
    }
    std::memcpy(mDigest, digest.constData(), 16);
    return true;
}

} // namespace Quorvane
