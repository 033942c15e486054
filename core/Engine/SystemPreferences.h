#pragma once

#include "Engine/DebugSettings.h"
#include "Engine/SubRateInterfaces.h"
#include "Engine/SystemPreferences.pb.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ObjectIndex.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "Util/FixedPoint.h"
#include "Util/SharedThreadTimer.h"

#include <Poco/UUID.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quorvane
{
class FileSystemBase;
class MidiInputDevice;

// "Version": the program's version and who built it.
class VersionInformation : public ServerObject
{
  public:
    VersionInformation();
    ~VersionInformation() override;

    // The program fills these in before the preferences are made.
    static void SetBuildTexts(const std::string& version, const std::string& builderUser,
                              const std::string& builderHost);

  private:
    ReadOnlyStringParameter mVersion;
    ReadOnlyStringParameter mBuilder;
};

// The instrument's global settings ("System Preferences"), stored in
// "Quorvane.preferences".
class SystemPreferences
    : public StorableServerObject<TavuProtocolMessage::SystemPreferences, ServerObject, false>,
      public SharedThreadTimer
{
  public:
    // What the preferences reach outside themselves. The engine and later
    // subsystems install their own; the built-in one does nothing.
    class Services
    {
      public:
        virtual ~Services() = default;
        // The RPC server's published name, while a server runs.
        virtual void RenameServer(const std::string& /*name*/) {}
        virtual FileSystemBase* GetFileSystem() const { return nullptr; }
        // The root object's performance selection, when it holds one.
        virtual bool GetPerformanceSelection(Poco::UUID& /*uuid*/) const { return false; }
        // Collections marked for preloading, in the library's order.
        virtual std::vector<Poco::UUID> GetPreloadCollections() const { return {}; }
        virtual void SetCollectionPreload(const Poco::UUID& /*collection*/, bool /*preload*/) {}
        // A scale-list entry of the sound model (through the installed entry
        // factory); null keeps entries as read.
        virtual Object* CreateScaleAndKey(const char* name);
    };
    using ScaleAndKeyFactory = Object* (*)(const char* name);
    static constexpr int kMaxNumScales = 128;

    static constexpr const char* kHostnamePath = "/etc/hostname";
    static constexpr const char* kNetworkConfigPath = "/etc/network/tavu_wifi_network_config";
    static constexpr const char* kNotConnected = "Not Connected";
    static constexpr std::size_t kMaxSsidLength = 32;

    SystemPreferences();
    ~SystemPreferences() override;

    static void SetServices(Services* services);
    static Services& GetServices();
    // The sound model builds the scale-list entries; it installs its maker here.
    static void SetScaleAndKeyFactory(ScaleAndKeyFactory factory);

    void Store(TavuProtocolMessage::SystemPreferences& message) const override;
    void Recall(const TavuProtocolMessage::SystemPreferences& message) override;

    void HandleChildValueAboutToChange(Object* child, ParameterValue& newValue) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    int GetSstHoldTicks() const { return mSstHoldTime.GetInt() * 375; }
    int GetMasterTuneQ16() const { return CentsToPitchQ16(mMasterTune.GetInt()); }
    void SetGlobalChannelIndex(int channel);
    int GetGlobalChannelIndex() const { return mGlobalChannel.GetInt(); }
    void SetUseExtraDynamicsTable(bool extra);
    void UpdateSystemTempo(unsigned short tempoHundredthsBpm, bool usingExternalClock);

    // Universal real-time master fine and coarse tuning; other messages are
    // left alone. True when the message was one of the two.
    bool HandleMidiMessage(const MidiInputDevice* device, const uint8_t* data, std::size_t size);
    bool HandleMidiMessage(const SubRateMidiMessage& message)
    {
        return HandleMidiMessage(nullptr, message.bytes, message.size);
    }

    void CheckNetworkIpAddress();
    // The dotted IPv4 address of an interface, or "Not Connected".
    static std::string ReadInterfaceAddress(const char* interfaceName);
    // Fits in the network file's "SSID=" line: at most 32 bytes, no control
    // characters.
    static bool IsValidSsid(const std::string& ssid);

    void TimerCallback() override { CheckNetworkIpAddress(); }

    DebugSettings& GetDebugSettings() { return mDebugSettings; }
    StringParameter& GetServerName() { return mServerName; }
    BoolParameter& GetLocalControl() { return mLocalControl; }
    IntParameter& GetGlobalChannel() { return mGlobalChannel; }
    IntParameter& GetMasterTune() { return mMasterTune; }
    IntParameter& GetTranspose() { return mTranspose; }
    IntParameter& GetAutoPowerOff() { return mAutoPowerOff; }
    ReadOnlyBoolParameter& GetAutoLcdDarkState() { return mAutoLcdDarkState; }
    IntParameter& GetMidiClockSource() { return mMidiClockSource; }
    IntParameter& GetConvertPosition() { return mConvertPosition; }
    IntParameter& GetPatchProgPerfTranspose() { return mPatchProgPerfTranspose; }
    BoolParameter& GetUseGlobalScale() { return mUseGlobalScale; }
    const Object& GetScaleList() const { return mScaleList; }
    const ObjectIndex& GetScale() const { return mScale; }
    IntParameter& GetVelocityCurveIndex() { return mVelocityCurveIndex; }
    BoolParameter& GetEnableDynamics() { return mEnableDynamics; }
    IntParameter& GetDynamics() { return mDynamics; }
    bool IsRecalling() const { return mRecalling; }

  private:
    class ScaleList : public DynamicSizeObjectGroupBase
    {
      public:
        ScaleList() : DynamicSizeObjectGroupBase("Scale List") {}
        ~ScaleList() override;
        // Stored lists are cut here, so that no file can grow one without bound.
        int GetMaxNumObjects() const override { return kMaxNumScales; }
        Object* ConstructChildObject(int index) override;
        const char* GetChildStorageTypeName() const override { return "ScaleAndKey"; }
        void StoreEntries(TavuProtocolMessage::SystemPreferences& message) const;
        void RecallEntries(const TavuProtocolMessage::SystemPreferences& message);
    };

    void ReadSsidFromNetworkFile();
    void ReplaceSsidInNetworkFile(const std::string& ssid);
    void WriteHostName(const std::string& serverName);
    void Synchronize();

    ReadOnlyStringParameter mBootMode;
    StringParameter mServerName;
    StringParameter mAdhocSsid;
    BoolParameter mUpdateNetworkIpAddress;
    ReadOnlyStringParameter mNetworkIpAddress;
    IntParameter mMasterTune;
    IntParameter mGlobalChannel;
    BoolParameter mLocalControl;
    IntParameter mMidiClockSource;
    IntParameter mCurrentSystemTempo;
    BoolParameter mUsingExternalClock;
    IntParameter mSstHoldTime;
    IntParameter mAutoPowerOff;
    ReadOnlyBoolParameter mAutoLcdDarkState;
    BoolParameter mEnableVortelleController;
    IntParameter mConvertPosition;
    IntParameter mTranspose;
    IntParameter mPatchProgPerfTranspose;
    BoolParameter mUseGlobalScale;
    ScaleList mScaleList;
    ObjectIndex mScale{"Scale", &mScaleList};
    DebugSettings mDebugSettings;
    VersionInformation mVersion;
    BoolParameter mEnableDynamics;
    IntParameter mDynamics;
    IntParameter mVelocityCurveIndex;

    bool mRecalling = false;
};
} // namespace Quorvane
