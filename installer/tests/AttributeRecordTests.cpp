#include "installer/AttributeRecord.h"

#include "Sandbox.h"

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

QStringList texts(const QList<ErrorItem>& errors)
{
    QStringList out;
    for (const ErrorItem& e : errors)
        out << QString::number(e.code) + " " + e.text;
    return out;
}

} // namespace

TEST(AttributeRecord, ModesFromExt3AndVfatTexts)
{
    struct Case
    {
        const char* destination;
        const char* attributes;
        quint16 mode;
        QStringList errors;
    };
    const Case cases[] = {
        {"/rootfs/x", "4755", 0x09ED, {}},
        {"/rootfs/x",
         "755",
         0xF68,
         {"219 '/rootfs/x' - invalid EXT3 attributes length.",
          "219 '/rootfs/x' - : invalid EXT3 attribute field value."}},
        {"/rootfs/x", "0758", 0x1E8, {"219 '/rootfs/x' - 8: invalid EXT3 attribute field value."}},
        {"/ferun_usr/x", "A,H", 0x9000, {}},
        {"/ferun_usr/x", "A, H", 0x1000, {"221 '/ferun_usr/x' - ' H':' invalid VFAT_ATTR value."}},
        {"/ferun_usr/x", "A,,R", 0x3000, {"221 '/ferun_usr/x' - '':' invalid VFAT_ATTR value."}},
        {"/ferun_usr/x", "default_attr", 0, {}},
        {"/ferun_usr/x", "a", 0, {"221 '/ferun_usr/x' - 'a':' invalid VFAT_ATTR value."}},
    };
    for (const Case& c : cases)
    {
        AttributeRecord record;
        record.destinationPath = c.destination;
        record.onExt3 = QString(c.destination).startsWith("/rootfs");
        record.attributesText = c.attributes;
        QList<ErrorItem> errors;
        EXPECT_EQ(validateAttributes(record, errors, CheckAttributes, 2), c.errors.isEmpty()) << c.attributes;
        EXPECT_EQ(record.mode, c.mode) << c.attributes;
        EXPECT_EQ(texts(errors), c.errors) << c.attributes;
    }
}

TEST(AttributeRecord, DestinationRulesByPackageType)
{
    struct Case
    {
        const char* destination;
        int packageType;
        const char* stored;
        QStringList errors;
    };
    const Case cases[] = {
        {"/boot/x", 2, "/boot/x", {"216 '/boot/x' - invalid destination directory for USER pkg type."}},
        {"/update/x",
         3,
         "/update/x",
         {"216 '/update/x' - invalid destination directory for MAINTENANCE pkg type."}},
        {"/rootfs/x",
         1,
         "/rootfs/x",
         {"216 '/rootfs/x' - invalid destination directory for SERVICE pkg type."}},
        {"/opt/x",
         2,
         "/opt/x",
         {"216 '/opt/x' - invalid destination directory for: 'src'.",
          "216 '/opt/x' - invalid destination directory for USER pkg type."}},
        {"/opt/x",
         1,
         "/opt/x",
         {"216 '/opt/x' - invalid destination directory for: 'src'.",
          "216 '/opt/x' - invalid destination directory for SERVICE pkg type."}},
        {"/opt/x", 7, "/opt/x", {"216 '/opt/x' - invalid destination directory for: 'src'."}},
        {"Rootfs/X", 2, "/rootfs/x", {}},
        {"/Rootfs/x", 2, "/Rootfs/x", {}},
        {"/service/a", 1, "/service/a", {}},
        {"/bkp_pcm/a", 3, "/bkp_pcm/a", {}},
    };
    for (const Case& c : cases)
    {
        AttributeRecord record;
        record.sourcePath = "src";
        record.destinationPath = c.destination;
        QList<ErrorItem> errors;
        EXPECT_EQ(validateAttributes(record, errors, CheckDestination, c.packageType), c.errors.isEmpty())
            << c.destination;
        EXPECT_EQ(record.destinationPath, c.stored);
        EXPECT_EQ(texts(errors), c.errors) << c.destination;
    }
}

