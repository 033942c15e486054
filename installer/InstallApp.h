#pragma once

#include "installer/InstallThread.h"
#include "installer/Panel.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace Quorvane
{

// The installer's application: takes the update from the hand-over block or
// the command line, runs the install thread and shows its course on the
// panel and the console.
class Q206EInstallApp : public QObject, public Q206EPanel
{
    Q_OBJECT
  public:
    Q206EInstallApp(const QString& configPath, const QString& packagePath);
    ~Q206EInstallApp() override;

    void ShowCompletion() override;
    void ShowErrorCode(int code) override;

    QTimer* mainTimer() const { return mainTimer_; }
    int dateTimeMode() const { return dateTimeMode_; }
    const QString& publicKeyPath() const { return publicKeyPath_; }

    // Reads the configuration file; refusals only print their line.
    void readConfigFile();

  public slots:
    void OnInstallTimeout();
    void OnInstallNewActivity(QString message);
    void OnInstallByteCountCalculated(qint64 count);
    void OnInstallProgressed(qint64 bytes);
    void OnInstallCompleted(bool ok, int code);
    void OnScriptStarted(bool started);
    void LoadingIndicationRequired();
    void OnSpecialStatTriggered();

  private:
    void beginInstallation();
    void animationStep();

    QString configPath_;
    QString packagePath_;
    InstallThread installThread_;
    int dateTimeMode_ = 0;
    QTimer scriptTimer_;
    bool completed_ = false;
    qint64 totalBytes_ = 0;
    QTimer* mainTimer_;
    QString publicKeyPath_;
};

// Console output, one line each, flushed so a watcher sees it at once.
void printLine(const QString& text);

} // namespace Quorvane
