#include "installer/AttributeRecord.h"

#include <QFileInfo>

namespace Quorvane
{
namespace
{

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A decimal number's low 16 bits; the empty text is no number.
bool lowWord(const QString& text, quint16& out)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (ok)
        out = quint16(value & 0xFFFF);
    return ok;
}

struct Word
{
    const char* text;
    quint8 code;
};

// Lower-cases the text (and keeps it so), then looks the word up.
bool mapWord(QString& text, quint8& out, std::initializer_list<Word> words)
{
    if (text.isEmpty())
    {
        out = 0;
        return true;
    }
    text = text.toLower();
    for (const Word& word : words)
    {
        if (text == QLatin1String(word.text))
        {
            out = word.code;
            return true;
        }
    }
    return false;
}

void checkExt3Mode(AttributeRecord& record, QList<ErrorItem>& errors)
{
    const QString& text = record.attributesText;
    const QString dst = quoted(record.destinationPath);
    if (text.size() != 4)
        errors.append({219, dst + QStringLiteral(" - invalid EXT3 attributes length.")});
    for (int i = 0; i < 4; ++i)
    {
        const int shift = 9 - 3 * i;
        const QChar c = i < text.size() ? text[i] : QChar();
        if (c >= QLatin1Char('0') && c <= QLatin1Char('7'))
        {
            record.mode = quint16((record.mode & ~(7 << shift)) | ((c.unicode() - '0') << shift));
            continue;
        }
        errors.append({219, dst + QStringLiteral(" - ") + (c.isNull() ? QString() : QString(c)) +
                                QStringLiteral(": invalid EXT3 attribute field value.")});
    }
}

void checkVfatMode(AttributeRecord& record, QList<ErrorItem>& errors)
{
    const QString& text = record.attributesText;
    if (text.isEmpty() || text == QLatin1String("default_attr"))
    {
        record.mode &= 0x0FFF;
        return;
    }
    static const struct
    {
        char letter;
        quint16 bit;
    } flags[] = {{'A', 0x1000}, {'R', 0x2000}, {'S', 0x4000}, {'H', 0x8000}};
    for (const QString& part : text.split(QLatin1Char(',')))
    {
        bool known = false;
        for (const auto& flag : flags)
        {
            if (part == QLatin1Char(flag.letter))
            {
                record.mode |= flag.bit;
                known = true;
            }
        }
        if (!known)
            errors.append({221, quoted(record.destinationPath) + QStringLiteral(" - '") + part +
                                    QStringLiteral("':' invalid VFAT_ATTR value.")});
    }
}

} // namespace

AttributeBytes AttributeRecord::attributeBytes() const
{
    const quint16 words[4] = {uid, gid, mode, quint16(conditionId)};
    AttributeBytes bytes{};
    for (int i = 0; i < 4; ++i)
    {
        bytes[std::size_t(2 * i)] = std::uint8_t(words[i] & 0xFF);
        bytes[std::size_t(2 * i + 1)] = std::uint8_t(words[i] >> 8);
    }
    return bytes;
}

void AttributeRecord::setAttributeBytes(const AttributeBytes& bytes)
{
    uid = attributeWord(bytes, 0);
    gid = attributeWord(bytes, 2);
    mode = attributeWord(bytes, 4);
    conditionId = qint16(attributeWord(bytes, 6));
}

quint16 attributeWord(const AttributeBytes& bytes, int offset)
{
    return quint16(bytes[std::size_t(offset)] | (bytes[std::size_t(offset + 1)] << 8));
}

bool isPartitionAllowed(int code, int packageType)
{
    if (code < 0 || code > 8)
        return false;
    switch (packageType)
    {
    case 1:
        return code <= 1;
    case 2:
        return code >= 4;
    case 3:
        return code != 2 && code != 3;
    default:
        return true;
    }
}

