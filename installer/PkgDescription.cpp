#include "installer/DirChunk.h"
#include "installer/ErrorReport.h"
#include "installer/FileChunk.h"
#include "installer/HeaderChunk.h"
#include "installer/LinkChunk.h"
#include "installer/Pkg.h"
#include "installer/ScriptChunk.h"
#include "installer/SysFileChunk.h"
#include "installer/TarChunk.h"

#include <QFile>
#include <QFileInfo>

namespace Quorvane
{
namespace
{

QString tr(const char* text)
{
    return Pkg::tr(text);
}
QString lineText(int line)
{
    return tr("Line: ") + QString::number(line);
}

template <typename Visit> void forEachChildElement(const QDomElement& parent, Visit visit)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        visit(child);
}

// A once-only text child: false (and a duplicate report) when it was seen.
bool takeOnce(const QDomElement& child, bool& seen, QString& value)
{
    if (seen)
    {
        errorDuplicatedTag(child.tagName(), child.lineNumber());
        return false;
    }
    seen = true;
    value = child.text();
    return true;
}

bool isPartitionRoot(const QString& path)
{
    static const char* const roots[] = {"/boot",      "/service",   "/update",  "/kernel", "/rootfs",
                                        "/ferun_sys", "/ferun_usr", "/pvn_pcm", "/bkp_pcm"};
    for (const char* root : roots)
        if (path == QLatin1String(root))
            return true;
    return false;
}

} // namespace

void errorMissingTag(const QString& tag, const QString& parent, int line)
{
    QString text = QStringLiteral("missing tag: '") + tag + QStringLiteral("'. ");
    if (!parent.isEmpty())
        text += QStringLiteral("Parent tag: '") + parent + QStringLiteral("'. ") + lineText(line);
    reportError(104, text);
}

quint32 sysFileType(const QString& name)
{
    static const char* const names[] = {"UPDATE_KERNEL",  "UPDATE_ROOTFS",   "UPDATE_APP",  "UPDATE_CONFIG",
                                        "SERVICE_KERNEL", "SERVICE_ROOTFS",  "SERVICE_APP", "SERVICE_CONFIG",
                                        "LAUNCHER_APP",   "LAUNCHER_CONFIG", "BOOT_MLO",    "BOOT_UBOOT",
                                        "USER_KERNEL"};
    for (quint32 i = 0; i < std::size(names); ++i)
        if (name == QLatin1String(names[i]))
            return i + 2;
    return 0xFFFF;
}

bool Pkg::loadDescriptionFile(const QString& path, QDomDocument& document)
{
    if (QFileInfo(path).suffix().toLower() != QLatin1String("xml"))
    {
        reportError(111, tr("invalid .xml file extension."));
        return false;
    }
    if (!QFileInfo::exists(path))
    {
        reportError(112, tr(".xml input file does not exist."));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        reportError(113, tr("can't open .xml file."));
        return false;
    }
    QString message;
    int line = 0, column = 0;
    if (!document.setContent(&file, false, &message, &line, &column))
    {
        reportError(100, tr("parse error at line ") + QString::number(line) + QStringLiteral(", ") +
                             tr("column ") + QString::number(column) + QStringLiteral(": ") + message);
        return false;
    }
    return true;
}

