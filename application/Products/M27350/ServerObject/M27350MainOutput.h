#pragma once

#include "Engine/MainOutputBase.h"

namespace Quorvane::M27350
{
// The instrument's "Main Output". Its valve drive and master equaliser come
// with the effect framework; until then the base's master volume is all.
class MainOutput : public MainOutputBase
{
  public:
    void DoActivate(MainOutputAudioRateParams* block) override;
    void DoProcessSubRate(MainOutputAudioRateParams* block, const MainOutputAudioRateStatus* status) override;
};
} // namespace Quorvane::M27350
