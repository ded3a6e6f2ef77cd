#pragma once

#include "catalogue.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune::samplemac {

// manifest.json of a sample Mac: what was made and what Kestrune should make of it, so that tests can
// check the program against the tree. Paths are relative to the sample Mac's folder.
class Manifest final
{
public:
    void setParameters(quint64 seed, int applications, int leftoversPerApp, qint64 files);
    // Returns the application's number for addRelatedFile().
    int addApplication(const SampleApplication &app, const QString &executable, const QString &icon);
    void addRelatedFile(int application, const QString &path, const LibraryItem &item);
    void addUnlisted(const SampleApplication &bundle);
    void addUnlistedLink(const QString &path, const QString &target);
    void addLeftover(const RemovedApplication &app, const QString &path, const LibraryItem &item);
    void addKept(const QString &path, const LibraryItem &item);
    void setLaunchctl(const QString &tool, const QString &log, const QString &loadedFile, const QStringList &labels);
    void setFileCount(qint64 files);

    QByteArray toJson() const;

private:
    QJsonObject m_parameters;
    QList<QJsonObject> m_applications;
    QList<QJsonArray> m_relatedFiles;
    QJsonArray m_unlisted;
    QJsonArray m_leftovers;
    QJsonArray m_kept;
    QJsonObject m_launchctl;
    qint64 m_files = 0;
};

// The case name of a rule as the manifest writes it.
QString ruleName(Rule rule);

} // namespace kestrune::samplemac
