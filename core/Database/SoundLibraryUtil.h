#pragma once

#include <map>
#include <string>

#include <Poco/UUID.h>

namespace TavuProtocolMessage
{
class MultiSampleSet;
class ObjectInfo;
class Performance;
class Program;
class SampleReference;
class VldPianoType;
} // namespace TavuProtocolMessage

namespace Quorvane
{

// In-place rewrites of stored objects whose multisample references move to
// other banks. Every step appends lines ending in "\n" to a log for the
// client; UUIDs appear in their 36-character text form.
class SoundLibraryUtil
{
  public:
    using RemapTable = std::map<Poco::UUID, Poco::UUID>;
    using NameMap = std::map<Poco::UUID, std::string>;

    // 1 when the reference was changed.
    static int RemapSampleReference(TavuProtocolMessage::SampleReference& reference, const RemapTable& table,
                                    std::string& log);
    // The number of references changed. Sub-messages on the way are made
    // when absent; they reach the file only when the object is rewritten.
    static int RemapMultiSampleReferences(TavuProtocolMessage::MultiSampleSet& set, const RemapTable& table,
                                          std::string& log);
    // Only the main set of each PCM synthesizer oscillator.
    static int RemapMultiSampleReferences(TavuProtocolMessage::Program& program, const RemapTable& table,
                                          std::string& log);
    static int RemapMultiSampleReferences(TavuProtocolMessage::Performance& performance,
                                          const RemapTable& table, std::string& log);
    // Main and alternate sets of the piano's oscillators.
    static int RemapMultiSampleReferences(TavuProtocolMessage::VldPianoType& pianoType,
                                          const RemapTable& table, std::string& log);

    static bool ReadFileForRemapping(const std::string& path, TavuProtocolMessage::MultiSampleSet& message,
                                     TavuProtocolMessage::ObjectInfo& info, std::string& log);
    static bool ReadFileForRemapping(const std::string& path, TavuProtocolMessage::Program& message,
                                     TavuProtocolMessage::ObjectInfo& info, std::string& log);
    static bool ReadFileForRemapping(const std::string& path, TavuProtocolMessage::Performance& message,
                                     TavuProtocolMessage::ObjectInfo& info, std::string& log);
    static bool ReadFileForRemapping(const std::string& path, TavuProtocolMessage::VldPianoType& message,
                                     TavuProtocolMessage::ObjectInfo& info, std::string& log);

    static bool RewriteRemappedFile(const std::string& path,
                                    const TavuProtocolMessage::MultiSampleSet& message,
                                    const TavuProtocolMessage::ObjectInfo& info, int changes,
                                    std::string& log);
    static bool RewriteRemappedFile(const std::string& path, const TavuProtocolMessage::Program& message,
                                    const TavuProtocolMessage::ObjectInfo& info, int changes,
                                    std::string& log);
    static bool RewriteRemappedFile(const std::string& path, const TavuProtocolMessage::Performance& message,
                                    const TavuProtocolMessage::ObjectInfo& info, int changes,
                                    std::string& log);
    static bool RewriteRemappedFile(const std::string& path, const TavuProtocolMessage::VldPianoType& message,
                                    const TavuProtocolMessage::ObjectInfo& info, int changes,
                                    std::string& log);

    // Lists the references of the performance's PCM synthesizer patches by
    // track, patch and zone; changes nothing. The number listed.
    static int ReportPerformanceMultiSampleReferences(const TavuProtocolMessage::Performance& performance,
                                                      const NameMap& names, std::string& log);

    // Sets the stored message's name in the object file, keeping its
    // information; data types 3, 4, 5 and 8, others are passed over.
    static void ChangeNameInStoredFile(int dataType, const std::string& path, const std::string& name);
};

} // namespace Quorvane
