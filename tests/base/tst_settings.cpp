/*
 * Checks how the application's language and onboarding flag are chosen, loaded, changed and
 * stored. A stored language code wins if it is recognised exactly; otherwise the system's
 * preferred languages are searched in order, and English is the last resort. Most tests build
 * their own AppSettings on an in-memory store that counts writes, and replace the locale service
 * where the system's preference matters. The last test goes through the real store and reads the
 * resulting file.
 */
#include "base/applanguage.h"
#include "base/appsettings.h"
#include "platform/localeservice.h"
#include "support/memoryuserdefaults.h"
#include "support/testmain.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace kestrune;

Q_DECLARE_METATYPE(kestrune::AppLanguage)

class SettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void languageCases()
    {
        QStringList codes, names;
        // The order of the cases is pinned along with their codes and names, since both lists are
        // collected in iteration order and compared as they are.
        for (AppLanguage language : AppLanguage::allCases()) {
            codes.append(language.rawValue());
            names.append(language.nativeName());
            QCOMPARE(language.id(), language.rawValue());
            QCOMPARE(language.flag().size(), 4); // two regional indicators, each a surrogate pair
        }
        QCOMPARE(codes, (QStringList {u"it"_s, u"en"_s, u"fr"_s, u"de"_s, u"es"_s}));
        QCOMPARE(names,
                 (QStringList {u"Italiano"_s, u"English"_s, u"Fran\u00E7ais"_s, u"Deutsch"_s, u"Espa\u00F1ol"_s}));
        // The enumerator alone has no methods, so it is wrapped in the class first. The two code
        // points are the regional indicators D and E.
        QCOMPARE(AppLanguage(AppLanguage::german).flag(), u"\U0001F1E9\U0001F1EA"_s);
    }

    void rawValues_data()
    {
        // Codes must match exactly: neither another case nor a region suffix is accepted here.
        // Reducing "de-CH" to "de" belongs to the system preference, tested further down.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("expected"); // -1: no language
        QTest::newRow("it") << u"it"_s << int(AppLanguage::italian);
        QTest::newRow("de") << u"de"_s << int(AppLanguage::german);
        QTest::newRow("upper case") << u"EN"_s << -1;
        QTest::newRow("region") << u"en-US"_s << -1;
        QTest::newRow("unknown") << u"pt"_s << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const auto language = AppLanguage::fromRawValue(raw);
        // The int column lets -1 stand for no result, which works as long as the enumerators are
        // not negative. The value is compared only when there is one, because the optional must
        // not be read when empty.
        QCOMPARE(language.has_value(), expected >= 0);
        if (language)
            QCOMPARE(int(language->value()), expected);
    }

    void systemPreferred_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<int>("expected");
        // "pt-BR" has no supported language, so the search moves on to "de-CH" and its language
        // part decides. A list without a match, or an empty one, gives English.
        QTest::newRow("pt-BR then de-CH") << QStringList {u"pt-BR"_s, u"de-CH"_s} << int(AppLanguage::german);
        QTest::newRow("zh-Hans-CN only") << QStringList {u"zh-Hans-CN"_s} << int(AppLanguage::english);
        QTest::newRow("empty") << QStringList {} << int(AppLanguage::english);
        QTest::newRow("first match decides") << QStringList {u"es-MX"_s, u"fr-FR"_s} << int(AppLanguage::spanish);
        // "DE-de" is passed over because its language part is in upper case; the second entry then
        // decides.
        QTest::newRow("case-sensitive") << QStringList {u"DE-de"_s, u"it"_s} << int(AppLanguage::italian);
        QTest::newRow("single letter") << QStringList {u"f"_s} << int(AppLanguage::english);
    }
    void systemPreferred()
    {
        QFETCH(QStringList, preferred);
        QFETCH(int, expected);
        // The override is a local object, so each data row installs its own list and the previous
        // service returns when the row ends. The list is all that differs between rows; the
        // QLocale stays English.
        platform::ServiceOverride<platform::LocaleService> locale(
            std::make_unique<platform::FixedLocaleService>(preferred, QLocale(QLocale::English)));
        QCOMPARE(int(AppLanguage::systemPreferred().value()), expected);
    }

    void loading_data()
    {
        // An invalid QVariant means that the key is absent. The remaining rows store something,
        // including a boolean, which is not taken as a language code and so leads to the system
        // preference.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing stored") << QVariant() << QStringList {u"pt-BR"_s, u"de-CH"_s}
                                        << int(AppLanguage::german);
        QTest::newRow("fr stored, Italian preferred")
            << QVariant(u"fr"_s) << QStringList {u"it-IT"_s} << int(AppLanguage::french);
        QTest::newRow("EN not recognised")
            << QVariant(u"EN"_s) << QStringList {u"es-ES"_s} << int(AppLanguage::spanish);
        QTest::newRow("pt not recognised") << QVariant(u"pt"_s) << QStringList {u"it"_s} << int(AppLanguage::italian);
        QTest::newRow("not a string") << QVariant(true) << QStringList {u"de"_s} << int(AppLanguage::german);
    }
    void loading()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, preferred);
        QFETCH(int, expected);
        platform::ServiceOverride<platform::LocaleService> locale(
            std::make_unique<platform::FixedLocaleService>(preferred, QLocale(QLocale::English)));
        // store() seeds a value without being counted in writes, which is why the count can be
        // expected to be 0 after loading.
        test::MemoryUserDefaults defaults;
        if (stored.isValid())
            defaults.store(AppSettings::languageKey, stored);
        AppSettings settings(defaults);
        QCOMPARE(int(settings.language().value()), expected);
        QCOMPARE(settings.hasCompletedOnboarding(), false);
        QCOMPARE(defaults.writes, 0); // loading writes nothing back
        // A value that was not recognised stays in the store as it was: with "EN" stored, Spanish
        // is used but "EN" is not replaced.
        QCOMPARE(defaults.value(AppSettings::languageKey), stored);
    }

    // The names are written out rather than taken from the constants, because a changed key would
    // make existing users' settings unreadable.
    void keysAreSpelledExactly()
    {
        QCOMPARE(AppSettings::languageKey, u"app.velmora.kestrune.language"_s);
        QCOMPARE(AppSettings::onboardingKey, u"app.velmora.kestrune.hasCompletedOnboarding"_s);
    }

    void assigningTheLanguage()
    {
        test::MemoryUserDefaults defaults;
        defaults.store(AppSettings::languageKey, u"de"_s);
        AppSettings settings(defaults);
        // The spy is attached after construction, so it counts only what the assignments below
        // emit.
        QSignalSpy changes(&settings, &AppSettings::languageChanged);

        settings.setLanguage(AppLanguage::german); // the same again: written, nobody told
        QCOMPARE(changes.count(), 0);
        QCOMPARE(defaults.writes, 1);

        // A different language both writes and notifies, so the write count rises from 1 to 2
        // while the signal count goes from 0 to 1.
        settings.setLanguage(AppLanguage::french);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(defaults.writes, 2);
        QCOMPARE(defaults.value(AppSettings::languageKey).toString(), u"fr"_s);
        QCOMPARE(settings.language(), AppLanguage(AppLanguage::french));
    }

    void assigningTheOnboardingFlag()
    {
        test::MemoryUserDefaults defaults;
        AppSettings settings(defaults);
        QSignalSpy changes(&settings, &AppSettings::hasCompletedOnboardingChanged);
        // False is already the value for an empty store, so no signal is sent. It is written all
        // the same, and the key then holds an explicit false instead of being absent.
        settings.setHasCompletedOnboarding(false);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(defaults.writes, 1);
        QCOMPARE(defaults.value(AppSettings::onboardingKey), QVariant(false));
        settings.setHasCompletedOnboarding(true);
        QCOMPARE(changes.count(), 1);
        QVERIFY(AppSettings(defaults).hasCompletedOnboarding()); // read back by a fresh load
    }

    void readsTheOnboardingFlagAsTheDefaultsDo_data()
    {
        // Texts are read by a fixed set of spellings: the yes and true rows and "1" count as true.
        // Text is not trimmed and numbers are not interpreted, so " YES" and "2" are both false.
        QTest::addColumn<QVariant>("stored"); // invalid: the key is absent
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("YES") << QVariant(u"YES"_s) << true;
        QTest::newRow("yes") << QVariant(u"yes"_s) << true;
        QTest::newRow("NO") << QVariant(u"NO"_s) << false;
        QTest::newRow("no") << QVariant(u"no"_s) << false;
        QTest::newRow("true") << QVariant(u"true"_s) << true;
        QTest::newRow("True") << QVariant(u"True"_s) << true;
        QTest::newRow("FALSE") << QVariant(u"FALSE"_s) << false;
        QTest::newRow("1") << QVariant(u"1"_s) << true;
        QTest::newRow("0") << QVariant(u"0"_s) << false;
        QTest::newRow("empty text") << QVariant(QString()) << false;
        QTest::newRow("other text") << QVariant(u"done"_s) << false;
        QTest::newRow("other number") << QVariant(u"2"_s) << false;
        QTest::newRow("padded") << QVariant(u" YES"_s) << false;
        QTest::newRow("stored true") << QVariant(true) << true;
        QTest::newRow("stored false") << QVariant(false) << false;
    }
    void readsTheOnboardingFlagAsTheDefaultsDo()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        test::MemoryUserDefaults defaults;
        // Storing an invalid value is avoided so that the "absent" row really tests a missing key.
        if (stored.isValid())
            defaults.store(AppSettings::onboardingKey, stored);
        QCOMPARE(AppSettings(defaults).hasCompletedOnboarding(), expected);
        QCOMPARE(defaults.writes, 0);
    }

    void persistsInTheSettingsFile()
    {
        // The real store: an INI file under the XDG config folder of this test's HOME.
        auto &defaults = platform::UserDefaults::instance();
        // The file is read right after these two calls with no flush in between, so the setters
        // have to have written it by the time they return.
        defaults.setString(AppSettings::languageKey, u"es"_s);
        defaults.setBoolean(AppSettings::onboardingKey, true);
        QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/kestrune/kestrune.ini"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The file is checked as raw text, which pins the key spelling and the plain form of both
        // values, independently of the getters tested below.
        QVERIFY(content.contains("app.velmora.kestrune.language=es"));
        QVERIFY(content.contains("app.velmora.kestrune.hasCompletedOnboarding=true"));
        QCOMPARE(defaults.string(AppSettings::languageKey), std::optional<QString>(u"es"_s));
        QVERIFY(defaults.boolean(AppSettings::onboardingKey));
        // A missing key gives an empty optional for a string, which keeps it apart from a stored
        // empty text; the boolean getter reads a missing key as not set.
        QVERIFY(!defaults.string(u"absent.key"_s));
        QVERIFY(!defaults.boolean(u"absent.key"_s));
    }
};

KESTRUNE_TEST_MAIN(SettingsTest)
#include "tst_settings.moc"
