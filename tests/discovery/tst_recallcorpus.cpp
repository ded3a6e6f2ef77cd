// The finder against a corpus of applications laid out by the public conventions of the Library
// folders: what share of each application's items it offers, and that it never offers the system's
// own items or another application's.
#include "catalogue/installedapp.h"
#include "discovery/relatedfilesfinder.h"
#include "platform/locations.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// One block of the corpus file: an "app" or "other" line opens it and the "+" and "-" lines after
// it fill the two lists, until the next such line.
struct CorpusApp
{
    QString name;
    QString identifier;
    QString executable;
    bool isTarget = true; // "app": searched; "other": only installed
    // Paths as the corpus writes them: "~/" stands for the home, anything else is taken under the
    // root, and a trailing slash asks for a folder.
    QStringList items;
    // Planted on disk just like the items but left out of the application's own set, so a decoy
    // that the search for this application offers counts as a stranger and fails the test.
    QStringList decoys;
};

// The rules of the finder before the conventions beyond the identifier, the launch plists and the name.
bool isFirstRule(RelatedFile::FoundBy foundBy)
{
    using F = RelatedFile::FoundBy;
    // A record found by a rule missing from this list counts only towards the recall with every
    // rule, so adding a rule here moves the baseline the last check compares with.
    return foundBy == F::identifier || foundBy == F::identifierExtension || foundBy == F::perHost
        || foundBy == F::groupContainer || foundBy == F::launchAgentProgram || foundBy == F::launchAgentName
        || foundBy == F::name;
}

} // namespace

class RecallCorpusTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<CorpusApp> m_apps;

    // Turns a corpus path into the text a record's id() has, so both can be compared as strings.
    // "~/Library/Caches/x/" becomes "<dir>/home/Library/Caches/x" and "/Library/Logs/x" becomes
    // "<dir>/root/Library/Logs/x".
    QString full(const QString &path) const
    {
        QString text = path;
        while (text.endsWith(u'/'))
            text.chop(1);
        return text.startsWith(u"~/"_s) ? m_dir.path() + u"/home"_s + text.mid(1) : m_dir.path() + u"/root"_s + text;
    }

    // Creates one item or decoy and tells whether that worked. The tree builder works below its
    // base, so the temporary folder and the slash after it are cut from the full path first.
    bool plant(const QString &path) const
    {
        const test::TreeBuilder tree(m_dir.path());
        const QString relative = full(path).mid(m_dir.path().size() + 1);
        if (path.contains(u"/LaunchAgents/"_s) || path.contains(u"/LaunchDaemons/"_s)) {
            // Six characters are the length of ".plist": "com.example.agent.plist" gives the label
            // "com.example.agent". The program lies outside the planted bundles, so nothing but
            // the name ties the launch item to an application.
            const QString label = path.section(u'/', -1).chopped(6);
            return tree.writePlist(relative, QVariantMap {{u"Label"_s, label}, {u"Program"_s, u"/usr/bin/true"_s}});
        }
        // The slash is looked for in the path as written, because full() has already dropped it
        // from the relative one.
        return path.endsWith(u'/') ? tree.makeFolder(relative) : tree.writeFileOfSize(relative, 2048);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QFile corpus(QFINDTESTDATA("data/recall-corpus.txt"));
        QVERIFY(corpus.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString &line : QString::fromUtf8(corpus.readAll()).split(u'\n')) {
            // The fields are name, identifier and executable, split at "|". Everything after the
            // first space is kept, so a name may contain spaces itself.
            if (line.startsWith(u"app "_s) || line.startsWith(u"other "_s)) {
                const QStringList fields = line.section(u' ', 1).split(u'|');
                QCOMPARE(fields.size(), 3);
                m_apps.append({fields[0], fields[1], fields[2], line.startsWith(u"app "_s), {}, {}});
            } else if (line.startsWith(u"+ "_s)) {
                // Goes to the block opened last, so a corpus must have an "app" or "other" line
                // before its first path.
                m_apps.last().items.append(line.mid(2));
            } else if (line.startsWith(u"- "_s)) {
                m_apps.last().decoys.append(line.mid(2));
            }
        }
        const test::TreeBuilder root(m_dir.path() + u"/root"_s);
        // The whole corpus is on disk before the first search, so each application is searched for
        // among the others' bundles, items and decoys.
        for (const CorpusApp &app : std::as_const(m_apps)) {
            QVERIFY(root.makeBundle(u"Applications/"_s + app.name + u".app"_s,
                                    {{u"CFBundleIdentifier"_s, app.identifier},
                                     {u"CFBundleName"_s, app.name},
                                     {u"CFBundleExecutable"_s, app.executable}}));
            for (const QString &path : app.items + app.decoys)
                QVERIFY(plant(path));
        }
    }

    void offersMostOfWhatApplicationsLeaveAndNothingElse()
    {
        const platform::ServiceOverride<platform::Locations> locations(
            std::make_unique<platform::FixedLocations>(m_dir.path() + u"/root"_s, m_dir.path() + u"/home"_s));
        int items = 0;
        int foundBefore = 0;
        int foundAfter = 0;
        QStringList strangers;
        for (const CorpusApp &corpusApp : std::as_const(m_apps)) {
            if (!corpusApp.isTarget)
                continue;
            const InstalledApp app
                = InstalledApp::fromBundle(m_dir.path() + u"/root/Applications/"_s + corpusApp.name + u".app"_s);
            QCOMPARE(app.executable, std::optional(corpusApp.executable));
            // A set, so a path listed twice in the corpus counts once in the total.
            QSet<QString> own;
            for (const QString &path : corpusApp.items)
                own.insert(full(path));
            QSet<QString> found;
            for (const RelatedFile &file : test::await(RelatedFilesFinder::find(app))) {
                if (!own.contains(file.id())) {
                    strangers.append(corpusApp.name + u": "_s + file.id());
                    continue;
                }
                found.insert(file.id());
                // This counts records while the set above counts distinct paths; the two figures
                // compare fairly as long as a path is offered once per application.
                foundBefore += isFirstRule(file.foundBy) ? 1 : 0;
            }
            items += int(own.size());
            foundAfter += int(found.size());
            // A miss is only printed, as a path below the temporary folder; the share checked at
            // the end decides.
            for (const QString &path : std::as_const(own)) {
                if (!found.contains(path))
                    qInfo("missed %s", qPrintable(path.mid(m_dir.path().size())));
            }
        }
        qInfo("corpus: %d items; recall with the first rules %d/%d = %.0f%%, with every rule %d/%d = %.0f%%", items,
              foundBefore, items, 100.0 * foundBefore / items, foundAfter, items, 100.0 * foundAfter / items);
        QVERIFY2(strangers.isEmpty(), qPrintable(strangers.join(u"; "_s)));
        // Whole-number arithmetic for 85 percent: with 200 items, 170 found give 17000 >= 17000
        // and pass, 169 do not. An empty corpus would pass here with 0 >= 0, but the next check, 0
        // < 0, would fail.
        QVERIFY(foundAfter * 100 >= items * 85);
        QVERIFY(foundBefore < foundAfter);
    }
};

KESTRUNE_TEST_MAIN(RecallCorpusTest)
#include "tst_recallcorpus.moc"
