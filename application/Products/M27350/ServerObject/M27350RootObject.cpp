/*
 * Builds the product's object tree, picks the panel's first mode from the boot mode, and stores
 * and recalls the product settings. The constructor creates the sections, adds them as children,
 * wires them to each other, registers the parameters and only then lets the sections follow the
 * current performance. Several of these steps rely on earlier ones, above all those that need the
 * panel mode parameter. Store and Recall delegate to the sections and exchange one protobuf
 * message. The engine and the object server may be absent, and the code that uses them checks for
 * that.
 */
#include "M27350RootObject.h"

#include "API/ObjectServer/QDMServer.h"
#include "API/ObjectServer/WithheldValues.h"
#include "Database/SoundLibrary.h"
#include "Engine/Engine.h"
#include "M27350DelayReverbSections.h"
#include "M27350DemoSongParams.h"
#include "M27350EffectSection.h"
#include "M27350MainOutput.h"
#include "M27350MatrixControl.h"
#include "M27350Product.h"
#include "M27350SceneSection.h"
#include "M27350TubeLEDParameters.h"
#include "Object/SoundLibraryBase.h"
#include "ProductBase/SectionElements/Sections/TransposeParams.h"
#include "Storage/MessageOrDefault.h"
#include "SystemServices/BootMode.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Dynamics.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

namespace Quorvane::M27350
{
namespace
{
// The panel modes; their numbers are the panel application's mode numbers.
const char* const kPanelModeNames[] = {"Normal",
                                       "Master tuning",
                                       "Midi Channel",
                                       "Lower Midi Channel",
                                       "Auto Power Off",
                                       "JEX Logo",
                                       "Key Velocity Curve",
                                       "Organ Trigger",
                                       "Pedal Control Assign",
                                       "Reverb Type",
                                       "Delay Type",
                                       "Local Control",
                                       "Vortelle",
                                       "Write Scene",
                                       "Pedal Calibration",
                                       "Matrix Control Calibration",
                                       "Error Message",
                                       "Preload Progress",
                                       "Save .SCE File",
                                       "Load .SCE File",
                                       "Demo Song",
                                       "IP Address",
                                       "Auto Import"};

// The position of a name in the list is the parameter's value, so names can't be reordered or
// inserted without moving the PanelModeIndex constants. "Pedal Calibration" sits at position 14
// and "Auto Import" at 22, as the enum says.
class PanelModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    PanelModeParameterDescriptor()
        : FixedStringListParameterDescriptor("Panel Mode", kPanelModeNames,
                                             static_cast<int>(std::size(kPanelModeNames)))
    {
    }
    ~PanelModeParameterDescriptor() override = default;
};

const PanelModeParameterDescriptor& PanelModeDescriptor()
{
    // Built on the first call and kept until the program ends, because the registered parameter is
    // given its address.
    static const PanelModeParameterDescriptor descriptor;
    return descriptor;
}

const BasicParameterDescriptor& AdHocPassDescriptor()
{
    static const BasicParameterDescriptor descriptor("M27350 Ad-Hoc Passward", 0, 65535, nullptr);
    return descriptor;
}

bool EngineHasInternalAutoImportFolder()
{
    // The cast gives null both when there is no library and when it is of another class; either
    // way the answer is false.
    auto* library = dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary());
    return library != nullptr && library->HasInternalAutoImportDirectory();
}

void EngineBlockStartupPerformance(bool block)
{
    // The request is dropped when no engine exists, since asking for one here must not create it.
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->SetBlockStartupPerformance(block);
}
} // namespace

// The order of the tests sets the priority: a calibration boot wins over an import folder, and the
// folder wins over the remaining boot modes. With a folder present, "pedal-calibration" still
// gives mode 14 with the startup performance held, while "factory-test" gives mode 22 without a
// hold.
RootObject::FirstPanelMode RootObject::ChooseFirstPanelMode(const std::string& bootMode,
                                                            bool hasInternalAutoImportFolder)
{
    if (bootMode == "pedal-calibration")
        return {kPanelModePedalCalibration, true};
    if (bootMode == "touch-calibration")
        return {kPanelModeMatrixControlCalibration, true};
    if (bootMode == "auto-import" || hasInternalAutoImportFolder)
        return {kPanelModeAutoImport, false};
    return {kPanelModePreloadProgress, false};
}

