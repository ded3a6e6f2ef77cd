/*
 * Reports what the finder relates to one application bundle. The operand is made absolute and
 * tested as a bundle, then read into an InstalledApp, which the finder searches with. The result
 * is printed either as JSON or as a heading, a table and a legend for the marks.
 */
#include "cli/relatedcommand.h"

#include "base/localization.h"
#include "catalogue/installedapp.h"
#include "catalogue/sizetext.h"
#include "cli/clicommand.h"
#include "cli/commandarguments.h"
#include "cli/jsonoutput.h"
#include "cli/tableoutput.h"
#include "discovery/relatedfilesfinder.h"
#include "platform/localeservice.h"

#include <cstdio>

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

namespace {

const QString synopsis = u"usage: related BUNDLE [--json]"_s;

// An item may have several marks, as in "restricted,admin", or none, which leaves the cell empty.
// The legend printed under the table explains each word, so a new mark needs an entry there too.
QString marks(const RelatedFile &item)
{
    QStringList marks;
    if (item.isAccessRestricted)
        marks.append(u"restricted"_s);
    if (item.requiresAdmin)
        marks.append(u"admin"_s);
    if (item.matchConfidence == RelatedFile::MatchConfidence::fuzzy)
        marks.append(u"loose"_s);
    return marks.join(u',');
}

// A control character in a bundle's name (a newline) would break the heading apart.
QString printable(QString text)
{
    // Going through single UTF-16 units is enough, since control characters all lie below U+00A0.
    // "A", a newline and "B" come out with U+FFFD in the middle.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

void printText(const InstalledApp &app, const QList<RelatedFile> &items)
{
    const QLocale locale = platform::LocaleService::instance().locale();
    QString heading = app.name;
    if (app.bundleIdentifier)
        heading += u" ("_s + *app.bundleIdentifier + u')';
    // The line break is added after the cleaning, because printable would replace it as well.
    heading = printable(heading + u"  "_s + app.path) + u'\n';
    const QByteArray headingBytes = heading.toUtf8();
    std::fwrite(headingBytes.constData(), 1, size_t(headingBytes.size()), stdout);
    if (items.isEmpty()) {
        std::fputs("No related files found.\n", stdout);
        return;
    }
    TableOutput table({u"TICK"_s, u"KIND"_s, u"MARKS"_s, u"SIZE"_s, u"PATH"_s});
    table.setRightAligned(3);
    for (const RelatedFile &item : items) {
        table.addRow({item.isSelected ? u"[x]"_s : u"[ ]"_s, localized(textKey(item.kind)), marks(item),
                      item.sizeBytes ? sizeText(*item.sizeBytes, locale) : TableOutput::absent(), item.path});
    }
    table.print();
    std::fputs("Marks: restricted = cannot be read (Full Disk Access may be missing), admin = needs administrator "
               "rights, loose = matched by a loose rule.\n",
               stdout);
}

} // namespace

QCoro::Task<int> runRelatedCommand(const QStringList &arguments)
{
    const CommandArguments parsed = CommandArguments::parse(arguments, {u"--json"_s});
    // This comes before the operand count because parsing stops at an unknown option: "--foo
    // X.app" leaves no operands and would be reported as a missing BUNDLE.
    if (!parsed.unknownOption.isEmpty())
        co_return usage(u"related: unknown option '%1' (%2)"_s.arg(parsed.unknownOption, synopsis));
    if (parsed.operands.size() != 1)
        co_return usage(u"related: give exactly one BUNDLE (%1)"_s.arg(synopsis));
    const QString bundle = bundlePath(parsed.operands.first());
    // The test needs the path from bundlePath: "Foo.app/" as typed does not end in ".app".
    if (!isBundleFolder(bundle))
        co_return usage(u"related: '%1' is not an application bundle (a folder whose name ends in .app)"_s.arg(bundle));

    const InstalledApp app = InstalledApp::fromBundle(bundle);
    const QList<RelatedFile> items = co_await RelatedFilesFinder::find(app);

    if (parsed.has(u"--json"_s)) {
        QJsonArray list;
        for (const RelatedFile &item : items)
            list.append(relatedFileJson(item));
        printJson(QJsonObject {{u"app"_s, installedAppJson(app)}, {u"relatedFiles"_s, list}});
    } else {
        printText(app, items);
    }
    co_return success;
}

} // namespace kestrune::cli
