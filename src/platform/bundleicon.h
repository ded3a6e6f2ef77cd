#pragma once

#include <optional>

#include <QIcon>
#include <QString>

namespace kestrune::platform {

// The icon the workspace shows for an application bundle: the bundle's CFBundleIconFile .icns
// from Contents/Resources, or a generic application icon. Nothing is read until the icon is first
// drawn, so a scan of many bundles decodes none of them.
class BundleIcon final
{
public:
    // `iconFileName` is the bundle's CFBundleIconFile, as its Info.plist gives it.
    BundleIcon(QString bundlePath, std::optional<QString> iconFileName);

    const QString &bundlePath() const { return m_bundlePath; }
    const std::optional<QString> &iconFileName() const { return m_iconFileName; }

    // The icon file the name designates inside Contents/Resources, taken as given and then with
    // ".icns" appended, when it is a regular file there. A name that could leave that folder
    // ("/" or "..") designates nothing. Any thread.
    std::optional<QString> iconFilePath() const;

    // Decoded on the first call and kept; the generic icon when there is no icon file or it holds
    // no image Qt can read (such as JPEG 2000 icons). UI thread only.
    QIcon icon() const;

    static QIcon genericIcon();

    // The most an icon file may weigh; larger files are not read.
    static constexpr qint64 maxIconFileBytes = 32 * 1024 * 1024;

private:
    QString m_bundlePath;
    std::optional<QString> m_iconFileName;
    mutable std::optional<QIcon> m_icon;
};

} // namespace kestrune::platform