// When the result is false, name is left untouched and the caller must not use it. On board 16
// "panel-test" returns false; on another board it gives "DIAG". A boot mode that matches none of
// the names gets "Main product".
bool RootObject::ChooseInitialPanelApp(const std::string& bootMode, int productId, std::string& name)
{
    // Board 16 is the sibling product's, which starts its own panel.
    if (productId == 16 || bootMode == "factory-test-res")
        return false;
    if (bootMode == "proto1_test")
        name = "Proto1 Test";
    else if (bootMode == "factory-test" || bootMode == "factory-test-rj" || bootMode == "audio-test" ||
             bootMode == "cpujack-test" || bootMode == "panel-test")
        name = "DIAG";
    else
        name = "Main product";
    return true;
}

// Members are built in the order the header declares them. Keyboard, MatrixControl, SceneSection
// and DemoSongParams receive this while the parameters declared further down, mPanelMode among
// them, don't exist yet. Their constructors must not touch those, which is why binding to the
// panel mode is a separate step below.
RootObject::RootObject(Product* product)
    : RootObjectBase("M27350"), mProduct(product), mDynamics(std::make_unique<Dynamics>()),
      mKeyboard(std::make_unique<Keyboard>(this)),
      mTranspose(std::make_unique<ProductSectionElements::TransposeParams>(false)),
      mMatrixControl(std::make_unique<MatrixControl>(this)),
      mSceneControl(std::make_unique<SceneSection>(this)), mOrgan(std::make_unique<OrganSection>()),
      mElectricPiano(std::make_unique<ElectricPianoSection>()),
      mAcousticPiano(std::make_unique<AcousticPianoSection>()),
      mKeyLayer(std::make_unique<KeyLayerSection>()),
      mEffect(std::make_unique<EffectSection>(product != nullptr ? product->GetDataFolder() : std::string())),
      mDelay(std::make_unique<DelaySection>(product != nullptr ? product->GetDataFolder() : std::string())),
      mReverb(std::make_unique<ReverbSection>(product != nullptr ? product->GetDataFolder() : std::string())),
      mDemoSong(std::make_unique<DemoSongParams>(this)), mLogoParams(std::make_unique<TubeLEDParameters>())
{
    const ParameterDescriptor* onOff = &BoolParameterDescriptor::NonModulatableInstance;
    AddChildObject(mDynamics.get());
    AddChildObject(mKeyboard.get());
    AddChildObject(mTranspose.get());
    AddChildObject(mMatrixControl.get());
    AddChildObject(mSceneControl.get());
    AddChildObject(mOrgan.get());
    AddChildObject(mElectricPiano.get());
    AddChildObject(mAcousticPiano.get());
    AddChildObject(mKeyLayer.get());
    AddChildObject(mEffect.get());
    AddChildObject(mDelay.get());
    AddChildObject(mReverb.get());
    mKeyboard->InitializeExternalMidiMessageSender();
    mEffect->Initialize(*mKeyboard);
    // Listening to the sections before the scene section recalls a scene.
    mMatrixControl->Initialize();
    AddChildObject(mDemoSong.get());
    // The rotor pedal reads the organ's speed switch through the keyboard.
    Keyboard* keyboard = mKeyboard.get();
    // The lambda keeps a plain pointer to the keyboard. It stays valid for as long as the organ
    // can call it, because mKeyboard is declared before mOrgan and so is destroyed after it.
    mOrgan->SetRotarySpeedPublisher([keyboard](int state)
                                    { keyboard->PublishOrganRotarySpeedSwitch(state); });
    RegisterParameter(mLogoLedSwitch, "JEX Logo LED", onOff, ParameterValue(1), Enabled);
    AddChildObject(mLogoParams.get());
    RegisterParameter(mWpsSucceeded, "WPS successed", onOff, ParameterValue(0), Enabled);
    RegisterParameter(mAdHocSucceeded, "Ad-Hoc successed", onOff, ParameterValue(0), Enabled);
    RegisterParameter(mAdHocPass, "Ad-Hoc pass", &AdHocPassDescriptor(), ParameterValue(0), Enabled);
    // The network's pass code is for the instrument's own display only.
    WithheldValues::Add(&mAdHocPass);
    RegisterParameter(mEnableMidiRouter, "Enable MIDI Router", onOff, ParameterValue(0), Enabled);
    // The mode is worked out before the parameter is registered, so that it goes in as the initial
    // value instead of being set afterwards, which would count as a mode change.
    const FirstPanelMode first =
        ChooseFirstPanelMode(BootMode::GetBootModeName(), EngineHasInternalAutoImportFolder());
    RegisterParameter(mPanelMode, "Panel Mode", &PanelModeDescriptor(), ParameterValue(first.mode), Enabled);
    // The keyboard was built before "Panel Mode" was there to find.
    mKeyboard->BindPanelMode();
    // The hold outlasts the constructor. HandleChildValueChanged releases it at the next change of
    // the panel mode.
    if (first.holdStartupPerformance)
        EngineBlockStartupPerformance(true);
    // The sections follow whatever performance is current already.
    mDynamics->UpdateTrackList();
    mEffect->UpdateTrackList();
    mDelay->UpdateTrackList();
    mReverb->UpdateTrackList();
    // Comes after the registration of mPanelMode, because the scene section starts listening to
    // that parameter here.
    mSceneControl->Initialize();
}

