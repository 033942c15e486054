/*
 * Runs a line-based upload protocol that fills a sample bank over a socket. ProcessSession reads
 * command lines and ProcessCommand hands each to its handler; a handler that returns false ends
 * the session. The version must be confirmed first, then a bank selected, then its sections
 * allocated, and only then are PCM and record blocks taken. Record blocks go through
 * ImportRecords, which checks and receives the block and passes each record to the ImportRecord
 * overload for its type. Changes to the live bank are made under a ScopedSubRateBlock, kept short
 * by preparing outside it, and a gate keeps allocation and bank removal apart.
 */
#include "Bank/PCM/PcmSampleLegacyService.h"

#include "Bank/PCM/MonolithicPcmFile.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundLibrary.h"
#include "Storage/CodedStream.h"
#include "Storage/SubRateBlocker.h"
#include "Util/Utf8Text.h"

#include <Poco/Exception.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace Quorvane
{
namespace
{
// A decimal signed 32-bit argument; ',' separates thousands.
int32_t ParseLegacyArgument(const std::string& token)
{
    // Commas are dropped wherever they stand, so "1,048,576" gives 1048576. The whole rest must be
    // one number: an empty token, "12x" and 2147483648, which is past the 32-bit range, all throw,
    // and ProcessCommand turns that into an error reply.
    std::string digits;
    digits.reserve(token.size());
    for (char c : token)
    {
        if (c != ',')
            digits += c;
    }
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || at != end)
        throw std::invalid_argument("not a number: " + token);
    return value;
}

std::vector<std::string> SplitLegacyCommandLine(const std::string& line)
{
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line)
    {
        // A run of blanks yields no empty token, so "BANK  5 1" still has three tokens and matches
        // the argument counts in ProcessCommand.
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
        {
            if (!token.empty())
                tokens.push_back(std::move(token));
            // The string may have been moved from; clearing it gives it a known state before it is
            // filled again.
            token.clear();
        }
        else
        {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(std::move(token));
    return tokens;
}

// Cuts blanks at both ends and keeps those inside: "  Grand  Piano\r\n" becomes "Grand  Piano".
// Text of blanks alone gives an empty string.
std::string TrimLegacyText(const std::string& text)
{
    const char* space = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}
} // namespace

PcmSampleLegacyService::PcmSampleLegacyService() = default;

PcmSampleLegacyService::~PcmSampleLegacyService()
{
    // An upload that was never saved leaves nothing behind.
    if (mSectionsAllocated && !mBankSaved)
    {
        if (SoundLibrary* library = GetSoundLibrary())
            library->RemoveSampleCollectionFilesAndRecords(GetCollectionUuid());
    }
}

SoundLibrary* PcmSampleLegacyService::GetSoundLibrary() const
{
    // A library set on the service goes before the engine's. The result is null when the engine's
    // library is absent or of another type, so callers must test it.
    if (mSoundLibrary != nullptr)
        return mSoundLibrary;
    return dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary());
}

SampleBankManager* PcmSampleLegacyService::GetSampleBankManager() const
{
    return mBanks != nullptr ? mBanks : SampleBankManager::GetInstance();
}

// Gives the selected bank only while the manager still holds that same object under the key. The
// remembered pointer is compared and not followed, so a bank that was deleted or replaced in the
// meantime gives null instead of a dangling pointer. Handlers ask anew for each command, and the
// imports for each record.
SampleBankBrisvane* PcmSampleLegacyService::GetCurrentBank() const
{
    const SampleBankManager* banks = GetSampleBankManager();
    if (mCurrentBank == nullptr || banks == nullptr || banks->GetBank(GetBankKey()) != mCurrentBank)
        return nullptr;
    return mCurrentBank;
}

TavuUuid PcmSampleLegacyService::MakeUuid(int kind, int32_t index) const
{
    // HandleCommandBank admits only 0 to 65535, so the cast loses nothing of a selected number.
    return TavuUuid(TavuUuid::VendorTavu, kind, static_cast<uint16_t>(mBankNumber), index);
}

TavuUuid PcmSampleLegacyService::GetCollectionUuid() const
{
    return MakeUuid(TavuUuid::KindSample, TavuUuid::CollectionIndex);
}

// --- session ---------------------------------------------------------------------------

