/*
 * Runs the start-up and housekeeping work that products share. PreloadData first adds up the
 * expected bytes, then loads PCM data and performances against one progress item, keeping the
 * loaded wave-motion objects in a locked list until destruction. RecallStartupPerformance starts
 * listening to the current-performance selector, and the first change reported by ChildChanged
 * ends the listening and queues the keyboard scan switch-on. The member id lives in atomics and is
 * mirrored to a text file once a path is set. The remaining functions carry pedal values between
 * performances, number sound list items and release the audio hardware in order.
 */
#include "ProductBase/ProductBase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <thread>

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/WaveMotionData.h"
#include "Bank/Performance.h"
#include "Bank/Track.h"
#include "Database/SoundLibrary.h"
#include "Database/SoundList.pb.h"
#include "Engine/Engine.h"
#include "MIDI/MidiMessage.h"
#include "Object/ProgressItem.h"
#include "Object/SoundList.h"
#include "SystemServices/BootMode.h"
#include "UI/PanelDriver/ProductPanelBase.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "Util/PlatformRoot.h"
#include "Util/TimeUtil.h"

namespace Quorvane
{
namespace
{
constexpr int kProductDamperController = 64;

// 0xB0 is a control change on the first MIDI channel. The mask keeps the data byte within 0 to
// 127, as MIDI requires.
MidiMessage ProductDamperMessage(int value)
{
    const unsigned char bytes[3] = {0xB0, kProductDamperController, static_cast<unsigned char>(value & 0x7F)};
    return MidiMessage(bytes, 3);
}

// Clears the flag however the preload ends.
class ProductPreloadScope
{
  public:
    explicit ProductPreloadScope(std::atomic<bool>& flag) : mFlag(flag) { mFlag.store(true); }
    ~ProductPreloadScope() { mFlag.store(false); }
    ProductPreloadScope(const ProductPreloadScope&) = delete;
    ProductPreloadScope& operator=(const ProductPreloadScope&) = delete;

  private:
    std::atomic<bool>& mFlag;
};

// Progress items count in int, so a total above INT_MAX is held there instead of wrapping to a
// negative number.
int ProductClampedProgress(uint64_t bytes)
{
    return static_cast<int>(std::min<uint64_t>(bytes, INT_MAX));
}
} // namespace

ProductBase* ProductBase::GetCurrent()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    // The result is null both without an engine and when the engine's product is not derived from
    // ProductBase, so callers must check it.
    return engine != nullptr ? dynamic_cast<ProductBase*>(engine->GetProduct()) : nullptr;
}

PanelApp* ProductBase::MakePanelApp(int index)
{
    return CreatePanelApp(index);
}

ProductBase::~ProductBase()
{
    // The list holds one reference per entry, given back here. Entries can be null because
    // ReplaceLockedPoolObject accepts a null replacement.
    for (PoolObject* object : mLockedPoolObjects)
    {
        if (object != nullptr)
            object->ReleaseReference(true);
    }
    mLockedPoolObjects.clear();
    StopListeningToSelector();
}

void ProductBase::SetKeyboardScanEnabled(bool enabled)
{
    const std::string path = PlatformPath(kKeyboardScanStatusPath);
    try
    {
        std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
        if (out)
            out << (enabled ? 'e' : 'd');
        // The text may still sit in the stream's buffer, so a refused write shows in the stream
        // state only after this flush. The test below then covers a failed open as well as a
        // failed write.
        out.flush();
        // Without the attribute the keybed stays as it is; say so once per attempt.
        if (!out)
            std::cerr << "Cannot write the keyboard scan status: " << path << std::endl;
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << ": " << path << std::endl;
    }
}

bool ProductBase::ParseMemberIdLine(const std::string& line, uint16_t& id)
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(line[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(line[end - 1])))
        --end;
    // The prefix is dropped only when something follows it. A bare "0x" keeps its x and fails the
    // conversion below.
    if (end - begin > 2 && line[begin] == '0' && (line[begin + 1] == 'x' || line[begin + 1] == 'X'))
        begin += 2;
    if (begin == end)
        return false;
    unsigned long long value = 0;
    const char* first = line.data() + begin;
    const char* last = line.data() + end;
    const auto [ptr, error] = std::from_chars(first, last, value, 16);
    // Both tests are needed: the first catches no digits and 64-bit overflow, the second catches
    // trailing junk such as "12G".
    if (error != std::errc() || ptr != last)
        return false;
    // Longer numbers keep their low 16 bits, so "12345" gives 0x2345.
    id = static_cast<uint16_t>(value & 0xFFFF);
    return true;
}

