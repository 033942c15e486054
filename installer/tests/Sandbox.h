#pragma once

#include "installer/Chunk.h"
#include "installer/InstallerSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace Quorvane::Test
{

// A private platform root per test, so nothing reaches the host's own
// /emmc, /tmp or /dev. The package builder's temporary folder and encoder,
// which a test may point into the sandbox, are put back with the settings.
class Sandbox
{
  public:
    Sandbox()
        : mSaved(installerSettings()), mSavedTemporaryDirectory(temporaryDirectory()),
          mSavedFlacEncoderCommand(flacEncoderCommand())
    {
        EXPECT_TRUE(mDir.isValid());
        installerSettings().platformRoot = mDir.path();
    }
    ~Sandbox()
    {
        installerSettings() = mSaved;
        temporaryDirectory() = mSavedTemporaryDirectory;
        flacEncoderCommand() = mSavedFlacEncoderCommand;
    }

    QString root() const { return mDir.path(); }
    QString path(const QString& relative) const { return mDir.path() + QLatin1Char('/') + relative; }

    void writeFile(const QString& relative, const QByteArray& data) const
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(data), data.size());
    }

    static void writeAt(const QString& full, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(data), data.size());
    }

    QByteArray readFile(const QString& relative) const
    {
        QFile file(path(relative));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    // An executable shell script (the stand-ins for system commands).
    QString writeScript(const QString& relative, const QString& body) const
    {
        writeFile(relative, ("#!/bin/sh\n" + body + "\n").toUtf8());
        QFile::setPermissions(path(relative),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path(relative);
    }

  private:
    QTemporaryDir mDir;
    InstallerSettings mSaved;
    QString mSavedTemporaryDirectory;
    QString mSavedFlacEncoderCommand;
};

// Output of a command line run through the shell (test tools only).
inline std::string shellOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// The update log, all its files in name order.
inline QByteArray logText(const Sandbox& sandbox)
{
    QByteArray all;
    for (const QString& name : QDir(sandbox.path("emmc/update/LOG")).entryList(QDir::Files, QDir::Name))
        all += sandbox.readFile("emmc/update/LOG/" + name);
    return all;
}

// The status of a path itself (a link is not followed); the path must exist.
inline struct stat statOf(const QString& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

} // namespace Quorvane::Test
