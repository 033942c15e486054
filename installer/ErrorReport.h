#pragma once

#include <QString>

namespace Quorvane
{

// Numbered errors and warnings of the package library, collected as text
// so the application can show and log them in one place.
void reportError(int code, const QString& text);
void reportWarning(int code, const QString& text);
QString takeReport();

} // namespace Quorvane