void ProductBase::SetMemberIdFilePath(const std::string& path)
{
    // The path is kept before the file is opened, so a missing file can still be created by a
    // later SetMemberId.
    mMemberIdFilePath = path;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // Only the first line counts, and only a short one: a file of junk or of
    // a megabyte is read no further than that.
    std::string line;
    char c = 0;
    // The loop may take one character beyond the limit. That extra character is how an overlong
    // line is told from one of exactly the permitted length.
    while (line.size() <= kMaxMemberIdLineLength && in.get(c) && c != '\n')
        line.push_back(c);
    if (line.size() > kMaxMemberIdLineLength)
        return;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    uint16_t id = 0;
    if (ParseMemberIdLine(line, id))
        mMemberId.store(id, std::memory_order_release);
}

void ProductBase::SetMemberId(uint16_t id)
{
    // Repeating the same id does not rewrite the file. An id read from the file does not set
    // mMemberIdSet, so the first call here writes even if the value is equal.
    if (mMemberIdSet.load(std::memory_order_acquire) && mMemberId.load(std::memory_order_acquire) == id)
        return;
    mMemberId.store(id, std::memory_order_release);
    mMemberIdSet.store(true, std::memory_order_release);
    if (mMemberIdFilePath.empty())
        return;
    char text[8];
    // Four padded digits and the terminator fit the buffer: 0x2A is written as "002A".
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
    std::ofstream out(mMemberIdFilePath, std::ios::out | std::ios::trunc | std::ios::binary);
    out << text;
}

uint64_t ProductBase::GetPreloadPcmSizeBytes() const
{
    // LoadPcmData also returns early in diagnostic mode, so the total has to leave out its work.
    if (BootMode::IsDiagnosticMode())
        return 0;
    uint64_t total = 0;
    SampleBankManager* banks = SampleBankManager::GetInstance();
    if (banks != nullptr)
        total += banks->GetTotalPreloadSizeBytes();
    if (ShouldPreloadWaveMotionData())
    {
        if (auto* library = dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary()))
            total += library->GetTotalWaveMotionDataSizeBytes();
    }
    // Opening a file counts as a fixed number of bytes, the same constant LoadPcmData passes to
    // OpenAllPcmFiles; the two must agree for the bar to fill. A negative count is raised to 0
    // first, since it would become a huge unsigned number.
    if (banks != nullptr)
        total += static_cast<uint64_t>(std::max(banks->GetNumPcmFileHandles(), 0)) * kPcmFileProgressBytes;
    return total;
}

void ProductBase::PreloadData()
{
    // Locals are destroyed in reverse order, so the child items go first, then the progress item
    // and the timer, and IsPreloading turns false last, also when loading throws.
    ProductPreloadScope preloading(mPreloading);
    ScopedElapsedTimer timer("PreloadData");
    GlobalProgressItem item(kPreloadProgressName, ProductClampedProgress(GetPreloadPcmSizeBytes() +
                                                                         GetPreloadPerformancesSizeBytes()));
    struct ChildCleanUp
    {
        GlobalProgressItem& item;
        ~ChildCleanUp()
        {
            const int count = item.GetNumChildObjects();
            if (count > 0)
                item.DeleteChildObjects(0, count, Object::ChangeTypeInternal);
        }
    } cleanUp{item};
    LoadPcmData(&item);
    LoadPerformances(&item);
}

void ProductBase::LoadPcmData(ProgressItem* progress)
{
    if (BootMode::IsDiagnosticMode())
        return;
    if (ShouldPreloadWaveMotionData())
    {
        mLockedPoolObjects.reserve(mLockedPoolObjects.size() + kNumPreloadedWaveMotionData);
        if (WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance())
        {
            for (int id = 0; id < kNumPreloadedWaveMotionData; ++id)
            {
                // A missing object or one of another type is skipped, so the locked list may end
                // up shorter than the reserved room.
                auto* data = dynamic_cast<WaveMotionData*>(
                    pool->GetPoolObject(id, PoolLoader::LoadPriority0, nullptr));
                if (data == nullptr)
                    continue;
                const PoolObject::Status status = data->LoadWaveMotionData(
                    [progress](int bytes)
                    {
                        if (progress != nullptr)
                            progress->IncrementCurrentProgressValue(bytes);
                    },
                    nullptr);
                data->SetStatus(status);
                mLockedPoolObjects.push_back(data);
            }
        }
    }
    if (SampleBankManager* banks = SampleBankManager::GetInstance())
    {
        banks->PreloadAllBankSampleStartCache(progress);
        banks->OpenAllPcmFiles(progress, kPcmFileProgressBytes);
    }
}

