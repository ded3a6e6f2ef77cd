/*
 * Turns text keys into display text through per-language tables that are read from the resources
 * on demand. A lookup goes from the chosen language to its cached bundle, then to the English one,
 * and ends with the key itself, so callers get some text even when no table can be read. Formatted
 * and counted texts build on that same lookup. The bundle cache is shared by all of these calls
 * and has no lock, so they must not overlap on different threads.
 */
#include "base/localization.h"

#include "base/appsettings.h"
#include "base/stringstable.h"
#include "platform/filesystem.h"
#include "platform/resources.h"

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

constexpr qint64 maxTableBytes = 4 * 1024 * 1024;

QHash<AppLanguage, std::shared_ptr<const LanguageBundle>> &bundleCache()
{
    static QHash<AppLanguage, std::shared_ptr<const LanguageBundle>> cache;
    return cache;
}

std::optional<QString> lookUp(AppLanguage language, const QString &key)
{
    const auto bundle = languageBundle(language);
    if (!bundle)
        return std::nullopt;
    QString text = bundle->localizedString(key);
    // A missing key comes back as itself, so equality means not found; an entry whose text equals
    // its key therefore also falls through to English.
    if (text == key)
        return std::nullopt;
    return text;
}

} // namespace

std::shared_ptr<const LanguageBundle> LanguageBundle::open(const QString &folderPath)
{
    const auto bytes = platform::readRegularFile(folderPath + u"/Localizable.strings"_s, maxTableBytes);
    if (!bytes)
        return nullptr;
    auto table = parseStringsTable(*bytes);
    if (!table)
        return nullptr;
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<const LanguageBundle>(new LanguageBundle(std::move(*table)));
}

QString LanguageBundle::localizedString(const QString &key) const
{
    return m_table.value(key, key);
}

std::shared_ptr<const LanguageBundle> languageBundle(AppLanguage language)
{
    auto &cache = bundleCache();
    if (const auto cached = cache.constFind(language); cached != cache.constEnd())
        return *cached;
    const auto folder = platform::Resources::instance().pathForResource(language.rawValue(), u"lproj"_s);
    if (!folder)
        return nullptr;
    auto bundle = LanguageBundle::open(*folder);
    if (!bundle)
        return nullptr;
    cache.insert(language, bundle);
    return bundle;
}

QString localized(const QString &key)
{
    const AppLanguage language = AppSettings::shared().language();
    if (auto text = lookUp(language, key))
        return *text;
    if (!(language == AppLanguage::english)) {
        if (auto text = lookUp(AppLanguage::english, key))
            return *text;
    }
    return key;
}

QString localizedFormat(const QString &key, std::initializer_list<FormatArgument> arguments)
{
    return formatText(localized(key), arguments);
}

QString countedText(const QString &keyBase, qint64 count)
{
    if (count == 1)
        return localized(keyBase + u".singular"_s);
    return localizedFormat(keyBase + u".plural"_s, {count});
}

namespace detail {
void resetLanguageBundleCache()
{
    // Bundles still held through a shared_ptr live on; the next lookup reads the folder again.
    bundleCache().clear();
}
} // namespace detail

} // namespace kestrune