TEST(AttributeRecord, WordsIdsAndSourceChecks)
{
    Sandbox sandbox;
    sandbox.writeFile("f", "x");
    QDir().mkpath(sandbox.path("d"));

    AttributeRecord record;
    record.sourcePath = sandbox.path("f");
    record.destinationPath = "/rootfs/f";
    record.onExt3 = true;
    record.attributesText = "0644";
    record.uidText = "70000"; // low 16 bits
    record.gidText = "12";
    record.conditionText = "-1";
    record.compressionText = "QT";
    record.encryptionText = "DES";
    record.dos2unixText = "TRUE";
    record.checkText = "Connectivity";
    QList<ErrorItem> errors;
    ASSERT_TRUE(validateAttributes(record, errors, 0xFFF, 2)) << texts(errors).join("\n").toStdString();
    EXPECT_EQ(record.uid, 70000 & 0xFFFF);
    EXPECT_EQ(record.gid, 12);
    EXPECT_EQ(record.conditionId, -1);
    EXPECT_EQ(record.compression, 1);
    EXPECT_EQ(record.compressionText, "qt");
    EXPECT_EQ(record.encryption, 2);
    EXPECT_EQ(record.dos2unix, 1);
    EXPECT_EQ(record.check, 1);

    // Off ext3 the owner texts are not looked at.
    AttributeRecord vfat;
    vfat.destinationPath = "/ferun_sys/d";
    vfat.uidText = "root";
    ASSERT_TRUE(validateAttributes(vfat, errors, CheckUid | CheckGid, 2));
    EXPECT_EQ(vfat.uid, 0);

    AttributeRecord bad;
    bad.sourcePath = sandbox.path("d");
    bad.destinationPath = "/rootfs/d";
    bad.onExt3 = true;
    bad.conditionText = "x";
    bad.compressionText = "zip";
    bad.encryptionText = "rot13";
    bad.dos2unixText = "yes";
    bad.checkText = "strong";
    errors.clear();
    EXPECT_FALSE(validateAttributes(bad, errors, kFileCheckMask | CheckLinkCheck, 2));
    const QString d = sandbox.path("d");
    EXPECT_EQ(texts(errors),
              (QStringList{"215 file: '" + d + "' is not a file.", "217 '/rootfs/d' - invalid UID value.",
                           "218 '/rootfs/d' - invalid GID value.",
                           "219 '/rootfs/d' - invalid EXT3 attributes length.",
                           "219 '/rootfs/d' - d: invalid EXT3 attribute field value.",
                           "219 '/rootfs/d' - e: invalid EXT3 attribute field value.",
                           "219 '/rootfs/d' - f: invalid EXT3 attribute field value.",
                           "219 '/rootfs/d' - a: invalid EXT3 attribute field value.",
                           "220 '/rootfs/d' - x: invalid cond value.",
                           "222 '/rootfs/d' - zip: COMPRESSION not supported.",
                           "231 '/rootfs/d' - rot13: ENCRYPTION not supported.",
                           "223 '/rootfs/d' - yes: DOS2UNIX attribute value not supported.",
                           "224 '/rootfs/d' - strong: CHECK not supported."}));

    errors.clear();
    AttributeRecord missing;
    missing.sourcePath = sandbox.path("nothing");
    EXPECT_FALSE(validateAttributes(missing, errors, CheckSource | RootSourcePath, 2));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.value(0).code, 214);
    EXPECT_EQ(errors.value(1).code, 215);
    AttributeRecord relative;
    relative.sourcePath = "rootfs/l";
    EXPECT_TRUE(validateAttributes(relative, errors, RootSourcePath, 2));
    EXPECT_EQ(relative.sourcePath, "/rootfs/l");
}

TEST(AttributeRecord, BytesAndScriptConditions)
{
    AttributeRecord record;
    record.uid = 0x0102;
    record.gid = 0x0304;
    record.mode = 0x09ED;
    record.conditionId = -1;
    const AttributeBytes bytes = record.attributeBytes();
    EXPECT_EQ(bytes, (AttributeBytes{0x02, 0x01, 0x04, 0x03, 0xED, 0x09, 0xFF, 0xFF}));
    AttributeRecord back;
    back.setAttributeBytes(bytes);
    EXPECT_EQ(back.uid, 0x0102);
    EXPECT_EQ(back.mode, 0x09ED);
    EXPECT_EQ(back.conditionId, -1);

    QList<AttributeRecord> records{AttributeRecord(), AttributeRecord(), AttributeRecord()};
    records[0].sourcePath = "/a";
    records[0].conditionId = 3;
    records[1].conditionId = -1;
    records[2].conditionId = 0;
    QList<ErrorItem> errors;
    EXPECT_FALSE(checkScriptConditions({3}, records, errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].code, 225);
    EXPECT_EQ(errors[0].text, "'' - cond: 0 - can't find associated script.");
    errors.clear();
    EXPECT_TRUE(checkScriptConditions({0, 3}, records, errors));
}
