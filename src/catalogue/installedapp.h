#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHashFunctions>
#include <QString>
#include <QStringList>

namespace kestrune {

namespace platform {
class BundleIcon;
}

// What a bundle's Contents/Info.plist says about it.
struct BundleInfo
{
    std::optional<QString> identifier;
    std::optional<QString> version;
    QString name;
    std::optional<QString> executable = std::nullopt; // CFBundleExecutable
};

// Reads a bundle's Info.plist; never fails: unreadable data gives absent fields and the folder's
// name without ".app".
BundleInfo readBundleInfo(const QString &bundlePath);

// The identifiers under which the bundle counts as installed, as written: its Info.plist's
// identifier, or, when that file is there but does not read as a property list with a dictionary
// at its root (cut short, damaged), every identifier a plain search of its bytes finds, so that an application whose
// Info.plist is damaged never has its data taken for leftovers.
QStringList installedIdentifiersOf(const QString &bundlePath);

// What tells one installed bundle from another when a search asks whether an item fits some other
// application: its identifiers (lower case, as installedIdentifiersOf reads them), its shown name
// and its executable. One read of the Info.plist.
struct InstalledBundleMarks
{
    QString path;
    QStringList identifiers;
    QString name;
    std::optional<QString> executable;
};
InstalledBundleMarks installedBundleMarksOf(const QString &bundlePath);

// One application bundle found on disk. Identity is the path text alone.
struct InstalledApp
{
    QString name;
    std::optional<QString> bundleIdentifier;
    QString path; // exactly as found: not resolved through links, not standardised
    std::optional<QString> version;
    std::shared_ptr<const platform::BundleIcon> icon; // shared between copies of the record
    std::optional<qint64> bundleSizeBytes; // absent until measured
    // CFBundleExecutable: the process name under which crash reports are filed.
    std::optional<QString> executable = std::nullopt;

    const QString &id() const { return path; }

    // A record for the bundle folder, its size not yet measured. The caller decides beforehand
    // whether the folder qualifies.
    static InstalledApp fromBundle(const QString &bundlePath);

    friend bool operator==(const InstalledApp &a, const InstalledApp &b) { return a.path == b.path; }
};

inline size_t qHash(const InstalledApp &app, size_t seed = 0)
{
    return qHash(app.path, seed);
}

} // namespace kestrune

template<> struct std::hash<kestrune::InstalledApp>
{
    size_t operator()(const kestrune::InstalledApp &app) const noexcept { return qHash(app.path); }
};