void PcmSampleLegacyService::ProcessSession(Poco::Net::StreamSocket& socket)
{
    // One session at a time: a second connection waits here until the first is over. The flags
    // below start anew for each session, while the selected bank and its allocation are not reset
    // here and so carry over from the session before.
    std::lock_guard<std::mutex> session(mSessionMutex);
    mSessionActive = true;
    mVersionConfirmed = false;
    mContinue = true;
    mSampleDataChanged = false;
    mSocket = &socket;
    try
    {
        // Poco counts a Timespan in microseconds: 5000 milliseconds become 5000000. The cast comes
        // before the multiplication so that it is done in 64 bits.
        const Poco::Timespan timeout(static_cast<Poco::Timespan::TimeDiff>(mTimeoutMilliseconds) * 1000);
        socket.setReceiveTimeout(timeout);
        socket.setSendTimeout(timeout);
    }
    catch (const Poco::Exception&)
    {
        // Without its timeouts a silent client could hold the session mutex without end, so the
        // loop below is not entered at all.
        mContinue = false;
    }

    char buffer[kCommandBufferBytes];
    while (mSessionActive && mContinue)
    {
        int received = 0;
        try
        {
            // The timeout handler has to stand before the general one, since TimeoutException is
            // itself a Poco::Exception. A client that falls silent gets no reply, while another
            // socket error is answered if it still can be.
            received = socket.receiveBytes(buffer, kCommandBufferBytes);
        }
        catch (const Poco::TimeoutException&)
        {
            break;
        }
        catch (const Poco::Exception&)
        {
            SendResponse(Response_Error);
            break;
        }
        if (received <= 0)
            break;
        // A full buffer may hold just the front part of a line, so it is refused and not parsed.
        if (received >= kCommandBufferBytes)
        {
            SendResponse(Response_Error);
            break;
        }
        // A zero byte ends the line, and what follows it in the buffer is dropped. Without a zero
        // byte the count of received bytes bounds the string, as the buffer is not terminated.
        const std::size_t length = ::strnlen(buffer, static_cast<std::size_t>(received));
        if (!ProcessCommand(std::string(buffer, length)))
            break;
    }
    mSessionActive = false;
    // The socket belongs to the caller's connection. From here on SendResponse and ReceiveInto
    // fail at once and do not touch it.
    mSocket = nullptr;
}

bool PcmSampleLegacyService::ProcessCommand(const std::string& line)
{
    const std::vector<std::string> tokens = SplitLegacyCommandLine(line);
    if (tokens.empty())
        return HandleCommandUnknown();
    const std::string& command = tokens[0];
    // The confirmation holds for one session. Any other command sent first is answered with the
    // demand for a version and ends the session.
    if (command != "VERS" && !mVersionConfirmed)
    {
        SendResponse(Response_NeedProtocolVersion);
        return false;
    }
    try
    {
        // A command word with nothing at all behind it is a broken line.
        const std::size_t textStart = command.size() + 1;
        if (line.size() < textStart)
            throw std::out_of_range("command line ends at its command");
        // NAME takes the raw rest of the line and not the tokens, so the blanks inside a name
        // survive.
        const std::string text = TrimLegacyText(line.substr(textStart));
        const std::size_t count = tokens.size();
        // Arguments are parsed only once the command and its count have matched, so words in a
        // name are not read as numbers. A known command with the wrong count ends up as an unknown
        // one.
        auto arg = [&tokens](std::size_t i) { return ParseLegacyArgument(tokens[i]); };

        bool result;
        if (command == "VERS" && count == 2)
            result = HandleCommandVersion(arg(1));
        else if (command == "BANK" && count == 3)
            result = HandleCommandBank(arg(1), arg(2));
        else if (command == "NAME")
            result = HandleCommandName(text);
        else if (command == "ALOC" && count == 6)
            result = HandleCommandAllocate(arg(1), arg(2), arg(3), arg(4), arg(5));
        else if (command == "WPCM" && count == 6)
            result = HandleCommandPcm(arg(1), arg(2), arg(3), arg(4), arg(5));
        else if (command == "WSMP" && count == 3)
            result = HandleCommandSample(arg(1), arg(2));
        else if (command == "WREL" && count == 3)
            result = HandleCommandKeyZone(arg(1), arg(2));
        else if (command == "WMLT" && count == 3)
            result = HandleCommandMultiSample(arg(1), arg(2));
        else if (command == "WDRM" && count == 3)
            result = HandleCommandDrumSample(arg(1), arg(2));
        else if (command == "SLMS" && count == 2)
            result = HandleCommandSelectMultiSample(arg(1));
        else if (command == "SAVE" && count == 1)
            result = HandleCommandSave();
        else if (command == "QUIT" && count == 1)
            result = HandleCommandQuit();
        else if (command == "DONE" && count == 1)
            return HandleCommandDone();
        else
            return HandleCommandUnknown();
        if (!result)
            mContinue = false;
        return result;
    }
    catch (const std::exception&)
    {
        // Bad numbers from ParseLegacyArgument land here, and so do exceptions from the handlers.
        // Either way the client gets an error and the session ends.
        SendResponse(Response_Error);
        mSessionActive = false;
        return false;
    }
}