RootObject::~RootObject()
{
    // The withheld list was given the parameter's address, so the entry must be taken out before
    // the member is destroyed.
    WithheldValues::Remove(&mAdHocPass);
    // The sections leave in the reverse of the order they were added. Each index is looked up just
    // before its removal, since taking out one child can shift the places of others. The
    // unique_ptr members stay the owners and delete the objects after this body.
    RemoveChildObject(GetIndexOfChildObject(mLogoParams.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mDemoSong.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mReverb.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mDelay.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mEffect.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mKeyLayer.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mAcousticPiano.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mElectricPiano.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mOrgan.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mSceneControl.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mMatrixControl.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mTranspose.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mKeyboard.get()), 1, false);
    RemoveChildObject(GetIndexOfChildObject(mDynamics.get()), 1, false);
}

// The matrix control comes after the sections, and its bars are refreshed for whatever target is
// selected at that moment.
void RootObject::UpdateAllSections()
{
    mTranspose->UpdateTransposeParameter();
    mOrgan->UpdateProductParameters();
    mElectricPiano->UpdateProductParameters();
    mAcousticPiano->UpdateProductParameters();
    mKeyLayer->UpdateProductParameters();
    mEffect->UpdateProductParameters();
    mDelay->UpdateProductParameters();
    mReverb->UpdateProductParameters();
    mMatrixControl->UpdateMatrixViewType();
    mMatrixControl->UpdateMatrixBars(mMatrixControl->GetTarget().GetInt());
}

void RootObject::SetInitialPanelApp()
{
    std::string name;
    if (ChooseInitialPanelApp(BootMode::GetBootModeName(), ProductId::GetProductId(), name))
        SetPanelAppType(name);
}

void RootObject::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // A change to any mode ends the hold on the startup performance and has the engine write the
    // global settings in the background. The base class does not get to see this change.
    if (child == &mPanelMode)
    {
        EngineBlockStartupPerformance(false);
        if (Engine* engine = Engine::GetInstanceWithoutCreating())
            engine->WriteGlobalSettingsAsync();
        return;
    }
    RootObjectBase::HandleChildValueChanged(child, changeType);
}

MainOutput* RootObject::GetProductMainOutput() const
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    // Null when there is no engine or when its main output is of another class. Store and Recall
    // then leave the main output out.
    return engine != nullptr ? dynamic_cast<MainOutput*>(engine->GetMainOutput()) : nullptr;
}

