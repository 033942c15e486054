/*
 * Keeps the system-wide settings as parameters, stores and recalls them as a protobuf message, and
 * carries some changes out to the host name file, the network file and the rest of the program.
 * The constructor registers each parameter with a descriptor that sets its range and text. A
 * change then passes HandleChildValueAboutToChange, which may replace it, and
 * HandleChildValueChanged, which acts on it. Recall raises mRecalling so that an SSID just read
 * from the network file is not written back. The outside world is reached through GetServices,
 * which falls back to a built-in object while none is installed.
 */
#include "Engine/SystemPreferences.h"
#include "Util/FixedPoint.h"

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SystemServices/BootMode.h"
#include "SystemServices/FileSystem.h"
#include "Util/PlatformRoot.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/thread/locks.hpp>

namespace Quorvane
{
namespace
{
using Message = TavuProtocolMessage::SystemPreferences;

// Whole cents from -50 to 50, shown together with the resulting pitch of A. Both conversions clip,
// so neither the text nor a typed value leaves that range.
class MasterTuneParameterDescriptor : public CentsParameterDescriptorTemplate<1>
{
  public:
    class ParameterTextConverter : public Quorvane::ParameterTextConverter
    {
      public:
        std::string ConvertValueToText(int value) const override
        {
            // 1200 cents make an octave, so 10 gives 440 * 2^(10/1200) and the text "+10 cents
            // (442.55 Hz)". The plus sign is added by hand because %d writes only the minus; 0 has
            // no sign.
            char text[64];
            const double hertz = 440.0 * std::pow(2.0, value / 1200.0);
            std::snprintf(text, sizeof text, "%s%d cents (%.2f Hz)", value > 0 ? "+" : "", value, hertz);
            return text;
        }
        int ConvertTextToValue(const std::string& text) const override
        {
            // Only the leading run of sign, digit and point characters is parsed, so "+10 cents
            // (442.55 Hz)" gives 10 and the text from ConvertValueToText can be read back. Text
            // that starts with anything else, even a blank, leaves an empty number, which strtof
            // turns into 0.
            const std::size_t end = text.find_first_not_of("+-0123456789.");
            const std::string number = text.substr(0, end);
            return RoundToEvenInt32(std::strtof(number.c_str(), nullptr));
        }
    };

    MasterTuneParameterDescriptor() : CentsParameterDescriptorTemplate<1>("Master Tune", -50.0f, 50.0f, false)
    {
    }

    std::string ConvertValueToText(const ParameterValue& value) const override
    {
        return sTextConverter.ConvertValueToText(ClipInt(value.GetInt32()));
    }
    ParameterValue ConvertTextToValue(const std::string& text) const override
    {
        return ParameterValue(ClipInt(sTextConverter.ConvertTextToValue(text)));
    }
    std::string GetUnitText() const override { return std::string(); }

