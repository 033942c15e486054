// User-space stand-in for the panel framework modules and the kernel
// services that the panel and board modules call.
#include "hbx_harness.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

extern "C"
{
#include "hbx_framework.h"
#include "hbx_harness_os.h"
}

namespace Quorvane::KernelHarness
{
namespace
{

// writeLimit caps what one hbx_channel_write takes: INT32_MAX takes everything, 0 takes nothing,
// and a negative value is handed back as the error code. writeCalls counts attempts, including
// those that took nothing.
struct Channel
{
    std::string name;
    std::string endpoint;
    int32_t id = 0;
    int32_t writeLimit = INT32_MAX;
    uint32_t writeCalls = 0;
};

// Channels are listed by name, not id, so a scanner may name a channel that is added later, or
// removed and added again under a new id.
struct Scanner
{
    std::vector<std::string> channels;
    bool running = false;
};

struct State
{
    std::recursive_mutex lock;
    std::vector<std::string> calls;
    std::vector<ChannelWrite> writes;
    std::vector<Channel> channels;
    int32_t nextChannelId = 0;
    std::vector<std::string> hidden;
    std::map<std::string, Scanner> scanners;
    // Several processors may share a scanner name. The pointers here and in clients are borrowed:
    // the registering module must keep the objects alive until it unregisters them or Reset runs.
    std::multimap<std::string, hbx_data_processor*> processors;
    // Tail bytes a processor left unconsumed, keyed by scanner and channel. Inject puts them in
    // front of the next bytes for that pair.
    std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> pending;
    std::vector<hbx_broadcast_event_client*> clients;
    // Elements are held by pointer so that the address given out by plat_info_get_element stays
    // put while other properties come and go.
    std::map<std::string, std::unique_ptr<plat_info_element>> properties;
    // Owns the text that each element's name field points to, so it has to outlive the elements.
    // Reset leaves it filled.
    std::map<std::string, std::string> propertyNames;
    bool failAllocations = false;
    // Copies still allowed before failures begin; -1 means copies do not fail. The same holds for
    // copyFromUserSuccesses.
    int copyToUserSuccesses = -1;
    int copyFromUserSuccesses = -1;
    // A simulated clock: only msleep and mdelay advance it, so recorded times do not depend on how
    // fast the host runs.
    uint64_t timeMicroseconds = 0;
    std::map<unsigned, std::vector<GpioLevel>> gpio;
};

// The state is built on first use, so it is ready even when a static initializer elsewhere calls
// in first.
State& S()
{
    static State state;
    return state;
}

void Record(const std::string& line)
{
    std::lock_guard guard(S().lock);
    S().calls.push_back(line);
}

// Building a std::string from a null pointer is undefined, so null becomes a visible "(null)".
// Lookups pass through here too, which makes that text the key for a null name.
std::string Text(const char* text)
{
    return text ? std::string(text) : std::string("(null)");
}

// The caller holds the lock and must not keep the pointer past it, since adding or removing a
// channel moves elements of the vector. With duplicate names the earliest added wins.
Channel* FindChannel(const std::string& name)
{
    for (auto& channel : S().channels)
        if (channel.name == name)
            return &channel;
    return nullptr;
}

Channel* FindChannel(int32_t id)
{
    for (auto& channel : S().channels)
        if (channel.id == id)
            return &channel;
    return nullptr;
}

// Spends one unit of a copy budget. Starting from 2, the first two calls return true, and the
// third and later ones return false because the counter stays at 0. A negative counter is left
// untouched.
bool TakeCopy(int& successes)
{
    std::lock_guard guard(S().lock);
    if (successes < 0)
        return true;
    if (successes == 0)
        return false;
    --successes;
    return true;
}

// Levels are stored as 0 or 1 with the current virtual time, so a value of 5 appears as 1 in the
// timeline. Setting the same level again still adds an entry.
void SetLevel(unsigned gpio, int value)
{
    std::lock_guard guard(S().lock);
    S().gpio[gpio].push_back({S().timeMicroseconds, value ? 1 : 0});
}

} // namespace

// Returns the harness to its starting state between tests. Registered processors and clients are
// forgotten, not freed, while property elements are destroyed, so pointers from
// plat_info_get_element must not be used afterwards.
void Reset()
{
    State& s = S();
    std::lock_guard guard(s.lock);
    s.calls.clear();
    s.writes.clear();
    s.channels.clear();
    // Ids start from 0 again, so an id saved before the reset may later name a different channel.
    s.nextChannelId = 0;
    s.hidden.clear();
    s.scanners.clear();
    s.processors.clear();
    s.pending.clear();
    s.clients.clear();
    s.properties.clear();
    s.failAllocations = false;
    s.copyToUserSuccesses = -1;
    s.copyFromUserSuccesses = -1;
    s.timeMicroseconds = 0;
    s.gpio.clear();
}

// This is the live log, not a snapshot: later calls show up in it, and iterators do not survive a
// new entry, ClearCalls or Reset. Copy it to compare before and after.
const std::vector<std::string>& Calls()
{
    return S().calls;
}
void ClearCalls()
{
    S().calls.clear();
}
const std::vector<ChannelWrite>& Writes()
{
    return S().writes;
}
void ClearWrites()
{
    S().writes.clear();
}

// Ignores the hidden list, so a test can still learn the id of a channel that hbx_get_channel_id
// reports as missing.
int32_t ChannelId(const std::string& name)
{
    std::lock_guard guard(S().lock);
    Channel* channel = FindChannel(name);
    return channel ? channel->id : -1;
}

// The name need not exist yet. Hiding lasts until Reset and affects only hbx_get_channel_id;
// writes by id still go through.
void HideChannel(const std::string& name)
{
    std::lock_guard guard(S().lock);
    S().hidden.push_back(name);
}

// Does nothing for an unknown name, so the channel must be added first. Removing and adding it
// again brings back the default limit.
void SetChannelWriteLimit(const std::string& name, int32_t limit)
{
    std::lock_guard guard(S().lock);
    if (Channel* channel = FindChannel(name))
        channel->writeLimit = limit;
}

uint32_t ChannelWriteCalls(const std::string& name)
{
    std::lock_guard guard(S().lock);
    Channel* channel = FindChannel(name);
    return channel ? channel->writeCalls : 0;
}

// Delivers bytes as if they had arrived on a channel and returns how many processors were called,
// 0 for an unknown channel. Delivery does not depend on whether the scanner was started.
int Inject(const std::string& channelName, const std::vector<uint8_t>& bytes, const std::string& scannerName)
{
    int32_t id;
    std::vector<std::pair<std::string, hbx_data_processor*>> targets;
    {
        // Targets are gathered under the lock but called after it is released, so a processor can
        // wait for another thread that needs the harness.
        std::lock_guard guard(S().lock);
        Channel* channel = FindChannel(channelName);
        if (!channel)
            return 0;
        id = channel->id;
        for (auto& [name, scanner] : S().scanners)
        {
            bool listed = false;
            for (auto& listedName : scanner.channels)
                listed = listed || listedName == channelName;
            // With no scanner name, each scanner that lists the channel receives the data. A named
            // scanner receives it even if it does not list the channel.
            if ((scannerName.empty() && listed) || name == scannerName)
            {
                auto range = S().processors.equal_range(name);
                for (auto it = range.first; it != range.second; ++it)
                    targets.emplace_back(name, it->second);
            }
        }
    }
    for (auto& [scanner, processor] : targets)
    {
        std::vector<uint8_t> data;
        {
            std::lock_guard guard(S().lock);
            auto& pending = S().pending[{scanner, channelName}];
            data = pending;
            pending.clear();
        }
        // Old leftovers go first to keep stream order. With 0x01 pending and 0x02 0x03 injected,
        // the processor sees three bytes; if it sets partial to 2, then 0x02 0x03 are kept for
        // next time.
        data.insert(data.end(), bytes.begin(), bytes.end());
        uint32_t partial = 0;
        processor->process(processor, id, data.data(), static_cast<uint32_t>(data.size()), &partial);
        // Without this cap, a partial count larger than the buffer would put data.end() - partial
        // before its start.
        if (partial > data.size())
            partial = static_cast<uint32_t>(data.size());
        std::lock_guard guard(S().lock);
        S().pending[{scanner, channelName}].assign(data.end() - partial, data.end());
    }
    return static_cast<int>(targets.size());
}

// An unknown channel name still reaches the clients, with id -1. The list is copied first, so a
// callback may register or unregister clients without disturbing the loop.
int Broadcast(const std::string& channelName)
{
    int32_t id = ChannelId(channelName);
    std::vector<hbx_broadcast_event_client*> clients;
    {
        std::lock_guard guard(S().lock);
        clients = S().clients;
    }
    for (auto* client : clients)
        client->callback(id);
    return static_cast<int>(clients.size());
}

bool ScannerExists(const std::string& name)
{
    std::lock_guard guard(S().lock);
    return S().scanners.count(name) != 0;
}

bool ScannerRunning(const std::string& name)
{
    std::lock_guard guard(S().lock);
    auto it = S().scanners.find(name);
    return it != S().scanners.end() && it->second.running;
}

// An unknown scanner gives an empty list, the same as one with no channels; ScannerExists tells
// them apart.
std::vector<std::string> ScannerChannels(const std::string& name)
{
    std::lock_guard guard(S().lock);
    auto it = S().scanners.find(name);
    return it == S().scanners.end() ? std::vector<std::string>{} : it->second.channels;
}

// An empty value removes the property, so lookups return null again. Zero is an ordinary value and
// leaves the property present.
void SetPlatformProperty(const std::string& name, std::optional<uint32_t> value)
{
    std::lock_guard guard(S().lock);
    if (!value)
    {
        S().properties.erase(name);
        return;
    }
    S().propertyNames[name] = name;
    auto element = std::make_unique<plat_info_element>();
    element->name = S().propertyNames[name].c_str();
    element->type = 0;
    element->value = *value;
    // Replacing a property destroys its previous element, so a pointer fetched earlier for this
    // name is no longer valid.
    S().properties[name] = std::move(element);
}

// Applies to kmalloc and kcalloc alike and stays on until switched off or Reset.
void SetAllocationFailure(bool fail)
{
    S().failAllocations = fail;
}
void SetCopyToUserFailureAfter(int successes)
{
    S().copyToUserSuccesses = successes;
}
// Passing 0 makes the next copy fail, and a negative number turns failures off.
void SetCopyFromUserFailureAfter(int successes)
{
    S().copyFromUserSuccesses = successes;
}
uint64_t VirtualTimeMicroseconds()
{
    return S().timeMicroseconds;
}

// Returns a copy in the order the levels were set. A pin that was never driven yields an empty
// timeline.
std::vector<GpioLevel> GpioTimeline(unsigned gpio)
{
    std::lock_guard guard(S().lock);
    return S().gpio[gpio];
}

} // namespace Quorvane::KernelHarness

