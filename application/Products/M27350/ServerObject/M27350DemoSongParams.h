#pragma once

#include "ProductBase/SectionElements/DemoSongPlayerParams.h"

#include <cstdint>
#include <string>

namespace Quorvane::M27350
{
class RootObject;
class MainOutput;

// The product's demo-song player "Demo Song": while a demo plays the main
// output's equaliser and valve drive and the dynamics are off; the touch
// bars' target is kept; at the end the panel returns to its playing mode.
class DemoSongParams : public ProductSectionElements::DemoSongPlayerParams<16>
{
  public:
    // internalFolder: the data root's internal folder, empty for the engine's.
    explicit DemoSongParams(RootObject* root, const std::string& internalFolder = std::string());
    ~DemoSongParams() override;

    void InitializeDemoProductSettings() override;
    void RecallDemoProductSettings() override;
    void FinishProductDemoMode() override;

  protected:
    // The engine's main output; a test may give another.
    virtual MainOutput* GetMainOutput() const;

  private:
    RootObject* mRoot;
    bool mSavedEQOn = false;
    bool mSavedValveDriveOn = false;
    bool mSavedDynamicsOn = false;
    int32_t mSavedMatrixTarget = 0;
};
} // namespace Quorvane::M27350