bool Pkg::readDescription(const QDomDocument& document, const QString& descriptionPath)
{
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("QXR_PKG"))
    {
        reportError(114, tr("Can't find root tag ") + QStringLiteral("QXR_PKG"));
        return false;
    }
    deleteChunks();
    mDescriptionValid = true;
    mDescriptionVerified = false;
    processPackageType() = 0;
    forEachChildElement(root,
                        [&](const QDomElement& child)
                        {
                            const QString tag = child.tagName();
                            bool ok = true;
                            if (tag == QLatin1String("XML"))
                            {
                                if (mSlots[Chunk::XML])
                                {
                                    errorDuplicatedTag(tag, child.lineNumber());
                                    ok = false;
                                }
                                else
                                {
                                    ok = readXmlElement(child, descriptionPath);
                                }
                            }
                            else if (tag == QLatin1String("HEADER"))
                            {
                                if (mSlots[Chunk::HEADER])
                                {
                                    errorDuplicatedTag(tag, child.lineNumber());
                                    ok = false;
                                }
                                else
                                {
                                    ok = readHeaderElement(child);
                                }
                            }
                            else if (tag == QLatin1String("SYS_FILE"))
                            {
                                ok = readSysFileElement(child);
                            }
                            else if (tag == QLatin1String("SCRIPT"))
                            {
                                ok = readScriptElement(child);
                            }
                            else if (tag == QLatin1String("DIR"))
                            {
                                ok = readDirElement(child, QString());
                            }
                            else if (tag == QLatin1String("FILE") || tag == QLatin1String("TAR") ||
                                     tag == QLatin1String("LINK"))
                            {
                                errorTagOutsideDir(tag, child.lineNumber());
                                ok = false;
                            }
                            else
                            {
                                warnUnknownTag(tag, child.lineNumber());
                            }
                            if (!ok)
                                mDescriptionValid = false;
                        });
    if (!mDescriptionValid)
        return false;

    const auto fail = [this](const char* text)
    {
        reportError(11, tr(text));
        mDescriptionValid = false;
        return false;
    };
    if (mBuildSettings.installerPath.isEmpty())
        return fail("qxr-pkg-install path not set.");
    if (!checkInstallerCompatibility(mBuildSettings.installerPath))
    {
        mDescriptionValid = false;
        return false;
    }
    setSlot(Chunk::UPDATE_APP,
            std::make_unique<SysFileChunk>(mBuildSettings.installerPath, Chunk::UPDATE_APP));
    if (mBuildSettings.installerConfigPath.isEmpty())
        return fail("qxr-pkg-install confg file not defined.");
    setSlot(Chunk::UPDATE_CONFIG,
            std::make_unique<SysFileChunk>(mBuildSettings.installerConfigPath, Chunk::UPDATE_CONFIG));
    if (mBuildSettings.updateKernelPath.isEmpty())
        return fail("update kernel sys file not defined.");
    setSlot(Chunk::UPDATE_KERNEL,
            std::make_unique<SysFileChunk>(mBuildSettings.updateKernelPath, Chunk::UPDATE_KERNEL));
    if (mBuildSettings.updateRootfsPath.isEmpty())
        return fail("update rootfs sys file not defined.");
    setSlot(Chunk::UPDATE_ROOTFS,
            std::make_unique<SysFileChunk>(mBuildSettings.updateRootfsPath, Chunk::UPDATE_ROOTFS));
    mDescriptionValid = checkPackageTypeRules();
    return mDescriptionValid;
}

bool Pkg::readXmlElement(const QDomElement& element, const QString& descriptionPath)
{
    bool ok = true, seen = false;
    QString version;
    forEachChildElement(element,
                        [&](const QDomElement& child)
                        {
                            if (child.tagName() == QLatin1String("VER"))
                                ok = takeOnce(child, seen, version) && ok;
                            else
                                warnUnknownTag(child.tagName(), child.lineNumber());
                        });
    if (!seen)
    {
        errorMissingTag(QStringLiteral("VER"), QStringLiteral("XML"), element.lineNumber());
        return false;
    }
    if (!ok)
        return false;
    setSlot(Chunk::XML, std::make_unique<XmlChunk>(descriptionPath, version));
    return true;
}