bool validateAttributes(AttributeRecord& record, QList<ErrorItem>& errors, int checkMask, int packageType)
{
    const int before = errors.size();
    const auto dst = [&] { return quoted(record.destinationPath); };

    if (checkMask & CheckSource)
    {
        const QFileInfo source(record.sourcePath);
        if (!source.exists())
            errors.append({214, QStringLiteral("file: ") + quoted(record.sourcePath) +
                                    QStringLiteral(" does not exist.")});
        if (!source.isFile())
            errors.append({215, QStringLiteral("file: ") + quoted(record.sourcePath) +
                                    QStringLiteral(" is not a file.")});
    }
    if (checkMask & CheckDestination)
    {
        QString lower = record.destinationPath.toLower();
        if (!lower.startsWith(QLatin1Char('/')))
        {
            lower.prepend(QLatin1Char('/'));
            record.destinationPath = lower;
        }
        const int code = Chunk::partitionCode(lower);
        if (code == 10)
            errors.append({216, dst() + QStringLiteral(" - invalid destination directory for: ") +
                                    quoted(record.sourcePath) + QLatin1Char('.')});
        static const char* const typeNames[] = {"", "SERVICE", "USER", "MAINTENANCE"};
        if (packageType >= 1 && packageType <= 3 && !isPartitionAllowed(code, packageType))
            errors.append({216, dst() + QStringLiteral(" - invalid destination directory for ") +
                                    QLatin1String(typeNames[packageType]) + QStringLiteral(" pkg type.")});
    }
    if ((checkMask & RootSourcePath) && !record.sourcePath.startsWith(QLatin1Char('/')))
        record.sourcePath.prepend(QLatin1Char('/'));
    if ((checkMask & CheckUid) && record.onExt3 && !lowWord(record.uidText, record.uid))
        errors.append({217, dst() + QStringLiteral(" - invalid UID value.")});
    if ((checkMask & CheckGid) && record.onExt3 && !lowWord(record.gidText, record.gid))
        errors.append({218, dst() + QStringLiteral(" - invalid GID value.")});
    if (checkMask & CheckAttributes)
    {
        if (record.onExt3)
            checkExt3Mode(record, errors);
        else
            checkVfatMode(record, errors);
    }
    if ((checkMask & CheckCondition) && !record.conditionText.isEmpty())
    {
        quint16 id = 0;
        if (lowWord(record.conditionText, id))
            record.conditionId = qint16(id);
        else
            errors.append({220, dst() + QStringLiteral(" - ") + record.conditionText +
                                    QStringLiteral(": invalid cond value.")});
    }
    if ((checkMask & CheckCompression) &&
        !mapWord(record.compressionText, record.compression, {{"none", 0}, {"qt", 1}, {"flac", 2}}))
        errors.append({222, dst() + QStringLiteral(" - ") + record.compressionText +
                                QStringLiteral(": COMPRESSION not supported.")});
    if ((checkMask & CheckEncryption) &&
        !mapWord(record.encryptionText, record.encryption, {{"none", 0}, {"blowfish", 1}, {"des", 2}}))
        errors.append({231, dst() + QStringLiteral(" - ") + record.encryptionText +
                                QStringLiteral(": ENCRYPTION not supported.")});
    if ((checkMask & CheckDos2Unix) &&
        !mapWord(record.dos2unixText, record.dos2unix, {{"true", 1}, {"false", 0}}))
        errors.append({223, dst() + QStringLiteral(" - ") + record.dos2unixText +
                                QStringLiteral(": DOS2UNIX attribute value not supported.")});
    if ((checkMask & CheckLinkCheck) &&
        !mapWord(record.checkText, record.check, {{"existance", 0}, {"connectivity", 1}}))
        errors.append({224, dst() + QStringLiteral(" - ") + record.checkText +
                                QStringLiteral(": CHECK not supported.")});
    return errors.size() == before;
}

bool checkScriptConditions(const QList<int>& scriptConditionIds, const QList<AttributeRecord>& records,
                           QList<ErrorItem>& errors)
{
    bool ok = true;
    for (const AttributeRecord& record : records)
    {
        if (record.conditionId >= 0 && !scriptConditionIds.contains(record.conditionId))
        {
            errors.append({225, quoted(record.sourcePath) + QStringLiteral(" - cond: ") +
                                    QString::number(record.conditionId) +
                                    QStringLiteral(" - can't find associated script.")});
            ok = false;
        }
    }
    return ok;
}

} // namespace Quorvane
