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

    QTimer* mainTimer() const { return mMainTimer; }
    int dateTimeMode() const { return mDateTimeMode; }
    const QString& publicKeyPath() const { return mPublicKeyPath; }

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

    QString mConfigPath;
    QString mPackagePath;
    InstallThread mInstallThread;
    int mDateTimeMode = 0;
    QTimer mScriptTimer;
    bool mCompleted = false;
    qint64 mTotalBytes = 0;
    QTimer* mMainTimer;
    QString mPublicKeyPath;
};

// Console output, one line each, flushed so a watcher sees it at once.
void printLine(const QString& text);

} // namespace Quorvane