  private:
    static const ParameterTextConverter sTextConverter;
};
const MasterTuneParameterDescriptor::ParameterTextConverter MasterTuneParameterDescriptor::sTextConverter;

// Index lists over the message's enumerations, each entry stored as its index.
constexpr StringListTable<Message::MidiClockSource, int, 4> kClockSourceList{
    {"Off", "Internal", "External", "Auto"}};
constexpr StringListTable<Message::MidiConvertPosition, int, 2> kConvertPositionList{
    {"Pre-MIDI", "Post-MIDI"}};
constexpr StringListTable<Message::PatchProgPerfScaleTranspose, int, 2> kScaleTransposeList{
    {"Works Within Scale", "Transposes Scale"}};
constexpr StringListTable<Message::VelocityCurve, int, 9, 3> kVelocityCurveList{
    {"1 (Heavy)", "2", "3", "4 (Normal)", "5", "6", "7", "8 (Light)", "9 (Wide)"}};
constexpr const char* kAutoPowerOff[] = {"Disabled", "4 Hours"};

using MidiClockSourceParameterDescriptor = StringListParameterDescriptor<kClockSourceList>;
using MidiConvertPositionParameterDescriptor = StringListParameterDescriptor<kConvertPositionList>;
using PatchProgPerfScaleTransposeParameterDescriptor = StringListParameterDescriptor<kScaleTransposeList>;
using VelocityCurveParameterDescriptor = StringListParameterDescriptor<kVelocityCurveList>;

class AutoPowerOffParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    // "4 Hours" is stored as minutes.
    class StorageConverter : public ParameterStorageConverter
    {
      public:
        ParameterValue ConvertValueToStorage(const ParameterDescriptor&,
                                             const ParameterValue& value) const override
        {
            // Index 1, "4 Hours", becomes 4 * 60 = 240 minutes; the other index becomes 0, which
            // stands for disabled.
            return ParameterValue(value.GetInt32() == 1 ? 240 : 0);
        }
        ParameterValue ConvertValueFromStorage(const ParameterDescriptor&,
                                               const ParameterValue& stored) const override
        {
            // Each positive number of minutes selects "4 Hours". A stored 60 therefore reads as
            // index 1 and is written as 240 the next time it is stored.
            return ParameterValue(stored.GetInt32() > 0 ? 1 : 0);
        }
    };

    // The base class is constructed before mConverter, so its constructor may keep this address
    // but must not call through it.
    AutoPowerOffParameterDescriptor()
        : FixedStringListParameterDescriptor("Auto Power Off Time", kAutoPowerOff, 2, &mConverter)
    {
    }

  private:
    StorageConverter mConverter;
};

// One set of descriptors shared by all SystemPreferences objects. Parameters are registered with
// pointers into it, so it has static lifetime and is built on the first call of Get.
struct Descriptors
{
    MasterTuneParameterDescriptor masterTune;
    MidiClockSourceParameterDescriptor clockSource{"Midi Clock Source"};
    MidiConvertPositionParameterDescriptor convertPosition{"Convert Position"};
    PatchProgPerfScaleTransposeParameterDescriptor scaleTranspose{"Patch/Prog/Perf Transpose"};
    VelocityCurveParameterDescriptor velocityCurve{"Velocity Curve"};
    AutoPowerOffParameterDescriptor autoPowerOff;
    BPMParameterDescriptors::BPMParameterDescriptor systemTempo{"System Tempo", 0.0f, 1000.0f, false};
    LinearTimeParameterDescriptor<2> sstHoldTime{"SST Hold Time", 0.0f, 60.0f};
    IntegerParameterDescriptor transpose{"Global Transpose", -12, 12, false};
    IntegerParameterDescriptor dynamics{"Dynamics", -10, 10, false};
    IntegerParameterDescriptor dynamicsExtra{"Dynamics Extra", -15, 10, false};

    static const Descriptors& Get()
    {
        static const Descriptors descriptors;
        return descriptors;
    }
};

// Keeps a stored scale-list entry as it was read while no sound model
// supplies the real entry.
class HeldScaleAndKey : public StorableServerObject<TavuProtocolMessage::ScaleAndKey, ServerObject, false>
{
  public:
    explicit HeldScaleAndKey(const char* name) : StorableServerObject(name) {}
    void Store(TavuProtocolMessage::ScaleAndKey& message) const override { message = mMessage; }
    // Takes a copy of the whole message and interprets none of it, so that Store can give the same
    // entry back.
    void Recall(const TavuProtocolMessage::ScaleAndKey& message) override { mMessage = message; }

