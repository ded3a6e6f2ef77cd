// Generates the default sample Mac and checks, through Kestrune's own services, that every screen
// finds what the generator planted: the catalogue lists every application, the finder reports each
// application's items with the values the manifest expects, and the leftovers search reports the
// leftovers and none of the names that must be kept.
#include "catalogue/catalogscan.h"
#include "discovery/relatedfilesfinder.h"
#include "orphans/orphanfinder.h"
#include "platform/locations.h"
#include "support/await.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// A JSON null, a missing key and any other non-string value all become nullopt, while "" stays an
// optional holding an empty string. The comparison with launchAgentLabel therefore tells "no
// label" from "empty label".
std::optional<QString> optionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

class SampleMacServicesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Filled once in initTestCase and read by the later slots. Its paths are relative to the
    // sample folder, so they must go through full() before being compared with what the services
    // return.
    QJsonObject m_manifest;
    // Kept as a member so that the override lasts across all the slots. Members are destroyed in
    // reverse order, so it goes before m_folder deletes the tree it points into.
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;

    QString full(const QString &relative) const { return m_folder.path() + u"/sample/"_s + relative; }

private Q_SLOTS:
    // Qt Test runs this slot before the others and skips them if it fails, so they can rely on the
    // manifest and the override.
    void initTestCase()
    {
        const QString sample = m_folder.path() + u"/sample"_s;
        QProcess generator;
        generator.start(QCoreApplication::applicationDirPath() + u"/kestrune-sample-mac"_s, {sample});
        // Also returns false when the generator could not be started, for example because it was
        // not built beside this test. The limit is two minutes, given in milliseconds.
        QVERIFY(generator.waitForFinished(120000));
        QCOMPARE(generator.exitCode(), 0);
        QFile manifest(sample + u"/manifest.json"_s);
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        m_manifest = QJsonDocument::fromJson(manifest.readAll()).object();
        // Malformed JSON parses to a null document with an empty object. Without this check the
        // loops over the manifest would run zero times.
        QVERIFY(!m_manifest.isEmpty());
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(full(u"root"_s), full(u"home"_s)));
    }

    void catalogueListsEveryApplication()
    {
        QSet<QString> expected;
        for (const QJsonValue &entry : m_manifest.value(u"applications"_s).toArray()) {
            const QJsonObject app = entry.toObject();
            expected.insert(full(app.value(u"path"_s).toString()));
        }
        QSet<QString> listed;
        const QList<InstalledApp> apps = CatalogScan::scanInstalledApps();
        for (const InstalledApp &app : apps)
            listed.insert(app.path);
        QCOMPARE(listed, expected);
        // The sets hide repeats: one path listed twice gives a set of one but a list of two, and
        // fails here.
        QCOMPARE(qsizetype(listed.size()), apps.size());
        for (const QJsonValue &entry : m_manifest.value(u"unlisted"_s).toArray())
            QVERIFY(!listed.contains(full(entry.toObject().value(u"path"_s).toString())));
    }

    void finderReportsThePlantedItems()
    {
        QHash<QString, QJsonObject> planned;
        for (const QJsonValue &entry : m_manifest.value(u"applications"_s).toArray()) {
            const QJsonObject app = entry.toObject();
            planned.insert(full(app.value(u"path"_s).toString()), app);
        }
        QSet<RelatedFile::Kind> kindsSeen;
        int applicationsWithEveryKind = 0;
        const QList<InstalledApp> apps = CatalogScan::scanInstalledApps();
        for (const InstalledApp &app : apps) {
            // An application the manifest does not know gets an empty plan, so its expected count
            // stays 0 and anything found for it fails the size check.
            const QJsonObject plan = planned.value(app.path);
            const QList<RelatedFile> found = test::await(RelatedFilesFinder::find(app));
            // Items sharing an id collapse to one entry here but still count in found.size(), so a
            // duplicate fails the size check at the end.
            QHash<QString, RelatedFile> byPath;
            QSet<RelatedFile::Kind> kinds;
            for (const RelatedFile &file : found) {
                byPath.insert(file.id(), file);
                kinds.insert(file.kind);
            }
            kindsSeen.unite(kinds);
            // Counts an application only if it alone produced all 14 kinds. The check on kindsSeen
            // below uses the same number, so the two must change together.
            applicationsWithEveryKind += kinds.size() == 14 ? 1 : 0;

            int expectedCount = 0;
            for (const QJsonValue &itemValue : plan.value(u"relatedFiles"_s).toArray()) {
                const QJsonObject item = itemValue.toObject();
                const QString path = full(item.value(u"path"_s).toString());
                const QString match = item.value(u"match"_s).toString();
                // These entries are planted as decoys: the finder must leave them out, and they do
                // not add to expectedCount. With five matching entries and one decoy, exactly five
                // items are expected.
                if (match == u"none"_s) {
                    QVERIFY2(!byPath.contains(path), qPrintable(app.name + u" must not match "_s + path));
                    continue;
                }
                ++expectedCount;
                QVERIFY2(byPath.contains(path), qPrintable(app.name + u" misses "_s + path));
                // operator[] would insert a default item for an unknown path, so the contains
                // check has to come first.
                const RelatedFile &file = byPath[path];
                QCOMPARE(caseName(file.kind), item.value(u"kind"_s).toString());
                QCOMPARE(file.isSelected, item.value(u"isSelected"_s).toBool());
                QCOMPARE(caseName(file.matchConfidence), match);
                QCOMPARE(file.requiresAdmin, item.value(u"requiresAdmin"_s).toBool());
                QCOMPARE(file.launchAgentLabel, optionalText(item.value(u"launchAgentLabel"_s)));
                QCOMPARE(caseName(file.foundBy), item.value(u"foundBy"_s).toString());
                QVERIFY(!file.isAccessRestricted);
                QVERIFY(file.sizeBytes.has_value());
            }
            QStringList planted;
            for (const QJsonValue &itemValue : plan.value(u"relatedFiles"_s).toArray())
                planted.append(full(itemValue.toObject().value(u"path"_s).toString()));
            // Only used for the failure message: names the items whose paths appear nowhere in
            // this application's plan.
            QStringList extra;
            for (const RelatedFile &file : found) {
                if (!planted.contains(file.id()))
                    extra.append(file.id());
            }
            QVERIFY2(found.size() == expectedCount,
                     qPrintable(app.name + u": more items than planted: "_s + extra.join(u", "_s)));
        }
        QCOMPARE(kindsSeen.size(), 14);
        // The union above may be gathered from several applications; this asks for at least one
        // that shows every kind by itself.
        QVERIFY(applicationsWithEveryKind >= 1);
    }

    void leftoversAreReportedAndKeptNamesAreNot()
    {
        QHash<QString, QJsonObject> leftovers;
        for (const QJsonValue &entry : m_manifest.value(u"leftovers"_s).toArray())
            leftovers.insert(full(entry.toObject().value(u"path"_s).toString()), entry.toObject());
        // A floor on the manifest itself, so that a nearly empty list cannot make the comparisons
        // below pass with little to compare.
        QVERIFY(leftovers.size() >= 10);

        const QList<RelatedFile> found = test::await(OrphanFinder::find());
        QSet<QString> reported;
        for (const RelatedFile &file : found) {
            reported.insert(file.id());
            QVERIFY2(leftovers.contains(file.id()), qPrintable(u"not a planted leftover: "_s + file.id()));
            QCOMPARE(caseName(file.kind), leftovers[file.id()].value(u"kind"_s).toString());
            QVERIFY(!file.isSelected);
        }
        // Each reported id was already found among the leftovers, so equal sizes mean that the two
        // sets are the same and nothing was missed.
        QCOMPARE(reported.size(), leftovers.size());
        for (const QJsonValue &entry : m_manifest.value(u"kept"_s).toArray())
            QVERIFY(!reported.contains(full(entry.toObject().value(u"path"_s).toString())));
        // Requires largest first. Equal neighbours are allowed, and an unknown size counts as 0,
        // so it may not stand before an item with a positive size.
        for (qsizetype i = 1; i < found.size(); ++i)
            QVERIFY(found.at(i - 1).sizeBytes.value_or(0) >= found.at(i).sizeBytes.value_or(0));
    }
};

KESTRUNE_TEST_MAIN(SampleMacServicesTest)
#include "tst_samplemacservices.moc"
