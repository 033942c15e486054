#pragma once

#include "installer/Chunk.h"
#include "installer/InstallerServices.h"

#include <QList>
#include <QString>

namespace Quorvane
{

// One entry of a directory, file, link or tar list: the texts as the
// package description gave them and the binary attributes made from them.
struct AttributeRecord
{
    QString sourcePath;
    QString destinationPath;
    QString uidText;
    QString gidText;
    QString attributesText = QStringLiteral("default_attr");
    QString conditionText;
    bool onExt3 = false;
    quint16 uid = 0;
    quint16 gid = 0;
    quint16 mode = 0;
    qint16 conditionId = -1;
    QString compressionText;
    QString encryptionText;
    QString dos2unixText;
    QString checkText;
    quint8 compression = 0;
    quint8 encryption = 0;
    quint8 check = 0;
    quint8 dos2unix = 0;
    qint64 byteCount = 0;

    // uid, gid, mode and condition id as stored in chunk payloads.
    AttributeBytes attributeBytes() const;
    void setAttributeBytes(const AttributeBytes& bytes);
};

enum AttributeCheck
{
    CheckSource = 0x1,
    CheckDestination = 0x2,
    RootSourcePath = 0x4,
    CheckUid = 0x10,
    CheckGid = 0x20,
    CheckAttributes = 0x40,
    CheckCondition = 0x80,
    CheckCompression = 0x100,
    CheckLinkCheck = 0x200,
    CheckDos2Unix = 0x400,
    CheckEncryption = 0x800,
};

constexpr int kFileCheckMask = 0xDF3;
constexpr int kDirectoryCheckMask = 0xF2;
constexpr int kLinkCheckMask = 0x2BC;
constexpr int kTarCheckMask = 0x81;

// Whether a package of the type may write the partition: service 0-1, user
// 4-8, maintenance all known but 2 and 3, any other type every known one.
bool isPartitionAllowed(int code, int packageType);

bool validateAttributes(AttributeRecord& record, QList<ErrorItem>& errors, int checkMask, int packageType);

// Every condition an item uses must be defined by some script.
bool checkScriptConditions(const QList<int>& scriptConditionIds, const QList<AttributeRecord>& records,
                           QList<ErrorItem>& errors);

quint16 attributeWord(const AttributeBytes& bytes, int offset);

} // namespace Quorvane
