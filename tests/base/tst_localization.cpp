/*
 * Checks the text layer in two ways: with small tables written to a temporary folder, and with the
 * tables found through the regular resources service. The first group covers the parser, the
 * format function and the lookup, which goes from the chosen language to English and then to the
 * key itself. The second group compares the Italian, French, German and Spanish tables with the
 * English one and pins chosen wordings. Resources, the bundle cache and the current language are
 * shared by the whole process, so a test that swaps the resources clears the cache as well, and
 * cleanup() puts all three back.
 */
#include "base/appsettings.h"
#include "base/localization.h"
#include "base/stringstable.h"
#include "base/textformat.h"
#include "platform/resources.h"
#include "support/testmain.h"
#include "support/treebuilder.h"

#include <QDir>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace kestrune;

using Table = QHash<QString, QString>;
// The macro takes one argument, and the comma in QHash<QString, QString> would split it in two;
// hence the alias. QTest::addColumn needs the type to be known as a metatype.
Q_DECLARE_METATYPE(Table)

namespace {

// The conversions of a format, by argument position: "%1$@ %2$d" and "%@ %d" both give "@d".
QString conversionSignature(const QString &format)
{
    // Matches an optional one-digit position, up to two length letters and the type. "%%" is
    // matched too, so that its second percent sign cannot begin a conversion: in "100%%d" the pair
    // is consumed and the "d" stays plain text.
    static const QRegularExpression conversion(u"%(?:(\\d)\\$)?l{0,2}([@diu%])"_s);
    QMap<int, QChar> byPosition;
    int sequential = 0;
    for (const auto &match : conversion.globalMatch(format)) {
        const QChar type = match.captured(2).at(0);
        if (type == u'%')
            continue;
        // Only conversions without a number advance the counter. In "%2$d %1$@" the first gives
        // position 1 and the second position 0; the map sorts by position, so the signature is
        // "@d". An argument used twice fills one place and is counted once.
        const int position = match.captured(1).isEmpty() ? sequential++ : match.captured(1).toInt() - 1;
        // The integer types fold into "d", so a translation may write %lld where English has %d
        // and still match.
        byPosition.insert(position, type == u'@' ? u'@' : u'd');
    }
    QString signature;
    for (QChar type : std::as_const(byPosition))
        signature.append(type);
    return signature;
}

// Reads from whichever resources service is current, so it needs to run without the test override.
// A file that cannot be opened and one that does not parse both give an empty table, which the
// callers turn into a failure.
Table shippedTable(const QString &code)
{
    const QString path
        = platform::Resources::instance().resourcesPath() + u'/' + code + u".lproj/Localizable.strings"_s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseStringsTable(file.readAll()).value_or(Table {});
}

} // namespace

