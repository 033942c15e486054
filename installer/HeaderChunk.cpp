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
    : Chunk(HEADER), mPackageTypeText(packageType.toLower()), mCompatibility(compatibility)
{
    headerTexts()[4] = description;
    headerTexts()[5].clear();
    mPackageType = packageTypeCode(mPackageTypeText);
    mFlags = std::uint8_t((format ? FORMAT : 0) | ((revision & 0xF) << 1));
    processPackageType() = mPackageType;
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
    std::memcpy(mVersion, fixed, 4);
    mFlags = std::uint8_t(fixed[4]);
    std::memcpy(mReserved, fixed + 5, 3);
    mPackageType = qFromLittleEndian<quint16>(fixed + 8);
    mEntryCount = qFromLittleEndian<quint16>(fixed + 10);
    processPackageType() = mPackageType;
    if (qint64(mEntryCount) * 8 > window.remaining())
        return false;
    mEntries.assign(mEntryCount, Entry{});
    if (mEntryCount && !window.readExact(mEntries.data(), qint64(mEntryCount) * 8))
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
    mVersion[0] = 3;
    mVersion[1] = 16;
    mVersion[2] = 7;
    mVersion[3] = 9;
    if (processPackageType() == 255)
        errors.append({203, QStringLiteral("invalid packte type: '") + mPackageTypeText +
                                QStringLiteral("'. Valid types are: service, user, maintenance.")});
    if (mCompatibility.isEmpty())
        errors.append({206, QStringLiteral("null MAC_ID list")});
    int count = 0;
    for (const QStringList& element : mCompatibility)
        count += std::max(0, int(element.size()) - 1);
    mEntries.assign(std::size_t(count), Entry{});
    mEntryCount = quint16(count);
    std::size_t next = 0;
    bool clean = true;
    for (const QStringList& element : mCompatibility)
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
            if (clean && next < mEntries.size())
            {
                Entry& entry = mEntries[next++];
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
    qint64 size = 18 + 8 * qint64(mEntries.size());
    for (const QString& text : texts)
        size += text.size();
    if (!writeHeader(file, size))
        return false;
    char fixed[12];
    std::memcpy(fixed, mVersion, 4);
    fixed[4] = char(mFlags);
    std::memcpy(fixed + 5, mReserved, 3);
    qToLittleEndian(mPackageType, fixed + 8);
    qToLittleEndian(quint16(mEntries.size()), fixed + 10);
    qint64 written = file.write(fixed, 12);
    if (!mEntries.empty())
        written += file.write(reinterpret_cast<const char*>(mEntries.data()), qint64(mEntries.size()) * 8);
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
    for (const Entry& entry : mEntries)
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
        return mVersion[2] == 7;
    return mVersion[0] == 2 || mVersion[0] == 3 || (mVersion[0] == 1 && mVersion[1] != 0);
}

QString HeaderChunk::installerVersionText() const
{
    return QString::number(mVersion[2]) + QLatin1Char('.') + QString::number(mVersion[3]);
}

QString HeaderChunk::launcherVersionText() const
{
    return QString::number(mVersion[0]) + QLatin1Char('.') + QString::number(mVersion[1]);
}

QString HeaderChunk::versionText() const
{
    return launcherVersionText() + QLatin1Char('.') + installerVersionText();
}

} // namespace Quorvane
