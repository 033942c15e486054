#include "installer/HeaderChunk.h"

#include "installer/InstallerServices.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Quorvane
{

HeaderChunk::HeaderChunk() : Chunk(HEADER) {}

HeaderChunk::HeaderChunk(const QString& packageType, bool format, int revision,
                         const QList<QStringList>& compatibility, const QString& description)
    : Chunk(HEADER), packageTypeText_(packageType.toLower()), compatibility_(compatibility)
{
    headerTexts()[4] = description;
    headerTexts()[5].clear();
    packageType_ = packageTypeCode(packageTypeText_);
    flags_ = std::uint8_t((format ? FORMAT : 0) | ((revision & 0xF) << 1));
    processPackageType() = packageType_;
}

quint16 HeaderChunk::packageTypeCode(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("service"))
        return 1;
    if (lower == QLatin1String("user"))
        return 2;
    if (lower == QLatin1String("maintenance"))
        return 3;
    return 255;
}

bool HeaderChunk::extract(CompositeFile& file, ExtractInfo& info)
{
    PayloadWindow window(file, info.payloadSize);
    // The header comes first and everything else trusts it: each field must
    // lie inside the payload.
    char fixed[12];
    if (!window.fits() || !window.readExact(fixed, 12))
        return false;
    std::memcpy(version_, fixed, 4);
    flags_ = std::uint8_t(fixed[4]);
    std::memcpy(reserved_, fixed + 5, 3);
    packageType_ = qFromLittleEndian<quint16>(fixed + 8);
    entryCount_ = qFromLittleEndian<quint16>(fixed + 10);
    processPackageType() = packageType_;
    if (qint64(entryCount_) * 8 > window.remaining())
        return false;
    entries_.assign(entryCount_, Entry{});
    if (entryCount_ && !window.readExact(entries_.data(), qint64(entryCount_) * 8))
        return false;
    QStringList texts;
    for (int i = 0; i < 6; ++i)
    {
        QString text;
        if (window.readString(text) < 0)
            return false;
        texts << text;
    }
    headerTexts() = texts;
    return window.finish();
}

bool HeaderChunk::verifyItems(QList<ErrorItem>& errors)
{
    const int before = errors.size();
    version_[0] = 3;
    version_[1] = 16;
    version_[2] = 7;
    version_[3] = 9;
    if (processPackageType() == 255)
        errors.append({203, QStringLiteral("invalid packte type: '") + packageTypeText_ +
                                QStringLiteral("'. Valid types are: service, user, maintenance.")});
    if (compatibility_.isEmpty())
        errors.append({206, QStringLiteral("null MAC_ID list")});
    int count = 0;
    for (const QStringList& element : compatibility_)
        count += std::max(0, int(element.size()) - 1);
    entries_.assign(std::size_t(count), Entry{});
    entryCount_ = quint16(count);
    std::size_t next = 0;
    bool clean = true;
    for (const QStringList& element : compatibility_)
    {
        if (element.isEmpty())
            continue;
        const QString& id = element.first();
        bool idOk = id.startsWith(QLatin1String("0x")) && id.size() == 10;
        std::uint8_t bytes[4] = {};
        for (int i = 0; idOk && i < 4; ++i)
        {
            const QString pair = id.mid(2 + 2 * i, 2);
            bool ok = std::all_of(pair.begin(), pair.end(),
                                  [](QChar h) { return h.unicode() < 128 && std::isxdigit(h.unicode()); });
            const uint value = ok ? pair.toUInt(&ok, 16) : 0;
            const QChar c(value);
            idOk = ok && (c.isDigit() || c.isUpper() || c.isLower()) && value < 128;
            bytes[i] = std::uint8_t(value);
        }
        if (!idOk)
        {
            errors.append({207, QStringLiteral("invalid MACH_ID: '") + id + QLatin1Char('\'')});
            clean = false;
        }
        for (int i = 1; i < element.size(); ++i)
        {
            const QString& customization = element[i];
            if (customization.size() != 3)
            {
                errors.append({209, QStringLiteral("invalid MACH CUSTOMIZATION ID: '") + customization +
                                        QLatin1Char('\'')});
                clean = false;
            }
            if (clean && next < entries_.size())
            {
                Entry& entry = entries_[next++];
                std::memcpy(entry.machineId, bytes, 4);
                const QByteArray latin = customization.toLatin1();
                std::memcpy(entry.customization, latin.constData(), 3);
                entry.zero = 0;
            }
        }
    }
    return errors.size() == before;
}

bool HeaderChunk::save(CompositeFile& file)
{
    QStringList texts = {QStringLiteral("unknown"),
                         QStringLiteral("unknown"),
                         QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")),
                         QTime::currentTime().toString(QStringLiteral("hh:mm")),
                         headerTexts()[4],
                         headerTexts()[5]};
    qint64 size = 18 + 8 * qint64(entries_.size());
    for (const QString& text : texts)
        size += text.size();
    if (!writeHeader(file, size))
        return false;
    char fixed[12];
    std::memcpy(fixed, version_, 4);
    fixed[4] = char(flags_);
    std::memcpy(fixed + 5, reserved_, 3);
    qToLittleEndian(packageType_, fixed + 8);
    qToLittleEndian(quint16(entries_.size()), fixed + 10);
    qint64 written = file.write(fixed, 12);
    if (!entries_.empty())
        written += file.write(reinterpret_cast<const char*>(entries_.data()), qint64(entries_.size()) * 8);
    for (const QString& text : texts)
        written += writeString(file, text);
    headerTexts()[2] = texts[2];
    headerTexts()[3] = texts[3];
    return written == size && writePadding(file);
}

bool HeaderChunk::isCompatible(quint32 machineId, unsigned boardRevision, const QString& customization) const
{
    if (revision() < boardRevision)
        return false;
    for (const Entry& entry : entries_)
    {
        if (qFromLittleEndian<quint32>(entry.machineId) != machineId)
            continue;
        const QString text = QString::fromLatin1(entry.customization, int(strnlen(entry.customization, 3)));
        if (text == customization || text == QLatin1String("###"))
            return true;
    }
    return false;
}

bool HeaderChunk::isLibraryVersionSupported(bool launcherMode) const
{
    if (!launcherMode)
        return version_[2] == 7;
    return version_[0] == 2 || version_[0] == 3 || (version_[0] == 1 && version_[1] != 0);
}

QString HeaderChunk::installerVersionText() const
{
    return QString::number(version_[2]) + QLatin1Char('.') + QString::number(version_[3]);
}

QString HeaderChunk::launcherVersionText() const
{
    return QString::number(version_[0]) + QLatin1Char('.') + QString::number(version_[1]);
}

QString HeaderChunk::versionText() const
{
    return launcherVersionText() + QLatin1Char('.') + installerVersionText();
}

} // namespace Quorvane