bool Pkg::readHeaderElement(const QDomElement& element)
{
    bool format = false;
    const QString formatText = element.attribute(QStringLiteral("FORMAT"));
    if (!formatText.isEmpty())
    {
        const QString lower = formatText.toLower();
        if (lower == QLatin1String("true"))
            format = true;
        else if (lower != QLatin1String("false"))
            reportWarning(109, tr("Unknown ") + QStringLiteral("FORMAT") +
                                   tr(" attribute value on HEADER tag. False value is assumed."));
    }
    int revision = 0;
    const QString revisionText = element.attribute(QStringLiteral("REVISION"));
    if (!revisionText.isEmpty())
    {
        bool number = false;
        revision = revisionText.toInt(&number, 10);
        if (!number)
        {
            reportError(109,
                        tr("Unknown ") + QStringLiteral("REVISION") + tr(" attribute value on HEADER tag."));
            return false;
        }
        if (revision < 0 || revision > 15)
        {
            reportError(109, tr("Not allowed ") + QStringLiteral("REVISION") +
                                 tr(" attribute value on HEADER tag."));
            return false;
        }
    }
    bool ok = true, seenType = false, seenDescription = false, seenList = false;
    QString packageType, description;
    QList<QStringList> compatibility;
    forEachChildElement(element,
                        [&](const QDomElement& child)
                        {
                            const QString tag = child.tagName();
                            if (tag == QLatin1String("PKG_TYPE"))
                            {
                                ok = takeOnce(child, seenType, packageType) && ok;
                            }
                            else if (tag == QLatin1String("DESC"))
                            {
                                ok = takeOnce(child, seenDescription, description) && ok;
                            }
                            else if (tag == QLatin1String("COMPATIBILITY_LIST"))
                            {
                                if (seenList)
                                {
                                    errorDuplicatedTag(tag, child.lineNumber());
                                    ok = false;
                                }
                                else
                                {
                                    seenList = true;
                                    ok = readCompatibilityList(child, compatibility) && ok;
                                }
                            }
                            else
                            {
                                warnUnknownTag(tag, child.lineNumber());
                            }
                        });
    const char* missing = !seenType          ? "PKG_TYPE"
                          : !seenDescription ? "DESC"
                          : !seenList        ? "COMPATIBILITY_LIST"
                                             : nullptr;
    if (missing)
    {
        errorMissingTag(QLatin1String(missing), QStringLiteral("HEADER"), element.lineNumber());
        return false;
    }
    if (!ok)
        return false;
    setSlot(Chunk::HEADER,
            std::make_unique<HeaderChunk>(packageType, format, revision, compatibility, description));
    return true;
}

bool Pkg::readCompatibilityList(const QDomElement& element, QList<QStringList>& list)
{
    bool ok = true;
    const int before = list.size();
    forEachChildElement(
        element,
        [&](const QDomElement& child)
        {
            if (child.tagName() != QLatin1String("MACH_ID"))
            {
                warnUnknownTag(child.tagName(), child.lineNumber());
                return;
            }
            if (!child.hasAttribute(QStringLiteral("VALUE")))
            {
                reportError(207, tr("Can't fount atttribute on TAG ") + QStringLiteral("MACH_ID") +
                                     QStringLiteral(". ") + lineText(child.lineNumber()));
                ok = false;
            }
            QStringList entry{child.attribute(QStringLiteral("VALUE"))};
            forEachChildElement(child,
                                [&](const QDomElement& grandChild)
                                {
                                    if (grandChild.tagName() == QLatin1String("CUSTOMIZATION"))
                                        entry.append(grandChild.text());
                                    else
                                        warnUnknownTag(grandChild.tagName(), grandChild.lineNumber());
                                });
            if (entry.size() < 2)
            {
                errorMissingTag(QStringLiteral("CUSTOMIZATION"), QStringLiteral("MACH_ID"),
                                child.lineNumber());
                ok = false;
            }
            else if (child.hasAttribute(QStringLiteral("VALUE")))
            {
                list.append(entry);
            }
        });
    if (list.size() == before)
    {
        errorMissingTag(QStringLiteral("MACH_ID"), QStringLiteral("COMPATIBILITY_LIST"),
                        element.lineNumber());
        return false;
    }
    return ok;
}

bool Pkg::readSysFileElement(const QDomElement& element)
{
    bool ok = true, seenType = false, seenFile = false;
    QString typeText, fileText;
    forEachChildElement(element,
                        [&](const QDomElement& child)
                        {
                            if (child.tagName() == QLatin1String("TYPE"))
                                ok = takeOnce(child, seenType, typeText) && ok;
                            else if (child.tagName() == QLatin1String("FILE"))
                                ok = takeOnce(child, seenFile, fileText) && ok;
                            else
                                warnUnknownTag(child.tagName(), child.lineNumber());
                        });
    const int line = element.lineNumber();
    if (fileText.isEmpty())
    {
        errorMissingTag(QStringLiteral("FILE"), QStringLiteral("SYS_FILE"), line);
        ok = false;
    }
    else if (typeText.isEmpty())
    {
        errorMissingTag(QStringLiteral("TYPE"), QStringLiteral("SYS_FILE"), line);
        ok = false;
    }
    const quint32 type = sysFileType(typeText);
    if (type == 0xFFFF)
    {
        reportError(102, tr("Unknown tag of type ") + QStringLiteral("SYS_FILE") + QStringLiteral(". ") +
                             lineText(line));
        return false;
    }
    if (mSlots[type])
    {
        errorDuplicatedTag(QStringLiteral("SYS_FILE"), line);
        return false;
    }
    if (type <= Chunk::UPDATE_CONFIG)
    {
        reportError(103,
                    tr("Invalid tag of type '") + QStringLiteral("SYS_FILE") + QStringLiteral("': ") +
                        typeText + QStringLiteral(". ") + lineText(line) +
                        tr(". This chunk must be created with data declared in application config file."));
        return false;
    }
    if (!ok)
        return false;
    setSlot(type, std::make_unique<SysFileChunk>(fileText, type));
    return true;
}

