/*
 * Turns the failed results into alert lines in a single pass, ignoring other outcomes and keeping
 * the list short.
 */
#include "ui/failedremovals.h"

#include "base/localization.h"
#include "ui/relatedfilerow.h"

using namespace Qt::StringLiterals;

namespace kestrune::FailedRemovals {

QStringList lines(const QList<RemovalResult> &results)
{
    QStringList listed;
    qint64 unlisted = 0;
    for (const RemovalResult &result : results) {
        if (result.outcome != RemovalResult::Outcome::failed)
            continue;
        // With seven failures, five are named and the last two raise unlisted to 2 for the closing
        // line.
        if (listed.size() == listedItems) {
            ++unlisted;
            continue;
        }
        const QString name = RelatedFileRow::lastPathComponent(result.path);
        // A failure without an error text shows its name alone.
        listed.append(result.error ? localizedFormat(u"removal.failedItem"_s, {name, *result.error}) : name);
    }
    if (unlisted > 0)
        listed.append(countedText(u"removal.failedItems.more"_s, unlisted));
    return listed;
}

} // namespace kestrune::FailedRemovals
