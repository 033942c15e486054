#pragma once

#include "installer/Chunk.h"
#include "installer/HeaderChunk.h"
#include "installer/InstallerServices.h"
#include "installer/Pkg.h"

#include "Sandbox.h"

#include <functional>
#include <map>

namespace Quorvane::Test
{

// Writes a real package with the chunk kinds' own save(): the head, a user
// header, then every chunk given, then the MD5 head over the rest.
inline bool writeItemPackage(const QString& path, const std::vector<Chunk*>& chunks,
                             const QString& type = "User")
{
    CompositeFile file(path, qint64(1) << 40, 1);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(16, char(0xAA)).constData(), 16);
    HeaderChunk header(type, false, 0, {{"0x41423132", "ABC"}}, "items");
    QList<ErrorItem> errors;
    if (!header.verifyItems(errors) || !header.save(file))
        return false;
    for (Chunk* chunk : chunks)
        if (!chunk->save(file))
            return false;
    file.close();
    if (!file.open(QIODevice::ReadWrite) || !file.seek(16))
        return false;
    const QByteArray digest = md5Of(file, file.size() - 16);
    return file.seek(0) && file.write(digest.constData(), 16) == 16;
}

// An open package and a way to hand each chunk of a type to a chunk object,
// the way the package's passes do.
class OpenPackage
{
  public:
    explicit OpenPackage(const QString& path)
    {
        Md5HeadVerifier verifier;
        mOk = mPackage.open(path, QString(), false, verifier, true) && mPackage.listChunks(mChunks);
    }
    ~OpenPackage() { mPackage.close(LogFailure); }
    bool ok() const { return mOk; }
    Pkg& package() { return mPackage; }
    ExtractInfo& info() { return mPackage.extractInfo(); }

    // Calls fn with the file at each payload of the type; returns how many
    // calls succeeded, and checks that a consuming call left the file behind
    // the chunk.
    int each(quint32 type, const std::function<bool(CompositeFile&, ExtractInfo&)>& fn, bool consumes = true)
    {
        int passed = 0;
        for (const Pkg::ChunkInfo& chunk : mChunks)
        {
            if (chunk.type != type)
                continue;
            mPackage.file().seek(chunk.offset + 8);
            info().payloadSize = chunk.size;
            const bool ok = fn(mPackage.file(), info());
            passed += ok;
            const qint64 end = chunk.offset + 8 + chunk.size + Chunk::paddingOf(chunk.size);
            if (ok && consumes)
                EXPECT_EQ(mPackage.file().pos(), std::min(end, mPackage.file().size()))
                    << "chunk type " << type;
            if (ok && !consumes)
                EXPECT_EQ(mPackage.file().pos(), chunk.offset + 8) << "chunk type " << type;
        }
        return passed;
    }

  private:
    Pkg mPackage{1};
    std::vector<Pkg::ChunkInfo> mChunks;
    bool mOk = false;
};

inline QByteArray installLog(const Sandbox& sandbox)
{
    QByteArray all;
    for (const QString& name : QDir(sandbox.path("emmc/update/LOG")).entryList(QDir::Files, QDir::Name))
        all += sandbox.readFile("emmc/update/LOG/" + name);
    return all;
}

// Fresh shared tables for a test.
inline void resetInstallerState()
{
    installerState() = InstallerState();
    processPackageType() = 2;
}

} // namespace Quorvane::Test
