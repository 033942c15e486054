#pragma once

#include <QFile>
#include <QtGlobal>

#include <cstdint>

namespace Quorvane
{

// Front-panel output of the installer: one command record per device open,
// so nothing is held open while the panel module may be reloaded.
class Panel
{
  public:
    struct Record
    {
        std::uint32_t command = 0;
        std::uint8_t data[4] = {}; // data bytes 4 to 7
    };

    Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    virtual void ShowProgressValue(qint64 percent) = 0;
    virtual void ShowProgress(float fraction) = 0;
    virtual void ShowCompletion() = 0;
    virtual void ShowErrorCode(int code) = 0;
    virtual int FontDigitOfPosition(int position);

    void SetProgressValue(qint64 value);
    void SetLedState(int led, int state, int brightness, int blinkRate);
    void AllLedOff();
    void SetLevelIndicator(int index, int mode, int level);
    void ShowText(int position, const char* text, int brightness);
    void SendRecord(const Record& record);

  protected:
    ~Panel() = default;

    qint64 mProgressValue = -1;
    float mProgressFraction = -1.0f;
    QFile mDevice;
};

class Q206EPanel : public Panel
{
  public:
    void ShowProgressValue(qint64 percent) override;
    void ShowProgress(float fraction) override;
    void ShowCompletion() override {}
    void ShowErrorCode(int) override {}

  protected:
    ~Q206EPanel() = default;
};

// The level last shown on the indicators, shared by every panel object.
std::int32_t& lastPanelLevel();

} // namespace Quorvane
