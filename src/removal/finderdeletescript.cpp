#include "removal/finderdeletescript.h"

using namespace Qt::StringLiterals;

namespace kestrune::TrashService::detail {

QString finderDeleteScript(const QStringList &paths)
{
    QStringList items;
    items.reserve(paths.size());
    for (const QString &path : paths) {
        QString escaped = path;
        // Backslashes first, so that the ones added before quotes are not doubled.
        escaped.replace(u'\\', u"\\\\"_s);
        escaped.replace(u'"', u"\\\""_s);
        items.append(u"POSIX file \""_s + escaped + u'"');
    }
    return u"tell application \"Finder\" to delete {"_s + items.join(u", "_s) + u'}';
}

} // namespace kestrune::TrashService::detail
