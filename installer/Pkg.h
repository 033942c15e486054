#pragma once

#include "installer/Chunk.h"
#include "installer/CompositeFile.h"
#include "installer/PkgVerifier.h"

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Quorvane
{

class HeaderChunk;
struct AttributeRecord;
class InstallProgressNotifier;

// One update package: opens and checks it, and runs the passes of an
// installation over its chunks.
class Pkg : public QObject
{
    Q_OBJECT
  public:
    struct ChunkInfo
    {
        quint32 type;
        quint32 size;
        qint64 offset; // of the chunk header
    };

    explicit Pkg(int mode = 1, InstallProgressNotifier* notifier = nullptr);
    ~Pkg() override;

    void deleteChunks();
    Chunk* slot(quint32 type) const { return type < Chunk::TypeCount ? mSlots[type].get() : nullptr; }
    void setSlot(quint32 type, std::unique_ptr<Chunk> chunk);

    bool open(const QString& packagePath, const QString& logFileName, bool launcherMode,
              IPkgVerifier& verifier, bool firstInstall);
    void close(int logMode);
    bool isVerified() const { return mVerified; }
    CompositeFile& file() { return mFile; }
    ExtractInfo& extractInfo() { return mInfo; }
    HeaderChunk* header() const;

    bool formatRequested() const;
    bool hasScript(const QString& name) const;
    bool runScriptCapturing(const QString& directory, const QString& name, const QStringList& arguments,
                            QString& output, QString& errorOutput);
    bool runPackageScript(const QString& directory, const QString& name, const QStringList& arguments);
    std::array<std::uint8_t, 4> packageLibraryVersion() const;
    bool extractedImagePath(quint32 type, QString& path) const;

    // Every chunk header from offset 16, for listing; false when a chunk
    // runs past the end of the package.
    bool listChunks(std::vector<ChunkInfo>& chunks);

    // Passes.
    int countChunks();
    bool setDateTimeMode(unsigned mode);
    bool extractSystemImage(const QString& directory, quint32 type);
    bool extractUpdateImages(const QString& directory);
    bool extractUserKernel(const QString& directory);
    bool commitUserKernel(const QString& directory);
    qint64 bytesToProcess() const;
    bool countBytesToProcess(const QString& directory);
    bool countUpdateBytes();
    bool extractScripts(const QString& directory);
    bool runConditionScripts(const QString& directory);
    bool markWriteRequests(const QString& directory);
    bool hasWriteRequest(unsigned partitionCode, bool& result);
    bool countRequiredSpace(const QString& directory);
    bool checkPartitionSpace();
    bool extractDirectories();
    bool extractFiles(const QString& directory);
    bool extractLinks(const QString& directory);
    bool extractTars(const QString& directory);
    // Building side.
    struct BuildSettings
    {
        QString installerPath;
        QString installerConfigPath;
        QString updateKernelPath;
        QString updateRootfsPath;
    };
    BuildSettings& buildSettings() { return mBuildSettings; }
    bool loadDescriptionFile(const QString& path, QDomDocument& document);
    bool readDescription(const QDomDocument& document, const QString& descriptionPath);
    bool checkInstallerCompatibility(const QString& installerPath);
    bool checkPackageTypeRules();
    bool verifyDescription();
    bool save(CompositeFile& file, const QString& packagePath, bool withXml);
    bool isDescriptionValid() const { return mDescriptionValid; }
    bool isDescriptionVerified() const { return mDescriptionVerified; }

    bool checkMachine(quint32 machineId, unsigned boardRevision, const QString& customization);
    bool loadDescriptionChunk(const QString& packagePath, const QString& destination, IPkgVerifier& verifier);

    void log(const QString& text);
    QString logFileName() const;
    bool openLog(const QString& name);
    bool reopenLog();
    void closeLog(int mode);

  signals:
    void chunkProcessed();

  protected:
    bool readXmlElement(const QDomElement& element, const QString& descriptionPath);
    bool readHeaderElement(const QDomElement& element);
    bool readCompatibilityList(const QDomElement& element, QList<QStringList>& list);
    bool readSysFileElement(const QDomElement& element);
    bool readScriptElement(const QDomElement& element);
    bool readDirElement(const QDomElement& element, const QString& parentPath);
    bool readFileElement(const QDomElement& element, const QString& directoryPath);
    bool readLinkElement(const QDomElement& element, const QString& directoryPath);
    bool readTarElement(const QDomElement& element, const QString& directoryPath);
    // The common reader of DIR, FILE, LINK and TAR elements.
    bool readEntryElement(const QDomElement& element, quint32 kind, const QString& directoryPath);

    enum Precondition
    {
        NeedsDirectory = 1,
        NeedsVerified = 2,
        NeedsOpen = 4
    };
    enum FailureForm
    {
        ErrorOnly,
        ShortForm,
        LongForm
    };
    // The checks every pass starts with, in their fixed order.
    bool checkPreconditions(const QString& directory, int checks, FailureForm form);
    // Next chunk header of a scan; false at the end, with damaged set when
    // a header claims more bytes than the package holds.
    bool nextChunk(quint32& type, quint32& size, bool& damaged);
    // A scan of every chunk: `handle` takes one (setting `consumed` when it
    // read the chunk to its end, else the chunk is skipped); its first
    // failure is logged and reported as `errorCode` with its `error` text.
    using ChunkHandler = std::function<bool(quint32 type, bool& consumed, QString& error)>;
    bool scanChunks(int errorCode, const ChunkHandler& handle);
    // One pass over the package's chunks of one item type.
    bool extractItems(quint32 type, const QString& directory);
    Chunk* itemSlot(quint32 type);
    template <typename T, typename... Args> T* slotAs(quint32 type, Args&&... args);

    std::array<std::unique_ptr<Chunk>, Chunk::TypeCount> mSlots;
    char mDigest[16] = {};
    bool mDescriptionVerified = false;
    bool mDescriptionValid = false;
    BuildSettings mBuildSettings;
    bool mVerified = false;
    CompositeFile mFile;
    InstallProgressNotifier* mNotifier;
    ExtractInfo mInfo;
};

template <typename T, typename... Args> T* Pkg::slotAs(quint32 type, Args&&... args)
{
    if (!mSlots[type])
        mSlots[type] = std::make_unique<T>(std::forward<Args>(args)...);
    return dynamic_cast<T*>(mSlots[type].get());
}

// Tag codes and texts of the package description.
unsigned tagId(const QString& tag);
QString tagName(unsigned id);
QString scriptAttributeName(int index);
QString directoryAttributeName(int index);
QString itemAttributeName(int index);
void errorDuplicatedTag(const QString& tag, int line);
void warnUnknownTag(const QString& tag, int line);
void errorMissingTypedTag(const QString& type, const QString& tag);
void errorTagOutsideDir(const QString& tag, int line);
void errorMissingTag(const QString& tag, const QString& parent, int line);
quint32 sysFileType(const QString& name);

} // namespace Quorvane