bool Pkg::readScriptElement(const QDomElement& element)
{
    ScriptChunk* scripts = slotAs<ScriptChunk>(Chunk::SCRIPT);
    bool ok = true, seenName = false, seenCondition = false;
    ScriptRecord record;
    forEachChildElement(element,
                        [&](const QDomElement& child)
                        {
                            if (child.tagName() == QLatin1String("NAME"))
                                ok = takeOnce(child, seenName, record.path) && ok;
                            else if (child.tagName() == QLatin1String("COND_ID"))
                                ok = takeOnce(child, seenCondition, record.conditionText) && ok;
                            else
                                warnUnknownTag(child.tagName(), child.lineNumber());
                        });
    if (!seenName)
    {
        errorMissingTag(QStringLiteral("NAME"), QStringLiteral("SCRIPT"), element.lineNumber());
        return false;
    }
    if (!ok)
        return false;
    scripts->addRecord(record);
    return true;
}

bool Pkg::readDirElement(const QDomElement& element, const QString& parentPath)
{
    slotAs<DirChunk>(Chunk::DIR);
    return readEntryElement(element, Chunk::DIR, parentPath);
}

bool Pkg::readFileElement(const QDomElement& element, const QString& directoryPath)
{
    return readEntryElement(element, Chunk::FILE, directoryPath);
}

bool Pkg::readLinkElement(const QDomElement& element, const QString& directoryPath)
{
    return readEntryElement(element, Chunk::LINK, directoryPath);
}

bool Pkg::readTarElement(const QDomElement& element, const QString& directoryPath)
{
    return readEntryElement(element, Chunk::TAR, directoryPath);
}

