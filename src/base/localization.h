#pragma once

#include "base/applanguage.h"
#include "base/textformat.h"

#include <memory>

#include <QHash>
#include <QString>

namespace kestrune {

// One language's text table, read from "<code>.lproj/Localizable.strings" in the resources.
class LanguageBundle final
{
public:
    // Nothing when the folder or its table cannot be read, or the table is malformed.
    static std::shared_ptr<const LanguageBundle> open(const QString &folderPath);

    // The text of a key, or the key itself when the table does not hold it.
    QString localizedString(const QString &key) const;

private:
    explicit LanguageBundle(QHash<QString, QString> table) : m_table(std::move(table)) { }
    QHash<QString, QString> m_table;
};

// The language's bundle, opened once and cached; a language whose folder is missing or unreadable
// is looked for again on the next call.
std::shared_ptr<const LanguageBundle> languageBundle(AppLanguage language);

// The display text of a key in the chosen language, else in English, else the key itself.
QString localized(const QString &key);

// The text of `key` used as a printf-style format with the arguments in order.
QString localizedFormat(const QString &key, std::initializer_list<FormatArgument> arguments);

// Counted texts: exactly 1 takes "<base>.singular" unformatted, any other count
// "<base>.plural" with the count as its argument.
QString countedText(const QString &keyBase, qint64 count);

namespace detail {
// Forgets the cached bundles, for tests that swap the resources folder.
void resetLanguageBundleCache();
} // namespace detail

} // namespace kestrune
