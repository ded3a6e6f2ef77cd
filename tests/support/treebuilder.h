#pragma once

#include "plistencoder.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace kestrune::test {

// Builds files and folders under a root folder; paths are relative to it. Failures fail the test
// through QVERIFY-style checks in the caller, so every call reports success.
class TreeBuilder
{
public:
    explicit TreeBuilder(QString root);

    const QString &root() const { return m_root; }
    QString path(const QString &relative) const;

    bool makeFolder(const QString &relative) const;
    bool writeFile(const QString &relative, const QByteArray &content = {}) const;
    // A file whose allocated blocks are real (written), `bytes` long.
    bool writeFileOfSize(const QString &relative, qint64 bytes) const;
    bool symlink(const QString &relative, const QString &target) const;
    bool writePlist(const QString &relative, const QVariant &value, PlistFormat format = PlistFormat::xml) const;
    // "<relative>/Contents/Info.plist" holding `info`.
    bool makeBundle(const QString &relative, const QVariantMap &info, PlistFormat format = PlistFormat::xml) const;
    bool setMode(const QString &relative, unsigned mode) const;

private:
    QString m_root;
};

// Opens up a test's temporary folder so that an unprivileged child process can walk into it.
bool makeTraversableForEveryone(const QString &folder);

} // namespace kestrune::test
