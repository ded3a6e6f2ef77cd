/*
 * Holds the table that both the help text and the command dispatch read, and the shared way to
 * report bad usage. An entry added here is therefore listed and runnable without a change
 * elsewhere.
 */
#include "cli/clicommand.h"

#include "cli/appscommand.h"
#include "cli/historycommand.h"
#include "cli/orphanscommand.h"
#include "cli/relatedcommand.h"
#include "cli/sizecommand.h"
#include "cli/uninstallcommand.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

const QList<CliCommand> &commands()
{
    // Built on the first call and kept until the process ends, so the dispatcher may hold a
    // reference to an entry while it awaits that command.
    static const QList<CliCommand> table {
        {u"apps"_s, u"[--no-sizes] [--json]"_s, u"list the installed applications in catalogue order"_s,
         &runAppsCommand},
        {u"size"_s, u"PATH... [--json]"_s, u"measure the allocated size of files and folders"_s, &runSizeCommand},
        {u"related"_s, u"BUNDLE [--json]"_s, u"list what an application left in the Library folders"_s,
         &runRelatedCommand},
        {u"orphans"_s, u"[--json]"_s, u"list leftovers of applications that are no longer installed"_s,
         &runOrphansCommand},
        {u"uninstall"_s, u"BUNDLE [--dry-run] [--yes] [--quit] [--json]"_s,
         u"move an application and its ticked items to the Trash"_s, &runUninstallCommand},
        {u"history"_s, u"[--json]"_s, u"list past removals and where their items are now"_s, &runHistoryCommand},
        {u"restore"_s, u"ID [--json]"_s, u"put every item of one removal back where it was"_s, &runRestoreCommand},
    };
    return table;
}

int usage(const QString &message)
{
    std::fprintf(stderr, "kestrune-cli: %s\n", message.toLocal8Bit().constData());
    // Returning the status lets a command report and stop in one statement, as in co_return
    // usage(...).
    return usageError;
}

} // namespace kestrune::cli
