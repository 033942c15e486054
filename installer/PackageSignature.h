#pragma once

#include "installer/CompositeFile.h"

#include <QByteArray>
#include <QString>

namespace Quorvane
{

// Detached signatures of packages: SHA-256 over every byte of the package
// (all volumes), signed with the builder's private key.
QString signaturePath(const QString& packagePath);
bool signPackage(CompositeFile& package, const QString& privateKeyPath, const QString& passphrase,
                 QByteArray& signature, QString& error);
bool verifyPackageSignature(CompositeFile& package, const QByteArray& signature, const QString& publicKeyPath,
                            QString& error);

} // namespace Quorvane
