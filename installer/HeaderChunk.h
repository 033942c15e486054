#pragma once

#include "installer/Chunk.h"

#include <QStringList>

#include <vector>

namespace Quorvane
{

// What a package is (service, user, maintenance), which library built it
// and for which machines it is meant.
class HeaderChunk : public Chunk
{
  public:
    struct Entry
    {
        std::uint8_t machineId[4];
        char customization[3];
        std::uint8_t zero;
    };
    static_assert(sizeof(Entry) == 8);

    enum Flags : std::uint8_t
    {
        FORMAT = 0x01
    };

    HeaderChunk();
    HeaderChunk(const QString& packageType, bool format, int revision,
                const QList<QStringList>& compatibility, const QString& description);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    bool extract(CompositeFile& file, ExtractInfo& info) override;

    // machineId: the four stored id bytes read as a little-endian number.
    bool isCompatible(quint32 machineId, unsigned boardRevision, const QString& customization) const;
    bool isLibraryVersionSupported(bool launcherMode) const;
    QString installerVersionText() const;
    QString launcherVersionText() const;
    QString versionText() const;
    bool formatRequested() const { return mFlags & FORMAT; }
    unsigned revision() const { return (mFlags >> 1) & 0xF; }
    const std::uint8_t* versionBytes() const { return mVersion; }
    quint16 packageType() const { return mPackageType; }
    const std::vector<Entry>& entries() const { return mEntries; }

    static quint16 packageTypeCode(const QString& text);

  private:
    QString mPackageTypeText;
    QList<QStringList> mCompatibility;
    std::uint8_t mVersion[4] = {};
    std::uint8_t mFlags = 0;
    std::uint8_t mReserved[3] = {};
    quint16 mPackageType = 0;
    quint16 mEntryCount = 0;
    std::vector<Entry> mEntries;
};

} // namespace Quorvane