bool PcmSampleLegacyService::SendResponse(const char* text)
{
    if (mSocket == nullptr)
        return false;
    const std::string line = std::string(text) + "\r\n";
    try
    {
        const int sent = mSocket->sendBytes(line.data(), static_cast<int>(line.size()));
        // A reply sent in part counts as failed and stops the session, because the client could
        // not tell where the next reply begins.
        if (sent != static_cast<int>(line.size()))
        {
            mContinue = false;
            return false;
        }
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
    return true;
}

// The buffer only grows and is reused between blocks. Growing does not carry over the old contents
// and the new bytes are uninitialised, so it must be filled before it is read.
bool PcmSampleLegacyService::GrowReceiveBuffer(uint64_t bytes)
{
    if (bytes <= mReceiveBufferBytes)
        return true;
    // Callers bound the size; the check keeps a 32-bit count safe.
    if (bytes > static_cast<uint64_t>(INT32_MAX))
        return false;
    try
    {
        mReceiveBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(bytes));
    }
    catch (const std::bad_alloc&)
    {
        // Pointer and size are reset together; an old size beside a null pointer would let the
        // next call report room that does not exist.
        mReceiveBuffer.reset();
        mReceiveBufferBytes = 0;
        return false;
    }
    mReceiveBufferBytes = bytes;
    return true;
}

bool PcmSampleLegacyService::ReceiveInto(uint8_t* buffer, int bytes)
{
    if (mSocket == nullptr)
        return false;
    int got = 0;
    // A stream may deliver a block in parts: 10000 bytes can come as 4096, 4096 and 1808. The
    // receive timeout applies to each part and not to the whole block. Zero received bytes mean
    // that the peer has closed, so an incomplete block is a failure.
    while (got < bytes)
    {
        int received = 0;
        try
        {
            received = mSocket->receiveBytes(buffer + got, bytes - got);
        }
        catch (const Poco::Exception&)
        {
            return false;
        }
        if (received <= 0)
            return false;
        got += received;
    }
    return true;
}

// False stands for a buffer that could not be made as well as for data that did not come;
// ImportRecords answers both with the timeout reply.
bool PcmSampleLegacyService::ReceiveBuffer(uint64_t bytes)
{
    if (!GrowReceiveBuffer(bytes))
        return false;
    return ReceiveInto(mReceiveBuffer.get(), static_cast<int>(bytes));
}

// Reports the row ids gathered by InsertOrUpdateDatabaseRecord. ImportRecords empties both sets
// before it receives a block, so the rows of an earlier block are not reported again.
void PcmSampleLegacyService::NotifyRowSets()
{
    SoundLibrary* library = GetSoundLibrary();
    if (library == nullptr)
        return;
    if (!mRowsAdded.IsEmpty())
        library->NotifySoundAdded(mRowsAdded);
    if (!mRowsChanged.IsEmpty())
        library->NotifySoundChanged(mRowsChanged);
}

// --- commands --------------------------------------------------------------------------

bool PcmSampleLegacyService::HandleCommandUnknown()
{
    mSessionActive = false;
    mContinue = false;
    SendResponse(Response_UnknownCommand);
    return false;
}

bool PcmSampleLegacyService::HandleCommandVersion(int version)
{
    if (version != kProtocolVersion)
    {
        SendResponse(Response_IncorrectVersion);
        return false;
    }
    mVersionConfirmed = true;
    return SendResponse(Response_OK);
}

bool PcmSampleLegacyService::HandleCommandBank(int bankNumber, int notRamBank)
{
    if (notRamBank == 0)
    {
        SendResponse(Response_RamBankNotSupported);
        return false;
    }
    // Numbers above 16 bits would alias another bank's collection.
    if (bankNumber < 0 || bankNumber > 0xFFFF)
    {
        SendResponse(Response_BankNumberOutOfRange);
        return false;
    }
    bool noted = false;
    int notedNumber = 0;
    // An unsaved upload is removed before another bank is selected, and the number is noted so
    // that it is not removed twice. With bank 5 unsaved, BANK 7 removes 5 and then 7, while BANK 5
    // removes 5 once. With nothing unsaved, only the number asked for is cleared.
    if (mSectionsAllocated && !mBankSaved)
    {
        InvalidatePerformanceAndClearBrisvaneBank(mBankNumber, true);
        noted = true;
        notedNumber = mBankNumber;
    }
    if (!noted || bankNumber != notedNumber)
        InvalidatePerformanceAndClearBrisvaneBank(bankNumber, true);

    // Set only after the removals, which still need the old number. Clearing mSectionsAllocated
    // makes the data commands refuse until the new bank has been allocated.
    mBankNumber = bankNumber;
    mBankSaved = false;
    mBankSelected = true;
    mSectionsAllocated = false;

    auto bank = std::make_unique<SampleBankBrisvane>(static_cast<uint16_t>(bankNumber));
    bank->SetBankName(mBankName);
    // The manager takes ownership, so the plain pointer is kept before the move. Without a manager
    // the bank dies at the end of this function and the pointer must not outlive it.
    mCurrentBank = bank.get();
    if (SampleBankManager* banks = GetSampleBankManager())
        banks->AddBank(GetBankKey(), std::move(bank));
    else
        mCurrentBank = nullptr;
    return SendResponse(Response_OK);
}

