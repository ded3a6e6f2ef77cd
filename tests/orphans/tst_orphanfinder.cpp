/*
 * Tests the search for files that removed applications left in a home's Library. The early tests
 * take the rules one by one: which names yield an identifier, when an identifier counts as
 * orphaned, and how lookups are cached, time out or run out of budget. The later ones build a
 * temporary root and home with `MacFixture`, run `OrphanFinder::find` over them and compare the
 * paths reported. Locations and application lookup are replaced for as long as a fixture lives, so
 * the folders searched are the temporary ones. The thread running through the tests is that doubt
 * counts as installed: a lookup without an answer or a program that cannot be checked keeps the
 * file out of the result.
 */
#include "orphans/orphanfinder_p.h"

#include "catalogue/catalogscan.h"
#include "catalogue/diskusage.h"
#include "orphans/stublookup.h"
#include "platform/filesystem.h"
#include "platform/locations.h"
#include "support/await.h"
#include "support/candidatekeyaswritten.h"
#include "support/testmain.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace kestrune;
using namespace std::chrono_literals;

namespace {

// An empty program or an invalid QVariant leaves its key out altogether, so a test can tell a
// missing key from a present one. The default for `arguments` is such an invalid value.
QVariantMap agent(const QString &label, const QString &program, const QVariant &arguments = {})
{
    QVariantMap plist {{u"Label"_s, label}};
    if (!program.isEmpty())
        plist.insert(u"Program"_s, program);
    if (arguments.isValid())
        plist.insert(u"ProgramArguments"_s, arguments);
    return plist;
}

// "Folder/name" of every item, relative to the Library folder.
QStringList names(const QList<RelatedFile> &files, const QString &library)
{
    // The extra 1 skips the slash after the Library path, which is expected without one at its
    // end: `/h/Library/Caches/a` becomes `Caches/a`.
    QStringList result;
    for (const RelatedFile &file : files)
        result.append(file.path.mid(library.size() + 1));
    return result;
}

// A small Mac under a temporary folder: the platform root, a home with its Library, and a
// workspace that knows what the test tells it.
class MacFixture
{
public:
    // The initializers read `m_dir`, which works because it is declared before the two overrides
    // and so is constructed first. Keep it the first member; it is then also destroyed last, after
    // the overrides that point into it.
    explicit MacFixture(QSet<QString> known = {})
        : m_locations(std::make_unique<platform::FixedLocations>(m_dir.path() + u"/root"_s, m_dir.path() + u"/home"_s))
        , m_lookup(std::make_unique<test::StubLookup>(std::move(known)))
    { }

    test::TreeBuilder root() const { return test::TreeBuilder(m_dir.path() + u"/root"_s); }
    test::TreeBuilder library() const { return test::TreeBuilder(libraryPath()); }
    QString libraryPath() const { return m_dir.path() + u"/home/Library"_s; }
    // The cast holds because the constructor puts a `StubLookup` into this override and nothing in
    // the fixture replaces it.
    test::StubLookup &lookup() { return static_cast<test::StubLookup &>(m_lookup.service()); }
    QString rootPath() const { return m_dir.path() + u"/root"_s; }
    QString directory() const { return m_dir.path(); }

    bool install(const QString &bundle, const QString &identifier) const
    {
        return root().makeBundle(u"Applications/"_s + bundle, {{u"CFBundleIdentifier"_s, identifier}});
    }

private:
    QTemporaryDir m_dir;
    platform::ServiceOverride<platform::Locations> m_locations;
    platform::ServiceOverride<platform::ApplicationLookup> m_lookup;
};

} // namespace

// The child of restrictedProgramKeepsTheAgent: as an unprivileged user, the program lies in a
// folder that user may not look into.
KESTRUNE_TEST_SCENARIO(restrictedProgram)
{
    // The arguments arrive in the order the parent test passes them: root, home, path of the
    // agent's plist. The child has no fixture, so it must set up its own locations before it asks
    // about the agent.
    platform::ServiceOverride<platform::Locations> locations(
        std::make_unique<platform::FixedLocations>(arguments.value(0), arguments.value(1)));
    const std::optional<RelatedFile> found = OrphanFinder::orphanLaunchAgent(arguments.value(2));
    // The parent compares this output to the letter, line break included.
    std::fputs(found ? "reported\n" : "kept\n", stdout);
    return 0;
}

class OrphanFinderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ignoredPrefixesAreEighteenLowerCaseBeginnings()
    {
        const QStringList &prefixes = OrphanFinder::ignoredIdentifierPrefixes();
        QCOMPARE(prefixes.size(), 18);
        QCOMPARE(prefixes.at(1), u"org.cups."_s);
        QCOMPARE(prefixes.at(4), u"org.python."_s);
        QCOMPARE(prefixes.at(17), u"org.openemu."_s);
        // For the sampled entries, two dots with one at the end means two whole parts, such as
        // `org.cups.`. The closing dot is what stops a prefix from matching a vendor whose name
        // merely goes on, and lower case lets names be compared in any case.
        for (qsizetype i : {0, 2, 3, 9}) {
            QCOMPARE(prefixes.at(i), prefixes.at(i).toLower());
            QVERIFY2(prefixes.at(i).endsWith(u'.') && prefixes.at(i).count(u'.') == 2, qPrintable(prefixes.at(i)));
        }
    }

    void candidateKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // null: no key

        const QString none;
        QTest::newRow("preference file") << u"com.example.Editor.plist"_s << u"com.example.Editor"_s;
        QTest::newRow("saved state") << u"com.example.editor.savedState"_s << u"com.example.editor"_s;
        QTest::newRow("folder") << u"com.example.editor"_s << u"com.example.editor"_s;
        QTest::newRow("upper-case ending") << u"com.Example.App.PLIST"_s << u"com.Example.App"_s;
        QTest::newRow("cookies") << u"com.example.app.binarycookies"_s << u"com.example.app"_s;
        // Only the last ending goes: `.lockfile` is removed and the `.plist` before it stays as
        // part of the key.
        QTest::newRow("one ending at most") << u"com.example.app.plist.lockfile"_s << u"com.example.app.plist"_s;
        QTest::newRow("every ending at once") << u"com.example.app.plist.savedstate.binarycookies.lockfile"_s
                                              << u"com.example.app.plist.savedstate.binarycookies"_s;
        QTest::newRow("dashes, underscores, digits") << u"com.example.my-app_2"_s << u"com.example.my-app_2"_s;
        QTest::newRow("letters beyond ASCII") << u"org.bücher.Übersicht"_s << u"org.bücher.Übersicht"_s;
        // Three letters of the supplementary planes are six UTF-16 units.
        QTest::newRow("first part counted by character") << u"𝐀𝐁𝐂.example.app"_s << u"𝐀𝐁𝐂.example.app"_s;
        // Together with the refused rows below, these fix the length of the first part: two to
        // four letters pass, one and five do not.
        QTest::newRow("two-letter first part") << u"io.example.app"_s << u"io.example.app"_s;
        QTest::newRow("four-letter first part") << u"info.example.app"_s << u"info.example.app"_s;

        QTest::newRow("words") << u"Example Editor"_s << none;
        QTest::newRow("two parts") << u"example.dat"_s << none;
        // The ending is removed before the parts are counted: `example.app.plist` has three parts
        // as written but two as a key, and three are required.
        QTest::newRow("two parts once the ending is gone") << u"example.app.plist"_s << none;
        QTest::newRow("empty part") << u"com..x"_s << none;
        QTest::newRow("empty last part") << u"com.example.app."_s << none;
        QTest::newRow("digits first") << u"12.example.app"_s << none;
        QTest::newRow("one-letter first part") << u"x.example.app"_s << none;
        QTest::newRow("five-letter first part") << u"abcde.example.app"_s << none;
        QTest::newRow("digit in first part") << u"c0m.example.app"_s << none;
        QTest::newRow("space in a part") << u"com.example.my app"_s << none;
        QTest::newRow("only dots") << u"....."_s << none;
        QTest::newRow("only an ending") << u".plist"_s << none;
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("Apple") << u"com.apple.Safari.plist"_s << none;
        QTest::newRow("Apple, any case") << u"COM.Apple.Safari"_s << none;
        QTest::newRow("group") << u"group.com.example.shared"_s << none;
        QTest::newRow("sentry") << u"io.sentry.cache"_s << none;
        QTest::newRow("sentry, any case") << u"IO.Sentry.Cache"_s << none;
        QTest::newRow("update framework") << u"org.sparkle-project.Sparkle"_s << none;
        QTest::newRow("java command") << u"net.java.openjdk.cmd.savedState"_s << none;
        // Here the ignored beginning stops in the middle of a part, so `keystoneagent` is caught
        // too. Compare `io.sentryx.app` below, where the beginning ends at a dot and the longer
        // vendor name is let through.
        QTest::newRow("keystone continues the word") << u"com.google.keystoneagent"_s << none;
        QTest::newRow("autoupdate continues the word") << u"com.microsoft.autoupdate2.plist"_s << none;
        QTest::newRow("a vendor that only starts like an ignored one") << u"io.sentryx.app"_s << u"io.sentryx.app"_s;
    }

    void candidateKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const std::optional<QString> key = OrphanFinder::candidateKey(name);
        // A null and an empty QString compare equal, so this line cannot tell a missing key from
        // an empty one; the next one can.
        QCOMPARE(key.value_or(QString()), expected);
        QCOMPARE(key.has_value(), !expected.isNull());
    }

    // Compares `candidateKey` with a second implementation from the test support over every
    // combination of the pieces, so that a change made for speed cannot shift an edge case
    // unnoticed. A change to the rule itself has to be made in both.
    void candidateKeyAgreesWithTheRuleAsWritten()
    {
        // Pieces that probe case, the Kelvin sign (lower case "k"), dotted capital I (two characters
        // in lower case), long s, letters beyond the Basic Multilingual Plane and lone surrogates.
        const QStringList pieces {u"com"_s,      u"COM"_s,
                                  u"io"_s,       u"İo"_s,
                                  u"x"_s,        u"abcde"_s,
                                  u"c0m"_s,      u"𝐀𝐁"_s,
                                  u"apple"_s,    u"sentry"_s,
                                  u"google"_s,   u"keystone"_s,
                                  u"Keystone"_s, QString(QChar(0x212A)) + u"eystone"_s,
                                  u"ſentry"_s,   u"app"_s,
                                  u"my-app_2"_s, u"a b"_s,
                                  QString(),     QString(QChar(0xD800)),
                                  u"group"_s,    u"PLIST"_s,
                                  u"pliſt"_s};
        const QStringList endings {
            QString(),           u".plist"_s,    u".PLIST"_s,          u".savedState"_s,
            u".binarycookies"_s, u".lockfile"_s, u".plist.lockfile"_s, u".pli"_s + QString(QChar(0x017F)) + u't'};
        int names = 0;
        for (const QString &a : pieces) {
            for (const QString &b : pieces) {
                for (const QString &c : {u"app"_s, u"Ed"_s, QString()}) {
                    for (const QString &ending : endings) {
                        // An empty piece gives an empty part, and an empty `c` leaves a dot before
                        // the ending: `com` + `app` + nothing + `.plist` becomes `com.app..plist`.
                        const QString name = a + u'.' + b + u'.' + c + ending;
                        QCOMPARE(OrphanFinder::candidateKey(name), test::candidateKeyAsWritten(name));
                        ++names;
                    }
                }
            }
        }
        // 23 first pieces, 23 second ones, 3 last parts and 8 endings make 12,696 names. The bound
        // notices when the lists shrink so far that the comparison loses its worth.
        QVERIFY(names > 10'000);
    }

    void candidateKeyOfAVeryLongName()
    {
        const QString name = u"com.example."_s + QString(100'000, u'a') + u".plist"_s;
        // The 6 is the length of `.plist`: a name of 100,018 characters must give a key of
        // 100,012, so nothing is cut off at some fixed length.
        QCOMPARE(OrphanFinder::candidateKey(name).value_or(QString()).size(), name.size() - 6);
    }

    // The candidates of a key are the key itself and its shorter beginnings, down to three parts.
    // The installed identifiers are consulted first, so the rows they decide expect no question to
    // the workspace. The `asked` column fixes the order as well as the set of questions.
    void isOrphan_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("found"); // what the workspace finds
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("asked");

        const QStringList nothing;
        QTest::newRow("nothing of the vendor anywhere") << u"com.example.gone"_s << QStringList {u"org.other.app"_s}
                                                        << nothing << true << QStringList {u"com.example.gone"_s};
        QTest::newRow("an installed candidate")
            << u"com.example.app.helper"_s << QStringList {u"com.example.app"_s} << nothing << false << nothing;
        // The key is shorter than the installed identifier here. `com.example.suite.editor` goes
        // on after `com.example.suite` with a dot, so the data may belong to the suite.
        QTest::newRow("an installed identifier extends the key")
            << u"com.example.suite"_s << QStringList {u"com.example.suite.editor"_s} << nothing << false << nothing;
        QTest::newRow("another application of the vendor")
            << u"com.example.gone"_s << QStringList {u"com.example.other"_s} << nothing << false << nothing;
        QTest::newRow("installed identifiers compare in lower case")
            << u"COM.Example.Gone"_s << QStringList {u"com.example.other"_s} << nothing << false << nothing;
        // The vendor has to be compared as a whole part: `com.example` is a beginning of
        // `com.examples.app` too, but another vendor.
        QTest::newRow("a vendor whose name only starts alike")
            << u"com.example.gone"_s << QStringList {u"com.examples.app"_s} << nothing << true
            << QStringList {u"com.example.gone"_s};
        QTest::newRow("the workspace finds the key")
            << u"com.example.app.helper"_s << nothing << QStringList {u"com.example.app.helper"_s} << false
            << QStringList {u"com.example.app.helper"_s};
        // Five parts give three candidates, from `com.example.App.helper.x` down to
        // `com.example.App`, and the last one is found. The questions keep the case of the key; it
        // is this test's callback that lowers them before comparing.
        QTest::newRow("the workspace finds a shorter candidate, longest asked first")
            << u"com.example.App.helper.x"_s << nothing << QStringList {u"com.example.app"_s} << false
            << QStringList {u"com.example.App.helper.x"_s, u"com.example.App.helper"_s, u"com.example.App"_s};
        QTest::newRow("no candidate found") << u"com.example.app.helper"_s << nothing << nothing << true
                                            << QStringList {u"com.example.app.helper"_s, u"com.example.app"_s};
        QTest::newRow("an installed identifier extends a key with an empty part")
            << u"com..suite"_s << QStringList {u"com..suite.editor"_s} << nothing << false << nothing;
        // The empty part does not count, which leaves two. With no candidate to ask about and
        // nothing installed, the key is an orphan without a single question.
        QTest::newRow("no candidates: fewer than three parts")
            << u"com..example"_s << nothing << nothing << true << nothing;
    }

    void isOrphan()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, found);
        QFETCH(bool, expected);
        QFETCH(QStringList, asked);

        QStringList askedNow;
        // The callback stands in for the workspace and writes down each question, so the
        // comparison below also catches one question too many or a wrong order.
        const bool orphan = OrphanFinder::isOrphan(key, QSet<QString>(installed.cbegin(), installed.cend()),
                                                   [&](const QString &identifier) {
                                                       askedNow.append(identifier);
                                                       return found.contains(identifier.toLower());
                                                   });
        QCOMPARE(orphan, expected);
        QCOMPARE(askedNow, asked);
    }

    void isInstalledCachesPerRunByExactText()
    {
        MacFixture mac({u"com.example.found"_s});
        OrphanFinder::LookupState state;
        QVERIFY(OrphanFinder::isInstalled(u"com.example.found"_s, state));
        QVERIFY(!OrphanFinder::isInstalled(u"com.example.gone"_s, state));
        QVERIFY(OrphanFinder::isInstalled(u"com.example.found"_s, state));
        QVERIFY(!OrphanFinder::isInstalled(u"com.example.gone"_s, state));
        // The cache is keyed by the text as given, so another case is a new question although the
        // stub gives the same answer. Five calls thus lead to three questions.
        QVERIFY(OrphanFinder::isInstalled(u"COM.example.found"_s, state));
        QCOMPARE(mac.lookup().asked(),
                 (QStringList {u"com.example.found"_s, u"com.example.gone"_s, u"COM.example.found"_s}));
        QVERIFY(!state.hasTimedOut);
    }

    void afterTheDeadlineEveryNameCountsAsInstalled()
    {
        MacFixture mac;
        // A budget of zero sets the deadline to the moment the state is made; the short sleep
        // below makes sure the clock has moved past it.
        OrphanFinder::LookupState state({.lookupTimeout = 1s, .scanBudget = 0ms});
        QThread::msleep(2);
        QVERIFY(OrphanFinder::isInstalled(u"com.example.gone"_s, state));
        QVERIFY(mac.lookup().asked().isEmpty());
        // An exhausted budget is not a lookup that timed out: the name counts as installed, yet
        // nothing was asked and the flag stays off.
        QVERIFY(!state.hasTimedOut);
    }

    void aLookupThatHangsStopsTheLookups()
    {
        MacFixture mac;
        mac.lookup().setHanging(true);
        OrphanFinder::LookupState state({.lookupTimeout = 100ms, .scanBudget = 8s});
        // This direct lookup takes no state, so its timeout leaves the run untouched. It does
        // leave a worker hanging, and the next lookup has to cope with that.
        QCOMPARE(OrphanFinder::lookUpApplication(u"com.example.first"_s, 100ms), OrphanFinder::LookupResult::timedOut);
        QVERIFY(OrphanFinder::isInstalled(u"com.example.gone"_s, state));
        QVERIFY(state.hasTimedOut);
        QVERIFY(OrphanFinder::isInstalled(u"com.example.other"_s, state));
        // The stub records a question before it starts to hang, so both lookups that timed out
        // appear here. `com.example.other` is missing because the state had stopped asking by
        // then.
        QCOMPARE(mac.lookup().asked(), (QStringList {u"com.example.first"_s, u"com.example.gone"_s}));
        // Answers that come late change nothing; the stub lets its workers go before it is destroyed.
        mac.lookup().release();
        // Neither the timeout nor the answer that came after `release` may enter the cache; a
        // guess stored there would pass for a real answer.
        QCOMPARE(state.cache.size(), 0);
    }

    void aHungLookupHoldsUpNoOther()
    {
        MacFixture mac({u"com.example.found"_s});
        // Blocks one worker while other identifiers are still answered. If lookups waited in line
        // behind the hung one, the next two would time out as well.
        mac.lookup().setHangingFor(u"com.example.hung"_s);
        QCOMPARE(OrphanFinder::lookUpApplication(u"com.example.hung"_s, 100ms), OrphanFinder::LookupResult::timedOut);
        // The 5 s are a ceiling for a slow machine, not a wait: the stub answers at once.
        QCOMPARE(OrphanFinder::lookUpApplication(u"com.example.found"_s, 5s), OrphanFinder::LookupResult::found);
        QCOMPARE(OrphanFinder::lookUpApplication(u"com.example.gone"_s, 5s), OrphanFinder::LookupResult::notFound);
        // Frees the worker still blocked by the first lookup and waits until the lookup pool is
        // idle.
        mac.lookup().release();
    }

    void twoRunsAtOnceEachAskForThemselves()
    {
        MacFixture mac;
        for (int i = 0; i < 40; ++i)
            QVERIFY(mac.library().writeFile(u"Preferences/com.vendor%1.gone.plist"_s.arg(i)));
        // Both runs are created before either is awaited, so they overlap. Forty names of forty
        // different vendors need one question each, and 80 in total shows that neither run used
        // the answers of the other.
        QCoro::Task<QList<RelatedFile>> first = OrphanFinder::find();
        QCoro::Task<QList<RelatedFile>> second = OrphanFinder::find();
        QCOMPARE(test::await(std::move(first)).size(), 40);
        QCOMPARE(test::await(std::move(second)).size(), 40);
        QCOMPARE(mac.lookup().asked().size(), 80);
    }

    void reportsLeftoversWithTheirValues()
    {
        MacFixture mac({u"com.elsewhere.app"_s});
        // The capital letter is deliberate: `com.vendor.app.helper` below must be matched to this
        // application regardless of case.
        QVERIFY(mac.install(u"Vendor.app"_s, u"com.vendor.App"_s));
        QVERIFY(mac.library().writeFileOfSize(u"Preferences/com.example.gone.plist"_s, 4096));
        QVERIFY(mac.library().writeFileOfSize(u"Caches/com.example.gone/cache.db"_s, 64 * 1024));
        QVERIFY(mac.library().makeFolder(u"Saved Application State/com.example.gone.savedState"_s));
        QVERIFY(mac.library().writeFile(u"Cookies/com.example.gone.binarycookies"_s, "c"));
        QVERIFY(mac.library().makeFolder(u"HTTPStorages/com.example.gone"_s));
        QVERIFY(mac.library().makeFolder(u"WebKit/com.example.gone"_s));
        QVERIFY(mac.library().makeFolder(u"Containers/com.example.gone"_s));
        QVERIFY(mac.library().makeFolder(u"Application Scripts/com.example.gone"_s));
        // Left alone: the installed vendor, what the workspace finds, ignored families, non-identifiers,
        // hidden names, and folders that are not searched.
        QVERIFY(mac.library().writeFile(u"Preferences/com.vendor.app.helper.plist"_s));
        QVERIFY(mac.library().writeFile(u"Preferences/com.vendor.other.plist"_s));
        QVERIFY(mac.library().writeFile(u"Preferences/com.elsewhere.app.plist"_s));
        QVERIFY(mac.library().writeFile(u"Preferences/com.apple.finder.plist"_s));
        QVERIFY(mac.library().writeFile(u"Preferences/io.sentry.plist.lockfile"_s));
        QVERIFY(mac.library().makeFolder(u"Application Support/group.com.example.gone"_s));
        QVERIFY(mac.library().makeFolder(u"Application Support/Example Editor"_s));
        QVERIFY(mac.library().makeFolder(u"Application Support/.com.example.hidden"_s));
        QVERIFY(mac.library().makeFolder(u"Logs/com.example.gone"_s));
        QVERIFY(mac.library().makeFolder(u"Group Containers/com.example.gone"_s));

        const QList<RelatedFile> found = test::await(OrphanFinder::find());
        // The 64 KiB cache is the largest item and so must come first. The rest is sorted before
        // the comparison, since the order of the smaller ones is not the subject here.
        QCOMPARE(names(found, mac.libraryPath()).first(), u"Caches/com.example.gone"_s);
        QStringList sorted = names(found, mac.libraryPath());
        sorted.sort();
        QCOMPARE(
            sorted,
            (QStringList {u"Application Scripts/com.example.gone"_s, u"Caches/com.example.gone"_s,
                          u"Containers/com.example.gone"_s, u"Cookies/com.example.gone.binarycookies"_s,
                          u"HTTPStorages/com.example.gone"_s, u"Preferences/com.example.gone.plist"_s,
                          u"Saved Application State/com.example.gone.savedState"_s, u"WebKit/com.example.gone"_s}));
        for (const RelatedFile &file : found) {
            // Nothing is selected beforehand: a leftover is a suggestion, and the choice to remove
            // it stays with the user.
            QVERIFY(!file.isSelected);
            QCOMPARE(file.matchConfidence, RelatedFile::MatchConfidence::exact);
            QVERIFY(!file.isAccessRestricted);
            QVERIFY(!file.requiresAdmin);
            QVERIFY(!file.launchAgentLabel);
            QCOMPARE(file.sizeBytes, std::optional<qint64>(DiskUsage::allocatedSize(file.path)));
        }
        // The result is used without a check against `cend()`; the comparison of the full list
        // above has already ended the test if this path is missing.
        const auto preference = std::find_if(found.cbegin(), found.cend(), [](const RelatedFile &file) {
            return file.path.endsWith(u"/Preferences/com.example.gone.plist"_s);
        });
        QCOMPARE(preference->kind, RelatedFile::Kind::preferences);
        QVERIFY(*preference->sizeBytes >= 4096);
        // One lookup for the name shared by the nine folders; the installed vendor needs none.
        QStringList asked = mac.lookup().asked();
        // The list without duplicates shows which names were asked about, the size of the raw list
        // that none was asked about twice. Several folders hold `com.example.gone`, and one answer
        // serves them all.
        asked.removeDuplicates();
        asked.sort();
        QCOMPARE(asked, (QStringList {u"com.elsewhere.app"_s, u"com.example.gone"_s}));
        QCOMPARE(mac.lookup().asked().size(), 2);
    }

    // An installed application whose Info.plist cannot be read keeps its data: the identifiers the
    // damaged file still shows count as installed.
    void aDamagedInfoPlistKeepsItsDataOutOfTheLeftovers_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("XML") << int(PlistFormat::xml);
        QTest::newRow("binary") << int(PlistFormat::binary);
    }
    void aDamagedInfoPlistKeepsItsDataOutOfTheLeftovers()
    {
        QFETCH(int, format);
        MacFixture mac;
        const QString infoPlist = u"Applications/Damaged.app/Contents/Info.plist"_s;
        QVERIFY(mac.root().makeBundle(
            u"Applications/Damaged.app"_s,
            {{u"CFBundleIdentifier"_s, u"com.example.Damaged"_s}, {u"CFBundleName"_s, u"Damaged"_s}},
            PlistFormat(format)));
        QFile file(mac.rootPath() + u'/' + infoPlist);
        QVERIFY(file.resize(file.size() - 40)); // cut short: the end of the XML, the binary trailer
        QVERIFY(mac.library().writeFileOfSize(u"Caches/com.example.Damaged/cache.db"_s, 4096));
        QVERIFY(mac.library().writeFile(u"Preferences/com.example.damaged.plist"_s, "p"));
        // The counterpart: a real leftover of another vendor, which shows that the search still
        // reports something while the damaged application is protected.
        QVERIFY(mac.library().writeFileOfSize(u"Caches/org.elsewhere.gone/cache.db"_s, 4096));

        const QList<InstalledApp> apps = CatalogScan::scanInstalledApps();
        QCOMPARE(apps.size(), 1);
        QCOMPARE(apps.first().name, u"Damaged"_s);
        // The application is listed without an identifier, so its own record cannot protect its
        // data. The set of installed identifiers must still contain the one salvaged from the
        // file, in lower case, and that is what the search relies on.
        QVERIFY(!apps.first().bundleIdentifier);
        QVERIFY(CatalogScan::installedBundleIdentifiers().contains(u"com.example.damaged"_s));
        const QList<RelatedFile> found = test::await(OrphanFinder::find());
        QCOMPARE(names(found, mac.libraryPath()), QStringList {u"Caches/org.elsewhere.gone"_s});
    }

    void lookupsAnsweredFromTheIndexAgreeWithLookupsMadeEachTime()
    {
        MacFixture mac;
        QVERIFY(mac.install(u"Vendor.app"_s, u"com.vendor.app"_s));
        // Found by the workspace only: deeper than the catalogue looks, and among the system's applications.
        QVERIFY(
            mac.root().makeBundle(u"Applications/a/b/c/Deep.app"_s, {{u"CFBundleIdentifier"_s, u"com.deep.app"_s}}));
        QVERIFY(mac.root().makeBundle(u"System/Applications/Tool.app"_s,
                                      {{u"CFBundleIdentifier"_s, u"com.system.tool"_s}}));
        for (int i = 0; i < 30; ++i)
            QVERIFY(mac.library().writeFile(u"Preferences/com.gone%1.app.plist"_s.arg(i)));
        QVERIFY(mac.library().writeFile(u"Preferences/com.deep.app.plist"_s));
        // Reaches the application through a shorter candidate: `com.deep.app.helper` is not
        // installed, but `com.deep.app` is.
        QVERIFY(mac.library().makeFolder(u"Caches/com.deep.app.helper"_s));
        QVERIFY(mac.library().writeFile(u"Preferences/com.system.tool.plist"_s));
        QVERIFY(mac.library().makeFolder(u"Caches/COM.System.Tool"_s));
        // Kept by the vendor rule from the catalogue, since `com.vendor.app` is installed, rather
        // than by an answer of the index.
        QVERIFY(mac.library().writeFile(u"Preferences/com.vendor.other.plist"_s));
        QThread::msleep(250); // so that the index is trusted for its interval

        // Puts the real indexed lookup in place of the fixture's stub for one whole run. The
        // override must live until the awaited search is done, and ends with the call, so each run
        // starts with a new index.
        const auto leftovers = [&mac](std::chrono::milliseconds trustInterval) {
            const platform::ServiceOverride<platform::ApplicationLookup> lookup(
                std::make_unique<platform::IndexedApplicationLookup>(trustInterval));
            QStringList found = names(test::await(OrphanFinder::find()), mac.libraryPath());
            found.sort();
            return found;
        };
        const QStringList fromIndex = leftovers(platform::IndexedApplicationLookup::defaultTrustInterval);
        QCOMPARE(fromIndex, leftovers(0ms)); // every answer after a check of the folders, on the lookup pool
        QStringList expected;
        for (int i = 0; i < 30; ++i)
            expected.append(u"Preferences/com.gone%1.app.plist"_s.arg(i));
        // Sorted as text, `com.gone10` comes before `com.gone2`, so the numeric order of the loop
        // would not match the sorted result.
        expected.sort();
        QCOMPARE(fromIndex, expected);
    }

    void largestFirstAndEqualSizesInTheOrderFound()
    {
        MacFixture mac;
        QVERIFY(mac.library().writeFileOfSize(u"Caches/com.big.cache/blob"_s, 2 * 1024 * 1024));
        QVERIFY(mac.library().writeFileOfSize(u"Preferences/com.small.prefs.plist"_s, 4096));
        QStringList empties;
        // The files are empty, so these 18 items tie on size and only the order of discovery can
        // rank them.
        for (const QString &folder : {u"Application Support"_s, u"Preferences"_s, u"Cookies"_s}) {
            for (int i = 0; i < 6; ++i)
                QVERIFY(mac.library().writeFile(folder + u"/com.empty.item%1"_s.arg(i)));
        }
        // The order in which they are found: the folders in their order, each as the system lists it.
        for (const OrphanLocation &location : OrphanFinder::orphanLocations()) {
            const auto entries = platform::listDirectory(mac.libraryPath() + u'/' + location.folder);
            for (const auto &entry : entries.value_or(QList<platform::DirectoryEntry> {})) {
                // Leaves out the two items with content, which are compared on their own below.
                if (entry.name.startsWith(u"com.empty."_s))
                    empties.append(location.folder + u'/' + entry.name);
            }
        }

        const QStringList found = names(test::await(OrphanFinder::find()), mac.libraryPath());
        QCOMPARE(found.mid(0, 2), (QStringList {u"Caches/com.big.cache"_s, u"Preferences/com.small.prefs.plist"_s}));
        // Equal sizes must keep their order, which calls for a stable sort in the search.
        QCOMPARE(found.mid(2), empties);
    }

    void leftoverLaunchAgents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("reported");

        // No row creates this program, neither on the system nor under the temporary root; that is
        // what makes an agent a leftover here.
        const QString gone = u"/Applications/Gone.app/Contents/MacOS/agent"_s;
        QTest::newRow("program missing") << u"com.example.gone.agent.plist"_s
                                         << encodePlist(agent(u"com.example.gone.agent"_s, gone)) << true;
        QTest::newRow("first argument missing")
            << u"com.example.args.plist"_s
            << encodePlist(agent(u"com.example.args"_s, {}, QStringList {gone, u"--daemon"_s}), PlistFormat::binary)
            << true;
        // The first argument alone would make this a leftover. `Program` names the file that is
        // run, and `/bin/sh` exists, so the agent stays.
        QTest::newRow("program wins over the first argument")
            << u"com.example.both.plist"_s
            << encodePlist(agent(u"com.example.both"_s, u"/bin/sh"_s, QStringList {gone})) << false;
        // This and the next row show that a program counts as present if it exists in either
        // place: `/bin/sh` is on the running system, while `Kept.app` is created under the
        // temporary root only.
        QTest::newRow("program exists on this system")
            << u"com.example.sh.plist"_s << encodePlist(agent(u"com.example.sh"_s, u"/bin/sh"_s)) << false;
        QTest::newRow("program exists under the root")
            << u"com.example.kept.plist"_s
            << encodePlist(agent(u"com.example.kept"_s, u"/Applications/Kept.app/Contents/MacOS/agent"_s)) << false;
        QTest::newRow("program is a folder")
            << u"com.example.folder.plist"_s
            << encodePlist(agent(u"com.example.folder"_s, u"/Applications/Kept.app/Contents/MacOS"_s)) << false;
        // A bare `agent` does not say where to look, so its absence cannot be shown and the agent
        // is kept.
        QTest::newRow("relative program")
            << u"com.example.bare.plist"_s << encodePlist(agent(u"com.example.bare"_s, u"agent"_s)) << false;
        QTest::newRow("no program") << u"com.example.none.plist"_s
                                    << encodePlist(QVariantMap {{u"Label"_s, u"com.example.none"_s}}) << false;
        QTest::newRow("Apple") << u"com.apple.gone.plist"_s << encodePlist(agent(u"com.apple.gone"_s, gone)) << false;
        // The label is lower case in this row too, so it is the file name that has to be
        // recognised in any case.
        QTest::newRow("Apple, any case") << u"COM.APPLE.gone.plist"_s << encodePlist(agent(u"com.apple.gone"_s, gone))
                                         << false;
        // The ending must be `.plist` in lower case, unlike in `candidateKey`, which removes
        // `.PLIST` as well.
        QTest::newRow("not a plist name")
            << u"com.example.gone.PLIST"_s << encodePlist(agent(u"com.example.gone"_s, gone)) << false;
        QTest::newRow("garbage") << u"com.example.garbage.plist"_s << QByteArray("\x01\x02 not a plist") << false;
        // A valid property list whose top level is an array: it parses, but has no keys to read a
        // program from.
        QTest::newRow("not a dictionary") << u"com.example.list.plist"_s << encodePlist(QStringList {gone}) << false;
    }

    void leftoverLaunchAgents()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, reported);

        MacFixture mac;
        QVERIFY(mac.root().writeFile(u"Applications/Kept.app/Contents/MacOS/agent"_s, "#!/bin/sh\n"));
        QVERIFY(mac.library().writeFile(u"LaunchAgents/"_s + name, content));

        const QList<RelatedFile> found = test::await(OrphanFinder::find());
        QCOMPARE(found.size(), reported ? 1 : 0);
        if (!reported)
            return;
        const RelatedFile &file = found.first();
        QCOMPARE(file.path, mac.libraryPath() + u"/LaunchAgents/"_s + name);
        QCOMPARE(file.kind, RelatedFile::Kind::launchAgent);
        // In the reported rows the label equals the file name without its six-character ending, so
        // `com.example.args.plist` must give `com.example.args`.
        QCOMPARE(file.launchAgentLabel, std::optional<QString>(name.chopped(6)));
        QVERIFY(!file.isSelected);
        QCOMPARE(file.matchConfidence, RelatedFile::MatchConfidence::exact);
        QVERIFY(file.sizeBytes.has_value());
        // No identifier of an agent's name is ever looked up.
        QVERIFY(mac.lookup().asked().isEmpty());
    }

    void launchAgentsThatAreNoPlistFiles()
    {
        MacFixture mac;
        const QString gone = u"/Applications/Gone.app/Contents/MacOS/agent"_s;
        QVERIFY(mac.library().makeFolder(u"LaunchAgents/com.example.folder.plist"_s));
        // Opening a FIFO for reading blocks until someone writes to it. The search has to
        // recognise it by its type and leave it unopened, or this test would never finish.
        QVERIFY(
            ::mkfifo(QFile::encodeName(mac.library().path(u"LaunchAgents/com.example.fifo.plist"_s)).constData(), 0644)
            == 0);
        // The target lies in a folder that is not searched, so the link is the one way to reach
        // it.
        QVERIFY(mac.library().writeFile(u"elsewhere/com.example.real.plist"_s,
                                        encodePlist(agent(u"com.example.real"_s, gone))));
        QVERIFY(mac.library().symlink(u"LaunchAgents/com.example.link.plist"_s,
                                      mac.library().path(u"elsewhere/com.example.real.plist"_s)));

        // The link itself is the leftover: it lies in the folder, whatever it points to.
        QCOMPARE(names(test::await(OrphanFinder::find()), mac.libraryPath()),
                 QStringList {u"LaunchAgents/com.example.link.plist"_s});
    }

    void restrictedProgramKeepsTheAgent()
    {
        MacFixture mac;
        QVERIFY(mac.root().writeFile(u"Applications/Hidden.app/Contents/MacOS/agent"_s, "#!/bin/sh\n"));
        // With mode 0700 another user cannot look below `Contents`, so checking the program fails
        // with a refusal instead of reporting that it does not exist. Only the latter may make an
        // agent a leftover.
        QVERIFY(mac.root().setMode(u"Applications/Hidden.app/Contents"_s, 0700));
        QVERIFY(mac.library().writeFile(
            u"LaunchAgents/com.example.hidden.plist"_s,
            encodePlist(
                agent(u"com.example.hidden"_s, mac.root().path(u"Applications/Hidden.app/Contents/MacOS/agent"_s)))));
        // The temporary folder has to be open to the other user, or the child would already be
        // stopped on the way to the plist and `kept` would prove nothing about the program.
        QVERIFY(test::makeTraversableForEveryone(mac.directory()));

        const test::ChildResult child
            = test::runUnprivileged(u"restrictedProgram"_s,
                                    {mac.rootPath(), mac.directory() + u"/home"_s,
                                     mac.library().path(u"LaunchAgents/com.example.hidden.plist"_s)});
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(child.output, QByteArray("kept\n"));
    }

    void aHangingLookupEndsTheLookupsOfTheRun()
    {
        MacFixture mac;
        mac.lookup().setHanging(true);
        // Three vendors, so that no answer about one name could settle another.
        for (const QString &name : {u"com.first.gone"_s, u"com.second.gone"_s, u"com.third.gone"_s})
            QVERIFY(mac.library().writeFile(u"Preferences/"_s + name + u".plist"_s));
        QVERIFY(mac.library().writeFile(u"LaunchAgents/com.example.agent.plist"_s,
                                        encodePlist(agent(u"com.example.agent"_s, u"/Applications/Gone.app/agent"_s))));

        // The budget is far longer than the timeout, so it is the hung lookup that ends the
        // questions and not the deadline.
        const QList<RelatedFile> found = test::await(OrphanFinder::find({.lookupTimeout = 200ms, .scanBudget = 8s}));
        // Nothing that needed a lookup; the agent needed none.
        QCOMPARE(names(found, mac.libraryPath()), QStringList {u"LaunchAgents/com.example.agent.plist"_s});
        // After the first timeout the other two names are not asked about and count as installed,
        // as does the first.
        QCOMPARE(mac.lookup().asked().size(), 1);
        mac.lookup().release();
    }

    void theBudgetEndsTheLookupsOfTheRun()
    {
        MacFixture mac;
        // Twenty lookups of 40 ms, one after another, would take 800 ms, well over the budget of
        // 150 ms below. The timeout of 1 s is longer than the delay, so no single lookup times
        // out.
        mac.lookup().setDelay(40ms);
        for (int i = 0; i < 20; ++i)
            QVERIFY(mac.library().writeFile(u"Preferences/com.vendor%1.gone.plist"_s.arg(i)));

        const QList<RelatedFile> found = test::await(OrphanFinder::find({.lookupTimeout = 1s, .scanBudget = 150ms}));
        const qsizetype asked = mac.lookup().asked().size();
        // The bounds are wide on purpose, as the exact number depends on the speed of the machine:
        // at least one question fits into the budget, and not all twenty do.
        QVERIFY2(asked >= 1 && asked < 20, qPrintable(QString::number(asked)));
        // Every name asked about was not found and is reported; the others count as installed.
        QCOMPARE(found.size(), asked);
    }

    void unusualNamesAndFolders()
    {
        MacFixture mac;
        // `open` below does not create folders, so this one must exist first.
        QVERIFY(mac.library().makeFolder(u"Preferences"_s));
        const QByteArray invalid
            = QFile::encodeName(mac.library().path(u"Preferences/"_s)) + "com.example.\xff\xfe.plist";
        // The bytes `0xff 0xfe` are not valid UTF-8 and cannot be written through a QString path,
        // hence the direct system call.
        const int fd = ::open(invalid.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(mac.library().writeFile(u"Preferences/....."_s));
        // Without its ending the name is `com.example.a..`, whose last parts are empty, so it
        // gives no key.
        QVERIFY(mac.library().writeFile(u"Preferences/com.example.a...plist"_s));
        // Twelve characters and 240 more make 252, just under the usual limit of 255 for a file
        // name. It is a proper identifier and the one item to be reported.
        QVERIFY(mac.library().writeFile(u"Preferences/"_s + u"com.example."_s + QString(240, u'x')));
        // A folder that is a file, and one that is a link to a folder elsewhere.
        QVERIFY(mac.library().writeFile(u"Caches"_s, "not a folder"));
        // The name would qualify as a leftover, so it would show up in the result if the search
        // followed the link made below.
        QVERIFY(mac.library().makeFolder(u"../elsewhere/com.linked.gone"_s));
        QVERIFY(mac.library().symlink(u"Containers"_s, mac.library().path(u"../elsewhere"_s)));
        // Like `Caches` above, a location that cannot be listed must count as empty and must not
        // end the search of the others.
        QVERIFY(mac.library().writeFile(u"LaunchAgents"_s, "not a folder"));

        QStringList found = names(test::await(OrphanFinder::find()), mac.libraryPath());
        found.sort();
        // What a linked folder holds lies elsewhere: it is not a leftover of this Library.
        QCOMPARE(found, (QStringList {u"Preferences/com.example."_s + QString(240, u'x')}));
    }
};

KESTRUNE_TEST_MAIN(OrphanFinderTest)

#include "tst_orphanfinder.moc"
