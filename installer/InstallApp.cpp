#include "installer/InstallApp.h"

#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/UpdateHandoverBlock.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace Quorvane
{
namespace
{

const int kAnimationLeds[] = {6, 7, 8, 9, 4, 3, 2, 5};

QString firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    return stream.readLine();
}

struct AnimationState
{
    int position = 0;
    int step = 1;
};
AnimationState& animation()
{
    static AnimationState state;
    return state;
}

struct StatusState
{
    QString message;
    QString progress;
};
StatusState& status()
{
    static StatusState state;
    return state;
}

} // namespace

void printLine(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Q206EInstallApp::Q206EInstallApp(const QString& configPath, const QString& packagePath)
    : mConfigPath(configPath), mPackagePath(packagePath), mMainTimer(new QTimer(this))
{
    mMainTimer->setSingleShot(true);
    mMainTimer->setInterval(250);
    connect(mMainTimer, &QTimer::timeout, this, &Q206EInstallApp::OnInstallTimeout);
    connect(&mInstallThread, &InstallThread::NewActivityStarted, this,
            &Q206EInstallApp::OnInstallNewActivity);
    connect(&mInstallThread, &InstallThread::Done, this, &Q206EInstallApp::OnInstallCompleted);
    connect(&mInstallThread, &InstallThread::InstallProgressed, this, &Q206EInstallApp::OnInstallProgressed);
    connect(&mInstallThread, &InstallThread::BytesToProcessCalculated, this,
            &Q206EInstallApp::OnInstallByteCountCalculated);
    connect(&mInstallThread, &InstallThread::scriptStarted, this, &Q206EInstallApp::OnScriptStarted);
}

Q206EInstallApp::~Q206EInstallApp() = default;

void Q206EInstallApp::ShowCompletion()
{
    AllLedOff();
    ShowText(1, "D", 100);
    ShowText(2, "O", 100);
    ShowText(3, "NE", 100);
    for (int index = 0; index <= 8; ++index)
        SetLevelIndicator(index, 1, 127);
}

void Q206EInstallApp::ShowErrorCode(int code)
{
    AllLedOff();
    ShowText(2, "E", 100);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02x", unsigned(code));
    ShowText(3, digits, 100);
}

void Q206EInstallApp::OnInstallTimeout()
{
    if (!mMainTimer->isSingleShot())
    {
        animationStep();
        return;
    }
    if (mCompleted)
    {
        printLine(QStringLiteral("Would show OK on the matrix controller here."));
        UpdateHandoverBlock block;
        if (block.map())
            block.writeSuccessTag();
        return;
    }
    AllLedOff();
    mMainTimer->stop();
    mMainTimer->setSingleShot(false);
    mMainTimer->setInterval(200);
    mMainTimer->start();
    beginInstallation();
}

void Q206EInstallApp::beginInstallation()
{
    QString packagePath = mPackagePath;
    QString logFileName;
    int flags = 0;
    bool first = false;
    if (packagePath.isEmpty())
    {
        ParametersReaderDefault::instance().read(packagePath, logFileName, flags);
    }
    else
    {
        // A log of its own, after the ones earlier runs left.
        logFileName = nextLogFileName();
        printLine(QStringLiteral("First SD install:"));
        first = true;
    }
    printLine(QStringLiteral("Installing ") + packagePath);
    printLine(QStringLiteral("Log file is: ") + logFileName);
    printLine(QStringLiteral("Install flags = ") + QString::number(flags));
    readConfigFile();
    mInstallThread.setPublicKeyPath(mPublicKeyPath);
    mInstallThread.launch(first, packagePath, logFileName, mDateTimeMode, (flags & 1) != 0);
}

void Q206EInstallApp::readConfigFile()
{
    const QFileInfo info(mConfigPath);
    if (info.suffix().toLower() != QLatin1String("xml"))
    {
        printLine(QStringLiteral("config file: invalid extension"));
        return;
    }
    if (!info.exists())
    {
        printLine(QStringLiteral("config file: does not exist"));
        return;
    }
    QFile file(mConfigPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        printLine(QStringLiteral("config file: can't open ") + mConfigPath);
        return;
    }
    QDomDocument document;
    QString message;
    int line = 0, column = 0;
    if (!document.setContent(&file, false, &message, &line, &column))
    {
        printLine(QStringLiteral("xml file parse error at line ") + QString::number(line) +
                  QStringLiteral(", ") + QStringLiteral("column ") + QString::number(column) +
                  QStringLiteral(": ") + message);
        return;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("CONFIG"))
    {
        printLine(QStringLiteral("config file: invalid root tag"));
        return;
    }
    const QDomElement dateTime = root.firstChildElement(QStringLiteral("DATE_TIME"));
    if (!dateTime.isNull())
    {
        const QString text = dateTime.text();
        if (text == QLatin1String("current"))
            mDateTimeMode = 0;
        else if (text == QLatin1String("pkg_creation"))
            mDateTimeMode = 1;
        else if (text == QLatin1String("original"))
            mDateTimeMode = 2;
    }
    // Packages carry scripts that run as root: with a key named here only
    // packages signed by the matching private key are installed.
    const QDomElement key = root.firstChildElement(QStringLiteral("PUBLIC_KEY"));
    if (!key.isNull())
        mPublicKeyPath = key.text().trimmed();
}

void Q206EInstallApp::animationStep()
{
    AnimationState& state = animation();
    for (int i = 0; i < 8; ++i)
        SetLedState(kAnimationLeds[i], i != state.position ? 1 : 0, 100, -1);
    if (state.position > 6)
        state.step = -1;
    else if (state.position < 0)
        state.step = 1;
    state.position += state.step;
}

void Q206EInstallApp::OnInstallNewActivity(QString message)
{
    printLine(message);
}

void Q206EInstallApp::OnInstallByteCountCalculated(qint64 count)
{
    mTotalBytes = count;
    printLine(QStringLiteral("Byte count is ") + QString::number(count));
}

void Q206EInstallApp::OnInstallProgressed(qint64 bytes)
{
    if (mTotalBytes == 0)
        return;
    SetProgressValue(bytes * 100 / mTotalBytes);
}

void Q206EInstallApp::OnInstallCompleted(bool ok, int code)
{
    mMainTimer->stop();
    if (ok)
    {
        printLine(tr("SYSTEM UPDATE COMPLETED! Rebooting the system..."));
        ShowCompletion();
        mCompleted = true;
        mMainTimer->setSingleShot(true);
        mMainTimer->setInterval(100);
        mMainTimer->start();
    }
    else
    {
        printLine(tr("SYSTEM UPDATE FAILED. Please turn the instrument off"));
        ShowErrorCode(code);
    }
}

void Q206EInstallApp::OnScriptStarted(bool started)
{
    if (started)
    {
        connect(&mScriptTimer, &QTimer::timeout, this, &Q206EInstallApp::LoadingIndicationRequired);
        mScriptTimer.setSingleShot(true);
        mScriptTimer.start(2000);
        return;
    }
    mScriptTimer.stop();
    disconnect(&mScriptTimer, &QTimer::timeout, this, &Q206EInstallApp::LoadingIndicationRequired);
    disconnect(&mScriptTimer, &QTimer::timeout, this, &Q206EInstallApp::OnSpecialStatTriggered);
    for (int led = 113; led <= 159; ++led)
        SetLedState(led, 0, 0, -1);
}

void Q206EInstallApp::LoadingIndicationRequired()
{
    disconnect(&mScriptTimer, &QTimer::timeout, this, &Q206EInstallApp::LoadingIndicationRequired);
    mScriptTimer.setInterval(100);
    mScriptTimer.setSingleShot(false);
    connect(&mScriptTimer, &QTimer::timeout, this, &Q206EInstallApp::OnSpecialStatTriggered);
    mScriptTimer.start();
}

void Q206EInstallApp::OnSpecialStatTriggered()
{
    StatusState& state = status();
    const QString message = firstLine(platformPath(QStringLiteral("/tmp/message")));
    const QString progress = firstLine(platformPath(QStringLiteral("/tmp/progress")));
    if (!message.isEmpty() && message != state.message)
    {
        ShowText(1, QString(message[0]).toLatin1().constData(), 127);
        if (message.size() > 1)
            ShowText(2, QString(message[1]).toLatin1().constData(), 127);
        state.message = message;
    }
    if (!progress.isEmpty() && progress != state.progress)
    {
        QString shown;
        if (progress.size() < 2)
        {
            shown = QStringLiteral("--");
        }
        else
        {
            shown = progress.left(2);
            if (shown[0].isDigit() && !shown[1].isDigit())
                shown = QStringLiteral("0") + shown[0];
        }
        ShowText(3, shown.toLatin1().constData(), 127);
        state.progress = progress;
    }
}

} // namespace Quorvane
