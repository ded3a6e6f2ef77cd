#pragma once

#include "catalogue.h"
#include "generatoroptions.h"
#include "manifest.h"
#include "random.h"
#include "treewriter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kestrune::samplemac {

// Writes a sample Mac: <folder>/root standing for "/", <folder>/home for the user's home, the
// manifest and the marker that tells the folder is the generator's own.
class SampleMacGenerator final
{
public:
    explicit SampleMacGenerator(GeneratorOptions options);

    // 0 when the tree was written, 1 when writing failed, 2 when the folder was refused.
    int run(QTextStream &out, QTextStream &err);

    // The first line of the marker file.
    static QString markerName();
    static QString markerLine();
    static int curatedApplicationCount();

private:
    void writeSkeleton();
    void writeBundle(const SampleApplication &app, bool listed);
    QString writeIcon(const SampleApplication &app, const QString &resources);
    void writePayload(const SampleApplication &app, Random &random);
    void plantApplicationItems(const SampleApplication &app, int manifestIndex);
    void plantRemovedApplication(const RemovedApplication &app);
    // False when the item depends on an application that is not installed.
    bool plantKept(const LibraryItem &item);
    // Writes the item; returns its path in the tree.
    QString plantItem(const LibraryItem &item, const QString &owner, int dataFiles, qint64 maxDataBytes);
    void writeFolderItem(const QString &path, const LibraryItem &item, const QString &owner, int dataFiles,
                         qint64 maxDataBytes, Random &random);
    void writeLaunchPlist(const QString &path, const LibraryItem &item);
    void writeLaunchctl();
    bool padFiles();
    QString itemPath(const LibraryItem &item) const;
    QString treePath(const QString &program) const;

    GeneratorOptions m_options;
    TreeWriter m_writer;
    Manifest m_manifest;
    Random m_random;
    QString m_hostUuid;
    QList<SampleApplication> m_installed;
    QSet<QString> m_installedIdentifiers;
    QStringList m_loadedLabels;
    QHash<int, QByteArray> m_sharedIcons;
    int m_relatedCount = 0;
    int m_leftoverCount = 0;
};

} // namespace kestrune::samplemac