// The temporary folder lives as long as the test object and cleanup() does not empty it, so tables
// written by one test are still there for the next. Tests that need a table to be absent rely on a
// language that no earlier test has written, such as German in missingFolderIsSearchedAgain().
class LocalizationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_resources;
    // Holds the replacement service while a test needs it; resetting the pointer brings the
    // previous service back. It is declared after the folder, so it is destroyed before the folder
    // is removed.
    std::unique_ptr<platform::ServiceOverride<platform::Resources>> m_override;

    // A failing QVERIFY returns from this helper only: the test is marked as failed, but the
    // calling slot runs on.
    void writeTable(const QString &code, const QByteArray &content)
    {
        QVERIFY(test::TreeBuilder(m_resources.path()).writeFile(code + u".lproj/Localizable.strings"_s, content));
    }

    // The cache is cleared once the override is in place, so a bundle looked up in another folder
    // cannot answer for the temporary one.
    void useTestResources()
    {
        m_override = std::make_unique<platform::ServiceOverride<platform::Resources>>(
            std::make_unique<platform::FixedResources>(m_resources.path()));
        detail::resetLanguageBundleCache();
    }

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, failed ones included. The
    // override goes first and the cache second, so nothing found in the temporary folder outlives
    // the test.
    void cleanup()
    {
        m_override.reset();
        detail::resetLanguageBundleCache();
        AppSettings::shared().setLanguage(AppLanguage::english);
    }

    void parsesTables_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Table>("expected");
        QTest::newRow("entries and comments")
            << QByteArray("/* block\n comment */\n\"a.b\" = \"Hello\";\n// line comment\n\"c\"=\"World\" ;")
            << Table {{u"a.b"_s, u"Hello"_s}, {u"c"_s, u"World"_s}};
        // After C++ unescaping the table holds \" twice, then \\, \n, \t and \U00E9. The parser
        // has to turn these into quotes, one backslash, a line feed, a tab and the character with
        // that four-digit hex code.
        QTest::newRow("escapes") << QByteArray("\"k\" = \"say \\\"hi\\\"\\\\\\n\\tnext\\U00E9\";")
                                 << Table {{u"k"_s, u"say \"hi\"\\\n\tnext\u00E9"_s}};
        // The literal is split because a C++ hex escape takes as many hex digits as follow: the
        // "a" of "ais" would otherwise become part of \xA7.
        QTest::newRow("UTF-8 text and BOM") << QByteArray("\xEF\xBB\xBF\"k\" = \"Fran\xC3\xA7"
                                                          "ais\";")
                                            << Table {{u"k"_s, u"Fran\u00E7ais"_s}};
        // The length is given because the text contains zero bytes, at the first of which a plain
        // C string would end. It is 2 bytes of byte order mark plus 8 little-endian characters of
        // 2 bytes, 18 in all.
        QTest::newRow("UTF-16 with BOM") << QByteArray("\xFF\xFE\"\0k\0\"\0=\0\"\0v\0\"\0;\0", 18)
                                         << Table {{u"k"_s, u"v"_s}};
        // No content is a valid table without entries, not a parse failure.
        QTest::newRow("empty file") << QByteArray() << Table {};
        QTest::newRow("later entry wins") << QByteArray("\"k\" = \"1\"; \"k\" = \"2\";") << Table {{u"k"_s, u"2"_s}};
        QTest::newRow("multi-line value")
            << QByteArray("\"k\" = \"line1\nline2\";") << Table {{u"k"_s, u"line1\nline2"_s}};
    }
    void parsesTables()
    {
        QFETCH(QByteArray, content);
        QFETCH(Table, expected);
        // The presence check comes before the dereference, since QVERIFY leaves the function when
        // the optional is empty.
        const auto table = parseStringsTable(content);
        QVERIFY(table.has_value());
        QCOMPARE(*table, expected);
    }

    // One mistake refuses the whole table. The last row shows it: its first entry is complete, yet
    // the stray brace after it leaves no result at all.
    void refusesMalformedTables_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing semicolon") << QByteArray("\"k\" = \"v\"");
        QTest::newRow("unterminated string") << QByteArray("\"k\" = \"v;");
        QTest::newRow("unterminated comment") << QByteArray("/* \"k\" = \"v\";");
        QTest::newRow("unknown escape") << QByteArray("\"k\" = \"\\q\";");
        QTest::newRow("short unicode escape") << QByteArray("\"k\" = \"\\U12\";");
        QTest::newRow("bad hex digit") << QByteArray("\"k\" = \"\\U12G4\";");
        QTest::newRow("no equals sign") << QByteArray("\"k\" \"v\";");
        // \xC3 announces a two-byte sequence, but \x28 is an opening parenthesis and not a
        // continuation byte.
        QTest::newRow("invalid UTF-8") << QByteArray("\"k\" = \"\xC3\x28\";");
        QTest::newRow("stray characters") << QByteArray("\"k\" = \"v\"; }");
    }
    void refusesMalformedTables()
    {
        QFETCH(QByteArray, content);
        QVERIFY(!parseStringsTable(content).has_value());
    }

    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << u"Uninstall %@?"_s << u"Uninstall Foo?"_s;
        QTest::newRow("text and number") << u"%@ has %d items"_s << u"Foo has 3 items"_s;
        QTest::newRow("positional") << u"%2$d items in %1$@"_s << u"3 items in Foo"_s;
        QTest::newRow("long long") << u"%lld"_s << u"Foo"_s; // a text for %d is inserted as it is
        QTest::newRow("percent") << u"100%% %@"_s << u"100% Foo"_s;
        QTest::newRow("missing argument kept") << u"%@ %d %@"_s << u"Foo 3 %@"_s;
        // The unknown %s uses up no argument, so the %@ after it still receives the first one,
        // "Foo".
        QTest::newRow("unknown conversion kept") << u"%s %@"_s << u"%s Foo"_s;
        QTest::newRow("trailing percent") << u"50%"_s << u"50%"_s;
        QTest::newRow("position out of range") << u"%9$@"_s << u"%9$@"_s;
    }
    void formats()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // Each row gets the same two arguments, "Foo" at position 1 and 3 at position 2. "%2$d
        // items in %1$@" therefore reads "3 items in Foo", while a third conversion or position 9
        // finds nothing and stays as written.
        QCOMPARE(formatText(format, {u"Foo"_s, 3}), expected);
    }

    void fallsBackToEnglishThenToTheKey()
    {
        // The tables differ key by key: "both" is translated, "only.english" is missing from
        // Spanish, and "same" has a Spanish value equal to its key. "updates.check" is in neither
        // table, so the key itself comes back.
        writeTable(u"en"_s, "\"only.english\" = \"English text\"; \"both\" = \"Both EN\"; \"same\" = \"Same EN\";");
        writeTable(u"es"_s, "\"both\" = \"Ambos\"; \"same\" = \"same\";");
        useTestResources();
        AppSettings::shared().setLanguage(AppLanguage::spanish);
        QCOMPARE(localized(u"both"_s), u"Ambos"_s);
        QCOMPARE(localized(u"only.english"_s), u"English text"_s);
        QCOMPARE(localized(u"same"_s), u"Same EN"_s); // a translation equal to its key counts as missing
        QCOMPARE(localized(u"updates.check"_s), u"updates.check"_s);
    }

    void missingFolderIsSearchedAgain()
    {
        writeTable(u"en"_s, "\"k\" = \"English\";");
        useTestResources();
        QVERIFY(!languageBundle(AppLanguage::german));
        AppSettings::shared().setLanguage(AppLanguage::german);
        QCOMPARE(localized(u"k"_s), u"English"_s);
        // The cache is deliberately not reset here. The earlier lookup found no German folder, and
        // the checks below pass only if that miss was not remembered.
        writeTable(u"de"_s, "\"k\" = \"Deutsch\";");
        QVERIFY(languageBundle(AppLanguage::german));
        QCOMPARE(localized(u"k"_s), u"Deutsch"_s);
    }

    void malformedTableCountsAsUnopenable()
    {
        writeTable(u"en"_s, "\"k\" = \"English\";");
        // The table text contains a backslash followed by "x", an escape the parser does not know.
        // One bad entry makes French unavailable as a whole, so the lookup goes on to English.
        writeTable(u"fr"_s, "\"k\" = \"Fran\\xais\";");
        useTestResources();
        QVERIFY(!languageBundle(AppLanguage::french));
        AppSettings::shared().setLanguage(AppLanguage::french);
        QCOMPARE(localized(u"k"_s), u"English"_s);
    }

    void specialFilesAreNotRead()
    {
        // mkfifo creates only the last part of a path, so the folder has to exist first.
        QVERIFY(QDir().mkpath(m_resources.path() + u"/it.lproj"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(m_resources.path() + u"/it.lproj/Localizable.strings"_s).constData(), 0600),
                 0);
        useTestResources();
        QVERIFY(!languageBundle(AppLanguage::italian)); // a FIFO would block a reader; it is never opened
    }

    void countedTexts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << u"0 items"_s;
        QTest::newRow("1") << qint64(1) << u"One item"_s;
        QTest::newRow("2") << qint64(2) << u"2 items"_s;
    }
    // The function appends ".singular" or ".plural" to the key it is given. Only 1 takes the
    // singular, which here has no placeholder; 0 takes the plural and gives "0 items".
    void countedTexts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        writeTable(u"en"_s, "\"fda.prompt.singular\" = \"One item\"; \"fda.prompt.plural\" = \"%d items\";");
        useTestResources();
        QCOMPARE(countedText(u"fda.prompt"_s, count), expected);
    }

    void shippedTablesHoldEveryKey()
    {
        QFile required(QFINDTESTDATA("requiredtextkeys.txt"));
        QVERIFY(required.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList keys = QString::fromUtf8(required.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Guards against a truncated list, with which the loop below would pass while checking
        // next to nothing.
        QVERIFY(keys.size() > 100);

        const Table english = shippedTable(u"en"_s);
        QVERIFY(!english.isEmpty());
        for (const QString &key : std::as_const(keys))
            QVERIFY2(english.contains(key), qPrintable(u"English lacks "_s + key));
        for (const QString &code : {u"it"_s, u"fr"_s, u"de"_s, u"es"_s}) {
            const Table table = shippedTable(code);
            QVERIFY2(!table.isEmpty(), qPrintable(code));
            // QHash returns its keys in no fixed order, so both lists are sorted before the
            // comparison. It fails for a missing key as well as for an extra one.
            QStringList mine = table.keys(), reference = english.keys();
            mine.sort();
            reference.sort();
            QCOMPARE(mine, reference);
            for (auto it = table.cbegin(); it != table.cend(); ++it) {
                // The lookup treats a value equal to its key as missing, so such an entry would
                // show English text to the user.
                QVERIFY2(it.value() != it.key(), qPrintable(code + u": "_s + it.key()));
                // Compares arguments by position, not by order in the sentence: "%2$d items in
                // %1$@" agrees with "%@ has %d items", since both give "@d".
                QVERIFY2(conversionSignature(it.value()) == conversionSignature(english.value(it.key())),
                         qPrintable(code + u": placeholders of "_s + it.key()));
            }
        }
    }

    void shippedWording_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QString>("never"); // a reading that misleads; empty: none
        // Names each row after its code and key, so a failure points at the entry. Without a
        // fourth argument the row has no forbidden text.
        const auto row = [](const char *code, const char *key, const QString &says, const QString &never = {}) {
            QTest::addRow("%s %s", code, key) << QString::fromLatin1(code) << QString::fromLatin1(key) << says << never;
        };
        // Everything is moved to the Trash; nothing is freed until the Trash is emptied.
        row("en", "relatedfiles.total", u"%@ will be moved to the Trash"_s, u"freed"_s);
        row("it", "relatedfiles.total", u"spostati nel Cestino"_s, u"liberat"_s);
        row("fr", "relatedfiles.total", u"placés dans la Corbeille"_s, u"libér"_s);
        row("de", "relatedfiles.total", u"in den Papierkorb gelegt"_s, u"freigegeben"_s);
        row("es", "relatedfiles.total", u"a la Papelera"_s, u"liberar"_s);
        // Files are moved ("verschoben"), not set in motion ("bewegt").
        row("de", "orphans.done.partial", u"verschoben"_s, u"bewegt"_s);
        row("de", "releaseNotes.v0_4_0.entry.admin", u"verschoben"_s, u"bewegt"_s);
        row("de", "releaseNotes.v0_4_0.entry.finder", u"verschoben"_s, u"bewegt"_s);
        row("de", "releaseNotes.v0_2_1.entry.security", u"verschoben"_s, u"bewegt"_s);
        row("de", "releaseNotes.v0_1_0.entry.launchAgents", u"vor dem Verschieben"_s, u"Bewegen"_s);
        row("de", "updates.checking", u"Es wird nach Updates gesucht \u2026"_s);
        // Launch agents are unloaded, not downloaded.
        row("es", "relatedfiles.launchAgentBootoutFailed.message", u"desactivar"_s, u"descargar"_s);
        row("es", "releaseNotes.v0_1_0.entry.launchAgents", u"se desactivan"_s, u"descargan"_s);
        row("it", "onboarding.done.description", u"trascinane una"_s, u"trascinala"_s);
        row("it", "updates.available.message", u"Hai la versione"_s, u"Tu hai"_s);
        row("it", "running.title", u"ancora"_s);
        row("fr", "running.title", u"toujours"_s);
        row("es", "running.title", u"todav\u00EDa"_s);
        row("it", "fda.prompt.singular", u"senza l\u2019Accesso completo"_s);
        row("it", "fda.prompt.plural", u"senza l\u2019Accesso completo"_s);
        // Leftovers are residues, not food left on the plate.
        row("fr", "orphans.toolbar", u"R\u00E9sidus"_s, u"Reste"_s);
        row("fr", "orphans.title", u"R\u00E9sidus"_s, u"Reste"_s);
        row("fr", "orphans.scanning", u"r\u00E9sidus"_s, u"reste"_s);
        row("fr", "orphans.empty.title", u"r\u00E9sidu"_s, u"reste"_s);
        row("fr", "releaseNotes.v0_4_0.title", u"R\u00E9sidus"_s, u"Reste"_s);
    }
    void shippedWording()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QFETCH(QString, says);
        QFETCH(QString, never);
        // A missing table or key gives an empty string here, which then fails the check for the
        // required words.
        const QString text = shippedTable(code).value(key);
        QVERIFY2(text.contains(says), qPrintable(text));
        // Every string contains the empty string, so a row without a forbidden text has to skip
        // this. The required words must match in case, whereas the forbidden ones are found in any
        // case: "Reste" also catches "reste".
        if (!never.isEmpty())
            QVERIFY2(!text.contains(never, Qt::CaseInsensitive), qPrintable(text));
    }

    void shippedTablesAreTranslated()
    {
        // No override is active, so these lookups use the same tables as shippedTable(). Switching
        // the language takes effect at the next lookup.
        AppSettings::shared().setLanguage(AppLanguage::german);
        QCOMPARE(localized(u"common.cancel"_s), u"Abbrechen"_s);
        AppSettings::shared().setLanguage(AppLanguage::english);
        QCOMPARE(localized(u"common.cancel"_s), u"Cancel"_s);
        QCOMPARE(localizedFormat(u"about.version"_s, {u"0.5.0"_s}).contains(u"0.5.0"_s), true);
    }
};

KESTRUNE_TEST_MAIN(LocalizationTest)
#include "tst_localization.moc"