using namespace Quorvane::KernelHarness;

// C linkage keeps these names unmangled, so modules built as C can link against them.
extern "C"
{

    // ---- kernel services ---------------------------------------------------------

    void* kmalloc(size_t size, int)
    {
        // malloc(0) may return null, so at least one byte is requested and a zero size is not
        // mistaken for a failed allocation.
        return S().failAllocations ? nullptr : std::malloc(size ? size : 1);
    }

    void* kcalloc(size_t count, size_t size, int)
    {
        return S().failAllocations ? nullptr : std::calloc(count ? count : 1, size ? size : 1);
    }

    void kfree(const void* pointer)
    {
        std::free(const_cast<void*>(pointer));
    }

    // Follows the kernel convention of returning the number of bytes not copied, so 0 is success.
    // A forced failure copies nothing and returns the full count. Zero-length copies use up the
    // budget too.
    unsigned long copy_to_user(void* to, const void* from, unsigned long count)
    {
        if (!TakeCopy(S().copyToUserSuccesses))
            return count;
        // A zero-length copy may name no buffer at all (write(fd, NULL, 0)).
        if (count != 0)
            std::memcpy(to, from, count);
        return 0;
    }

    unsigned long copy_from_user(void* to, const void* from, unsigned long count)
    {
        if (!TakeCopy(S().copyFromUserSuccesses))
            return count;
        // A zero-length copy may name no buffer at all (write(fd, NULL, 0)).
        if (count != 0)
            std::memcpy(to, from, count);
        return 0;
    }

    void mutex_lock(struct mutex* mutex)
    {
        pthread_mutex_lock(&mutex->lock);
    }
    void mutex_unlock(struct mutex* mutex)
    {
        pthread_mutex_unlock(&mutex->lock);
    }
    void down_read(struct rw_semaphore* semaphore)
    {
        pthread_rwlock_rdlock(&semaphore->lock);
    }
    // pthreads has one unlock for both modes, so up_read and up_write do the same thing.
    void up_read(struct rw_semaphore* semaphore)
    {
        pthread_rwlock_unlock(&semaphore->lock);
    }
    void down_write(struct rw_semaphore* semaphore)
    {
        pthread_rwlock_wrlock(&semaphore->lock);
    }
    void up_write(struct rw_semaphore* semaphore)
    {
        pthread_rwlock_unlock(&semaphore->lock);
    }

    // The heap sort of the board's kernel; equal records end up in the order
    // this algorithm gives them, which fixes the channel order.
    void sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*),
              void (*swap)(void*, void*, int))
    {
        char* bytes = static_cast<char*>(base);
        long n = static_cast<long>(count * size);
        long width = static_cast<long>(size);
        // Offsets are in bytes, and this is the last element that has a child. For five 4-byte
        // records n is 20 and i starts at 4, record 1, whose children lie at 12 and 16.
        long i = (static_cast<long>(count / 2) - 1) * width;
        long r;
        long c;

        // With fewer than two records nothing needs ordering, and neither callback is called.
        if (count < 2)
            return;
        for (; i >= 0; i -= width)
        {
            // Sifts the record at r down until no child is larger, which builds a heap with the
            // largest record at the front.
            for (r = i; r * 2 + width < n; r = c)
            {
                c = r * 2 + width;
                // Picks the larger child; the bound makes sure a right sibling exists before it is
                // compared. On a tie the left one is kept, which affects the final order of equal
                // records.
                if (c < n - width && compare(bytes + c, bytes + c + width) < 0)
                    c += width;
                if (compare(bytes + r, bytes + c) >= 0)
                    break;
                swap(bytes + r, bytes + c, static_cast<int>(size));
            }
        }
        // Moves the largest remaining record to the end of the unsorted part, then repairs the
        // heap in front of it. The heap 3 1 2 becomes 2 1 3, then 1 2 3, so the result is
        // ascending.
        for (i = n - width; i > 0; i -= width)
        {
            swap(bytes, bytes + i, static_cast<int>(size));
            for (r = 0; r * 2 + width < i; r = c)
            {
                c = r * 2 + width;
                if (c < i - width && compare(bytes + c, bytes + c + width) < 0)
                    c += width;
                if (compare(bytes + r, bytes + c) >= 0)
                    break;
                swap(bytes + r, bytes + c, static_cast<int>(size));
            }
        }
    }

    int gpio_request(unsigned gpio, const char* label)
    {
        Record("gpio_request " + std::to_string(gpio) + " " + Text(label));
        return 0;
    }

    // The log keeps the value as passed, while the timeline keeps it as 0 or 1.
    int gpio_direction_output(unsigned gpio, int value)
    {
        Record("gpio_direction_output " + std::to_string(gpio) + " " + std::to_string(value));
        SetLevel(gpio, value);
        return 0;
    }

    void gpio_set_value(unsigned gpio, int value)
    {
        Record("gpio_set_value " + std::to_string(gpio) + " " + std::to_string(value));
        SetLevel(gpio, value);
    }

    // Advances the virtual clock without waiting. Unlike mdelay it leaves no entry in the call
    // log, so it shows only through the clock and GPIO times.
    void msleep(unsigned int milliseconds)
    {
        std::lock_guard guard(S().lock);
        S().timeMicroseconds += milliseconds * 1000ull;
    }

    void mdelay(unsigned long milliseconds)
    {
        Record("mdelay " + std::to_string(milliseconds));
        std::lock_guard guard(S().lock);
        // The ull factor makes the product 64-bit: 5,000,000 ms is 5,000,000,000 microseconds, too
        // large for 32 bits.
        S().timeMicroseconds += milliseconds * 1000ull;
    }

    void panic(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        std::fputs("Kernel panic - not syncing: ", stderr);
        std::vfprintf(stderr, format, arguments);
        std::fputc('\n', stderr);
        va_end(arguments);
        // Does not return, so callers can rely on nothing after a panic being executed.
        std::abort();
    }

    // ---- framework ------------------------------------------------------------------

    static bool Matches(const hbx_data_converter& converter, const uint8_t* in, uint32_t length)
    {
        if (length < converter.id_length)
            return false;
        for (uint32_t i = 0; i < converter.id_length; i++)
            if ((in[i] & converter.mask[i]) != converter.id[i])
                return false;
        return true;
    }

    // The first matching entry wins, so specific entries must come before general ones. The
    // converter's result is returned unchanged; 0 also means that no entry matched.
    int32_t hbx_data_converter_convert_8to8(const hbx_data_converter* table, uint32_t count,
                                            const uint8_t* in, uint32_t length, uint8_t* out, uint32_t room,
                                            void* context)
    {
        for (uint32_t i = 0; i < count; i++)
            if (Matches(table[i], in, length))
                return table[i].function(&table[i], in, length, out, nullptr, room, context);
        return 0;
    }

    int32_t hbx_data_converter_convert_8to32(const hbx_data_converter* table, uint32_t count,
                                             const uint8_t* in, uint32_t length, uint32_t* out, uint32_t room,
                                             void* context)
    {
        // Converters share one signature with two output pointers. Here the 8-bit one is null and
        // the 32-bit one is set, the reverse of the 8to8 variant.
        for (uint32_t i = 0; i < count; i++)
            if (Matches(table[i], in, length))
                return table[i].function(&table[i], in, length, nullptr, out, room, context);
        return 0;
    }

    int32_t hbx_channel_write(int32_t id, const uint8_t* bytes, uint32_t count, uint32_t)
    {
        std::lock_guard guard(S().lock);
        Channel* channel = FindChannel(id);
        if (!channel)
            return -ENODEV;
        // Counted before the limit is looked at, so refused writes are included.
        channel->writeCalls++;
        if (channel->writeLimit < 0)
            return channel->writeLimit;
        // The limit applies to each call, not to a running total: with limit 4, a 10-byte write
        // records and returns 4, and the caller must send the other 6 itself. Negative limits have
        // already returned, so the cast keeps the value.
        uint32_t taken = std::min<uint32_t>(count, static_cast<uint32_t>(channel->writeLimit));
        // Writes that take no bytes leave no entry, though they are still counted in writeCalls.
        if (taken > 0)
            S().writes.push_back({channel->name, std::vector<uint8_t>(bytes, bytes + taken)});
        return static_cast<int32_t>(taken);
    }

    int32_t hbx_get_channel_id(const char* name, int32_t* id)
    {
        std::lock_guard guard(S().lock);
        if (!name)
            return -EINVAL;
        // Checked before the real lookup, so a hidden channel gives the same -ENOENT as an absent
        // one. On any failure *id is left unchanged.
        for (auto& hidden : S().hidden)
            if (hidden == name)
                return -ENOENT;
        Channel* channel = FindChannel(std::string(name));
        if (!channel)
            return -ENOENT;
        *id = channel->id;
        return 0;
    }

    int32_t hbx_get_channel_ep_name_by_id(int32_t id, char* name)
    {
        std::lock_guard guard(S().lock);
        Channel* channel = FindChannel(id);
        if (!channel)
            return -ENOENT;
        // The caller's buffer must hold HBX_EP_NAME_SIZE bytes. A longer endpoint name is cut to
        // fit and still terminated.
        std::snprintf(name, HBX_EP_NAME_SIZE, "%s", channel->endpoint.c_str());
        return 0;
    }

    int32_t hbx_add_channel(const char* name, const char* bus, const void* busConfig, const char* protocol,
                            const char* endpoint)
    {
        std::string line =
            "hbx_add_channel " + Text(name) + " " + Text(bus) + " " + Text(protocol) + " " + Text(endpoint);
        // A non-null busConfig is read as a UART configuration whatever the bus name says, so no
        // other structure may be passed here.
        if (busConfig)
        {
            auto* uart = static_cast<const hbx_uart_bus_config*>(busConfig);
            line += " " + Text(uart->device) + " " + std::to_string(uart->baud_rate) + " " +
                    std::to_string(uart->clock);
        }
        Record(line);
        std::lock_guard guard(S().lock);
        Channel channel;
        channel.name = Text(name);
        channel.endpoint = Text(endpoint);
        // Ids only count up until Reset, so the id of a removed channel is not given to another
        // one in the meantime.
        channel.id = S().nextChannelId++;
        S().channels.push_back(channel);
        return 0;
    }

    // The call is logged even when it ends in -ENOENT. Entries already in the write log stay,
    // since they carry their own copy of the name.
    int32_t hbx_remove_channel(const char* name)
    {
        Record("hbx_remove_channel " + Text(name));
        std::lock_guard guard(S().lock);
        auto& channels = S().channels;
        for (auto it = channels.begin(); it != channels.end(); ++it)
            if (it->name == Text(name))
            {
                channels.erase(it);
                return 0;
            }
        return -ENOENT;
    }

    int32_t hbx_register_ep(hbx_ep* ep)
    {
        std::ostringstream line;
        line << "hbx_register_ep " << Text(ep->name);
        for (uint32_t word : ep->words)
            line << " " << word;
        line << " pid";
        // The cast makes each id entry print as a number rather than as a character.
        for (uint32_t i = 0; i < ep->silicon_id_length; i++)
            line << " " << static_cast<unsigned>(ep->silicon_id[i]);
        Record(line.str());
        return 0;
    }

    int32_t hbx_unregister_ep(hbx_ep* ep)
    {
        Record("hbx_unregister_ep " + Text(ep->name) + " " + std::to_string(ep->words[0]));
        return 0;
    }

    int32_t hbx_add_channel_scanner(hbx_channel_scanner* scanner)
    {
        std::ostringstream line;
        line << "hbx_add_channel_scanner " << Text(scanner->name) << " " << scanner->head[0] << " "
             << scanner->head[1];
        Scanner record;
        for (uint32_t i = 0; i < scanner->channel_count; i++)
        {
            // A space precedes the first channel and commas the rest, so two channels appear as
            // "a,b" at the end of the logged line.
            line << (i ? "," : " ") << Text(scanner->channels[i]);
            record.channels.push_back(Text(scanner->channels[i]));
        }
        Record(line.str());
        std::lock_guard guard(S().lock);
        // Adding a name that already exists replaces its channel list and leaves it stopped.
        S().scanners[Text(scanner->name)] = record;
        return 0;
    }

    // Succeeds even for an unknown name. Processors stay registered under the name, so they
    // receive data again if the scanner is added back.
    int32_t hbx_remove_channel_scanner(const char* name)
    {
        Record("hbx_remove_channel_scanner " + Text(name));
        std::lock_guard guard(S().lock);
        S().scanners.erase(Text(name));
        return 0;
    }

    int32_t hbx_start_channel_scanner(const char* name)
    {
        Record("hbx_start_channel_scanner " + Text(name));
        std::lock_guard guard(S().lock);
        auto it = S().scanners.find(Text(name));
        if (it == S().scanners.end())
            return -ENOENT;
        // The flag is only reported through ScannerRunning.
        it->second.running = true;
        return 0;
    }

    int32_t hbx_stop_channel_scanner(const char* name)
    {
        Record("hbx_stop_channel_scanner " + Text(name));
        std::lock_guard guard(S().lock);
        auto it = S().scanners.find(Text(name));
        if (it == S().scanners.end())
            return -ENOENT;
        it->second.running = false;
        return 0;
    }

    // The scanner need not exist yet, but Inject reaches the processor only once a scanner of that
    // name has been added.
    int32_t hbx_register_data_processor(const char* scanner, hbx_data_processor* processor)
    {
        Record("hbx_register_data_processor " + Text(scanner));
        std::lock_guard guard(S().lock);
        S().processors.emplace(Text(scanner), processor);
        return 0;
    }

    int32_t hbx_unregister_data_processor(const char* scanner, hbx_data_processor* processor)
    {
        Record("hbx_unregister_data_processor " + Text(scanner));
        std::lock_guard guard(S().lock);
        auto range = S().processors.equal_range(Text(scanner));
        // Matches on the pointer and removes one registration, so a processor registered twice
        // must be unregistered twice.
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == processor)
            {
                S().processors.erase(it);
                return 0;
            }
        return -ENOENT;
    }

    // Duplicates are kept, so a client registered twice is called twice per Broadcast until each
    // registration is removed.
    int32_t hbx_broadcast_event_register_client(hbx_broadcast_event_client* client)
    {
        Record("hbx_broadcast_event_register_client");
        std::lock_guard guard(S().lock);
        S().clients.push_back(client);
        return 0;
    }

    int32_t hbx_broadcast_event_unregister_client(hbx_broadcast_event_client* client)
    {
        Record("hbx_broadcast_event_unregister_client");
        std::lock_guard guard(S().lock);
        auto& clients = S().clients;
        for (auto it = clients.begin(); it != clients.end(); ++it)
            if (*it == client)
            {
                clients.erase(it);
                return 0;
            }
        return -ENOENT;
    }

    // Logs the setup only: the converters are not run, and Broadcast calls the clients directly.
    int32_t hbx_broadcast_event_initialize_(hbx_broadcast_event_config* config)
    {
        Record("hbx_broadcast_event_initialize_ " + std::to_string(config->converter_count) + " " +
               Text(config->scanner));
        return 0;
    }

    void hbx_remove_broadcast_event(void)
    {
        Record("hbx_remove_broadcast_event");
    }

    int32_t hbx_watchdog_initialize(hbx_watchdog_config* config)
    {
        Record("hbx_watchdog_initialize " + Text(config->name) + " " + std::to_string(config->timeout));
        return 0;
    }

    void hbx_remove_watchdog(void)
    {
        Record("hbx_remove_watchdog");
    }

    int32_t hbx_cypress_issp_set_config(hbx_cypress_issp_config* config)
    {
        std::ostringstream line;
        line << "hbx_cypress_issp_set_config";
        for (uint32_t i = 0; i < config->reset_line_count; i++)
            line << " " << config->reset_lines[i];
        Record(line.str());
        return 0;
    }

    int32_t hbx_stmicro_icp_set_config(hbx_stmicro_icp_config* config)
    {
        std::ostringstream line;
        line << "hbx_stmicro_icp_set_config";
        // Each reset line is logged with its polarity as "line/polarity", so
        // reset_active_polarities must have as many entries as reset_lines.
        for (uint32_t i = 0; i < config->reset_line_count; i++)
            line << " " << config->reset_lines[i] << "/" << config->reset_active_polarities[i];
        line << " " << Text(config->device);
        Record(line.str());
        return 0;
    }

    int32_t hbx_irq_event_set_config(hbx_irq_event_config* config)
    {
        Record("hbx_irq_event_set_config " + Text(config->scanner));
        return 0;
    }

    int32_t hbx_channel_dev_register_channel(const char* name)
    {
        Record("hbx_channel_dev_register_channel " + Text(name));
        return 0;
    }

    int32_t hbx_channel_dev_unregister_channel(const char* name)
    {
        Record("hbx_channel_dev_unregister_channel " + Text(name));
        return 0;
    }

    int32_t hbx_audio_ctrl_initialize(hbx_audio_ctrl_config* config)
    {
        Record("hbx_audio_ctrl_initialize " + std::to_string(config->count) + " " +
               Text(config->control_channel) + " " + Text(config->amplifier_channel));
        return 0;
    }

    int32_t hbx_atouch_ctrl_initialize(hbx_atouch_ctrl_config* config)
    {
        Record("hbx_atouch_ctrl_initialize " + Text(config->channel));
        return 0;
    }

    int32_t hbx_touch_dev_initialize(hbx_touch_dev_config* config)
    {
        Record("hbx_touch_dev_initialize " + std::to_string(config->converter_count) + " " +
               Text(config->scanner));
        return 0;
    }

    // Returns null for a property that was not set. The harness keeps ownership, so the caller
    // must not free the element.
    plat_info_element* plat_info_get_element(const char* name)
    {
        std::lock_guard guard(S().lock);
        auto it = S().properties.find(Text(name));
        return it == S().properties.end() ? nullptr : it->second.get();
    }

} // extern "C"