  private:
    TavuProtocolMessage::ScaleAndKey mMessage;
};

// Guards the texts in GetBuildTexts. Both are function statics, so they are constructed on first
// use and can be called during static initialization elsewhere.
std::mutex& VersionMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct BuildTexts
{
    std::string version;
    // The same form SetBuildTexts produces from an empty user and an empty host.
    std::string builder = "@";
};

BuildTexts& GetBuildTexts()
{
    static BuildTexts texts;
    return texts;
}

SystemPreferences::Services& BuiltInServices()
{
    static SystemPreferences::Services services;
    return services;
}

// Neither pointer is owned here: an installed Services object must outlive its use. The release
// stores pair with acquire loads, so a thread that sees the pointer also sees what was written to
// the object before it was installed.
std::atomic<SystemPreferences::Services*> gServices{nullptr};
std::atomic<SystemPreferences::ScaleAndKeyFactory> gScaleAndKeyFactory{nullptr};

const ParameterDescriptor* Bool()
{
    return &BoolParameterDescriptor::NonModulatableInstance;
}

const ParameterDescriptor* Name()
{
    return &NameStringParameterDescriptor::Instance;
}

// Writes a file next to its target and renames it into place: the target
// holds the old or the new content at any moment, and a temporary name of
// its own cannot be taken over by anyone else.
bool ReplaceFileContent(const std::string& path, const std::string& content, mode_t mode)
{
    // The temporary file goes into the target's own folder because rename cannot cross file
    // systems. "/etc/hostname" gives "/etc/.hostname.XXXXXX"; a path without a slash uses the
    // current folder. mkostemp fills in the X characters in place, so from then on pattern holds
    // the real name that rename and unlink need.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file with mode 0600, which would keep other users from reading the
    // replaced target. fchmod sets the wanted mode without the umask taking part.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < content.size())
    {
        // write may take only part of the data, so the loop goes on from done. An interrupted call
        // is repeated; a result of 0 counts as failure, since retrying it could loop forever.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The data has to be on the disk before the rename, or a power loss could leave the target's
    // name on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after an
    // earlier failure. Its own error also prevents the rename.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(pattern.c_str());
    return ok;
}

// Gives the permission bits of an existing file, without the file type, so that a replacement
// keeps them. If stat fails, for instance because the file does not exist, the fallback is used.
mode_t ModeOf(const std::string& path, mode_t fallback)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return fallback;
    return info.st_mode & 07777;
}
} // namespace

// --- VersionInformation ------------------------------------------------------

VersionInformation::VersionInformation() : ServerObject("Version")
{
    // The texts are copied under the lock and registered after it is released, so no registration
    // code runs with the mutex held.
    BuildTexts texts;
    {
        std::lock_guard<std::mutex> lock(VersionMutex());
        texts = GetBuildTexts();
    }
    RegisterParameter(mVersion, "Version", Name(), ParameterValue(texts.version), Enabled);
    RegisterParameter(mBuilder, "Builder", Name(), ParameterValue(texts.builder), Enabled);
}

