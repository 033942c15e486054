/*
 * Declares the object that owns the product's sections and hands them out by reference. The
 * sections live in unique_ptr members filled by the constructor and not replaced in the code here,
 * so a reference from a getter holds as long as the root does. The forward declarations keep the
 * section headers out of this one, which is why the destructor has to be defined where those types
 * are complete.
 */
#pragma once

#include "Object/SoundLists.h"
#include "Parameter/ParameterBase.h"
#include "ProductBase/RootObjectBase.h"
#include "ServerObject/M27350Product.pb.h"

#include <memory>
#include <string>

namespace Quorvane::ProductSectionElements
{
class TransposeParams;
}

namespace Quorvane::M27350
{
class Product;
class MainOutput;
class Dynamics;
class Keyboard;
class ElectricPianoSection;
class AcousticPianoSection;
class EffectSection;
class DelaySection;
class ReverbSection;
class KeyLayerSection;
class OrganSection;
class SceneSection;
class MatrixControl;
class DemoSongParams;

// The product root object "M27350": the product's sections, controllers and
// settings, stored together as the product settings.
class RootObject : public RootObjectBase<TavuProtocolMessage::M27350::Product>
{
  public:
    class TubeLEDParameters;

    // Names only the modes this class chooses between plus the normal one. The numbers are
    // positions in the list of panel mode names and must move together with it.
    enum PanelModeIndex
    {
        kPanelModeNormal = 0,
        kPanelModePedalCalibration = 14,
        kPanelModeMatrixControlCalibration = 15,
        kPanelModePreloadProgress = 17,
        kPanelModeAutoImport = 22,
    };
    struct FirstPanelMode
    {
        int mode;
        // True for the two calibration modes only; the constructor then blocks the startup
        // performance until the panel mode changes.
        bool holdStartupPerformance;
    };
    // The first "Panel Mode" of a boot mode.
    static FirstPanelMode ChooseFirstPanelMode(const std::string& bootMode, bool hasInternalAutoImportFolder);
    // The panel application a boot mode and board start with; false: none
    // is chosen and the value stays.
    static bool ChooseInitialPanelApp(const std::string& bootMode, int productId, std::string& name);

    // A null product is accepted: the effect, delay and reverb sections then get an empty data
    // folder name.
    explicit RootObject(Product* product = nullptr);
    ~RootObject() override;

    void SetInitialPanelApp() override;
    void UpdateAllSections() override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void Store(TavuProtocolMessage::M27350::Product& message) const override;
    void Recall(const TavuProtocolMessage::M27350::Product& message) override;

    Dynamics& GetDynamics() { return *mDynamics; }
    MatrixControl& GetMatrixControl() { return *mMatrixControl; }
    SceneSection& GetSceneControl() { return *mSceneControl; }
    ProductSectionElements::TransposeParams& GetTranspose() { return *mTranspose; }
    OrganSection& GetOrgan() { return *mOrgan; }
    ElectricPianoSection& GetElectricPiano() { return *mElectricPiano; }
    AcousticPianoSection& GetAcousticPiano() { return *mAcousticPiano; }
    KeyLayerSection& GetKeyLayer() { return *mKeyLayer; }
    EffectSection& GetEffect() { return *mEffect; }
    DelaySection& GetDelay() { return *mDelay; }
    ReverbSection& GetReverb() { return *mReverb; }
    DemoSongParams& GetDemoSong() { return *mDemoSong; }
    TubeLEDParameters& GetLogoParams() { return *mLogoParams; }
    BoolParameter& GetLogoLedSwitch() { return mLogoLedSwitch; }
    BoolParameter& GetEnableMidiRouter() { return mEnableMidiRouter; }
    IntParameter& GetAdHocPass() { return mAdHocPass; }
    IntParameter& GetPanelMode() { return mPanelMode; }
    Keyboard& GetKeyboard() { return *mKeyboard; }

  private:
    MainOutput* GetProductMainOutput() const;

    // A plain pointer that this class does not delete.
    Product* mProduct;
    std::unique_ptr<Dynamics> mDynamics;
    // Must stay declared before mOrgan, whose rotary speed callback holds a pointer to the
    // keyboard.
    std::unique_ptr<Keyboard> mKeyboard;
    std::unique_ptr<ProductSectionElements::TransposeParams> mTranspose;
    std::unique_ptr<MatrixControl> mMatrixControl;
    std::unique_ptr<SceneSection> mSceneControl;
    std::unique_ptr<OrganSection> mOrgan;
    std::unique_ptr<ElectricPianoSection> mElectricPiano;
    std::unique_ptr<AcousticPianoSection> mAcousticPiano;
    std::unique_ptr<KeyLayerSection> mKeyLayer;
    std::unique_ptr<EffectSection> mEffect;
    std::unique_ptr<DelaySection> mDelay;
    std::unique_ptr<ReverbSection> mReverb;
    std::unique_ptr<DemoSongParams> mDemoSong;
    std::unique_ptr<TubeLEDParameters> mLogoParams;
    BoolParameter mLogoLedSwitch;
    BoolParameter mWpsSucceeded;
    BoolParameter mAdHocSucceeded;
    IntParameter mAdHocPass;
    BoolParameter mEnableMidiRouter;
    // Built after the sections and destroyed before them. The scene section listens to it and
    // drops its pointer in ObjectDeleted.
    IntParameter mPanelMode;
};
} // namespace Quorvane::M27350
