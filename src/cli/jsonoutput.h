#pragma once

#include "catalogue/installedapp.h"
#include "discovery/relatedfile.h"

#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kestrune::cli {

// Absent values are written as null.
QJsonValue jsonValue(const std::optional<QString> &value);
QJsonValue jsonValue(const std::optional<qint64> &value);

// An InstalledApp under its field names: name, bundleIdentifier, path, version, bundleSizeBytes.
QJsonObject installedAppJson(const InstalledApp &app);

// A RelatedFile under its field names: path, kind and matchConfidence as case names, sizeBytes,
// isSelected, isAccessRestricted, launchAgentLabel, requiresAdmin, isIdentifierShared.
QJsonObject relatedFileJson(const RelatedFile &item);

// Prints the document on stdout as UTF-8.
void printJson(const QJsonObject &document);

} // namespace kestrune::cli
