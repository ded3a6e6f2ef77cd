/*
 * Collects what was put in the sample Mac, and what Kestrune should make of it, as JSON records in
 * memory. An application must be added before its related files, which are attached by the index
 * addApplication returns. The other add methods append to lists of their own, while the setters
 * replace their section. toJson joins it all into one document and writes nothing to disk.
 */
#include "manifest.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace kestrune::samplemac {

namespace {

// Writes a missing text as an explicit null, so the key stays present and readers need not tell ""
// from absent.
QJsonValue optionalText(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// How many folders below the Applications folder the bundle lies (0: directly in it).
int folderDepth(const QString &bundlePath)
{
    // Counts the slashes left after the base: "root/Applications/Lumen Browser.app" gives 0, and
    // the same bundle inside a subfolder "Tools" gives 1.
    for (const QString &base : {u"root/Applications/"_s, u"home/Applications/"_s}) {
        if (bundlePath.startsWith(base))
            return int(bundlePath.mid(base.size()).count(u'/'));
    }
    // The path lies under neither Applications folder.
    return -1;
}

// Lists the fuzzy rules, so a rule added to the enum counts as exact, and is preselected, unless
// it is named here too. Rule::none would also return true; addRelatedFile deals with it before
// asking.
bool isConfident(Rule rule)
{
    return rule != Rule::groupContainer && rule != Rule::launchName && rule != Rule::name && rule != Rule::vendorFamily
        && rule != Rule::teamPrefixed && rule != Rule::nameVariant;
}

// The reason Kestrune gives for the find, by its case name.
QString foundByName(Rule rule)
{
    // Only rules whose reason is named differently are listed; the rest reuse ruleName.
    // launchExtension and launchName share a reason although the first is an exact match and the
    // second a fuzzy one.
    switch (rule) {
    case Rule::byHost:
        return u"perHost"_s;
    case Rule::launchProgram:
        return u"launchAgentProgram"_s;
    case Rule::launchExtension:
    case Rule::launchName:
        return u"launchAgentName"_s;
    default:
        return ruleName(rule);
    }
}

// Launch daemons are deliberately not covered: they get no label or loaded state in the records.
bool isLaunchAgent(const LibraryItem &item)
{
    return item.place == Place::launchAgents || item.place == Place::systemLaunchAgents;
}

} // namespace

// These strings end up in the manifest, so changing one changes the output its readers see.
QString ruleName(Rule rule)
{
    switch (rule) {
    case Rule::identifier:
        return u"identifier"_s;
    case Rule::identifierExtension:
        return u"identifierExtension"_s;
    case Rule::byHost:
        return u"byHost"_s;
    case Rule::groupContainer:
        return u"groupContainer"_s;
    case Rule::launchProgram:
        return u"launchProgram"_s;
    case Rule::launchExtension:
        return u"launchExtension"_s;
    case Rule::launchName:
        return u"launchName"_s;
    case Rule::name:
        return u"name"_s;
    case Rule::recentDocuments:
        return u"recentDocuments"_s;
    case Rule::crashReport:
        return u"crashReport"_s;
    case Rule::vendorFamily:
        return u"vendorFamily"_s;
    case Rule::teamPrefixed:
        return u"teamPrefixed"_s;
    case Rule::nameVariant:
        return u"nameVariant"_s;
    case Rule::none:
        return u"none"_s;
    }
    return {};
}

void Manifest::setParameters(quint64 seed, int applications, int leftoversPerApp, qint64 files)
{
    // The seed as text: JSON numbers lose 64-bit precision in most readers.
    m_parameters = {{u"seed"_s, QString::number(seed)},
                    {u"applications"_s, applications},
                    {u"leftoversPerApp"_s, leftoversPerApp},
                    {u"files"_s, files}};
}

// Returns the application's index, which addRelatedFile needs. Without an Info.plist, the
// identifier and version are written as null even when the sample has them set, since nothing in
// the bundle would reveal them.
int Manifest::addApplication(const SampleApplication &app, const QString &executable, const QString &icon)
{
    QJsonObject record {
        {u"path"_s, app.bundlePath},
        {u"name"_s, app.expectedName()},
        {u"bundleIdentifier"_s, app.hasInfoPlist ? optionalText(app.identifier) : QJsonValue(QJsonValue::Null)},
        {u"version"_s, app.hasInfoPlist ? optionalText(app.version) : QJsonValue(QJsonValue::Null)},
        {u"infoPlist"_s,
         !app.hasInfoPlist                    ? u"none"_s
             : app.format == PlistFormat::xml ? u"xml"_s
                                              : u"binary"_s},
        {u"displayName"_s, optionalText(app.displayName)},
        {u"folderDepth"_s, folderDepth(app.bundlePath)},
        {u"executable"_s, executable},
        {u"icon"_s, optionalText(icon)},
        {u"payloadBytes"_s, app.payloadBytes},
    };
    // Left out altogether for applications that cannot be run.
    if (app.runnable != Runnable::no)
        record.insert(u"runnable"_s,
                      app.runnable == Runnable::terminates ? u"quitsOnTerminate"_s : u"ignoresTerminate"_s);
    m_applications.append(record);
    // One array per application, even if it stays empty, keeps both lists aligned by index.
    m_relatedFiles.append(QJsonArray());
    return int(m_applications.size() - 1);
}

// `application` must be an index returned by addApplication; it is not checked here. An identifier
// match becomes "exact" and selected, a groupContainer match "fuzzy" and not selected.
void Manifest::addRelatedFile(int application, const QString &path, const LibraryItem &item)
{
    const PlaceInfo place = placeInfo(item.place);
    QJsonObject record {{u"path"_s, path}, {u"kind"_s, place.kind}, {u"rule"_s, ruleName(item.rule)}};
    // An item that must not be tied to the application carries its reason, and the owner if known,
    // in place of the selection, admin and label fields.
    if (item.rule == Rule::none) {
        record.insert(u"match"_s, u"none"_s);
        record.insert(u"note"_s, item.note);
        if (!item.belongsTo.isEmpty())
            record.insert(u"belongsTo"_s, item.belongsTo);
    } else {
        const bool confident = isConfident(item.rule);
        record.insert(u"match"_s, confident ? u"exact"_s : u"fuzzy"_s);
        // Kestrune ticks what it is sure of; a group container is never sure.
        record.insert(u"isSelected"_s, confident);
        record.insert(u"requiresAdmin"_s, place.requiresAdmin);
        record.insert(u"foundBy"_s, foundByName(item.rule));
        record.insert(u"launchAgentLabel"_s,
                      isLaunchAgent(item) ? optionalText(item.label) : QJsonValue(QJsonValue::Null));
    }
    // Outside the branches above, so launch agents that must be left alone record their loaded
    // state as well.
    if (isLaunchAgent(item))
        record.insert(u"loaded"_s, item.loaded);
    m_relatedFiles[application].append(record);
}

void Manifest::addUnlisted(const SampleApplication &bundle)
{
    m_unlisted.append(QJsonObject {{u"path"_s, bundle.bundlePath},
                                   {u"name"_s, bundle.expectedName()},
                                   {u"bundleIdentifier"_s, optionalText(bundle.identifier)},
                                   {u"reason"_s, bundle.notListedReason}});
}

// A link has no bundle data of its own, so the record holds its target and a fixed reason in place
// of a name and identifier.
void Manifest::addUnlistedLink(const QString &path, const QString &target)
{
    m_unlisted.append(QJsonObject {{u"path"_s, path}, {u"linkTarget"_s, target}, {u"reason"_s, u"linkToFolder"_s}});
}

// Leftovers carry the removed application's name and identifier in each record, as there is no
// application entry to attach them to.
void Manifest::addLeftover(const RemovedApplication &app, const QString &path, const LibraryItem &item)
{
    QJsonObject record {{u"path"_s, path},
                        {u"kind"_s, placeInfo(item.place).kind},
                        {u"application"_s, app.name},
                        {u"bundleIdentifier"_s, app.identifier}};
    if (isLaunchAgent(item)) {
        record.insert(u"launchAgentLabel"_s, item.label);
        record.insert(u"loaded"_s, item.loaded);
    }
    m_leftovers.append(record);
}

// The item's note serves as the reason it must not be reported.
void Manifest::addKept(const QString &path, const LibraryItem &item)
{
    m_kept.append(QJsonObject {{u"path"_s, path}, {u"reason"_s, item.note}});
}

void Manifest::setLaunchctl(const QString &tool, const QString &log, const QString &loadedFile,
                            const QStringList &labels)
{
    m_launchctl = {{u"tool"_s, tool},
                   {u"log"_s, log},
                   {u"loadedLabelsFile"_s, loadedFile},
                   {u"loadedLabels"_s, QJsonArray::fromStringList(labels)}};
}

void Manifest::setFileCount(qint64 files)
{
    m_files = files;
}

// Works on copies of the records, so the stored ones stay without "relatedFiles" and the method
// can be called again after more additions. The loop relies on both lists having the same length.
// QJsonObject keeps its keys sorted, so the order in which they are listed here does not affect
// the output.
QByteArray Manifest::toJson() const
{
    QJsonArray applications;
    for (qsizetype i = 0; i < m_applications.size(); ++i) {
        QJsonObject record = m_applications[i];
        record.insert(u"relatedFiles"_s, m_relatedFiles[i]);
        applications.append(record);
    }
    const QJsonObject document {
        {u"generator"_s, u"kestrune-sample-mac"_s},
        {u"formatVersion"_s, 1},
        {u"root"_s, u"root"_s},
        {u"home"_s, u"home"_s},
        {u"parameters"_s, m_parameters},
        {u"files"_s, m_files},
        {u"applications"_s, applications},
        {u"unlisted"_s, m_unlisted},
        {u"leftovers"_s, m_leftovers},
        {u"kept"_s, m_kept},
        {u"launchctl"_s, m_launchctl},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace kestrune::samplemac
