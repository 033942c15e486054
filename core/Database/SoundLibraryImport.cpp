#include "Database/SoundLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include <Poco/Exception.h>
#include <Poco/UUIDGenerator.h>

#include "Bank/Performance.pb.h"
#include "Bank/Program.pb.h"
#include "Database/SoundList.pb.h"
#include "Object/ProgressItem.h"
#include "Object/SoundList.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "Storage/CodedStream.h"
#include "Storage/CollectionFileCache.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"

namespace Quorvane
{

namespace
{

namespace fs = std::filesystem;
namespace SDB = TavuProtocolMessage::SoundDatabase;

constexpr std::uintmax_t kImportProgressThresholdBytes = 100000;
constexpr std::size_t kImportBlockBytes = 131072;
// The record-less payload type that is copied as it is.
constexpr int kDataTypePcm = 0;
constexpr int kDataTypeNone = -1;

int DataTypeForImportTypeName(const std::string& typeName)
{
    static const std::pair<const char*, int> kTypes[] = {
        {"Sample", SDB::DATA_TYPE_SAMPLE},
        {"MultiSample", SDB::DATA_TYPE_MULTISAMPLE},
        {"MultiSampleSet", SDB::DATA_TYPE_MULTISAMPLE_SET},
        {"Program", SDB::DATA_TYPE_PROGRAM},
        {"Performance", SDB::DATA_TYPE_PERFORMANCE},
        {"ArpeggiatorPatternParams", SDB::DATA_TYPE_ARPEGGIO_PATTERN},
        {"VldPianoType", SDB::DATA_TYPE_PIANO_TYPE},
        {"Scale", SDB::DATA_TYPE_SCALE},
        {"PCM", kDataTypePcm},
    };
    for (const auto& [name, type] : kTypes)
        if (typeName == name)
            return type;
    return kDataTypeNone;
}

bool IsHashedDataType(int dataType)
{
    return dataType > SDB::DATA_TYPE_MULTISAMPLE;
}

bool IsRegularImportFile(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

Poco::UUID UuidOfInfo(const TavuProtocolMessage::ObjectInfo& info)
{
    Poco::UUID uuid;
    if (!UuidUtil::CopyFromBytes(info.uuid(), uuid))
        uuid = Poco::UUID::null();
    return uuid;
}

int ClampToInt(std::uintmax_t value)
{
    return static_cast<int>(std::min<std::uintmax_t>(value, std::numeric_limits<int>::max()));
}

// A progress item only for the large files.
std::unique_ptr<GlobalProgressItem> ProgressForSize(const char* name, std::uintmax_t size)
{
    if (size <= kImportProgressThresholdBytes)
        return nullptr;
    return std::make_unique<GlobalProgressItem>(name, ClampToInt(size));
}

struct EvpDigestContext
{
    EvpDigestContext() : context(EVP_MD_CTX_new()) {}
    ~EvpDigestContext() { EVP_MD_CTX_free(context); }
    EvpDigestContext(const EvpDigestContext&) = delete;
    EvpDigestContext& operator=(const EvpDigestContext&) = delete;
    EVP_MD_CTX* context;
};

} // namespace

std::size_t SoundLibrary::UuidHash::operator()(const Poco::UUID& uuid) const
{
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);
    return std::hash<std::string>()(bytes);
}

SoundList* SoundLibrary::CreateTargetSoundList(const ImportOption& option)
{
    // A dry run creates nothing, not even the list it would fill.
    if (option.sound_list_name_to_create.empty() || option.dry_run)
        return nullptr;
    auto* list = dynamic_cast<SoundList*>(mUserLists->CreateChildObjectAt(-1, Object::ChangeTypeInternal));
    if (list != nullptr)
        list->GetNameParameter().SetValue(ParameterValue(option.sound_list_name_to_create),
                                          Object::ChangeTypeInternal, false);
    return list;
}

std::string SoundLibrary::RelativeImportPath(const Poco::Path& file, const ImportContext& context) const
{
    const std::string text = file.toString();
    const std::size_t drop = context.root_path.size() + 1;
    if (text.size() < drop)
        throw std::out_of_range("path shorter than the import root");
    return text.substr(drop);
}

bool SoundLibrary::ImportFile(const ImportOption& option, ImportResult& result)
{
    if (IsPathUnderFileSystem(option.path))
        return false;
    return ImportFileInternal(option, result);
}

bool SoundLibrary::ImportFileInternal(const ImportOption& option, ImportResult& result)
{
    ImportContext context(option, result);
    context.target_sound_list = CreateTargetSoundList(option);
    bool ok = false;
    {
        SQLiteDatabase::ScopedTransaction transaction(mDatabase);
        try
        {
            ok = DoImportFile(option.path, context, true);
        }
        catch (const std::exception&)
        {
            ok = false;
        }
        if (ok)
            result.num_files_imported = 1;
        if (!option.dry_run)
        {
            SynchronizeFileSystemWithProgress();
            NotifyChangesInImport(context);
        }
        // A failed single-file import keeps none of its rows.
        transaction.commit = ok && !option.dry_run;
    }
    return ok;
}

bool SoundLibrary::DoImportFile(const Poco::Path& file, ImportContext& context, bool copyToLibrary)
{
    const fs::path path(file.toString());
    if (IsLibraryOwnFile(file))
        return false;
    // Links are not followed: a file on a medium must be the file itself.
    if (!IsRegularImportFile(path))
        return false;
    const bool dryRun = context.options.dry_run;
    const TavuUuid nameUuid(UuidUtil::GetUuidFromFilePath(file));
    if (nameUuid.IsVendorUuid())
    {
        if (nameUuid.GetKind() == TavuUuid::KindSample)
        {
            if (dryRun)
                return true;
            const bool preload =
                context.options.preload_imported_collections || GetCollectionPreload(nameUuid.ToPocoUuid());
            if (!DoImportFlatSampleBank(file, context))
                return false;
            if (copyToLibrary && !CopyFileWithProgress(GetFilePathForUuid(nameUuid.ToPocoUuid()), file))
                return false;
            mImportedSampleLibraries.push_back({nameUuid.ToPocoUuid(), preload});
            return true;
        }
        if (nameUuid.GetIndex() == TavuUuid::CollectionIndex)
        {
            if (dryRun)
                return true;
            if (!DoImportCollectionFile(file, nameUuid, context))
                return false;
            if (copyToLibrary)
                return CopyFileWithProgress(GetFilePathForUuid(nameUuid.ToPocoUuid()), file);
            return true;
        }
    }

    std::string typeName;
    if (!StorableObjectBase::ReadFirstPayloadTypeFromFile(file.toString(), &typeName))
        return false;
    if (typeName == "SoundList")
        return DoImportSoundList(file, context);
    if (typeName == "SoundListBundle")
        return DoImportSoundListBundle(file, context);

    const int dataType = DataTypeForImportTypeName(typeName);
    if (dataType == kDataTypeNone)
        return false;
    Record record;
    std::string firstType;
    if (!StorableObjectBase::ReadObjectInfoFromFile(file.toString(), record.mutable_info(), &firstType))
        return false;
    bool replaced = false;
    const Poco::UUID uuid = GetUuidForImportRecord(*record.mutable_info(), context, replaced);
    if (uuid.isNull())
        return false;
    if (record.info().original_file_path().empty())
        record.mutable_info()->set_original_file_path(file.toString());

    const bool copy = copyToLibrary && !dryRun;
    if (copy)
    {
        // The library file is hashed before the copy replaces it.
        if (IsHashedDataType(dataType) && context.reference_md5.count(uuid) == 0)
        {
            int64_t existing = 0;
            mDatabase.GetSingleFieldWithUUID(uuid, SDB::COLUMN_ID, existing);
            if (existing != 0)
            {
                MD5Hash reference;
                CheckMD5(GetFilePathForUuid(uuid), reference);
                context.reference_md5[uuid] = reference;
            }
        }
        // The file reaches its place whole, with its new UUID, before its
        // row names it.
        const Poco::Path destination = GetFilePathForUuid(uuid);
        const Poco::Path staging(destination.toString() + ".import");
        if (!CopyFileWithProgress(staging, file))
            return false;
        std::error_code error;
        if (replaced && !StorableObjectBase::WriteObjectInfoToFile(staging.toString(), record.info()))
        {
            fs::remove(staging.toString(), error);
            return false;
        }
        fs::rename(staging.toString(), destination.toString(), error);
        if (error)
        {
            fs::remove(staging.toString(), error);
            return false;
        }
    }
    if (DoImportRecord(typeName, file, record, context).isNull())
        return false;
    if (copy)
        RefreshObjectInPool(typeName, record.id());
    return true;
}

Poco::UUID SoundLibrary::DoImportRecord(const std::string& typeName, const Poco::Path& source, Record& record,
                                        ImportContext& context)
{
    const Poco::UUID uuid = UuidOfInfo(record.info());
    if (uuid.isNull())
        return uuid;
    const int dataType = DataTypeForImportTypeName(typeName);
    if (dataType == kDataTypePcm)
        return uuid;
    if (dataType == kDataTypeNone)
        return Poco::UUID::null();
    record.set_data_type(static_cast<SDB::DataType>(dataType));
    if (record.info().original_file_path().empty())
        record.mutable_info()->set_original_file_path(source.toString());

    int64_t existing = 0;
    mDatabase.GetSingleFieldWithUUID(uuid, SDB::COLUMN_ID, existing);
    record.set_id(existing);
    if (!context.options.dry_run)
        mDatabase.WriteRecordAndUpdateID(record);
    const long long id = record.id();
    ImportResult& result = context.result;

    if (!IsHashedDataType(dataType))
    {
        if (existing != 0)
        {
            ++result.num_records_updated;
            context.updated_row_ids.AddValue(id);
        }
        else
        {
            ++result.num_records_imported;
            context.added_row_ids.AddValue(id);
        }
    }
    else
    {
        MD5Hash digest;
        CheckMD5(source, digest);
        auto reference = context.reference_md5.find(uuid);
        if (reference == context.reference_md5.end())
        {
            MD5Hash first = digest;
            if (existing != 0)
            {
                first = MD5Hash();
                CheckMD5(GetFilePathForUuid(uuid), first);
            }
            reference = context.reference_md5.emplace(uuid, first).first;
        }
        const bool differs = digest != reference->second;
        const std::string rel = RelativeImportPath(source, context);
        auto entry = std::find_if(result.imported_record.begin(), result.imported_record.end(),
                                  [&](const ImportedRecord& r) { return r.uuid == uuid; });
        if (entry != result.imported_record.end())
        {
            const bool previous = entry->is_updated;
            entry->file.push_back(rel);
            entry->file_difference.push_back(differs);
            entry->is_updated = differs;
            entry->has_variation = entry->has_variation || differs;
            if (existing == 0)
            {
                ++result.num_records_imported;
                context.added_row_ids.AddValue(id);
            }
            else if (!previous && differs)
            {
                ++result.num_records_updated;
                context.updated_row_ids.AddValue(id);
            }
            else if (previous && !differs)
            {
                --result.num_records_updated;
                context.updated_row_ids.RemoveValue(id);
            }
        }
        else
        {
            result.imported_record.push_back({uuid, existing, {rel}, {differs}, differs, differs});
            if (existing == 0)
            {
                ++result.num_records_imported;
                context.added_row_ids.AddValue(id);
            }
            else if (differs)
            {
                ++result.num_records_updated;
                context.updated_row_ids.AddValue(id);
            }
        }
    }

    if (!context.options.dry_run && context.target_sound_list != nullptr)
    {
        Object* item =
            context.target_sound_list->GetItems().CreateChildObjectAt(-1, Object::ChangeTypeInternal);
        if (item != nullptr)
            item->SetValue(ParameterValue(id), Object::ChangeTypeInternal, false);
    }
    return uuid;
}

Poco::UUID SoundLibrary::GetUuidForImportRecord(TavuProtocolMessage::ObjectInfo& info, ImportContext& context,
                                                bool& changed)
{
    const Poco::UUID old = UuidOfInfo(info);
    if (!old.isNull() && !context.options.make_unique)
    {
        changed = false;
        return old;
    }
    const Poco::UUID fresh = Poco::UUIDGenerator::defaultGenerator().createOne();
    UuidUtil::CopyToBytes(fresh, *info.mutable_uuid());
    changed = true;
    if (!old.isNull() && context.record_uuid_changes)
    {
        context.old_uuids.push_back(old);
        context.new_uuids.push_back(fresh);
    }
    return fresh;
}

bool SoundLibrary::DoImportSoundListBundle(const Poco::Path& file, ImportContext& context)
{
    TavuProtocolMessage::SoundListBundle bundle;
    if (!StorableObjectBase::ReadFromFileStatic(file.toString(), bundle, "SoundListBundle", 0, nullptr))
        return false;
    const std::string productName = mHost != nullptr ? mHost->GetProductName() : std::string();
    if (bundle.product_type() != productName)
        return false;
    const bool dryRun = context.options.dry_run;
    for (auto& item : *bundle.mutable_item())
    {
        bool replaced = false;
        const Poco::UUID uuid = GetUuidForImportRecord(*item.mutable_info(), context, replaced);
        if (dryRun)
            continue;
        const std::string path = GetFilePathForUuid(uuid).toString();
        std::string typeName;
        bool written = false;
        if (item.has_performance())
        {
            typeName = "Performance";
            written = StorableObjectBase::WriteToFileStatic(path, item.performance(), typeName, 2,
                                                            &item.info(), true);
        }
        else if (item.has_program())
        {
            typeName = "Program";
            written =
                StorableObjectBase::WriteToFileStatic(path, item.program(), typeName, 2, &item.info(), true);
        }
        else
            continue;
        if (!written)
            return false;
        Record record;
        *record.mutable_info() = item.info();
        DoImportRecord(typeName, file, record, context);
        RefreshObjectInPool(typeName, record.id());
    }
    return DoImportSoundList(*bundle.mutable_sound_list(), context);
}

bool SoundLibrary::DoImportFlatSampleBank(const Poco::Path& file, ImportContext& context)
{
    std::unique_ptr<ImportedSampleBank> bank =
        mBanks != nullptr ? mBanks->OpenBankForImport(file.toString()) : nullptr;
    if (!bank)
        return false;
    try
    {
        const TavuUuid identity = bank->GetBankUuid();
        TavuUuid prefix(identity);
        prefix.SetKind(TavuUuid::KindMultiSample);
        RowSet old;
        mDatabase.GetIdsLikePartialUUID(old, prefix.ToPocoUuid(), 12);
        mDatabase.DeleteRecords(old);

        Record record;
        const char* vendor = TavuUuid::GetVendorName(identity.GetVendorCode());
        record.mutable_info()->set_author(vendor != nullptr ? vendor : "");
        record.mutable_info()->set_collection_name(bank->GetName());
        for (int i = 0; i < bank->GetNumMultiSamples(); ++i)
        {
            record.set_id(0);
            record.mutable_info()->set_index_in_collection(static_cast<uint32_t>(i));
            record.mutable_info()->set_name(bank->GetMultiSampleName(i));
            TavuUuid member(prefix);
            member.SetIndex(i);
            UuidUtil::CopyToBytes(member.ToPocoUuid(), *record.mutable_info()->mutable_uuid());
            DoImportRecord("MultiSample", file, record, context);
        }
        const fs::path collectionFile(GetFilePathForUuid(prefix.ToPocoUuid()).toString());
        std::error_code error;
        if (IsRegularImportFile(collectionFile))
            fs::remove(collectionFile, error);
        DoDeleteSamplesForBank(prefix);
        const uint32_t bankId =
            static_cast<uint32_t>(identity.GetVendorCode()) << 16 | identity.GetCollectionId();
        mBanks->AddBank(bankId, std::move(bank));
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SoundLibrary::DoImportCollectionFile(const Poco::Path& file, const TavuUuid& collection,
                                          ImportContext& context)
{
    try
    {
        const std::shared_ptr<const CollectionFileCache> cache =
            CollectionFileCacheManager::GetInstance()->FindOrCreateCollectionFileCache(file.toString());
        if (!cache)
            return false;
        CodedStreamInput input;
        if (!input.Open(file.toString(), 0))
            return false;
        RowSet old;
        mDatabase.GetIdsLikePartialUUID(old, collection.ToPocoUuid(), 12);
        mDatabase.DeleteRecords(old);

        const FileHeader& header = cache->GetHeader();
        for (int k = 0; 2 * k + 1 < header.GetPayloadCount(); ++k)
        {
            const auto& objects = header.GetPayload(2 * k);
            const auto& infos = header.GetPayload(2 * k + 1);
            if (objects.num_items() != infos.num_items())
                break;
            const std::string progressName = "Importing " + objects.type() + "s";
            GlobalProgressItem progress(progressName.c_str(), objects.num_items());
            int offset = 0;
            if (objects.num_items() > 0 &&
                (!cache->GetItemOffset(2 * k + 1, 0, &offset) || !input.SkipTo(offset)))
                return false;
            for (int i = 0; i < objects.num_items(); ++i)
            {
                Record record;
                if (!input.ReadSizedMessage(*record.mutable_info()))
                    record.mutable_info()->Clear();
                DoImportRecord(objects.type(), file, record, context);
                progress.IncrementCurrentProgressValue(1);
            }
        }
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SoundLibrary::CheckMD5(const Poco::Path& path, MD5Hash& hash)
{
    try
    {
        const fs::path file(path.toString());
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return false;
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        if (error)
            return false;
        auto progress = ProgressForSize("Checking files", size);
        EvpDigestContext digest;
        if (digest.context == nullptr || EVP_DigestInit_ex(digest.context, EVP_md5(), nullptr) != 1)
            return false;
        std::vector<char> block(kImportBlockBytes);
        for (std::uintmax_t remaining = size; remaining > 0;)
        {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uintmax_t>(remaining, kImportBlockBytes));
            if (!in.read(block.data(), static_cast<std::streamsize>(n)) ||
                EVP_DigestUpdate(digest.context, block.data(), n) != 1)
                return false;
            remaining -= n;
            if (progress)
                progress->IncrementCurrentProgressValue(static_cast<int>(n));
        }
        MD5Hash result;
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(digest.context, result.bytes.data(), &length) != 1 ||
            length != result.bytes.size())
            return false;
        hash = result;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SoundLibrary::CompareFiles(const Poco::Path& a, const Poco::Path& b)
{
    try
    {
        std::ifstream first(a.toString(), std::ios::binary);
        std::ifstream second(b.toString(), std::ios::binary);
        if (!first || !second)
            return false;
        std::error_code error;
        const std::uintmax_t size = fs::file_size(a.toString(), error);
        if (error || fs::file_size(b.toString(), error) != size || error)
            return false;
        auto progress = ProgressForSize("Comparing files", size);
        std::vector<char> left(kImportBlockBytes);
        std::vector<char> right(kImportBlockBytes);
        for (std::uintmax_t remaining = size; remaining > 0;)
        {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uintmax_t>(remaining, kImportBlockBytes));
            if (!first.read(left.data(), static_cast<std::streamsize>(n)) ||
                !second.read(right.data(), static_cast<std::streamsize>(n)) ||
                !std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), right.begin()))
                return false;
            remaining -= n;
            if (progress)
                progress->IncrementCurrentProgressValue(static_cast<int>(n));
        }
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void SoundLibrary::NotifyChangesInImport(ImportContext& context)
{
    // A dry run changed nothing to tell of.
    if (context.options.dry_run)
        return;
    if (!context.added_row_ids.IsEmpty())
        NotifySoundAdded(context.added_row_ids);
    if (!context.updated_row_ids.IsEmpty())
        NotifySoundChanged(context.updated_row_ids);
}

} // namespace Quorvane
