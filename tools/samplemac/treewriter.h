#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace kestrune::samplemac {

// Writes files, folders and links below one base folder; paths are relative to it. It never replaces
// anything: every file is created new (an existing one is an error), and links are never followed.
// After the first failure every further call does nothing and returns false; error() tells what failed.
class TreeWriter final
{
public:
    explicit TreeWriter(QString base);

    QString absolutePath(const QString &relative) const;

    bool makeFolder(const QString &relative);
    bool writeFile(const QString &relative, const QByteArray &content, bool executable = false);
    // A file of `bytes` bytes that really occupies them on disk (allocated, not written), so that
    // allocated-size measurements see it, yet is made in an instant. Starts with `head`.
    bool writeAllocatedFile(const QString &relative, qint64 bytes, const QByteArray &head = {});
    // A sparse file: `apparentBytes` long, with only the chunks written (spread over its length).
    bool writeSparseFile(const QString &relative, qint64 apparentBytes, const QList<QByteArray> &chunks);
    bool copyFile(const QString &relative, const QString &source, bool executable);
    bool makeSymlink(const QString &relative, const QString &target);
    bool exists(const QString &relative) const;

    // Caps the length of the files writeAllocatedFile() and writeSparseFile() make; 0: no cap.
    void setMaxFileBytes(qint64 bytes) { m_maxFileBytes = bytes; }

    // Stops the writer as a failed write would, with this message.
    void reportFailure(const QString &message);

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // Regular files written so far.
    int fileCount() const { return m_files; }

private:
    int createFile(const QString &relative, bool executable);
    bool finishFile(int fd, const QString &relative);
    bool ensureFolder(const QByteArray &absolute);
    bool fail(const QString &relative, int error);

    QString m_base;
    QSet<QByteArray> m_folders;
    QString m_error;
    int m_files = 0;
    qint64 m_maxFileBytes = 0;
};

} // namespace kestrune::samplemac