VersionInformation::~VersionInformation()
{
    // The children are data members of this object. They leave the child list here, while they
    // still exist, so that the base class destructor does not find destroyed objects in it.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Applies to VersionInformation objects constructed afterwards; existing ones keep the texts they
// copied in their constructor.
void VersionInformation::SetBuildTexts(const std::string& version, const std::string& builderUser,
                                       const std::string& builderHost)
{
    std::lock_guard<std::mutex> lock(VersionMutex());
    GetBuildTexts() = BuildTexts{version, builderUser + "@" + builderHost};
}

// --- SystemPreferences -------------------------------------------------------

void SystemPreferences::SetServices(Services* services)
{
    gServices.store(services, std::memory_order_release);
}

void SystemPreferences::SetScaleAndKeyFactory(ScaleAndKeyFactory factory)
{
    gScaleAndKeyFactory.store(factory, std::memory_order_release);
}

// Null while no factory is set. ScaleList::ConstructChildObject then makes a HeldScaleAndKey
// instead.
Object* SystemPreferences::Services::CreateScaleAndKey(const char* name)
{
    ScaleAndKeyFactory factory = gScaleAndKeyFactory.load(std::memory_order_acquire);
    return factory != nullptr ? factory(name) : nullptr;
}

SystemPreferences::Services& SystemPreferences::GetServices()
{
    Services* services = gServices.load(std::memory_order_acquire);
    return services != nullptr ? *services : BuiltInServices();
}

SystemPreferences::SystemPreferences() : StorableServerObject("System Preferences")
{
    const Descriptors& d = Descriptors::Get();
    // Shortens the registrations below. The tempo and external clock values are passed as
    // Disabled; UpdateSystemTempo sets them from code.
    auto add = [this](ParameterBase& parameter, const char* name, const ParameterDescriptor* descriptor,
                      const ParameterValue& value, Enablement enablement = Enabled)
    { RegisterParameter(parameter, name, descriptor, value, enablement); };
    add(mBootMode, "Boot Mode", Name(), ParameterValue(BootMode::GetBootModeName()));
    add(mServerName, "Server Name", Name(), ParameterValue(std::string()));
    add(mAdhocSsid, "Ad-hoc SSID", Name(), ParameterValue(std::string()));
    add(mUpdateNetworkIpAddress, "Update Network IP Address", Bool(), ParameterValue(0));
    add(mNetworkIpAddress, "Network IP Address", Name(), ParameterValue(std::string()));
    add(mMasterTune, "Master Tune", &d.masterTune, ParameterValue(0));
    add(mGlobalChannel, "Global Channel", &MidiChannelParameterDescriptor::Instance, ParameterValue(0));
    add(mLocalControl, "Local Control", Bool(), ParameterValue(1));
    add(mMidiClockSource, "Midi Clock Source", &d.clockSource, ParameterValue(0));
    // Tempo is counted in hundredths of a BPM, so 12000 is 120.00 BPM.
    add(mCurrentSystemTempo, "Current System Tempo", &d.systemTempo, ParameterValue(12000), Disabled);
    add(mUsingExternalClock, "Using External Clock", Bool(), ParameterValue(0), Disabled);
    add(mSstHoldTime, "SST Hold Time", &d.sstHoldTime, ParameterValue(10));
    add(mAutoPowerOff, "Auto Power Off", &d.autoPowerOff, ParameterValue(1));
    add(mAutoLcdDarkState, "Auto LCD Dark State", Bool(), ParameterValue(0));
    add(mEnableVortelleController, "Enable Vortelle Controller", Bool(), ParameterValue(0));
    add(mConvertPosition, "Convert Position", &d.convertPosition, ParameterValue(0));
    add(mTranspose, "Transpose", &d.transpose, ParameterValue(0));
    add(mPatchProgPerfTranspose, "Patch/Prog/Perf Transpose", &d.scaleTranspose, ParameterValue(0));
    add(mUseGlobalScale, "Use Global Scale", Bool(), ParameterValue(0));
    AddChildObject(&mScaleList);
    RegisterParameter(mScale);
    AddChildObject(&mDebugSettings);
    AddChildObject(&mVersion);
    add(mEnableDynamics, "Enable Dynamics", Bool(), ParameterValue(0));
    add(mDynamics, "Dynamics", &d.dynamics, ParameterValue(0));
    // The value is an index from zero: 3 selects the entry "4 (Normal)".
    add(mVelocityCurveIndex, "Velocity Curve Index", &d.velocityCurve, ParameterValue(3));

    // The scale list and scale selection start disabled to match "Use Global Scale" at 0.
    // HandleChildValueChanged switches both when that parameter changes.
    mNetworkIpAddress.SetEnabled(false);
    mAutoLcdDarkState.SetEnabled(false);
    mScaleList.SetEnabled(false);
    mScale.SetEnabled(false);

    CheckNetworkIpAddress();
}

SystemPreferences::~SystemPreferences()
{
    // The timer stops before the children are taken out, so that it does not go on running for an
    // object being dismantled.
    StopTimer();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

SystemPreferences::ScaleList::~ScaleList()
{
    // Unlike the member children of SystemPreferences, these entries were created on the heap by
    // ConstructChildObject, so they are deleted and not just removed.
    DeleteAllChildObjects();
}

Object* SystemPreferences::ScaleList::ConstructChildObject(int index)
{
    const char* name = LiteralNumberStrings::Get(index);
    if (Object* entry = GetServices().CreateScaleAndKey(name))
        return entry;
    return new HeldScaleAndKey(name);
}

void SystemPreferences::ScaleList::StoreEntries(Message& message) const
{
    // Held over both the count and the loop, so that the list cannot change between them and the
    // indices stay valid.
    boost::unique_lock<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        // The entry is added before the child is looked at, so a missing child or a failed write
        // leaves an empty entry and the later ones keep their positions. Going through serialized
        // bytes lets the list hold any entry class the factory returns.
        TavuProtocolMessage::ScaleAndKey* entry = message.add_scale_and_key();
        std::string bytes;
        if (Object* child = GetMutableChildObject(i); child != nullptr && child->WriteToBuffer(&bytes))
            entry->ParseFromString(bytes);
    }
}

void SystemPreferences::ScaleList::RecallEntries(const Message& message)
{
    // Recalling replaces the list and does not merge: the old entries go first. At most
    // kMaxNumScales are created, and stored entries beyond that are dropped.
    DeleteChildObjects(0, GetNumChildObjects(), ChangeTypeInternal);
    const int created =
        CreateChildObjectsAt(-1, std::min(message.scale_and_key_size(), kMaxNumScales), ChangeTypeInternal);
    // Bounded by the number actually created, which may be smaller than the number asked for.
    for (int i = 0; i < created && i < message.scale_and_key_size(); ++i)
    {
        if (Object* child = GetMutableChildObject(i))
            child->ReadFromBuffer(message.scale_and_key(i).SerializeAsString());
    }
}

void SystemPreferences::Store(Message& message) const
{
    // Repeated fields are appended to below, so a message used before would otherwise end up with
    // its scales and collections twice.
    message.Clear();
    mDebugSettings.Store(*message.mutable_debug_settings());
    mMidiClockSource.StoreParameter(message.mutable_midi_clock_source());
    mSstHoldTime.StoreParameter(message.mutable_sst_hold_time_seconds());
    message.set_server_name(mServerName.GetNativeValue());
    message.set_adhoc_ssid(mAdhocSsid.GetNativeValue());
    mMasterTune.StoreParameter(message.mutable_master_tune_cents());
    mGlobalChannel.StoreParameter(message.mutable_global_midi_channel());
    mLocalControl.StoreParameter(message.mutable_local_control());
    mAutoPowerOff.StoreParameter(message.mutable_auto_power_off_minutes());
    mEnableVortelleController.StoreParameter(message.mutable_enable_vortelle_controller());
    Poco::UUID selection;
    // The selection is written as the 16 raw bytes of the UUID, not as text. Without a selection
    // the field stays unset.
    if (GetServices().GetPerformanceSelection(selection))
    {
        char bytes[16];
        selection.copyTo(bytes);
        message.mutable_performance_select()->set_value(bytes, sizeof bytes);
    }
    mUseGlobalScale.StoreParameter(message.mutable_use_scale_selector());
    mScale.StoreParameter(message.mutable_scale_selection());
    mScaleList.StoreEntries(message);
    mTranspose.StoreParameter(message.mutable_transpose_semitones());
    mConvertPosition.StoreParameter(message.mutable_midi_convert_position());
    mPatchProgPerfTranspose.StoreParameter(message.mutable_patchprogperf_scale_transpose());
    mVelocityCurveIndex.StoreParameter(message.mutable_velocity_curve_index());
    for (const Poco::UUID& collection : GetServices().GetPreloadCollections())
    {
        char bytes[16];
        collection.copyTo(bytes);
        message.add_preload_collection_uuid(bytes, sizeof bytes);
    }
}

void SystemPreferences::Recall(const Message& message)
{
    // Makes the two change handlers leave the SSID alone: it is neither checked nor written to the
    // network file until the flag is cleared at the end.
    mRecalling = true;
    mDebugSettings.Recall(message.debug_settings());
    // An absent field behind a has_ check leaves the parameter as it is. Without the check it
    // would be read as the protobuf default and not as this object's own default, such as 1 for
    // Local Control.
    if (message.has_midi_clock_source())
        mMidiClockSource.RecallParameter(message.midi_clock_source());
    if (message.has_sst_hold_time_seconds())
        mSstHoldTime.RecallParameter(message.sst_hold_time_seconds());
    mServerName.SetValue(ParameterValue(message.server_name()), ChangeTypeInternal, false);
    // The SSID is taken from the network file and not from the message, although Store writes it
    // there too. If the file cannot be opened, the present value stays.
    ReadSsidFromNetworkFile();
    mMasterTune.RecallParameter(message.master_tune_cents());
    mGlobalChannel.RecallParameter(message.global_midi_channel());
    if (message.has_local_control())
        mLocalControl.RecallParameter(message.local_control());
    if (message.has_auto_power_off_minutes())
        mAutoPowerOff.RecallParameter(message.auto_power_off_minutes());
    mEnableVortelleController.RecallParameter(message.enable_vortelle_controller());
    mUseGlobalScale.RecallParameter(message.use_scale_selector());
    // RecallEntries deletes the old entries, so it runs before the selection is recalled; the
    // other way round, the selection would meet a list about to be replaced.
    mScaleList.RecallEntries(message);
    mScale.RecallParameter(message.scale_selection());
    mTranspose.RecallParameter(message.transpose_semitones());
    if (message.has_midi_convert_position())
        mConvertPosition.RecallParameter(message.midi_convert_position());
    if (message.has_patchprogperf_scale_transpose())
        mPatchProgPerfTranspose.RecallParameter(message.patchprogperf_scale_transpose());
    if (message.has_velocity_curve_index())
        mVelocityCurveIndex.RecallParameter(message.velocity_curve_index());
    for (const std::string& bytes : message.preload_collection_uuid())
    {
        // copyFrom reads 16 bytes whatever the string holds, so an entry of another length is
        // skipped. Preloading is only switched on here: a collection missing from the message is
        // not switched off.
        if (bytes.size() != 16)
            continue;
        Poco::UUID collection;
        collection.copyFrom(bytes.data());
        GetServices().SetCollectionPreload(collection, true);
    }
    mRecalling = false;
}

bool SystemPreferences::IsValidSsid(const std::string& ssid)
{
    // The limit counts bytes, not characters, so a letter that takes two bytes in UTF-8 counts
    // twice. An empty SSID passes.
    if (ssid.size() > kMaxSsidLength)
        return false;
    // Unsigned, so that UTF-8 bytes pass: 0xC3 in a signed char would be -61 and fall below 0x20.
    // Control characters are refused, among them the line feed that would split the line in the
    // network file.
    for (unsigned char c : ssid)
    {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

void SystemPreferences::HandleChildValueAboutToChange(Object* child, ParameterValue& newValue)
{
    // A client's SSID becomes a line of a file the system reads: one that
    // would break the line is refused and the old one stays.
    if (child == &mAdhocSsid && !mRecalling && !IsValidSsid(newValue.GetString()))
        newValue = ParameterValue(mAdhocSsid.GetNativeValue());
}

void SystemPreferences::HandleChildValueChanged(Object* child, ChangeType)
{
    if (child == &mServerName)
    {
        // The service gets the name as entered, while WriteHostName reduces it to the characters
        // it allows in a host name.
        const std::string name = mServerName.GetNativeValue();
        GetServices().RenameServer(name);
        WriteHostName(name);
    }
    else if (child == &mAdhocSsid)
    {
        const std::string ssid = mAdhocSsid.GetNativeValue();
        // An empty SSID is accepted as a parameter value but does not reach the file, which keeps
        // its old line.
        if (!mRecalling && !ssid.empty() && IsValidSsid(ssid))
        {
            ReplaceSsidInNetworkFile(ssid);
            Synchronize();
        }
    }
    else if (child == &mUseGlobalScale)
    {
        const bool enabled = mUseGlobalScale.GetInt() == 1;
        mScaleList.SetEnabled(enabled);
        mScale.SetEnabled(enabled);
    }
    else if (child == &mLocalControl)
    {
        if (mLocalControl.GetInt() != 1)
            DebugSettings::GetTargets().Panic();
    }
    else if (child == &mUpdateNetworkIpAddress)
    {
        if (mUpdateNetworkIpAddress.GetInt() == 1)
            StartTimer(1000);
        else
            StopTimer();
    }
}

void SystemPreferences::SetGlobalChannelIndex(int channel)
{
    // HandleMidiMessage compares this same value with the device ID of an incoming message, so
    // changing it also changes which tuning messages are accepted.
    mGlobalChannel.SetValue(ParameterValue(channel), ChangeTypeInternal, false);
}

// Switches between the ranges -10 to 10 and -15 to 10. The descriptor is exchanged first, so the
// clipped value is set under its new range: going back from the extra table, -12 becomes -10.
void SystemPreferences::SetUseExtraDynamicsTable(bool extra)
{
    const Descriptors& d = Descriptors::Get();
    const IntegerParameterDescriptor* descriptor = extra ? &d.dynamicsExtra : &d.dynamics;
    mDynamics.SetParameterDescriptor(descriptor);
    // A value of the wider table that the narrower one lacks is brought in range.
    const int clipped = descriptor->ClipInt(mDynamics.GetInt());
    if (clipped != mDynamics.GetInt())
        mDynamics.SetValue(ParameterValue(clipped), ChangeTypeInternal, false);
}

void SystemPreferences::UpdateSystemTempo(unsigned short tempoHundredthsBpm, bool usingExternalClock)
{
    // Called every slice: a value that stays is not set again.
    const int tempo = tempoHundredthsBpm;
    if (mCurrentSystemTempo.GetInt() != tempo)
        mCurrentSystemTempo.SetValue(ParameterValue(tempo), ChangeTypeInternal, false);
    const int external = usingExternalClock ? 1 : 0;
    if (mUsingExternalClock.GetInt() != external)
        mUsingExternalClock.SetValue(ParameterValue(external), ChangeTypeInternal, false);
}

// Handles the MIDI universal real-time messages for master fine and coarse tuning: F0 7F, device
// ID, 04, 03 or 04, LSB, MSB, F7. The result is true only if one of these two was applied.
bool SystemPreferences::HandleMidiMessage(const MidiInputDevice*, const uint8_t* data, std::size_t size)
{
    // The size is tested before any byte is read. A complete message has 8 bytes, which makes
    // data[6] valid below.
    if (data == nullptr || size <= 7 || data[0] != 0xF0 || data[1] != 0x7F || data[3] != 0x04)
        return false;
    const int id = data[2];
    // 0x7F addresses all devices; any other ID must equal the Global Channel value.
    if (id != 0x7F && id != mGlobalChannel.GetInt())
        return false;
    const int lsb = data[5];
    const int msb = data[6];
    if (data[4] == 0x03)
    {
        // The two 7-bit halves form a 14-bit value with its centre at 8192, and the full swing is
        // 100 cents. LSB 0 and MSB 96 give 12288 - 8192 = 4096, which is 50 cents.
        const float cents = static_cast<float>((lsb + msb * 128) - 8192) / 8192.0f * 100.0f;
        mMasterTune.SetValue(ParameterValue(RoundToEvenInt32(cents)), ChangeTypeInternal, false);
        return true;
    }
    if (data[4] == 0x04)
    {
        // Coarse tuning uses only the MSB, with 64 as the centre: 67 means three semitones up, 60
        // four down.
        mTranspose.SetValue(ParameterValue(msb - 64), ChangeTypeInternal, false);
        return true;
    }
    return false;
}

std::string SystemPreferences::ReadInterfaceAddress(const char* interfaceName)
{
    // The socket only serves as a handle for the ioctl; nothing is connected. Every failure from
    // here on gives kNotConnected, so the caller has a text to show in each case.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNotConnected;
    ifreq request{};
    request.ifr_addr.sa_family = AF_INET;
    // At most IFNAMSIZ - 1 characters are copied into a zeroed structure, so even a name that is
    // too long stays terminated.
    std::strncpy(request.ifr_name, interfaceName, IFNAMSIZ - 1);
    const int result = ::ioctl(fd, SIOCGIFADDR, &request);
    ::close(fd);
    if (result != 0)
        return kNotConnected;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr)
        return kNotConnected;
    return text;
}

namespace
{
// The interface checked: the setting "QUORVANE_NETWORK_INTERFACE", else
// the board's "eth0".
std::string NetworkInterfaceName()
{
    const char* name = std::getenv("QUORVANE_NETWORK_INTERFACE");
    // A variable that is set but empty counts as not set.
    return name != nullptr && *name != '\0' ? name : "eth0";
}
} // namespace

void SystemPreferences::CheckNetworkIpAddress()
{
    const std::string address = ReadInterfaceAddress(NetworkInterfaceName().c_str());
    // Compared first, so that checking an unchanged address again does not set the parameter.
    if (address != mNetworkIpAddress.GetNativeValue())
        mNetworkIpAddress.SetValue(ParameterValue(address), ChangeTypeInternal, false);
}

void SystemPreferences::ReadSsidFromNetworkFile()
{
    std::ifstream in(PlatformPath(kNetworkConfigPath));
    if (!in)
        return;
    for (std::string line; std::getline(in, line);)
    {
        const std::size_t at = line.find("SSID=");
        // All that follows the five characters "SSID=" is the value, trailing blanks included.
        // With several such lines the last one wins.
        if (at != std::string::npos)
            mAdhocSsid.SetValue(ParameterValue(line.substr(at + 5)), ChangeTypeInternal, false);
    }
}

// Expects an SSID that passed IsValidSsid, since it is put into the line unchanged. Other lines
// are kept, a file without an SSID line does not gain one, and a file that cannot be opened is not
// created.
void SystemPreferences::ReplaceSsidInNetworkFile(const std::string& ssid)
{
    const std::string path = PlatformPath(kNetworkConfigPath);
    std::ifstream in(path);
    if (!in)
        return;
    std::string content;
    for (std::string line; std::getline(in, line);)
    {
        if (line.find("SSID=") != std::string::npos)
            line = "SSID=" + ssid;
        content += line;
        content += '\n';
    }
    in.close();
    ReplaceFileContent(path, content, ModeOf(path, 0644));
}

// Keeps ASCII letters, digits and hyphens and drops the rest, so "Studio One!" becomes
// "StudioOne". If nothing is left, as with a name wholly in another script, the host name file
// stays as it was.
void SystemPreferences::WriteHostName(const std::string& serverName)
{
    std::string host;
    for (unsigned char c : serverName)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            host += static_cast<char>(c);
    }
    if (host.empty())
        return;
    const std::string path = PlatformPath(kHostnamePath);
    if (ReplaceFileContent(path, host + "\n", ModeOf(path, 0644)))
        Synchronize();
}

void SystemPreferences::Synchronize()
{
    // The services may have no file system to offer; the call then does nothing.
    if (FileSystemBase* fileSystem = GetServices().GetFileSystem())
        fileSystem->Synchronize();
}
} // namespace Quorvane
