#include "app/appsettings.h"
#include "app/localization.h"
#include "discovery/relatedfile.h"
#include "support/testmain.h"

using namespace Qt::StringLiterals;
using namespace kestrune;

using Kind = RelatedFile::Kind;

class RelatedFileTest : public QObject
{
    Q_OBJECT

    static RelatedFile record(const QString &path, Kind kind)
    {
        return RelatedFile {path,  kind,         std::nullopt, false, RelatedFile::MatchConfidence::fuzzy,
                            false, std::nullopt, false};
    }

private Q_SLOTS:
    void cleanup() { AppSettings::shared().setLanguage(AppLanguage::english); }

    void namesEveryKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("caseName");
        QTest::addColumn<QString>("textKey");
        QTest::addColumn<QString>("symbol");

        // In declaration order, so that a case slipped in or dropped shows as a shifted row.
        const struct
        {
            const char *caseName, *key, *symbol;
        } rows[] = {
            {"applicationSupport", "kind.applicationSupport", "folder"},
            {"caches", "kind.caches", "archivebox"},
            {"preferences", "kind.preferences", "slider.horizontal.3"},
            {"savedApplicationState", "kind.savedState", "clock.arrow.circlepath"},
            {"logs", "kind.logs", "doc.text"},
            {"launchAgent", "kind.launchAgent", "gearshape.2"},
            {"container", "kind.container", "shippingbox"},
            {"groupContainer", "kind.groupContainer", "shippingbox.fill"},
            {"webKit", "kind.webkit", "globe"},
            {"httpStorages", "kind.httpStorage", "network"},
            {"cookies", "kind.cookies", "birthday.cake"},
            {"applicationScripts", "kind.applicationScripts", "applescript"},
            {"launchDaemon", "kind.launchDaemon", "gearshape.2.fill"},
            {"privilegedHelper", "kind.privilegedHelper", "wrench.and.screwdriver"},
        };
        int index = 0;
        for (const auto &row : rows) {
            QTest::newRow(row.caseName) << Kind(index++) << QString::fromLatin1(row.caseName)
                                        << QString::fromLatin1(row.key) << QString::fromLatin1(row.symbol);
        }
    }

    void namesEveryKind()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, caseName);
        QFETCH(QString, textKey);
        QFETCH(QString, symbol);
        QCOMPARE(kestrune::caseName(kind), caseName);
        QCOMPARE(kestrune::textKey(kind), textKey);
        QCOMPARE(symbolName(kind), symbol);
        QCOMPARE(localizedName(kind), localized(textKey));
        // Every key is in the English table: the name is never the bare key.
        QVERIFY(localizedName(kind) != textKey);
    }

    void namesMatchGrades()
    {
        QCOMPARE(caseName(RelatedFile::MatchConfidence::exact), u"exact"_s);
        QCOMPARE(caseName(RelatedFile::MatchConfidence::fuzzy), u"fuzzy"_s);
    }

    void localizedNameFollowsTheLanguage()
    {
        AppSettings::shared().setLanguage(AppLanguage::english);
        const QString english = localizedName(Kind::webKit);
        const QString symbol = symbolName(Kind::webKit);
        AppSettings::shared().setLanguage(AppLanguage::german);
        QCOMPARE(localizedName(Kind::webKit), u"WebKit-Daten"_s);
        QCOMPARE(localizedName(Kind::httpStorages), u"HTTP-Speicher"_s);
        QVERIFY(localizedName(Kind::webKit) != english);
        QCOMPARE(symbolName(Kind::webKit), symbol);
    }

    void identityIsThePathText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::newRow("file") << u"/Users/a/Library/Preferences/com.example.app.plist"_s
                              << u"/Users/a/Library/Preferences/com.example.app.plist"_s;
        QTest::newRow("folder with a slash")
            << u"/Users/a/Library/Caches/com.example.app/"_s << u"/Users/a/Library/Caches/com.example.app"_s;
        QTest::newRow("not standardised") << u"/Users/a/Library/./Caches/x"_s << u"/Users/a/Library/./Caches/x"_s;
        QTest::newRow("the root") << u"/"_s << u"/"_s;
    }

    void identityIsThePathText()
    {
        QFETCH(QString, path);
        QFETCH(QString, id);
        QCOMPARE(record(path, Kind::caches).id(), id);
        RelatedFile other = record(path, Kind::logs);
        other.sizeBytes = 4096;
        other.isSelected = true;
        other.launchAgentLabel = u"x"_s;
        QCOMPARE(other.id(), record(path, Kind::caches).id());
    }
};

KESTRUNE_TEST_MAIN(RelatedFileTest)
#include "tst_relatedfile.moc"
