#pragma once

#include "Sandbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Quorvane::Test
{

// Runs the Python package builder of the tests with a JSON description.
inline bool makePackage(const Sandbox& sandbox, const QString& out, const QJsonArray& chunks,
                        const QJsonObject& extra = {})
{
    QJsonObject description = extra;
    description["out"] = sandbox.path(out);
    description["chunks"] = chunks;
    const QString file = sandbox.path(out + ".json");
    QFile json(file);
    if (!json.open(QIODevice::WriteOnly))
        return false;
    json.write(QJsonDocument(description).toJson());
    json.close();
    const std::string command =
        "python3 '" QUORVANE_TEST_DIR "/make_package.py' '@" + file.toStdString() + "' 2>&1";
    const std::string output = shellOutput(command);
    EXPECT_EQ(output, "");
    return output.empty();
}

inline QJsonObject headerChunk(int packageType = 2, QJsonArray version = {3, 16, 7, 9})
{
    return QJsonObject{{"kind", "header"},
                       {"type", packageType},
                       {"version", version},
                       {"entries", QJsonArray{QJsonValue(QJsonArray{"41423132", "###"})}}};
}

inline QJsonObject imageChunk(int type, const QString& file, bool corrupt = false)
{
    return QJsonObject{{"kind", "image"}, {"type", type}, {"file", file}, {"corrupt", corrupt}};
}

inline QJsonObject rawChunk(int type, const QByteArray& payload)
{
    return QJsonObject{{"kind", "raw"}, {"type", type}, {"hex", QString::fromLatin1(payload.toHex())}};
}

} // namespace Quorvane::Test
