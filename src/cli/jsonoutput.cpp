/*
 * Builds the JSON that several commands share, so that an application or a related file has the
 * same shape wherever it is printed. The builders only return values, and printJson writes the
 * finished document.
 */
#include "cli/jsonoutput.h"

#include <cstdio>

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

QJsonValue jsonValue(const std::optional<QString> &value)
{
    // An empty string is still a value and stays "", distinct from null.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonValue(const std::optional<qint64> &value)
{
    // A size of 0 is written as 0; only an empty optional becomes null.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject installedAppJson(const InstalledApp &app)
{
    return QJsonObject {
        {u"name"_s, app.name},
        {u"bundleIdentifier"_s, jsonValue(app.bundleIdentifier)},
        {u"path"_s, app.path},
        {u"version"_s, jsonValue(app.version)},
        {u"bundleSizeBytes"_s, jsonValue(app.bundleSizeBytes)},
    };
}

QJsonObject relatedFileJson(const RelatedFile &item)
{
    // Enums go out as names, which stay the same when the cases are reordered.
    return QJsonObject {
        {u"path"_s, item.path},
        {u"kind"_s, caseName(item.kind)},
        {u"sizeBytes"_s, jsonValue(item.sizeBytes)},
        {u"isSelected"_s, item.isSelected},
        {u"matchConfidence"_s, caseName(item.matchConfidence)},
        {u"isAccessRestricted"_s, item.isAccessRestricted},
        {u"launchAgentLabel"_s, jsonValue(item.launchAgentLabel)},
        {u"requiresAdmin"_s, item.requiresAdmin},
        {u"isIdentifierShared"_s, item.isIdentifierShared},
        {u"foundBy"_s, caseName(item.foundBy)},
    };
}

void printJson(const QJsonObject &document)
{
    const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // Qt's indented form already ends with a newline, so none is added.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

} // namespace kestrune::cli
