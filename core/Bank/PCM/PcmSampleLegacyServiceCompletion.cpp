// The last commands of an upload session: the collection's files are
// written (SAVE), the session's bank is released (QUIT) and the session ends
// (DONE); and the remap table of the older product's references.
#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/MonolithicPcmFile.h"
#include "Bank/PCM/PcmSampleLegacyService.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Bank/PCM/TalvorSampleBankMetaData.h"
#include "Database/SoundLibrary.h"
#include "Engine/SstManager.h"
#include "Object/SubRateTasks.h"
#include "Storage/BinaryFile.h"
#include "Storage/CodedStream.h"

#include <Poco/Path.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Quorvane
{
namespace
{
// Size of the stack buffer the copy goes through. A cache of 20000 bytes, for example, takes three
// rounds of 8192, 8192 and 3616 bytes.
constexpr int kStartCacheCopyPieceBytes = 8192;

// Copies one cache's bytes; false when any of them could not be copied.
bool CopyStartCacheBytes(BinaryFileRead& data, bool opened, int64_t position, int64_t length,
                         CodedStreamOutput& output, uint32_t& copied)
{
    // Seek takes an int, so a position above INT32_MAX is refused here rather than cut down by the
    // cast to some other place in the file.
    if (!opened || position > INT32_MAX ||
        !data.Seek(static_cast<int>(position), DataStreamReadBase::FromStart))
        return false;
    char piece[kStartCacheCopyPieceBytes];
    for (int64_t left = length; left > 0;)
    {
        const int bytes = static_cast<int>(std::min<int64_t>(left, kStartCacheCopyPieceBytes));
        if (!data.Read(piece, static_cast<unsigned>(bytes)))
            return false;
        if (!output.WriteRaw(piece, bytes))
            return false;
        // Counted only after the piece is written, so when a later piece fails the total still
        // covers the whole pieces that went out before it.
        copied += static_cast<uint32_t>(bytes);
        left -= bytes;
    }
    return true;
}
} // namespace

// Writes the start cache file first, then the flat bank file, then the remap table. The first step
// gives every cache it places its preload offset, so those are set before Store is called on the
// samples.
bool PcmSampleLegacyService::HandleCommandSave()
{
    if (!mBankSelected || !mSectionsAllocated)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    SampleBankBrisvane* bank = GetCurrentBank();
    SoundLibrary* library = GetSoundLibrary();
    // The short circuit matters: the start cache file is only begun once both the bank and the
    // library are known to exist.
    if (bank == nullptr || library == nullptr || !SaveSampleStartCacheFile())
    {
        SendResponse(Response_SaveError);
        return false;
    }

    // FlatBuffers builds from the inside out. All multisamples, samples, strings and vectors must
    // be finished before CreateBank starts the table that refers to them.
    flatbuffers::FlatBufferBuilder builder(1024);
    std::vector<flatbuffers::Offset<TavuFlatSampleBank::MultiSample>> multiSamples;
    std::vector<flatbuffers::Offset<TavuFlatSampleBank::Sample>> samples;
    // Entries go in by index, so position i in the stored vector is multisample i of the bank, the
    // same index FindMatchingMultiSample puts into its UUIDs.
    for (int i = 0; i < bank->GetNumMultiSamples(); ++i)
        multiSamples.push_back(bank->GetBrisvaneMultiSample(i)->Store(builder));
    for (int i = 0; i < bank->GetNumSamples(); ++i)
        samples.push_back(bank->GetBrisvaneSample(i)->Store(builder));
    const char* vendor = TavuUuid::GetVendorName(TavuUuid::VendorTavu);
    const auto vendorName = builder.CreateString(vendor != nullptr ? vendor : "");
    const auto bankName = builder.CreateString(mBankName);
    const auto multiSampleVector = builder.CreateVector(multiSamples);
    const auto sampleVector = builder.CreateVector(samples);
    TavuFlatSampleBank::FinishBankBuffer(
        builder, TavuFlatSampleBank::CreateBank(builder, 0, mBankNumber, vendorName, bankName,
                                                multiSampleVector, sampleVector));

    const std::string path =
        library->GetFilePathForUuid(GetCollectionUuid().ToPocoUuid()).toString(Poco::Path::PATH_UNIX);
    BinaryFileWrite file;
    bool written = file.Open(path.c_str()) && file.Write(builder.GetBufferPointer(), builder.GetSize());
    // CloseChecked stands on the left of the && so that it runs even after a failed open or write,
    // and a failure reported only at closing still fails the save.
    written = file.CloseChecked() && written;
    if (!written)
    {
        SendResponse(Response_SaveError);
        return false;
    }
    // The table's outcome does not reach the response: the bank file is complete by now, and a
    // bank without old metadata simply gets no table.
    MakeTalvorMultiSampleRemapTable(path);
    // Set only once the bank file is written and closed; HandleCommandQuit reads it to decide
    // whether there is a file to load.
    mBankSaved = true;
    return SendResponse(Response_SaveComplete);
}

// Lays the start caches of all samples end to end in one file and tells each cache where its bytes
// begin. Caches of 8192 and 5000 bytes get offsets 0 and 8192, and the next one 13192. After a
// failed cache the loop carries on, but the result is false.
bool PcmSampleLegacyService::SaveSampleStartCacheFile()
{
    SampleBankBrisvane* bank = GetCurrentBank();
    if (bank == nullptr)
        return false;
    MonolithicPcmFile file(bank->GetFolder(), mBankName, static_cast<uint16_t>(mBankNumber),
                           MonolithicPcmFile::kStartCacheFileIndex, 0);
    if (!file.WriteHeader(true))
        return false;
    CodedStreamOutput& output = *file.GetOutputStream();
    bool complete = true;
    uint32_t copied = 0;
    int64_t offset = 0;
    for (int i = 0; i < bank->GetNumSamples(); ++i)
    {
        const SampleBrisvane* sample = bank->GetBrisvaneSample(i);
        if (sample->ReferencesOtherSampleData())
            continue;
        SampleDataSourceBase* source = sample->GetMutableSampleDataSource();
        if (source == nullptr || source->GetNumStartCaches() == 0)
            continue;
        BinaryFileRead data;
        // Opened once for all caches of this source. A failed open is handed on as a flag, so the
        // offsets are still assigned while each copy reports failure.
        const bool opened = data.Open(source->GetFilePath().c_str());
        for (int c = 0; c < source->GetNumStartCaches(); ++c)
        {
            SampleStartCache* cache = source->GetStartCache(c);
            // The last byte is inclusive, hence the + 1: bytes 0 to 8191 make 8192. The sum is
            // done in 64 bits so that a range near the 32-bit limit does not wrap.
            const int64_t length = int64_t{cache->GetLastByte()} - cache->GetFirstByte() + 1;
            // Preload offsets are 32 bits wide, so a cache that would end beyond that is left out.
            // It does not advance the offset, and the save is reported as incomplete.
            if (length <= 0 || offset + length > UINT32_MAX)
            {
                complete = false;
                continue;
            }
            cache->SetPreloadOffsetBytes(static_cast<uint32_t>(offset));
            offset += length;
            // Later offsets assume every byte is in the file: a gap makes the
            // save fail rather than leave a file that reads wrong.
            if (!CopyStartCacheBytes(data, opened,
                                     int64_t{source->GetFileHeaderSizeBytes()} + cache->GetFirstByte(),
                                     length, output, copied))
                complete = false;
        }
        data.Close();
    }
    // This is the number of bytes really copied, which falls short of the running offset when a
    // copy failed. It is set before WriteObjectInfo is called.
    file.SetDataSize(copied);
    file.WriteObjectInfo();
    complete = output.Close() && complete;
    return complete;
}

bool PcmSampleLegacyService::HandleCommandQuit()
{
    if (mBankSelected && mSectionsAllocated)
    {
        // Decides both how the legacy bank is cleared and whether a replacement is loaded after
        // it.
        const bool saved = mBankSaved;
        InvalidatePerformanceAndClearBrisvaneBank(mBankNumber, !saved);
        // The flat bank read from the saved file takes the legacy bank's place.
        if (saved)
        {
            if (SampleBankManager* banks = GetSampleBankManager())
                banks->LoadBank(static_cast<uint16_t>(mBankNumber), 0);
        }
    }
    // The state is reset even when no bank was selected, so a stray QUIT is answered as complete.
    // HandleCommandSave then reports an order error until a bank is selected and its sections are
    // allocated again.
    mCurrentBank = nullptr;
    mBankSelected = false;
    mSectionsAllocated = false;
    mBankSaved = false;
    return SendResponse(Response_QuitComplete);
}

// Returns false whichever response was sent, unlike the other two handlers, which pass on the
// result of SendResponse when they succeed.
bool PcmSampleLegacyService::HandleCommandDone()
{
    mSessionActive = false;
    SendResponse(mContinue ? Response_SessionCompleteOK : Response_SessionCompleteErrors);
    if (mSampleDataChanged)
    {
        // Sounding notes are cut; new notes play the changed samples. What
        // the restart builds is made here, not in the slice.
        SstManager::PrepareReactivation();
        // The instance is looked up when the task runs, not when it is pushed, because it may have
        // gone by then.
        SubRateTasks::PushTask(
            []
            {
                if (SstManager* sounds = SstManager::GetInstance())
                    sounds->DeactivatePerformanceRunTaskAndReactivate(&FinishedDeactivate,
                                                                      &FinishedReactivate, true);
            },
            false);
    }
    return false;
}

// --- remap table -----------------------------------------------------------------------

TavuUuid PcmSampleLegacyService::FindMatchingMultiSample(std::string_view name) const
{
    const std::string wanted = MultiSampleBrisvane::GetMultiSampleName(name);
    const SampleBankBrisvane* bank = GetCurrentBank();
    const int count = bank != nullptr ? bank->GetNumMultiSamples() : 0;
    int found = -1;
    // The exact pass runs over the whole bank before the prefix pass starts. With "Piano Soft" at
    // 0 and "Piano" at 3, the name "Piano" finds 3. Without a bank the count is 0 and both passes
    // are skipped.
    for (int i = 0; i < count && found < 0; ++i)
    {
        if (bank->GetBrisvaneMultiSample(i)->GetMultiSampleName() == wanted)
            found = i;
    }
    for (int i = 0; i < count && found < 0; ++i)
    {
        if (bank->GetBrisvaneMultiSample(i)->GetMultiSampleName().substr(0, wanted.size()) == wanted)
            found = i;
    }
    if (found >= 0)
        return MakeUuid(TavuUuid::KindMultiSample, found);
    // No match still yields a value, a UUID with only its magic set, so the remap table gets an
    // entry for the old reference all the same.
    TavuUuid vendorOnly;
    vendorOnly.SetMagic();
    return vendorOnly;
}

void PcmSampleLegacyService::MakeTalvorMultiSampleRemapTable(const std::string& bankFilePath)
{
    const int n = mBankNumber;
    // Bank 5 gives folder 5 and value 5, 0x8000 gives 0 and 0, and 0x8001 gives folder 1 but value
    // 2: above 0x8000 the value in the old UUIDs runs one ahead of the folder number.
    const int folder = n < 0x8000 ? n : n == 0x8000 ? 0 : n - 0x8000;
    const int bankValue = n < 0x8000 ? n : n == 0x8000 ? 0 : n - 0x7FFF;

    Poco::Path metaDataPath(SampleBankBase::GetDataRoot());
    metaDataPath.makeDirectory();
    metaDataPath.pushDirectory("TalvorSampleBankMetaData");
    char folderName[16];
    std::snprintf(folderName, sizeof folderName, "Bank%02d", folder);
    metaDataPath.pushDirectory(folderName);
    metaDataPath.setFileName("BankMetaData.img");

    TalvorSampleBankMetaData metaData(metaDataPath.toString(Poco::Path::PATH_UNIX));
    if (!metaData.IsOpen() || !metaData.ReadFileHeader() || !metaData.ReadStereoMaps() ||
        !metaData.ReadMultiSamples())
        return;

    using Table = TalvorMultiSampleRemappingTable;
    auto bytesOf = [](const TavuUuid& uuid)
    {
        std::array<uint8_t, 16> bytes;
        std::memcpy(bytes.data(), uuid.GetBytes(), bytes.size());
        return bytes;
    };
    const auto& records = metaData.GetMultiSamples();
    // The view spans the whole fixed-width name field and points into metaData's records, so it
    // must not outlive them.
    auto nameOf = [&records](std::size_t index)
    { return std::string_view(records[index].data(), TalvorSampleBankMetaData::kNameBytes); };

    Table table;
    const auto multiSampleSpace = Table::MakeOldUuid(bankValue, 0);
    const auto stereoSpace = Table::MakeOldUuid(bankValue, 1);
    const auto& maps = metaData.GetStereoMaps();
    // Stereo maps come first, as they also claim the records of their two halves. Map 3 with left
    // 10 and right 11 sets stereo entry 3 with channel value 0, record 10 with 1 and record 11
    // with 2, all pointing to the multisample found by the left record's name.
    for (std::size_t i = 0; i < maps.size(); ++i)
    {
        // The metadata is not trusted to name records it holds.
        if (maps[i].left >= records.size() || maps[i].right >= records.size())
            continue;
        const auto found = bytesOf(FindMatchingMultiSample(nameOf(maps[i].left)));
        table.Set({stereoSpace, static_cast<int32_t>(i)}, {found, 0});
        table.Set({multiSampleSpace, maps[i].left}, {found, 1});
        table.Set({multiSampleSpace, maps[i].right}, {found, 2});
    }
    for (std::size_t j = 0; j < records.size(); ++j)
    {
        const Table::OldSampleReference key{multiSampleSpace, static_cast<int32_t>(j)};
        // A record already claimed as half of a stereo map keeps its 1 or 2; writing it here would
        // turn it into a plain 0 entry.
        if (table.Contains(key))
            continue;
        table.Set(key,
                  {bytesOf(FindMatchingMultiSample(MultiSampleBrisvane::GetMultiSampleName(nameOf(j)))), 0});
    }
    // The table lies beside the bank file under the same base name, with only the extension
    // replaced.
    Poco::Path tablePath(bankFilePath);
    tablePath.setExtension("MultiSampleRemapTable");
    table.Write(tablePath.toString(Poco::Path::PATH_UNIX));
}
} // namespace Quorvane