bool PcmSampleLegacyService::HandleCommandName(const std::string& name)
{
    if (!mBankSelected)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    // A peer's bytes become a name shown and stored everywhere.
    mBankName = Utf8Text::MakeValid(name);
    if (SampleBankBrisvane* bank = GetCurrentBank())
    {
        // The copy is made and the old name freed while the slice runs.
        std::string swapped = mBankName;
        {
            ScopedSubRateBlock block(true);
            bank->SwapBankName(swapped);
        }
    }
    return SendResponse(Response_OK);
}

bool PcmSampleLegacyService::HandleCommandAllocate(int /*unused*/, int samples, int keyZones,
                                                   int multiSamples, int drumSamples)
{
    // Waits while a bank removal is in progress.
    mBankRemovalGate.acquire();
    // Holds the gate to the end of the handler and gives it back on every return and on an
    // exception. If it stayed taken, the next removal or allocation would wait forever.
    struct GateRelease
    {
        std::binary_semaphore& gate;
        ~GateRelease() { gate.release(); }
    } release{mBankRemovalGate};

    if (!mBankSelected)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    // As unsigned values, negative sizes become numbers of 2147483648 and more, so the checks
    // below need no separate test for them.
    const auto s = static_cast<uint32_t>(samples);
    const auto z = static_cast<uint32_t>(keyZones);
    const auto m = static_cast<uint32_t>(multiSamples);
    const auto d = static_cast<uint32_t>(drumSamples);
    // Sizes are in bytes and must be whole records, as the divisions below turn them into counts.
    if (s % Brisvane::Sample::kSizeBytes != 0 || z % Brisvane::KeyZone::kSizeBytes != 0 ||
        m % Brisvane::MultiSample::kSizeBytes != 0 || d % Brisvane::DrumSample::kSizeBytes != 0)
    {
        SendResponse(Response_SizeNotMultiple);
        return false;
    }
    if (uint64_t{s} > mMaxSectionBytes || uint64_t{z} > mMaxSectionBytes || uint64_t{m} > mMaxSectionBytes ||
        uint64_t{d} > mMaxSectionBytes)
    {
        SendResponse(Response_DataSizeTooLarge);
        return false;
    }
    SampleBankBrisvane* bank = GetCurrentBank();
    if (bank == nullptr)
    {
        SendResponse(Response_Error);
        return false;
    }
    const int numSamples = static_cast<int>(s / Brisvane::Sample::kSizeBytes);
    const int numKeyZones = static_cast<int>(z / Brisvane::KeyZone::kSizeBytes);
    const int numMultiSamples = static_cast<int>(m / Brisvane::MultiSample::kSizeBytes);
    // Sections that each keep to their own limit can still add up to too much memory, so the
    // tables are also measured together. Drum samples have no part in this, as the bank is given
    // no table for them.
    if (SampleBankBrisvane::GetTableBytes(numMultiSamples, numKeyZones, numSamples) > mAllocationBudgetBytes)
    {
        SendResponse(Response_DataSizeTooLarge);
        return false;
    }

    SoundLibrary* library = GetSoundLibrary();
    const int oldMultiSamples = bank->GetNumMultiSamples();
    // A smaller bank loses its last multisamples, and their database rows have to go with them.
    // From 10 down to 7, the rows of indices 7, 8 and 9 are removed. Growing adds no rows here;
    // they come with the imported records.
    if (numMultiSamples < oldMultiSamples && library != nullptr)
    {
        mRowsRemoved.Clear();
        SQLiteDatabase::ScopedTransaction transaction(*library->GetSoundDatabase());
        for (int index = numMultiSamples; index < oldMultiSamples; ++index)
            RemoveDatabaseRecord(MakeUuid(TavuUuid::KindMultiSample, index));
        transaction.commit = true;
        library->NotifySoundRemoved(mRowsRemoved);
    }
    // Made and freed while the slice runs; only the swap holds it off.
    SampleBankBrisvane::Resize resize = bank->PrepareResize(numMultiSamples, numKeyZones, numSamples);
    {
        ScopedSubRateBlock block(true);
        bank->ApplyResize(resize);
    }
    // Set last: a refused allocation does not open the data commands for a bank that has not been
    // allocated yet.
    mSectionsAllocated = true;
    return SendResponse(Response_OK);
}