bool Pkg::readEntryElement(const QDomElement& element, quint32 kind, const QString& directoryPath)
{
    AttributeRecord record;
    bool ok = true;
    QString currentPath = directoryPath;
    const auto ext3 = [](const QString& path) { return path.startsWith(QLatin1String("/rootfs")); };
    const auto single = [&](const QDomElement& child, QString& field, const QString& initial)
    {
        if (field != initial)
        {
            errorDuplicatedTag(child.tagName(), child.lineNumber());
            ok = false;
            return false;
        }
        return true;
    };
    const bool isDir = kind == Chunk::DIR, isFile = kind == Chunk::FILE, isLink = kind == Chunk::LINK,
               isTar = kind == Chunk::TAR;
    forEachChildElement(
        element,
        [&](const QDomElement& child)
        {
            const QString tag = child.tagName();
            const QString text = child.text();
            if (tag == QLatin1String("SRC_PATH") && (isFile || isTar))
            {
                if (single(child, record.sourcePath, QString()))
                    record.sourcePath = text;
            }
            else if (tag == QLatin1String("DST_NAME") && isFile)
            {
                if (single(child, record.destinationPath, QString()))
                {
                    record.destinationPath = directoryPath + QLatin1Char('/') + text;
                    record.onExt3 = ext3(record.destinationPath);
                }
            }
            else if (tag == QLatin1String("NAME") && isDir)
            {
                if (single(child, record.destinationPath, QString()))
                {
                    QString name = text;
                    if (name.startsWith(QLatin1Char('/')))
                        name.remove(0, 1);
                    record.destinationPath = directoryPath + QLatin1Char('/') + name;
                    record.onExt3 = ext3(record.destinationPath);
                    currentPath = record.destinationPath;
                }
            }
            else if (tag == QLatin1String("LINK_NAME") && isLink)
            {
                if (single(child, record.sourcePath, QString()))
                {
                    record.sourcePath = directoryPath + QLatin1Char('/') + text;
                    record.onExt3 = ext3(record.sourcePath);
                }
            }
            else if (tag == QLatin1String("TARGET_NAME") && isLink)
            {
                if (single(child, record.destinationPath, QString()))
                    record.destinationPath = text;
            }
            else if ((tag == QLatin1String("EXT_UID") || tag == QLatin1String("EXT_GID")) && !isTar)
            {
                QString& field = tag == QLatin1String("EXT_UID") ? record.uidText : record.gidText;
                if (single(child, field, QString()) && record.onExt3)
                    field = text;
            }
            else if ((tag == QLatin1String("EXT_ATTR") || tag == QLatin1String("VFAT_ATTR")) &&
                     (isFile || isDir))
            {
                if (single(child, record.attributesText, QStringLiteral("default_attr")))
                    record.attributesText = text;
            }
            else if (tag == QLatin1String("COND_ID"))
            {
                if (single(child, record.conditionText, QString()))
                    record.conditionText = text;
            }
            else if (isDir && tag == QLatin1String("DIR"))
            {
                ok = readDirElement(child, currentPath) && ok;
            }
            else if (isDir && tag == QLatin1String("FILE"))
            {
                slotAs<FileChunk>(Chunk::FILE);
                ok = readFileElement(child, currentPath) && ok;
            }
            else if (isDir && tag == QLatin1String("LINK"))
            {
                slotAs<LinkChunk>(Chunk::LINK);
                ok = readLinkElement(child, currentPath) && ok;
            }
            else if (isDir && tag == QLatin1String("TAR"))
            {
                slotAs<TarChunk>(Chunk::TAR);
                ok = readTarElement(child, currentPath) && ok;
            }
            else
            {
                warnUnknownTag(tag, child.lineNumber());
            }
        });
    if (record.onExt3)
    {
        if (record.uidText.isEmpty())
            record.uidText = QStringLiteral("0");
        if (record.gidText.isEmpty())
            record.gidText = QStringLiteral("0");
        if (record.attributesText == QLatin1String("default_attr") && (isFile || isDir))
            record.attributesText = isFile ? QStringLiteral("0644") : QStringLiteral("0755");
    }
    const QString name = element.tagName();
    const int line = element.lineNumber();
    const auto require = [&](const char* tag, const QString& field)
    {
        if (field.isEmpty())
        {
            errorMissingTag(QLatin1String(tag), name, line);
            ok = false;
        }
    };
    if (isFile)
    {
        require("SRC_PATH", record.sourcePath);
        require("DST_NAME", record.destinationPath);
    }
    else if (isDir)
    {
        require("NAME", record.destinationPath);
    }
    else if (isLink)
    {
        require("LINK_NAME", record.sourcePath);
        require("TARGET_NAME", record.destinationPath);
    }
    else
    {
        require("SRC_PATH", record.sourcePath);
    }
    if (!ok)
        return false;
    if (isTar)
    {
        record.destinationPath = directoryPath + QLatin1Char('/') + QFileInfo(record.sourcePath).fileName();
        record.onExt3 = ext3(record.destinationPath);
        slotAs<TarChunk>(Chunk::TAR)->addRecord(record);
    }
    else if (isFile)
    {
        record.compressionText = element.attribute(QStringLiteral("COMPR"));
        record.encryptionText = element.attribute(QStringLiteral("ENCR"));
        record.dos2unixText = element.attribute(QStringLiteral("DOS2UNIX"));
        slotAs<FileChunk>(Chunk::FILE)->addRecord(record);
    }
    else if (isLink)
    {
        record.checkText = element.attribute(QStringLiteral("CHECK"));
        slotAs<LinkChunk>(Chunk::LINK)->addRecord(record);
    }
    else if (!isPartitionRoot(record.destinationPath))
    {
        slotAs<DirChunk>(Chunk::DIR)->addRecord(record);
    }
    return true;
}

} // namespace Quorvane
