#include "installer/ErrorReport.h"

#include <mutex>

namespace Quorvane
{
namespace
{

std::mutex& reportMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& reportText()
{
    static QString text;
    return text;
}

} // namespace

void reportError(int code, const QString& text)
{
    std::lock_guard lock(reportMutex());
    reportText() +=
        QStringLiteral("Error [") + QString::number(code) + QStringLiteral("]: ") + text + QLatin1Char('\n');
}

void reportWarning(int code, const QString& text)
{
    std::lock_guard lock(reportMutex());
    reportText() += QStringLiteral("Warning [") + QString::number(code) + QStringLiteral("]: ") + text +
                    QLatin1Char('\n');
}

QString takeReport()
{
    std::lock_guard lock(reportMutex());
    QString text;
    text.swap(reportText());
    return text;
}

} // namespace Quorvane