void ProductBase::RecallStartupPerformance()
{
    if (QDMServer* server = QDMServer::GetInstance())
    {
        Object* selector = &server->GetCurrentPerformance();
        // The pointer is published before the listener is added, because ChildChanged ignores
        // events while it is null. Both happen before the recall, so a selection made by the
        // recall itself already counts.
        mListenedSelector.store(selector, std::memory_order_release);
        selector->AddListener(this);
    }
    DoRecallStartupPerformance();
}

void ProductBase::ChildChanged(Object* object, int /*index*/, Object* /*oldChild*/)
{
    Object* selector = mListenedSelector.load(std::memory_order_acquire);
    if (selector == nullptr || object != selector)
        return;
    // Only the first selection after start-up switches the scan on.
    if (!mListenedSelector.compare_exchange_strong(selector, nullptr))
        return;
    selector->RemoveListener(this);
    // The task captures nothing, so it stays valid if this product is destroyed before the queue
    // runs it. It also keeps the file write out of the notification.
    if (Engine* engine = Engine::GetInstance())
        engine->GetBackgroundTaskQueue().Push([] { SetKeyboardScanEnabled(true); });
}

void ProductBase::StopListeningToSelector()
{
    // The exchange lets either this call or ChildChanged claim the selector, not both. The
    // selector is reached through the server, so it is touched only while a server instance
    // exists.
    Object* selector = mListenedSelector.exchange(nullptr);
    if (selector != nullptr && QDMServer::GetInstanceWithoutCreating() != nullptr)
        selector->RemoveListener(this);
}

void ProductBase::ReplaceLockedPoolObject(PoolObject* oldObject, PoolObject* newObject)
{
    // The replacement takes the old object's slot and its reference duty. An object that is not in
    // the list leaves all reference counts alone, and the null test stops a null argument from
    // matching an empty slot.
    auto found = std::find(mLockedPoolObjects.begin(), mLockedPoolObjects.end(), oldObject);
    if (oldObject == nullptr || found == mLockedPoolObjects.end())
        return;
    oldObject->ReleaseReference(false);
    *found = newObject;
    if (newObject != nullptr)
        newObject->AddReference();
}

void ProductBase::TransferControllerValues(Performance* from, Performance* to)
{
    if (from == nullptr || to == nullptr)
        return;
    to->GetChannelValues().HandleMidiMessage(
        nullptr, ProductDamperMessage(from->GetChannelValues().GetControllerValue(kProductDamperController)));
    TrackList& fromTracks = from->GetTracks();
    TrackList& toTracks = to->GetTracks();
    // Tracks are paired by index and the surplus on either side is left alone: with 16 and 4
    // tracks only the first 4 are handled.
    const int count = std::min(fromTracks.GetNumTracks(), toTracks.GetNumTracks());
    for (int i = 0; i < count; ++i)
    {
        DynamicTrack* fromTrack = fromTracks.GetTrack(i);
        DynamicTrack* toTrack = toTracks.GetTrack(i);
        if (fromTrack == nullptr || toTrack == nullptr || fromTrack->GetTrack() == nullptr ||
            toTrack->GetTrack() == nullptr)
            continue;
        const int value =
            fromTrack->GetTrack()->GetChannelValues().GetControllerValue(kProductDamperController);
        toTrack->GetTrack()->HandleMidiMessage(nullptr, ProductDamperMessage(value));
    }
}

void ProductBase::CleanUpSoundListBundle(const SoundListBase* list,
                                         TavuProtocolMessage::SoundListBundle& bundle)
{
    const std::string name =
        list != nullptr ? list->GetNameParameter().GetValue().GetString() : std::string();
    // Name and index are set before the product's hook runs on the performance. A null list gives
    // every item an empty collection name.
    for (int i = 0; i < bundle.item_size(); ++i)
    {
        TavuProtocolMessage::SoundListBundle_Item& item = *bundle.mutable_item(i);
        item.mutable_info()->set_collection_name(name);
        item.mutable_info()->set_index_in_collection(static_cast<uint32_t>(i));
        if (item.has_performance())
            CleanUpPerformanceInSoundListBundle(*item.mutable_performance());
    }
}

void ProductBase::ReleaseAudioResetAnalogMute()
{
    TavuHbxDriver::AudioControl(1, TavuHbxDriver::AudioControlTarget2);
    // The wait blocks the calling thread for the whole 50 ms and has to stay between the two
    // calls, which act on different targets.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TavuHbxDriver::AudioControl(1, TavuHbxDriver::AudioControlTarget5);
}

} // namespace Quorvane
