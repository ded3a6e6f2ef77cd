/*
 * Checks the texts that stand for a related file: the case name and text key of each listed kind,
 * the names of the match grades, and the id derived from the path. The tables feed their rows to
 * the test method of the same name, and the id checks build their records through one helper that
 * varies nothing but path and kind.
 */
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
        // The braces fill the fields by position, so a field inserted among these in RelatedFile
        // shifts the values here.
        return RelatedFile {path,  kind,         std::nullopt, false, RelatedFile::MatchConfidence::fuzzy,
                            false, std::nullopt, false};
    }

private Q_SLOTS:
    void namesEveryKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("caseName");
        QTest::addColumn<QString>("textKey");

        // In declaration order, so that a case slipped in or dropped shows as a shifted row.
        const struct
        {
            const char *caseName, *key;
        } rows[] = {
            {"applicationSupport", "kind.applicationSupport"},
            {"caches", "kind.caches"},
            {"preferences", "kind.preferences"},
            {"savedApplicationState", "kind.savedState"},
            {"logs", "kind.logs"},
            {"launchAgent", "kind.launchAgent"},
            {"container", "kind.container"},
            {"groupContainer", "kind.groupContainer"},
            {"webKit", "kind.webkit"},
            {"httpStorages", "kind.httpStorage"},
            {"cookies", "kind.cookies"},
            {"applicationScripts", "kind.applicationScripts"},
            {"launchDaemon", "kind.launchDaemon"},
            {"privilegedHelper", "kind.privilegedHelper"},
        };
        // The row number is cast to the kind, which needs enumerators counting up from 0 without
        // gaps: the fourth row is Kind(3) and must be savedApplicationState. Its key,
        // "kind.savedState", shows that a key can't be derived from the case name.
        int index = 0;
        for (const auto &row : rows) {
            QTest::newRow(row.caseName) << Kind(index++) << QString::fromLatin1(row.caseName)
                                        << QString::fromLatin1(row.key);
        }
    }

    void namesEveryKind()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, caseName);
        QFETCH(QString, textKey);
        // The fetched variables hide the functions of the same name, hence the namespace in front.
        QCOMPARE(kestrune::caseName(kind), caseName);
        QCOMPARE(kestrune::textKey(kind), textKey);
    }

    void namesMatchGrades()
    {
        QCOMPARE(caseName(RelatedFile::MatchConfidence::exact), u"exact"_s);
        QCOMPARE(caseName(RelatedFile::MatchConfidence::fuzzy), u"fuzzy"_s);
    }

    void identityIsThePathText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::newRow("file") << u"/Users/a/Library/Preferences/com.example.app.plist"_s
                              << u"/Users/a/Library/Preferences/com.example.app.plist"_s;
        QTest::newRow("folder with a slash")
            << u"/Users/a/Library/Caches/com.example.app/"_s << u"/Users/a/Library/Caches/com.example.app"_s;
        // Only the trailing slash goes; a "." component stays as written, and the root keeps its
        // single slash instead of becoming empty.
        QTest::newRow("not standardised") << u"/Users/a/Library/./Caches/x"_s << u"/Users/a/Library/./Caches/x"_s;
        QTest::newRow("the root") << u"/"_s << u"/"_s;
    }

    void identityIsThePathText()
    {
        QFETCH(QString, path);
        QFETCH(QString, id);
        QCOMPARE(record(path, Kind::caches).id(), id);
        // Differs from the first record in kind, size, tick and label, and must still have the
        // same id.
        RelatedFile other = record(path, Kind::logs);
        other.sizeBytes = 4096;
        other.isSelected = true;
        other.launchAgentLabel = u"x"_s;
        QCOMPARE(other.id(), record(path, Kind::caches).id());
    }
};

KESTRUNE_TEST_MAIN(RelatedFileTest)
#include "tst_relatedfile.moc"
