/*
 * Changes sample references and names inside stored object files. For a remapping, a caller reads
 * the object with its information, runs the matching remap function, and hands the returned count
 * to the rewrite, which logs it. The remap functions nest: a performance goes through its
 * programs, a program through its patches, and each ends at the velocity zones of a multisample
 * set, where single references are looked up in the table. File access goes through templates that
 * take the stored type name and version from one trait, so reading and writing agree. No state is
 * kept between calls; the message, table and log belong to the caller.
 */
#include "Database/SoundLibraryUtil.h"

#include <filesystem>
#include <system_error>

#include "Bank/PCM/MultiSampleSet.pb.h"
#include "Bank/Performance.pb.h"
#include "Bank/Program.pb.h"
#include "Bank/Scale.pb.h"
#include "Object/TavuUuid.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Components/VldPianoType/VldPianoType.pb.h"

namespace Quorvane
{

namespace
{

using TavuProtocolMessage::MultiSampleSet;
using TavuProtocolMessage::PcmOsc;

// Left undefined on purpose of the type check: a message without a specialization below fails to
// compile instead of being stored under a wrong name or version.
template <class Message> struct StoredType;
template <> struct StoredType<TavuProtocolMessage::Performance>
{
    static constexpr const char* kName = "Performance";
    static constexpr int kVersion = 2;
};
template <> struct StoredType<TavuProtocolMessage::Program>
{
    static constexpr const char* kName = "Program";
    static constexpr int kVersion = 2;
};
template <> struct StoredType<MultiSampleSet>
{
    static constexpr const char* kName = "MultiSampleSet";
    static constexpr int kVersion = 1;
};
template <> struct StoredType<TavuProtocolMessage::VldPianoType>
{
    static constexpr const char* kName = "VldPianoType";
    static constexpr int kVersion = 0;
};
template <> struct StoredType<TavuProtocolMessage::Scale>
{
    static constexpr const char* kName = "Scale";
    static constexpr int kVersion = 0;
};

// Bytes that cannot be converted show as the null UUID, 00000000-0000-0000-0000-000000000000,
// matching the key the lookups use for them.
std::string UuidText(const std::string& bytes)
{
    Poco::UUID uuid;
    if (!UuidUtil::CopyFromBytes(bytes, uuid))
        uuid = Poco::UUID::null();
    return uuid.toString();
}

template <class Message>
bool ReadStored(const std::string& path, Message& message, TavuProtocolMessage::ObjectInfo& info,
                std::string& log)
{
    using Type = StoredType<Message>;
    // The error code overload keeps exists from throwing. A path that cannot be checked is
    // reported as not found, while a file that exists but fails to load gets the other message.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
    {
        log += std::string("ERROR: Unable to find file for ") + Type::kName + " at " + path + "\n";
        return false;
    }
    if (!StorableObjectBase::ReadFromFileStatic(path, message, Type::kName, Type::kVersion, &info))
    {
        log += std::string("ERROR: Unable to read file for ") + Type::kName + " at " + path + "\n";
        return false;
    }
    return true;
}

// Writes whatever it is given, even with a count of 0: the number of changes only goes into the
// log line. The information from the read must be passed in again, because it is stored with the
// object.
template <class Message>
bool RewriteStored(const std::string& path, const Message& message,
                   const TavuProtocolMessage::ObjectInfo& info, int changes, std::string& log)
{
    using Type = StoredType<Message>;
    if (!StorableObjectBase::WriteToFileStatic(path, message, Type::kName, Type::kVersion, &info, true))
    {
        log += std::string("ERROR: Error rewriting modified file for ") + Type::kName + "'" + info.name() +
               "' at " + path + "\n";
        return false;
    }
    log += std::string("Success: Rewrote ") + Type::kName + " '" + info.name() + "' with " +
           std::to_string(changes) + " remappings at " + path + "\n";
    return true;
}

// The object is read whole, given the new name and written back to the same path with the
// information it came with. A file that cannot be read is left as it is.
template <class Message> void RenameStored(const std::string& path, const std::string& name)
{
    using Type = StoredType<Message>;
    Message message;
    TavuProtocolMessage::ObjectInfo info;
    if (!StorableObjectBase::ReadFromFileStatic(path, message, Type::kName, Type::kVersion, &info))
        return;
    message.set_name(name);
    StorableObjectBase::WriteToFileStatic(path, message, Type::kName, Type::kVersion, &info, true);
}

} // namespace

// Looks the reference up once and does not follow chains. With A to B and B to C in the table, a
// reference to A becomes B; a second run over the same object would move it on to C, so each
// object should be remapped once per table.
int SoundLibraryUtil::RemapSampleReference(TavuProtocolMessage::SampleReference& reference,
                                           const RemapTable& table, std::string& log)
{
    Poco::UUID uuid;
    // An unreadable UUID is looked up as the null UUID, and so ends in the error below unless the
    // table has an entry for null.
    if (!UuidUtil::CopyFromBytes(reference.uuid(), uuid))
        uuid = Poco::UUID::null();
    const auto entry = table.find(uuid);
    if (entry == table.end())
    {
        log += "ERROR: Unable to remap unknown sample reference '" + uuid.toString() + "'\n";
        return 0;
    }
    // An entry that maps to itself marks a known sample that stays where it is: no change is
    // counted and no error logged, unlike a sample absent from the table.
    if (entry->second == uuid)
        return 0;
    UuidUtil::CopyToBytes(entry->second, *reference.mutable_uuid());
    log += "Remapped '" + uuid.toString() + "' to '" + entry->second.toString() + "'\n";
    return 1;
}

int SoundLibraryUtil::RemapMultiSampleReferences(MultiSampleSet& set, const RemapTable& table,
                                                 std::string& log)
{
    int changed = 0;
    // The case is tested first because calling the mutable accessor of a protobuf oneof member
    // switches the oneof to it, which would wipe a zone that holds another kind of multisample.
    for (auto& zone : *set.mutable_velocity_zone())
        if (zone.zone_multisample_type_case() == MultiSampleSet::VelocityZone::kMultisampleReference)
            changed += RemapSampleReference(*zone.mutable_multisample_reference(), table, log);
    return changed;
}

int SoundLibraryUtil::RemapMultiSampleReferences(TavuProtocolMessage::Program& program,
                                                 const RemapTable& table, std::string& log)
{
    int changed = 0;
    // Patches with another voice model are passed over for the same reason: asking for the mutable
    // model would replace the one they hold.
    for (auto& patch : *program.mutable_patch())
        if (patch.voice_model_type_case() == TavuProtocolMessage::VoiceModelPatch::kPm1Model)
            changed += RemapMultiSampleReferences(
                *patch.mutable_pm1_model()->mutable_osc()->mutable_multi_sample_set(), table, log);
    return changed;
}

int SoundLibraryUtil::RemapMultiSampleReferences(TavuProtocolMessage::Performance& performance,
                                                 const RemapTable& table, std::string& log)
{
    int changed = 0;
    // Only instrument tracks carry a program here; each is handed to the overload for programs,
    // and the counts are added up.
    for (auto& track : *performance.mutable_track())
        if (track.track_type_case() == TavuProtocolMessage::Track::kInstrumentTrack)
            changed +=
                RemapMultiSampleReferences(*track.mutable_instrument_track()->mutable_program(), table, log);
    return changed;
}

// Visits nine sets in all: main and alternate for three oscillators, one for mechanical noise, and
// the on and off sets of the damper noise. A reference that occurs in several sets is changed and
// counted in each.
int SoundLibraryUtil::RemapMultiSampleReferences(TavuProtocolMessage::VldPianoType& pianoType,
                                                 const RemapTable& table, std::string& log)
{
    int changed = 0;
    // These three share the type PcmOsc and have an alternate set walked as well. The two noise
    // oscillators are handled one by one after the loop.
    for (PcmOsc* osc :
         {pianoType.mutable_osc(), pianoType.mutable_resonance_osc(), pianoType.mutable_note_release_osc()})
    {
        changed += RemapMultiSampleReferences(*osc->mutable_multi_sample_set(), table, log);
        changed += RemapMultiSampleReferences(*osc->mutable_alternate_multi_sample_set(), table, log);
    }
    changed += RemapMultiSampleReferences(
        *pianoType.mutable_mechanical_noise_osc()->mutable_multi_sample_set(), table, log);
    auto* damper = pianoType.mutable_damper_noise_osc();
    changed += RemapMultiSampleReferences(*damper->mutable_multi_sample_set_on(), table, log);
    changed += RemapMultiSampleReferences(*damper->mutable_multi_sample_set_off(), table, log);
    return changed;
}

// The overloads are thin fronts for one template, which lets the header get by with forward
// declarations of the message types. On false, the reason has been added to the log and the
// message should not be used.
bool SoundLibraryUtil::ReadFileForRemapping(const std::string& path, MultiSampleSet& message,
                                            TavuProtocolMessage::ObjectInfo& info, std::string& log)
{
    return ReadStored(path, message, info, log);
}

bool SoundLibraryUtil::ReadFileForRemapping(const std::string& path, TavuProtocolMessage::Program& message,
                                            TavuProtocolMessage::ObjectInfo& info, std::string& log)
{
    return ReadStored(path, message, info, log);
}

bool SoundLibraryUtil::ReadFileForRemapping(const std::string& path,
                                            TavuProtocolMessage::Performance& message,
                                            TavuProtocolMessage::ObjectInfo& info, std::string& log)
{
    return ReadStored(path, message, info, log);
}

bool SoundLibraryUtil::ReadFileForRemapping(const std::string& path,
                                            TavuProtocolMessage::VldPianoType& message,
                                            TavuProtocolMessage::ObjectInfo& info, std::string& log)
{
    return ReadStored(path, message, info, log);
}

// As with reading, each overload only selects the message type, and with it the name and version
// written to the file.
bool SoundLibraryUtil::RewriteRemappedFile(const std::string& path, const MultiSampleSet& message,
                                           const TavuProtocolMessage::ObjectInfo& info, int changes,
                                           std::string& log)
{
    return RewriteStored(path, message, info, changes, log);
}

bool SoundLibraryUtil::RewriteRemappedFile(const std::string& path,
                                           const TavuProtocolMessage::Program& message,
                                           const TavuProtocolMessage::ObjectInfo& info, int changes,
                                           std::string& log)
{
    return RewriteStored(path, message, info, changes, log);
}

bool SoundLibraryUtil::RewriteRemappedFile(const std::string& path,
                                           const TavuProtocolMessage::Performance& message,
                                           const TavuProtocolMessage::ObjectInfo& info, int changes,
                                           std::string& log)
{
    return RewriteStored(path, message, info, changes, log);
}

bool SoundLibraryUtil::RewriteRemappedFile(const std::string& path,
                                           const TavuProtocolMessage::VldPianoType& message,
                                           const TavuProtocolMessage::ObjectInfo& info, int changes,
                                           std::string& log)
{
    return RewriteStored(path, message, info, changes, log);
}

// Follows the same path as the remapping of a performance, but through const accessors, which give
// default objects for absent parts and create nothing. The count includes references whose name is
// not found.
int SoundLibraryUtil::ReportPerformanceMultiSampleReferences(
    const TavuProtocolMessage::Performance& performance, const NameMap& names, std::string& log)
{
    int count = 0;
    for (int t = 0; t < performance.track_size(); ++t)
    {
        const auto& track = performance.track(t);
        if (track.track_type_case() != TavuProtocolMessage::Track::kInstrumentTrack)
            continue;
        const auto& program = track.instrument_track().program();
        for (int p = 0; p < program.patch_size(); ++p)
        {
            const auto& patch = program.patch(p);
            if (patch.voice_model_type_case() != TavuProtocolMessage::VoiceModelPatch::kPm1Model)
                continue;
            const MultiSampleSet& set = patch.pm1_model().osc().multi_sample_set();
            for (int z = 0; z < set.velocity_zone_size(); ++z)
            {
                const auto& zone = set.velocity_zone(z);
                if (zone.zone_multisample_type_case() != MultiSampleSet::VelocityZone::kMultisampleReference)
                    continue;
                ++count;
                // The numbers are positions in the stored lists, starting at 0 and counting
                // skipped entries too. If only the third zone of the first track's second patch
                // holds a reference, the line starts "Track 0, Patch 1, Zone 2: ".
                log += "Track " + std::to_string(t) + ", Patch " + std::to_string(p) + ", Zone " +
                       std::to_string(z) + ": ";
                Poco::UUID uuid;
                if (!UuidUtil::CopyFromBytes(zone.multisample_reference().uuid(), uuid))
                    uuid = Poco::UUID::null();
                // The same fallback to the null UUID as in RemapSampleReference, so an unreadable
                // reference still gets its line.
                const auto name = names.find(uuid);
                if (name != names.end())
                    log += name->second + "\n";
                else
                    log += "Unable to find sample reference in name map '" +
                           UuidText(zone.multisample_reference().uuid()) + "'\n";
            }
        }
    }
    return count;
}

// Each number picks the message type the file is parsed as, so it must match what the file holds.
// VldPianoType can be remapped but has no case here, so its files are not renamed.
void SoundLibraryUtil::ChangeNameInStoredFile(int dataType, const std::string& path, const std::string& name)
{
    switch (dataType)
    {
    case 3:
        RenameStored<MultiSampleSet>(path, name);
        break;
    case 4:
        RenameStored<TavuProtocolMessage::Program>(path, name);
        break;
    case 5:
        RenameStored<TavuProtocolMessage::Performance>(path, name);
        break;
    case 8:
        RenameStored<TavuProtocolMessage::Scale>(path, name);
        break;
    default:
        break;
    }
}

} // namespace Quorvane
