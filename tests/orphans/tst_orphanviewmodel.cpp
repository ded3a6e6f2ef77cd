/*
 * Runs OrphanViewModel on real files: each test writes leftovers into a temporary Library, then
 * scans, ticks or zaps through the model, and compares its lists, signals and summaries with what
 * is on disk and in the Trash. The Locations and ApplicationLookup overrides exist from init() to
 * cleanup(), so a model has to be created and used between the two. Calls to launch control are
 * observed through a script at bin/launchctl below the test root, whose log toolCalls() reads
 * back.
 */
#include "orphans/orphanviewmodel.h"

#include "orphans/stublookup.h"
#include "platform/locations.h"
#include "support/await.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// An empty label leaves the Label key out instead of storing an empty string. The unload test
// depends on this to get an agent for which no unload call is expected.
QVariantMap agent(const QString &label, const QString &program)
{
    QVariantMap plist {{u"Program"_s, program}};
    if (!label.isEmpty())
        plist.insert(u"Label"_s, label);
    return plist;
}

// Keeps the list's order, so comparing the result checks the order as well as the content. Folders
// are dropped, so two files of the same name would look alike.
QStringList fileNames(const QList<RelatedFile> &files)
{
    QStringList names;
    for (const RelatedFile &file : files)
        names.append(QFileInfo(file.path).fileName());
    return names;
}

// Looks for the exact name in the files folder of the user's Trash. Neither init() nor cleanup()
// empties that folder, so tests that check it must trash names no other test uses, or a leftover
// would satisfy them.
bool isInTrash(const QString &name)
{
    return QFileInfo::exists(test::TestEnvironment::home() + u"/.local/share/Trash/files/"_s + name);
}

} // namespace

class OrphanViewModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so that even without cleanup() the overrides are destroyed before the
    // folder their paths point into.
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;
    std::unique_ptr<platform::ServiceOverride<platform::ApplicationLookup>> m_lookup;

    // Beside the test's Trash, so that moves stay on its volume.
    test::TreeBuilder library() const { return test::TreeBuilder(m_dir->path() + u"/home/Library"_s); }
    // A sibling of the home folder, given to FixedLocations as the file system root; installTool()
    // and toolCalls() meet here.
    test::TreeBuilder root() const { return test::TreeBuilder(m_dir->path() + u"/root"_s); }

    // A stand-in launch control tool that notes its arguments and what LaunchAgents held when it ran.
    bool installTool(int status)
    {
        // Each run logs one line: every argument followed by a space, then the folder's file names
        // joined by spaces. Run with `bootout gui/501/x` while a.plist is present, it adds
        // "bootout gui/501/x a.plist ". The folder path sits in single quotes in the script, so it
        // must not contain one itself.
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s ' \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
                                  "ls '"
            + QFile::encodeName(library().path(u"LaunchAgents"_s))
            + "' | tr '\\n' ' ' >> \"$(dirname \"$0\")/calls\"\n"
              "echo >> \"$(dirname \"$0\")/calls\"\n"
              "exit "
            + QByteArray::number(status) + "\n";
        return root().writeFile(u"bin/launchctl"_s, script) && root().setMode(u"bin/launchctl"_s, 0755);
    }

    // One entry per run of the tool. No log file means the tool never ran, which gives an empty
    // list; skipping empty parts drops the piece after the last newline, so one run does not count
    // as two.
    QStringList toolCalls() const
    {
        QFile file(root().path(u"bin/calls"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Scans and ticks the items with these names.
    bool scanAndTick(OrphanViewModel &model, const QStringList &names)
    {
        test::await(model.scan());
        for (const RelatedFile &file : model.files()) {
            if (names.contains(QFileInfo(file.path).fileName()) && !model.setSelected(file.id(), true))
                return false;
        }
        // Catches a name the scan did not list: with three names and two ticks the sizes differ,
        // and the caller's QVERIFY stops the test before it zaps fewer items than it meant to.
        return model.selectedFiles().size() == names.size();
    }

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, so files and overrides
    // are not carried over from one test to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>(test::TestEnvironment::home() + u"/mac-XXXXXX"_s);
        QVERIFY(m_dir->isValid());
        // The folder must exist first, since root() and the home path are both built from m_dir.
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(root().root(), m_dir->path() + u"/home"_s));
        m_lookup = std::make_unique<platform::ServiceOverride<platform::ApplicationLookup>>(
            std::make_unique<test::StubLookup>());
    }

    void cleanup()
    {
        // Undoes init() in reverse order, with the folder last because the overridden locations
        // lie inside it.
        m_lookup.reset();
        m_locations.reset();
        m_dir.reset();
    }

    void scanFillsTheListUnticked()
    {
        QVERIFY(library().writeFileOfSize(u"Caches/com.example.gone/blob"_s, 64 * 1024));
        QVERIFY(library().writeFile(u"Preferences/com.example.gone.plist"_s, "p"));
        OrphanViewModel model;
        QVERIFY(model.files().isEmpty());
        QVERIFY(!model.isScanning() && !model.isZapping() && !model.hasScanned());
        // The flag's values as it changes, and whether the list was still untouched meanwhile.
        QList<bool> scanningStates;
        QSignalSpy scanning(&model, &OrphanViewModel::isScanningChanged);
        QSignalSpy scanned(&model, &OrphanViewModel::hasScannedChanged);
        QSignalSpy files(&model, &OrphanViewModel::filesChanged);
        // No signal count is negative, so if the scanning signal never came, the later comparison
        // with 0 would fail instead of passing by accident.
        qsizetype listChangesWhenScanningStarted = -1;
        connect(&model, &OrphanViewModel::isScanningChanged, &model, [&] {
            // Reads the property inside the handler, which shows that the value has already
            // changed by the time the signal is sent.
            scanningStates.append(model.isScanning());
            if (scanningStates.size() == 1)
                listChangesWhenScanningStarted = files.size();
        });

        QCoro::Task<> task = model.scan();
        test::await(std::move(task));
        QCOMPARE(scanningStates, (QList<bool> {true, false}));
        QCOMPARE(listChangesWhenScanningStarted, 0);
        QVERIFY(!model.isScanning());
        QVERIFY(model.hasScanned());
        QCOMPARE(fileNames(model.files()), (QStringList {u"com.example.gone"_s, u"com.example.gone.plist"_s}));
        QVERIFY(model.selectedFiles().isEmpty());
        QCOMPARE(model.selectedBytes(), 0);
        // The flag goes on and off, hence two signals. The list is announced once for the whole
        // scan, although it gained two entries.
        QCOMPARE(scanning.size(), 2);
        QCOMPARE(scanned.size(), 1);
        QCOMPARE(files.size(), 1);

        // A second scan replaces the list; the flag that is already set stays silent.
        QVERIFY(QDir(library().path(u"Caches/com.example.gone"_s)).removeRecursively());
        test::await(model.scan());
        QCOMPARE(fileNames(model.files()), QStringList {u"com.example.gone.plist"_s});
        QCOMPARE(scanned.size(), 1);
        QCOMPARE(files.size(), 2);
    }

    void tickingNotifiesTheRowOnlyOnChange()
    {
        QVERIFY(library().writeFileOfSize(u"Caches/com.example.big/blob"_s, 64 * 1024));
        QVERIFY(library().writeFile(u"Preferences/com.example.small.plist"_s, "p"));
        OrphanViewModel model;
        test::await(model.scan());
        QCOMPARE(model.files().size(), 2);
        QSignalSpy rows(&model, &OrphanViewModel::fileChanged);

        // A copy, so its id and size stay at hand for the checks while the model's own entry is
        // ticked.
        const RelatedFile second = model.files().at(1);
        QVERIFY(model.setSelected(second.id(), true));
        // Repeating a tick still returns true: the result says that the item was found, not that
        // anything changed. Only the first call is expected to send a row signal.
        QVERIFY(model.setSelected(second.id(), true));
        QCOMPARE(rows.size(), 1);
        // The signal's argument is the row in files(), here 1 for the second entry.
        QCOMPARE(rows.first().first().toInt(), 1);
        // An unknown id is refused and must leave the selection and its byte total as they were.
        QVERIFY(!model.setSelected(u"/nowhere"_s, true));
        QCOMPARE(fileNames(model.selectedFiles()), QStringList {u"com.example.small.plist"_s});
        // A size is optional; an unknown one is counted as 0 in the expected totals.
        QCOMPARE(model.selectedBytes(), second.sizeBytes.value_or(0));

        QVERIFY(model.setSelected(model.files().at(0).id(), true));
        QCOMPARE(model.selectedBytes(), model.files().at(0).sizeBytes.value_or(0) + second.sizeBytes.value_or(0));
        // The second row was ticked before the first, yet the selection comes back in list order,
        // not in the order of ticking.
        QCOMPARE(fileNames(model.selectedFiles()), (QStringList {u"com.example.big"_s, u"com.example.small.plist"_s}));
    }

    void zapMovesTheTickedAndKeepsWhatFailed()
    {
        // Sizes step down from 256 KiB to a single byte, in the same order in which the list and
        // the results are expected below.
        QVERIFY(library().writeFileOfSize(u"Caches/com.example.one/blob"_s, 256 * 1024));
        QVERIFY(library().writeFileOfSize(u"Application Support/com.example.two/data"_s, 128 * 1024));
        QVERIFY(library().writeFileOfSize(u"Preferences/com.example.three.plist"_s, 64 * 1024));
        QVERIFY(library().writeFile(u"Preferences/com.example.unticked.plist"_s, "u"));
        OrphanViewModel model;
        QVERIFY(scanAndTick(model, {u"com.example.one"_s, u"com.example.two"_s, u"com.example.three.plist"_s}));
        // Gone before the move: the Trash cannot take it.
        QVERIFY(QDir(library().path(u"Application Support/com.example.two"_s)).removeRecursively());
        // Created after the scan and the ticks, so that their signals are not counted with those
        // of the zap.
        QSignalSpy files(&model, &OrphanViewModel::filesChanged);
        QSignalSpy zapping(&model, &OrphanViewModel::isZappingChanged);

        QCoro::Task<OrphanViewModel::Summary> task = model.zap();
        // A QCoro task starts running when it is called, up to its first suspension. The flag is
        // therefore already set here, before anything awaits the task.
        QVERIFY(model.isZapping());
        const OrphanViewModel::Summary summary = test::await(std::move(task));
        QCOMPARE(summary.succeeded, 2);
        QCOMPARE(summary.failed, 1);
        // One result per ticked item, in list order; the failed one says why.
        QStringList results;
        // Folds each result into one line, with "-" for no error, so that a single comparison
        // covers outcome, name, reason and order.
        for (const RemovalResult &result : summary.results) {
            results.append(caseName(result.outcome) + u' ' + QFileInfo(result.path).fileName() + u": "_s
                           + result.error.value_or(u"-"_s));
        }
        QCOMPARE(results,
                 (QStringList {u"moved com.example.one: -"_s,
                               u"failed com.example.two: \u201Ccom.example.two\u201D couldn\u2019t be moved "
                               "to the Trash because it doesn\u2019t exist."_s,
                               u"moved com.example.three.plist: -"_s}));
        QVERIFY(!model.isZapping());
        QCOMPARE(zapping.size(), 2);
        // One change for the whole batch, not one per moved item.
        QCOMPARE(files.size(), 1);
        QCOMPARE(fileNames(model.files()), (QStringList {u"com.example.two"_s, u"com.example.unticked.plist"_s}));
        // The failed item stays in the list and keeps its tick, while the file that was never
        // ticked stays unticked.
        QVERIFY(model.files().at(0).isSelected);
        QVERIFY(!model.files().at(1).isSelected);

        QVERIFY(isInTrash(u"com.example.one"_s));
        QVERIFY(isInTrash(u"com.example.three.plist"_s));
        // Presence in the Trash alone would also be true of a copy, so the originals have to be
        // gone as well.
        QVERIFY(!QFileInfo::exists(library().path(u"Caches/com.example.one"_s)));
        QVERIFY(!QFileInfo::exists(library().path(u"Preferences/com.example.three.plist"_s)));
        QVERIFY(QFileInfo::exists(library().path(u"Preferences/com.example.unticked.plist"_s)));
    }

    void zapUnloadsLabelledAgentsFirstAndMovesThemAnyway()
    {
        // The tool reports failure with status 1. Both agents must be moved all the same, and
        // neither may count as failed.
        QVERIFY(installTool(1));
        const QString gone = u"/Applications/Gone.app/Contents/MacOS/agent"_s;
        QVERIFY(
            library().writePlist(u"LaunchAgents/com.example.labelled.plist"_s, agent(u"com.example.labelled"_s, gone)));
        QVERIFY(library().writePlist(u"LaunchAgents/com.example.unlabelled.plist"_s, agent({}, gone)));
        OrphanViewModel model;
        QVERIFY(scanAndTick(model, {u"com.example.labelled.plist"_s, u"com.example.unlabelled.plist"_s}));

        const OrphanViewModel::Summary summary = test::await(model.zap());
        QCOMPARE(summary.succeeded, 2);
        QCOMPARE(summary.failed, 0);
        QCOMPARE(summary.results.size(), 2);
        QVERIFY(model.files().isEmpty());
        QVERIFY(isInTrash(u"com.example.labelled.plist"_s));
        QVERIFY(isInTrash(u"com.example.unlabelled.plist"_s));
        // One unload, for the labelled agent, while its plist was still in place.
        const QStringList calls = toolCalls();
        QCOMPARE(calls.size(), 1);
        // The space after the label comes from the script's printf and marks the end of that
        // argument, so a longer label with the same beginning would not match. For user 501 the
        // line starts with "bootout gui/501/com.example.labelled ".
        QVERIFY2(calls.first().startsWith(u"bootout gui/%1/com.example.labelled "_s.arg(::getuid())),
                 qPrintable(calls.first()));
        // The folder listing follows the arguments in the logged line. Finding the file name there
        // shows that the unload ran before the move.
        QVERIFY2(calls.first().contains(u"com.example.labelled.plist"_s), qPrintable(calls.first()));
    }

    void zapWithNothingTickedChangesNothing()
    {
        QVERIFY(library().writeFile(u"Preferences/com.example.gone.plist"_s, "p"));
        OrphanViewModel model;
        test::await(model.scan());
        const QList<RelatedFile> before = model.files();
        // Watches from after the scan. With nothing ticked, even the zapping flag must not switch
        // on and off, so both spies have to stay empty.
        QSignalSpy files(&model, &OrphanViewModel::filesChanged);
        QSignalSpy zapping(&model, &OrphanViewModel::isZappingChanged);

        QCOMPARE(test::await(model.zap()), (OrphanViewModel::Summary {0, 0}));
        QCOMPARE(fileNames(model.files()), fileNames(before));
        QVERIFY(files.isEmpty());
        QVERIFY(zapping.isEmpty());
        QVERIFY(QFileInfo::exists(library().path(u"Preferences/com.example.gone.plist"_s)));
    }

    void aModelGoneMidwayLetsTheMovesFinish()
    {
        QVERIFY(library().writeFile(u"Preferences/com.example.first.plist"_s, "1"));
        QVERIFY(library().writeFile(u"Preferences/com.example.second.plist"_s, "2"));
        auto model = std::make_unique<OrphanViewModel>();
        QVERIFY(scanAndTick(*model, {u"com.example.first.plist"_s, u"com.example.second.plist"_s}));

        QCoro::Task<OrphanViewModel::Summary> task = model->zap();
        // Destroys the model while its zap is suspended. The caller still owns the task, so from
        // here on the coroutine must finish its moves and its summary without touching the model.
        model.reset();
        const OrphanViewModel::Summary summary = test::await(std::move(task));
        QCOMPARE(summary.succeeded, 2);
        QCOMPARE(summary.failed, 0);
        QCOMPARE(summary.results.size(), 2);
        QVERIFY(isInTrash(u"com.example.first.plist"_s));
        QVERIFY(isInTrash(u"com.example.second.plist"_s));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a source file; without
// it the meta-object code would be missing.
KESTRUNE_TEST_MAIN(OrphanViewModelTest)

#include "tst_orphanviewmodel.moc"
