/*
 * Prepares paths for display. `shown` replaces the prefix of the home or root folder, `elided`
 * shortens a text to a pixel width, and `wrappable` adds invisible break points. The results are
 * meant for labels and no longer name a file reliably.
 */
#include "ui/pathtext.h"

#include "platform/locations.h"

#include <QFontMetrics>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrune::PathText {

namespace {

constexpr QChar ellipsis(0x2026);
constexpr QChar zeroWidthSpace(0x200B);

// The part of `path` inside `folder`, with its leading slash ("" for the folder itself); nothing
// when the path lies elsewhere.
std::optional<QString> inside(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || folder == u"/"_s)
        return std::nullopt;
    if (path == folder)
        return QString();
    // The slash test keeps "/data/abc" from counting as inside "/data/ab". Reading at
    // folder.size() is in range because an equal path has already returned above.
    if (path.startsWith(folder) && path.at(folder.size()) == u'/')
        return path.mid(folder.size());
    return std::nullopt;
}

} // namespace

QString shown(const QString &path)
{
    const platform::Locations &locations = platform::Locations::instance();
    return shown(path, locations.homePath(), locations.rootPath());
}

QString shown(const QString &path, const QString &homePath, const QString &rootPath)
{
    const QString home = platform::normalizedFolderPath(homePath);
    const QString root = platform::normalizedFolderPath(rootPath);
    // The deeper folder first: a home folder may lie inside the platform root.
    const bool homeFirst = home.size() >= root.size();
    // With root "/mnt/mac" and home "/mnt/mac/Users/me", the home folder is tried first, so
    // "/mnt/mac/Users/me/Library" becomes "~/Library" and not "/Users/me/Library".
    for (int pass = 0; pass < 2; ++pass) {
        const bool isHome = (pass == 0) == homeFirst;
        if (const std::optional<QString> rest = inside(path, isHome ? home : root))
            return isHome ? u"~"_s + *rest : (rest->isEmpty() ? u"/"_s : *rest);
    }
    return path;
}

QString elided(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString name = slash < 0 ? text : text.mid(slash + 1);
    if (slash > 0) {
        const QStringList folders = text.left(slash).split(u'/');
        // Drop whole folders from the front, keeping those nearest to the name.
        for (qsizetype first = 1; first <= folders.size(); ++first) {
            QString candidate = QString(ellipsis) + u'/';
            for (qsizetype i = first; i < folders.size(); ++i)
                candidate += folders.at(i) + u'/';
            candidate += name;
            if (metrics.horizontalAdvance(candidate) <= width)
                return candidate;
        }
    }
    // Reached when even the name behind the ellipsis is too wide, or when there are no folders to
    // drop.
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

QString wrappable(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.count(u'/'));
    for (const QChar c : text) {
        result += c;
        if (c == u'/')
            result += zeroWidthSpace;
    }
    return result;
}

} // namespace kestrune::PathText