bool PcmSampleLegacyService::HandleCommandPcm(int size, int offset, int file, int itemSize, int total)
{
    if (!mBankSelected || !mSectionsAllocated)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    if (size == 0)
    {
        SendResponse(Response_Error);
        return false;
    }
    // Checked before anything is divided by it.
    if (itemSize == 0 || static_cast<uint32_t>(size) % static_cast<uint32_t>(itemSize) != 0)
    {
        SendResponse(Response_SizeNotMultiple);
        return false;
    }
    // Added in 64 bits, so the sum cannot wrap: offset 2147483647 with size 1 gives 2147483648 and
    // is refused below.
    const int64_t end = int64_t{offset} + size;
    if (size < 0 || end < 0 || end > INT32_MAX)
    {
        SendResponse(Response_PcmTooLarge);
        return false;
    }
    // The chunk stays inside the image, behind its head.
    if (offset < 0 || offset > total)
    {
        SendResponse(Response_OffsetTooLarge);
        return false;
    }
    // Size and offset may each be fine and still run over together: with a total of 1000, a chunk
    // of 400 at offset 800 ends at 1200 and is refused.
    if (end > total)
    {
        SendResponse(Response_PcmTooLarge);
        return false;
    }
    if (file < 0 || file > SampleBankBase::kMaxPcmFileIndex)
    {
        SendResponse(Response_Error);
        return false;
    }
    SampleBankBrisvane* bank = GetCurrentBank();
    if (bank == nullptr)
    {
        SendResponse(Response_Error);
        return false;
    }
    // This reply asks the client for the data. The argument checks stand before it so that a
    // refused chunk is not sent at all.
    if (!SendResponse(Response_OK))
        return false;

    MonolithicPcmFile image(bank->GetFolder(), mBankName, static_cast<uint16_t>(mBankNumber),
                            static_cast<uint32_t>(file), static_cast<uint32_t>(total));
    bool opened;
    // The chunk at offset 0 writes the image's head, so it has to come before the others; they
    // only require that the file exists.
    if (offset == 0)
    {
        opened = image.WriteHeader(false) && image.GetOutputStream()->Close();
        mPcmDataOffset = MonolithicPcmFile::kHeaderSizeBytes;
    }
    else
    {
        // A later chunk without its image's head would leave a file no
        // reader can take.
        std::error_code error;
        opened = std::filesystem::is_regular_file(image.GetFilePath(), error);
    }
    // The data goes straight to the file in large writes as it arrives.
    const int descriptor = opened ? ::open(image.GetFilePath().c_str(), O_WRONLY | O_CLOEXEC) : -1;
    if (descriptor < 0)
    {
        SendResponse(Response_FileWriteError);
        return false;
    }
    // Closes the file on the early returns between here and the explicit close further down.
    struct DescriptorClose
    {
        int descriptor;
        ~DescriptorClose()
        {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    } closer{descriptor};

    // A chunk goes through memory in pieces of at most kPcmPieceBytes, so its size does not decide
    // how large the receive buffer gets.
    const int pieceBytes = std::min(size, kPcmPieceBytes);
    if (!GrowReceiveBuffer(static_cast<uint64_t>(pieceBytes)))
    {
        SendResponse(Response_Error);
        return false;
    }
    bool written = true;
    // Offsets from the client count from the first data byte, while positions in the file also
    // count the head: offset 4096 is written at kHeaderSizeBytes + 4096.
    const int64_t first = int64_t{MonolithicPcmFile::kHeaderSizeBytes} + offset;
    for (int done = 0; done < size;)
    {
        const int piece = std::min(pieceBytes, size - done);
        if (!ReceiveInto(mReceiveBuffer.get(), piece))
        {
            SendResponse(Response_TimeOut);
            return false;
        }
        // pwrite may take fewer bytes than asked, so the loop goes on with the rest at a matching
        // file position. After a failed write the remaining pieces are still received but no
        // longer written, and the client gets the error once it has sent everything.
        for (int put = 0; written && put < piece;)
        {
            const ssize_t wrote =
                ::pwrite(descriptor, mReceiveBuffer.get() + put, static_cast<std::size_t>(piece - put),
                         static_cast<off_t>(first + done + put));
            if (wrote <= 0)
                written = false;
            else
                put += static_cast<int>(wrote);
        }
        done += piece;
    }
    // Closed by hand because close can report a late write error, which the destructor would lose.
    // The descriptor is then set to -1 so that it is not closed a second time.
    written = ::close(descriptor) == 0 && written;
    closer.descriptor = -1;
    // The chunk that ends at the total is taken as the last one, so the client has to send it
    // after the others. The position passed here is the one right behind the last data byte.
    if (written && end == total)
    {
        written = image.OpenExistingFileForWrite(static_cast<int>(first + size));
        if (written)
        {
            image.WriteObjectInfo();
            written = image.GetOutputStream()->Close();
        }
    }
    if (!written)
    {
        SendResponse(Response_FileWriteError);
        return false;
    }
    if (end == total)
    {
        if (SoundLibrary* library = GetSoundLibrary())
            library->Synchronize();
        // Reopened only now that the image has its data and its object info; earlier chunks leave
        // the bank's reader alone.
        bank->ReopenPcmFile(file);
    }
    return SendResponse(Response_PcmComplete);
}

template <class R>
bool PcmSampleLegacyService::ImportRecords(int size, int offset, int count, const char* successReply)
{
    constexpr int kRecordBytes = static_cast<int>(sizeof(R));
    if (!mSectionsAllocated)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    const char* refusal = nullptr;
    if (size == 0)
        refusal = Response_Error;
    else if (size % kRecordBytes != 0)
        refusal = Response_SizeNotMultiple;
    else if (offset % kRecordBytes != 0)
        refusal = Response_OffsetNotMultiple;
    else if (size < 0 || size / kRecordBytes > count)
        refusal = Response_DataSizeTooLarge;
    else if (offset < 0 || offset / kRecordBytes >= count)
        refusal = Response_OffsetTooLarge;
    // Size and offset together: the block must end inside the section.
    else if (int64_t{offset / kRecordBytes} + size / kRecordBytes > count)
        refusal = Response_DataSizeTooLarge;
    else if (static_cast<uint64_t>(size) > mMaxSectionBytes)
        refusal = Response_DataSizeTooLarge;
    if (refusal != nullptr)
    {
        SendResponse(refusal);
        return false;
    }
    if (!SendResponse(Response_OK))
        return false;
    mRowsAdded.Clear();
    mRowsChanged.Clear();
    if (!ReceiveBuffer(static_cast<uint64_t>(size)))
    {
        SendResponse(Response_TimeOut);
        return false;
    }

    bool ok = true;
    {
        SoundLibrary* library = GetSoundLibrary();
        std::unique_ptr<SQLiteDatabase::ScopedTransaction> transaction;
        if (library != nullptr)
            transaction = std::make_unique<SQLiteDatabase::ScopedTransaction>(*library->GetSoundDatabase());
        const int first = offset / kRecordBytes;
        for (int i = 0; i < size / kRecordBytes && ok; ++i)
        {
            R record;
            // Copied into a real R because the byte buffer promises no alignment for it.
            std::memcpy(&record, mReceiveBuffer.get() + static_cast<std::size_t>(i) * kRecordBytes,
                        sizeof record);
            try
            {
                ok = ImportRecord(first + i, record);
            }
            catch (const std::exception&)
            {
                ok = false;
            }
        }
        if (transaction != nullptr)
            transaction->commit = ok;
    }
    const bool sent = SendResponse(ok ? successReply : Response_Error);
    NotifyRowSets();
    return ok && sent;
}

bool PcmSampleLegacyService::HandleCommandSample(int size, int offset)
{
    if (!mBankSelected || !mSectionsAllocated)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    SampleBankBrisvane* bank = GetCurrentBank();
    if (bank == nullptr)
    {
        SendResponse(Response_Error);
        return false;
    }
    if (offset == 0)
    {
        // A new sample section starts: the caches are made again as the
        // records arrive. The old ones leave under the hold and are
        // destroyed (their loads stopped) after it.
        std::vector<std::unique_ptr<SampleStartCache>> retired;
        // Counted first so that the vector has its room before the hold begins and need not grow
        // during it. Samples that use another sample's data are skipped in both loops, which keeps
        // the count and the taking in step.
        std::size_t caches = 0;
        for (int i = 0; i < bank->GetNumSamples(); ++i)
        {
            const SampleBrisvane* sample = bank->GetBrisvaneSample(i);
            if (!sample->ReferencesOtherSampleData())
                caches += static_cast<std::size_t>(sample->GetMutableSampleDataSource()->GetNumStartCaches());
        }
        retired.reserve(caches);
        {
            ScopedSubRateBlock block(true);
            for (int i = 0; i < bank->GetNumSamples(); ++i)
            {
                SampleBrisvane* sample = bank->GetBrisvaneSample(i);
                if (!sample->ReferencesOtherSampleData())
                    sample->TakeStartCaches(retired);
            }
        }
    }
    return ImportRecords<Brisvane::Sample>(size, offset, bank->GetNumSamples(), Response_SampleComplete);
}

bool PcmSampleLegacyService::HandleCommandKeyZone(int size, int offset)
{
    SampleBankBrisvane* bank = GetCurrentBank();
    if (!mBankSelected || !mSectionsAllocated || bank == nullptr)
    {
        // Tells two cases apart: a command out of order, and a bank that was selected and
        // allocated but is no longer in the manager.
        SendResponse(mBankSelected && mSectionsAllocated ? Response_Error : Response_CommandOrderError);
        return false;
    }
    return ImportRecords<Brisvane::KeyZone>(size, offset, bank->GetNumKeyZones(), Response_KeyZoneComplete);
}

bool PcmSampleLegacyService::HandleCommandMultiSample(int size, int offset)
{
    SampleBankBrisvane* bank = GetCurrentBank();
    if (!mBankSelected || !mSectionsAllocated || bank == nullptr)
    {
        SendResponse(mBankSelected && mSectionsAllocated ? Response_Error : Response_CommandOrderError);
        return false;
    }
    return ImportRecords<Brisvane::MultiSample>(size, offset, bank->GetNumMultiSamples(),
                                                Response_MultiSampleComplete);
}

bool PcmSampleLegacyService::HandleCommandDrumSample(int size, int offset)
{
    if (!mBankSelected || !mSectionsAllocated)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    // The section has a fixed number of records; the drum size given to ALOC is checked there but
    // does not change it.
    return ImportRecords<Brisvane::DrumSample>(size, offset, kDrumSampleCount, Response_DrumSampleComplete);
}

bool PcmSampleLegacyService::HandleCommandSelectMultiSample(int index)
{
    if (!mBankSelected || !mSectionsAllocated)
    {
        SendResponse(Response_CommandOrderError);
        return false;
    }
    const SampleBankBrisvane* bank = GetCurrentBank();
    if (bank == nullptr || index < 0 || index >= bank->GetNumMultiSamples())
    {
        SendResponse(Response_Error);
        return false;
    }
    // The callback is optional; without one the index is still checked and confirmed.
    if (mSelectMultiSample)
        mSelectMultiSample(MakeUuid(TavuUuid::KindMultiSample, index).ToPocoUuid());
    return SendResponse(Response_OK);
}

// --- records ---------------------------------------------------------------------------

bool PcmSampleLegacyService::ImportRecord(int index, const Brisvane::Sample& record)
{
    SampleBankBrisvane* bank = GetCurrentBank();
    SampleBrisvane* sample = bank != nullptr ? bank->GetBrisvaneSample(index) : nullptr;
    if (sample == nullptr)
        return false;
    // The start states are decoded from the PCM and the start caches made
    // while the slice plays on; only taking them over holds it off, and
    // what the sample let go is freed after.
    SampleBrisvane::PreparedImport prepared = sample->PrepareImport(record, *bank);
    {
        ScopedSubRateBlock block(true);
        sample->ApplyImport(prepared, *bank);
    }
    // Cleared at the start of each session, so it tells whether this session has brought in a
    // sample.
    mSampleDataChanged = true;
    return true;
}

bool PcmSampleLegacyService::ImportRecord(int index, const Brisvane::KeyZone& record)
{
    SampleBankBrisvane* bank = GetCurrentBank();
    MultiSampleKeyZoneBrisvane* zone = bank != nullptr ? bank->GetKeyZone(index) : nullptr;
    if (zone == nullptr)
        return false;
    // Held to the end of the function, because the keys of this zone and the next are changed
    // together and must not be played half done.
    ScopedSubRateBlock block(true);
    zone->ImportBrisvaneRecord(record, *bank);
    if (zone->GetRecord().SampleIndex() >= bank->GetNumSamples())
        return false;
    // Multisamples come first: they say which zones are theirs.
    const MultiSampleBrisvane* owner = nullptr;
    // Finds the multisample whose range holds this zone. The range excludes its end: first zone 4
    // with 3 zones covers 4, 5 and 6. A zone that belongs to none is refused.
    for (int m = 0; m < bank->GetNumMultiSamples() && owner == nullptr; ++m)
    {
        const MultiSampleBrisvane* multiSample = bank->GetBrisvaneMultiSample(m);
        const int first = multiSample->GetRecord().FirstKeyZone();
        if (first <= index && index < first + multiSample->GetNumKeyZones())
            owner = multiSample;
    }
    if (owner == nullptr)
        return false;
    // Bottom keys are derived from the neighbours: each zone begins one above the top key of the
    // zone before it, and the first begins at 0. Top keys 40, 60 and 127 give bottom keys 0, 41
    // and 61.
    const int position = index - owner->GetRecord().FirstKeyZone();
    if (position >= 1)
    {
        if (const MultiSampleKeyZoneBrisvane* previous = bank->GetKeyZone(index - 1))
            zone->SetBottomKey(previous->GetTopKey() + 1);
    }
    else
    {
        zone->SetBottomKey(0);
    }
    // The next zone's bottom key depends on this zone's top key, so it is set again when this zone
    // changes after the next one was imported. The last zone of a multisample stops here, as the
    // zone behind it belongs to no part of this range.
    if (position + 1 < owner->GetNumKeyZones())
    {
        if (MultiSampleKeyZoneBrisvane* next = bank->GetKeyZone(index + 1))
            next->SetBottomKey(zone->GetTopKey() + 1);
    }
    return true;
}

bool PcmSampleLegacyService::ImportRecord(int index, const Brisvane::MultiSample& record)
{
    SampleBankBrisvane* bank = GetCurrentBank();
    MultiSampleBrisvane* multiSample = bank != nullptr ? bank->GetBrisvaneMultiSample(index) : nullptr;
    if (multiSample == nullptr)
        return false;
    // Checked before the live bank takes the record.
    Brisvane::MultiSample native = record;
    native.ConvertFromBigEndian();
    const int first = native.FirstKeyZone();
    // With 100 key zones, first zone 98 and 2 zones reach exactly 100 and pass, while 3 would
    // reach 101 and are refused. This keeps the owner search of the key zone import within the
    // zones that exist.
    if (first > bank->GetNumKeyZones() || first + native.NumKeyZones() > bank->GetNumKeyZones())
        return false;
    {
        ScopedSubRateBlock block(true);
        multiSample->ImportBrisvaneRecord(record);
    }
    const std::string name = Utf8Text::MakeValid(multiSample->GetMultiSampleName());
    // The database is written after the hold has ended. With no library the id is 0, so the record
    // counts as failed.
    return InsertOrUpdateDatabaseRecord(TavuProtocolMessage::SoundDatabase::DATA_TYPE_MULTISAMPLE,
                                        MakeUuid(TavuUuid::KindMultiSample, index), name) != 0;
}

// Accepts the record without storing it. ImportRecords has already received the whole block, so
// the stream is in step for the next command.
bool PcmSampleLegacyService::ImportRecord(int /*index*/, const Brisvane::DrumSample& /*record*/)
{
    return true;
}

// Writes the row for a UUID and returns its id, or 0 when there is no library or no id was
// obtained. The caller provides the transaction, and the id goes into the set that NotifyRowSets
// reports.
int64_t PcmSampleLegacyService::InsertOrUpdateDatabaseRecord(int dataType, const TavuUuid& uuid,
                                                             const std::string& name)
{
    SoundLibrary* library = GetSoundLibrary();
    if (library == nullptr)
        return 0;
    SoundDatabase& database = *library->GetSoundDatabase();
    TavuProtocolMessage::SoundDatabase::Record record;
    record.set_data_type(static_cast<TavuProtocolMessage::SoundDatabase::DataType>(dataType));
    auto* info = record.mutable_info();
    info->set_collection_name(mBankName);
    info->set_index_in_collection(static_cast<uint32_t>(uuid.GetIndex()));
    info->set_name(Utf8Text::MakeValid(name));
    const char* author = TavuUuid::GetVendorName(TavuUuid::VendorTavu);
    info->set_author(author != nullptr ? author : "");
    // The length is passed along because the UUID is raw bytes and may contain zeros, which would
    // end a plain C string early.
    info->set_uuid(reinterpret_cast<const char*>(uuid.GetBytes()), TavuUuid::Size);

    // Zero means that no row has this UUID yet. A found id is put into the record, so an upload
    // that is repeated changes its row and adds no second one; a new row's id is read back after
    // the write.
    int64_t id = 0;
    database.GetSingleFieldWithKey(TavuProtocolMessage::SoundDatabase::COLUMN_UUID,
                                   SQLiteUtil::UUIDToFieldString(uuid.ToPocoUuid()),
                                   TavuProtocolMessage::SoundDatabase::COLUMN_ID, id);
    const bool existing = id != 0;
    if (existing)
        record.set_id(id);
    database.WriteRecord(record);
    if (!existing)
        id = database.GetLastInsertID();
    if (id == 0)
        return 0;
    if (existing)
        mRowsChanged.AddValue(id);
    else
        mRowsAdded.AddValue(id);
    return id;
}

// Deletes the row of a UUID if there is one. The id is added to mRowsRemoved, which the caller
// empties beforehand and reports afterwards.
void PcmSampleLegacyService::RemoveDatabaseRecord(const TavuUuid& uuid)
{
    SoundLibrary* library = GetSoundLibrary();
    if (library == nullptr)
        return;
    SoundDatabase& database = *library->GetSoundDatabase();
    int64_t id = 0;
    database.GetSingleFieldWithKey(TavuProtocolMessage::SoundDatabase::COLUMN_UUID,
                                   SQLiteUtil::UUIDToFieldString(uuid.ToPocoUuid()),
                                   TavuProtocolMessage::SoundDatabase::COLUMN_ID, id);
    if (id == 0)
        return;
    mRowsRemoved.AddValue(id);
    database.DeleteRecord(id);
}

// --- bank removal ----------------------------------------------------------------------

void PcmSampleLegacyService::InvalidatePerformanceAndClearBrisvaneBank(int bankNumber, bool removeCollection)
{
    // Taken here and given back by FinishedRemoveBank when the removal reports its end, so a
    // second removal or an allocation waits until then. It is a semaphore and not a mutex, which
    // only the locking thread may unlock. A caller that already holds the gate would block itself
    // here.
    mBankRemovalGate.acquire();
    const uint32_t key = static_cast<uint32_t>(bankNumber) & 0xFFFFu;
    // The pointer is dropped before the removal starts, so GetCurrentBank does not offer a bank
    // that is on its way out.
    if (mCurrentBank != nullptr && key == GetBankKey())
        mCurrentBank = nullptr;
    if (removeCollection)
    {
        SoundLibrary* library = GetSoundLibrary();
        const TavuUuid collection(TavuUuid::VendorTavu, TavuUuid::KindSample, static_cast<uint16_t>(key),
                                  TavuUuid::CollectionIndex);
        if (library != nullptr)
        {
            // The library takes over the removal and its callback opens the gate; the return keeps
            // the path below from opening it a second time.
            library->RemoveSampleCollection(collection, [this] { FinishedRemoveBank(); });
            return;
        }
    }
    if (SampleBankManager* banks = GetSampleBankManager())
        banks->DeleteBank(key, [this] { FinishedRemoveBank(); });
    else
        FinishedRemoveBank();
}

void PcmSampleLegacyService::FinishedRemoveBank()
{
    // Must run exactly once for each acquire, as a binary semaphore may not be released above one.
    mBankRemovalGate.release();
}
} // namespace Quorvane