void RootObject::Store(TavuProtocolMessage::M27350::Product& message) const
{
    TavuProtocolMessage::M27350::Keyboard keyboard;
    mKeyboard->Store(keyboard);
    // The keyboard settings travel as serialized bytes inside the product message, not as a nested
    // message, so Recall has to parse them separately.
    message.set_keyboard(keyboard.SerializeAsString());
    mSceneControl->GetScenes().Store(*message.mutable_scene());
    mMatrixControl->StoreSensorCalibrationData(*message.mutable_sensor_calibration_data());
    mOrgan->StoreVariations(*message.mutable_organ_variation());
    mElectricPiano->StoreVariations(*message.mutable_electric_piano_variation());
    mAcousticPiano->StoreVariations(*message.mutable_acoustic_piano_variation());
    mKeyLayer->StoreVariations(*message.mutable_key_layer_variation());
    mLogoLedSwitch.StoreParameter(message.mutable_jex_logo_led_switch());
    mEnableMidiRouter.StoreParameter(message.mutable_enable_midi_router());
    mDemoSong->GetDemoSongSounds().Store(*message.mutable_demo_song_sounds());
    mLogoParams->Store(*message.mutable_tube_color());
    if (QDMServer* server = QDMServer::GetInstanceWithoutCreating())
    {
        DatabaseIdParameter& select = server->GetCurrentPerformance().GetSelect();
        // Written only for a non-zero id. While the selection is 0, as during the pause of a scene
        // revert, the message carries no performance_select.
        if (select.GetValue().GetInt64() != 0)
            select.StoreParameter(message.mutable_performance_select());
    }
    if (MainOutput* output = GetProductMainOutput())
        output->Store(*message.mutable_main_output());
}

void RootObject::Recall(const TavuProtocolMessage::M27350::Product& message)
{
    using TavuProtocolMessage::SoundList;
    using TavuProtocolMessage::SoundLists;
    // Unreadable keyboard bytes recall as an empty keyboard message.
    TavuProtocolMessage::M27350::Keyboard keyboard;
    // A failed protobuf parse can leave some fields filled in, so the message is cleared before
    // the keyboard sees it.
    if (!keyboard.ParseFromString(message.keyboard()))
        keyboard.Clear();
    mKeyboard->Recall(keyboard);
    Engine* engine = Engine::GetInstanceWithoutCreating();
    // A factory reset keeps what the factory import produced.
    if (engine == nullptr || !engine->IsFactoryResetInProgress())
    {
        // These getters may be called without a presence check: protobuf returns a default message
        // for a nested message that is not set.
        mOrgan->RecallVariations(message.organ_variation());
        mElectricPiano->RecallVariations(message.electric_piano_variation());
        mAcousticPiano->RecallVariations(message.acoustic_piano_variation());
        mKeyLayer->RecallVariations(message.key_layer_variation());
        mDemoSong->GetDemoSongSounds().Recall(
            MessageOrDefault(message.has_demo_song_sounds(), message.demo_song_sounds()));
        mLogoParams->Recall(MessageOrDefault(message.has_tube_color(), message.tube_color()));
    }
    // From here on the settings are recalled during a factory reset too: scenes, sensor
    // calibration, the logo and MIDI router switches, the startup performance and the main output.
    mSceneControl->GetScenes().Recall(MessageOrDefault(message.has_scene(), message.scene()));
    mMatrixControl->RecallSensorCalibrationData(message.sensor_calibration_data());
    mLogoLedSwitch.RecallParameter(
        MessageOrDefault(message.has_jex_logo_led_switch(), message.jex_logo_led_switch()));
    mEnableMidiRouter.RecallParameter(
        MessageOrDefault(message.has_enable_midi_router(), message.enable_midi_router()));
    // Also called when the message has no performance_select; the value is then the field's
    // default.
    SetStartupPerformanceUuid(message.performance_select().value());
    if (MainOutput* output = GetProductMainOutput())
        output->Recall(MessageOrDefault(message.has_main_output(), message.main_output()));
}
} // namespace Quorvane::M27350
