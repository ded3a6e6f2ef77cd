/*
 * Describes a made-up Mac as plain data: installed applications with their Library entries,
 * bundles that must stay off the list, remains of removed applications, and entries that must not
 * be reported as remains. Nothing here touches the disk. Helpers fill in one entry each; those for
 * Library entries go through item(), which derives the shape, and note the rule that ties the
 * entry to its application. Entries refer to each other across the lists by identifier, path and
 * file name, so a change to one may need a matching change elsewhere. Further applications are
 * computed from an index.
 */
#include "catalogue.h"

#include <array>

using namespace Qt::StringLiterals;

namespace kestrune::samplemac {

namespace {

// Typed as qint64 because sizes here pass the 32-bit range: 8 * GiB is 8,589,934,592.
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 GiB = 1024 * MiB;

// Paths are relative to the tree, under root/ or home/, and end in a slash because app() puts the
// bundle's name straight after them. They are built at program start, so the functions below must
// not be called from another source file's static initialisers.
const QString applications = u"root/Applications/"_s;
const QString utilities = u"root/Applications/Utilities/"_s;
const QString network = u"root/Applications/Utilities/Network/"_s;
const QString suite = u"root/Applications/Cascade Office/"_s;
// An ordinary folder in spite of its ending: the Driftwood Installer bundle lies inside it and is
// described as installed.
const QString installers = u"root/Applications/Old Installers.APP/"_s;
const QString userApplications = u"home/Applications/"_s;

// Works out what kind of file or folder an entry is. The place decides first, since in some places
// the name says nothing useful: an .sfl2 file among the recent documents would otherwise come out
// as a folder. Elsewhere the ending decides, and whatever matches no ending is a folder.
Shape shapeFor(Place place, const QString &name)
{
    switch (place) {
    case Place::launchAgents:
    case Place::systemLaunchAgents:
    case Place::systemLaunchDaemons:
        return Shape::launchPlist;
    case Place::privilegedHelperTools:
        return Shape::helperTool;
    case Place::recentDocuments:
    case Place::diagnosticReports:
    case Place::systemDiagnosticReports:
        return Shape::plainFile;
    default:
        break;
    }
    // Lower case makes the endings match in any spelling: com.tallycounter.TallyMac.PLIST is still
    // a preferences file. Only the very end counts, so ai.murmur.assistant.plist.lockfile is a
    // plain file.
    const QString lower = name.toLower();
    if (lower.endsWith(u".plist"))
        return Shape::preferencesFile;
    if (lower.endsWith(u".binarycookies"))
        return Shape::cookiesFile;
    if (lower.endsWith(u".lockfile"))
        return Shape::plainFile;
    return Shape::folder;
}

// The common base of the Library entries. The name must be complete, with prefix and ending,
// because the shape is read from it here and is not worked out again if a caller changes the name
// later.
LibraryItem item(Place place, const QString &name, Rule rule)
{
    LibraryItem entry;
    entry.place = place;
    entry.name = name;
    entry.shape = shapeFor(place, name);
    entry.rule = rule;
    return entry;
}

// Named exactly like the identifier, with the suffix of its folder.
LibraryItem exact(Place place, const QString &identifier, qint64 largeBytes = 0)
{
    // The suffix is added before item() runs, as the shape depends on the ending. Callers pass the
    // bare identifier; one that already carried the suffix would get it twice.
    LibraryItem entry = item(place, identifier + placeInfo(place).suffix, Rule::identifier);
    entry.largeBytes = largeBytes;
    return entry;
}

// For names that go beyond the identifier or spell it in another case. Unlike exact(), this adds
// no suffix, so callers write out endings such as .plist or .binarycookies themselves.
LibraryItem extension(Place place, const QString &name)
{
    return item(place, name, Rule::identifierExtension);
}

// For entries called after the application instead of its identifier. The name is given as it
// stands on disk and need not be the application's exact name: Huddle Meet has a log folder called
// huddle-meet.
LibraryItem named(Place place, const QString &name, qint64 largeBytes = 0)
{
    LibraryItem entry = item(place, name, Rule::name);
    entry.largeBytes = largeBytes;
    return entry;
}

// Takes the whole folder name with its prefix, which is either "group." or a team's code, as in
// the two groups of Vaultkeep.
LibraryItem group(const QString &name)
{
    return item(Place::groupContainers, name, Rule::groupContainer);
}

// "{host}" becomes the tree's host UUID.
LibraryItem byHost(const QString &identifier)
{
    return item(Place::byHostPreferences, identifier + u".{host}.plist"_s, Rule::byHost);
}

// Names the file after the label and records the program it starts, normally as a path inside the
// tree. The rule is chosen by the caller. Where the program lies inside the application's bundle
// it is launchProgram, even if the label also equals or extends the identifier, as for Cascade
// Office Helper and Clipstack. With a program elsewhere, a label equal to the identifier gives
// launchName and a longer one launchExtension.
LibraryItem launchPlist(Place place, const QString &label, const QString &program, Rule rule)
{
    LibraryItem entry = item(place, label + u".plist"_s, rule);
    entry.label = label;
    entry.program = program;
    return entry;
}

// An entry listed with an application although no rule ties it to that application; the note says
// why it must be left alone.
LibraryItem unrelated(Place place, const QString &name, const QString &note)
{
    LibraryItem entry = item(place, name, Rule::none);
    entry.note = note;
    return entry;
}

// An entry of the application `owner`, which this application must not claim.
LibraryItem othersEntry(Place place, const QString &name, const QString &owner, const QString &note)
{
    LibraryItem entry = unrelated(place, name, note);
    // The owner's own list describes the same entry, so it is marked as not planted here to keep
    // it from being created twice. Name and place must therefore match an entry of the owner: the
    // Webmail cache listed under the browser is the one Webmail lists for itself.
    entry.planted = false;
    entry.belongsTo = owner;
    return entry;
}

// For entries that a search for leftovers has to pass over. As they belong to no installed
// application, the reason is all that is recorded besides the name and place.
LibraryItem kept(Place place, const QString &name, const QString &reason)
{
    LibraryItem entry = item(place, name, Rule::none);
    entry.note = reason;
    return entry;
}

// Fills in the usual case, where bundle folder, bundle name and executable share one name:
// root/Applications/ and Ember give root/Applications/Ember.app. Callers change the exceptions
// afterwards, and the fields do not follow each other: a new bundleName leaves the path and the
// executable as they were. An empty identifier or version stands for an Info.plist without that
// key.
SampleApplication app(const QString &folder, const QString &name, const QString &identifier, const QString &version,
                      const QString &build, PlistFormat format, qint64 payloadBytes)
{
    SampleApplication entry;
    entry.bundlePath = folder + name + u".app"_s;
    entry.bundleName = name;
    entry.identifier = identifier;
    entry.version = version;
    entry.build = build;
    entry.executable = name;
    entry.format = format;
    entry.payloadBytes = payloadBytes;
    return entry;
}

} // namespace

// The name the application should be shown under. The display name wins over the bundle name, and
// the folder's name is the last resort: Papertrail.app is shown as Papertrail Reader, and Tidewave
// keeps its display name although its bundle name is Tidewave Music.
QString SampleApplication::expectedName() const
{
    if (!displayName.isEmpty())
        return displayName;
    if (hasInfoPlist && !bundleName.isEmpty())
        return bundleName;
    // The last part of the path always ends in the four characters that app() added:
    // root/Applications/Legacy Tool.app gives Legacy Tool.
    QString folderName = bundlePath.section(u'/', -1);
    folderName.chop(4); // ".app"
    return folderName;
}

// The hand-written applications, each in a block of its own so that the short local names can be
// used again. Many are there for one particular case, and some depend on others being installed:
// an identifier that extends another one, or a second application of the same vendor, changes
// which entries may be claimed. Check the other blocks before changing an identifier.
QList<SampleApplication> curatedApplications()
{
    using P = Place;
    const auto xml = PlistFormat::xml;
    const auto binary = PlistFormat::binary;
    QList<SampleApplication> list;

    {
        SampleApplication a = app(applications, u"Lumen Browser"_s, u"com.lumenhq.browser"_s, u"118.0.5993.88"_s,
                                  u"5993.88"_s, binary, 80 * MiB);
        a.vendor = u"Lumen HQ"_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        a.items = {exact(P::applicationSupport, id), exact(P::caches, id, 18 * MiB), exact(P::preferences, id),
                   byHost(id), exact(P::savedState, id), exact(P::webKit, id), exact(P::httpStorages, id),
                   extension(P::httpStorages, id + u".binarycookies"_s), exact(P::cookies, id),
                   // The helper inside the bundle is not an installed application of its own.
                   extension(P::caches, u"com.lumenhq.browser.helper"_s)};
        // The label extends the browser's identifier and the program lies outside the bundle, so
        // the label is the only tie. createProgram asks for the program as well, since no other
        // entry describes it.
        LibraryItem updater = launchPlist(
            P::launchAgents, u"com.lumenhq.browser.updater"_s,
            u"home/Library/Application Support/com.lumenhq.browser/Updater/lumen-updater"_s, Rule::launchExtension);
        updater.createProgram = true;
        a.items.append(updater);
        // Shares only the vendor's part, com.lumenhq, with the browser, and its program lies in a
        // folder that names neither the bundle nor the identifier. Hence no rule, although a
        // person would guess that the two belong together.
        LibraryItem keystone = launchPlist(P::launchAgents, u"com.lumenhq.keystone.agent"_s,
                                           u"home/Library/Lumen/LumenSoftwareUpdate/lumen-update-agent"_s, Rule::none);
        keystone.createProgram = true;
        keystone.note = u"tied to the browser by neither its name nor its program"_s;
        a.items.append(keystone);
        // Ember below can claim org.emberbrowser.updater as a member of its vendor's family,
        // because it is the only installed application of that vendor. Here Webmail is also under
        // com.lumenhq, so the same kind of entry stays unclaimed.
        a.items.append(unrelated(P::caches, u"com.lumenhq.installer"_s,
                                 u"the vendor's family, which the installed Webmail application blocks"_s));
        a.items.append(othersEntry(P::caches, u"com.lumenhq.browser.app.b4c1e0f2a9d8"_s,
                                   u"com.lumenhq.browser.app.b4c1e0f2a9d8"_s,
                                   u"belongs to the Webmail application, whose identifier extends this one"_s));
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Ember"_s, u"org.emberbrowser.ember"_s, u"121.0"_s, u"12124.1.5"_s, xml, 40 * MiB);
        a.vendor = u"The Ember Project"_s;
        a.category = u"public.app-category.productivity"_s;
        // Ember's support and cache folders carry its name, the rest its identifier or its
        // executable's name. Crash reports are tied by what stands before the separator:
        // Ember_2024 and Ember-2024 match, while EmberX_2024 only begins with the same letters and
        // must not. The system's own reports and recent documents lie in the same folders to show
        // that sharing a folder is no tie.
        a.items = {
            named(P::applicationSupport, u"Ember"_s),
            named(P::caches, u"Ember"_s),
            exact(P::preferences, a.identifier),
            exact(P::savedState, a.identifier),
            exact(P::httpStorages, a.identifier),
            item(P::recentDocuments, u"org.emberbrowser.ember.sfl2"_s, Rule::recentDocuments),
            item(P::diagnosticReports, u"Ember_2024-03-02-101500_Mac.crash"_s, Rule::crashReport),
            item(P::systemDiagnosticReports, u"Ember-2024-03-02-101500.ips"_s, Rule::crashReport),
            item(P::crashReporter, u"Ember_5C3A8E2B-0D41-4F7A-9E13-2B7C6A0F9D44.plist"_s, Rule::crashReport),
            item(P::preferences, u"org.emberbrowser.updater.plist"_s, Rule::vendorFamily),
            item(P::logs, u"Ember-updater"_s, Rule::nameVariant),
            unrelated(P::diagnosticReports, u"Finder_2024-03-02-101500_Mac.crash"_s,
                      u"the system's own crash report"_s),
            unrelated(P::systemDiagnosticReports, u"WindowServer-2024-03-02-101500.ips"_s,
                      u"the system's own diagnostic report"_s),
            unrelated(P::recentDocuments, u"com.apple.TextEdit.sfl2"_s, u"the system's own list of recent documents"_s),
            unrelated(P::diagnosticReports, u"EmberX_2024-03-02-101500_Mac.crash"_s, u"another executable's report"_s),
            unrelated(P::applicationSupport, u"Absent Vendor"_s, u"a vendor with nothing installed"_s),
            unrelated(P::caches, u"Absentvendor Cache"_s, u"a vendor with nothing installed"_s)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Quill Editor"_s, u"io.quilleditor.Quill"_s, u"1.86.2"_s, u"1.86.2"_s, xml, 30 * MiB);
        a.vendor = u"Quill Labs"_s;
        a.category = u"public.app-category.developer-tools"_s;
        const QString id = a.identifier;
        // The identifier is written with a capital Q, but the ShipIt cache and the recent
        // documents use a small one, so both are found only if case is ignored. The group
        // container names just the vendor after its team prefix, which is why it has the weaker
        // rule teamPrefixed.
        a.items = {named(P::applicationSupport, u"Quill Editor"_s),
                   exact(P::caches, id),
                   extension(P::caches, u"io.quilleditor.quill.ShipIt"_s),
                   exact(P::preferences, id),
                   exact(P::savedState, id),
                   exact(P::httpStorages, id),
                   item(P::groupContainers, u"QX7E4R9T2Y.io.quilleditor"_s, Rule::teamPrefixed),
                   item(P::recentDocuments, u"io.quilleditor.quill.sfl2"_s, Rule::recentDocuments)};
        list.append(a);
    }
    {
        SampleApplication a = app(applications, u"Codeloom"_s, u"com.Codeloom.Studio"_s, u"2024.1.3"_s,
                                  u"CL-241.14494"_s, binary, 10 * MiB);
        a.vendor = u"Codeloom s.r.o."_s;
        a.category = u"public.app-category.developer-tools"_s;
        const QString id = a.identifier;
        a.items
            = {exact(P::applicationSupport, id), exact(P::caches, id), exact(P::preferences, id), exact(P::logs, id),
               // Written in lower case: found by comparing names without regard to case.
               extension(P::savedState, u"com.codeloom.studio.savedState"_s)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Parley"_s, u"chat.parley.desktop"_s, u"4.38.125"_s, u"4.38.125"_s, xml, 40 * MiB);
        a.vendor = u"Parley Technologies"_s;
        a.category = u"public.app-category.social-networking"_s;
        const QString id = a.identifier;
        a.items = {named(P::applicationSupport, u"Parley"_s),
                   exact(P::caches, id),
                   extension(P::caches, u"chat.parley.desktop.ShipIt"_s),
                   exact(P::preferences, id),
                   exact(P::savedState, id),
                   exact(P::httpStorages, id),
                   group(u"group.chat.parley.desktop"_s),
                   named(P::logs, u"Parley"_s)};
        // The label equals the identifier while the program lies in the support folder, outside
        // the bundle, so the label makes the tie. That folder is itself an entry of Parley, found
        // by name.
        LibraryItem agent = launchPlist(P::launchAgents, id,
                                        u"home/Library/Application Support/Parley/parley-launcher"_s, Rule::launchName);
        agent.createProgram = true;
        // Not loaded: unloading it fails, as it does on a Mac for an agent that never started.
        agent.loaded = false;
        a.items.append(agent);
        list.append(a);
    }
    {
        SampleApplication a = app(applications, u"Huddle Meet"_s, u"us.huddlemeet.xos"_s, u"5.17.5"_s,
                                  u"5.17.5 (29101)"_s, xml, 6 * MiB);
        // Differs from the bundle's name, so code that takes one for the other will miss this
        // application's program. The build number, with its space and brackets, is just as
        // irregular.
        a.executable = u"huddle.us"_s;
        a.vendor = u"Huddle Communications"_s;
        a.category = u"public.app-category.business"_s;
        const QString id = a.identifier;
        a.items = {exact(P::applicationSupport, id), exact(P::caches, id),
                   exact(P::preferences, id),        extension(P::preferences, u"us.huddlemeet.xos.Hotkey.plist"_s),
                   exact(P::savedState, id),         named(P::logs, u"huddle-meet"_s)};
        list.append(a);
    }
    {
        SampleApplication a = app(applications, u"Tidewave"_s, u"fm.tidewave.client"_s, u"1.2.31"_s, u"1.2.31.1205"_s,
                                  binary, 25 * MiB);
        // Gives the application two competing names. The display name set next is the one to show,
        // and the support folder below is named after it, not after Tidewave Music.
        a.bundleName = u"Tidewave Music"_s;
        a.displayName = u"Tidewave"_s;
        a.vendor = u"Tidewave AB"_s;
        a.category = u"public.app-category.music"_s;
        const QString id = a.identifier;
        a.items = {named(P::applicationSupport, u"Tidewave"_s),
                   exact(P::caches, id, 30 * MiB),
                   exact(P::preferences, id),
                   exact(P::savedState, id),
                   exact(P::webKit, id),
                   exact(P::cookies, id),
                   exact(P::httpStorages, id)};
        list.append(a);
    }
    {
        // Carries only a build number: no version to show.
        SampleApplication a
            = app(applications, u"Reelhouse"_s, u"org.reelhouse.reelhouse"_s, {}, u"3.0.20"_s, xml, 4 * MiB);
        a.vendor = u"Reelhouse Team"_s;
        a.category = u"public.app-category.entertainment"_s;
        a.items = {exact(P::applicationSupport, a.identifier), exact(P::preferences, a.identifier),
                   exact(P::savedState, a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Vaultkeep"_s, u"com.vaultkeep.mac"_s, u"8.10.24"_s, u"81024003"_s, xml, 4 * MiB);
        a.vendor = u"Vaultkeep Inc."_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        // Containers, groups and scripts take the place of the usual support, cache and preference
        // entries. Two of the groups end in the full identifier, one after a team's code and one
        // after "group.".
        a.items = {exact(P::containers, id), extension(P::containers, u"com.vaultkeep.mac.safari-extension"_s),
                   group(u"8KX2DQ5W3R.com.vaultkeep.mac"_s), group(u"group.com.vaultkeep.mac"_s),
                   // A group of the same team and vendor: offered, unticked.
                   item(P::groupContainers, u"8KX2DQ5W3R.com.vaultkeep.shared"_s, Rule::teamPrefixed),
                   exact(P::applicationScripts, id)};
        // The same label rule as for Parley's agent, but in the system-wide folder, with the
        // program under root/Library instead of the user's home.
        LibraryItem agent
            = launchPlist(P::systemLaunchAgents, id,
                          u"root/Library/Application Support/Vaultkeep/vaultkeep-ssh-agent"_s, Rule::launchName);
        agent.createProgram = true;
        a.items.append(agent);
        list.append(a);
    }
    {
        SampleApplication a = app(applications, u"Nimbus Drive"_s, u"com.nimbusdrive.client"_s, u"4.7.3"_s, u"473.2"_s,
                                  binary, 6 * MiB);
        a.vendor = u"Nimbus Drive Ltd."_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        a.items = {exact(P::applicationSupport, id),
                   exact(P::caches, id),
                   exact(P::preferences, id),
                   extension(P::preferences, u"com.nimbusdrive.client.finder-sync.plist"_s),
                   exact(P::logs, id),
                   extension(P::containers, u"com.nimbusdrive.client.FinderSyncExtension"_s),
                   group(u"group.com.nimbusdrive.client"_s),
                   exact(P::systemApplicationSupport, id)};
        // The label com.nimbusdrive.syncagent does not extend com.nimbusdrive.client; only the
        // program's path, inside the bundle, ties the agent to the application. That program
        // belongs to the Nimbus Sync Agent bundle in unlistedBundles(), so the two paths have to
        // stay in step, and createProgram is not set.
        LibraryItem agent = launchPlist(
            P::launchAgents, u"com.nimbusdrive.syncagent"_s,
            a.bundlePath + u"/Contents/Library/LoginItems/Nimbus Sync Agent.app/Contents/MacOS/Nimbus Sync Agent"_s,
            Rule::launchProgram);
        // The program is to be given among the launch plist's arguments, so a reader that looks
        // only at the program key finds nothing here.
        agent.programAsArgument = true;
        a.items.append(agent);
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Harbor"_s, u"io.harborvm.desktop"_s, u"4.26.1"_s, u"131620"_s, xml, 20 * MiB);
        a.vendor = u"Harbor VM, Inc."_s;
        a.category = u"public.app-category.developer-tools"_s;
        const QString id = a.identifier;
        LibraryItem support = exact(P::applicationSupport, id);
        // A virtual disk: 8 GB long, hardly any of it allocated.
        support.sparseBytes = 8 * GiB;
        // The daemon starts the helper tool listed just before it, so the tool's name and the
        // program's path must agree and createProgram is not needed. The group container names the
        // vendor without a team prefix, and unlike Quill Editor's it is not claimed.
        a.items
            = {support,
               exact(P::caches, id),
               exact(P::preferences, id),
               exact(P::logs, id),
               unrelated(P::groupContainers, u"group.io.harborvm"_s, u"names the vendor, not this application"_s),
               extension(P::privilegedHelperTools, u"io.harborvm.desktop.vmnetd"_s),
               launchPlist(P::systemLaunchDaemons, u"io.harborvm.desktop.vmnetd"_s,
                           u"root/Library/PrivilegedHelperTools/io.harborvm.desktop.vmnetd"_s, Rule::launchExtension)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Kiln"_s, u"gg.kiln.launcher"_s, u"2.9.0"_s, u"290.18"_s, xml, 100 * MiB);
        a.vendor = u"Kiln Games"_s;
        a.category = u"public.app-category.games"_s;
        const QString id = a.identifier;
        a.items = {named(P::applicationSupport, u"Kiln"_s, 25 * MiB),
                   exact(P::caches, id),
                   exact(P::preferences, id),
                   exact(P::cookies, id),
                   exact(P::webKit, id),
                   exact(P::httpStorages, id)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Papertrail"_s, u"com.papertrail.reader"_s, u"3.1"_s, u"3104"_s, binary, 3 * MiB);
        // Makes the name to show, Papertrail Reader, differ from the bundle's folder,
        // Papertrail.app. The executable keeps the shorter name from app().
        a.displayName = u"Papertrail Reader"_s;
        a.vendor = u"Papertrail Software"_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        a.items = {exact(P::containers, id), extension(P::containers, u"com.papertrail.reader.QuickLookExtension"_s),
                   group(u"QW7E4R9T2Y.com.papertrail.reader"_s), exact(P::applicationScripts, id)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Orbit"_s, u"com.orbitapps.tasks"_s, u"6.4"_s, u"6401"_s, binary, 2 * MiB);
        a.displayName = u"Orbit Tasks"_s;
        a.vendor = u"Orbit Apps"_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        a.items = {exact(P::containers, id), group(u"group.com.orbitapps.tasks"_s), exact(P::applicationScripts, id)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Sundial"_s, u"com.sundialapp.calendar"_s, u"2.3.1"_s, u"2310"_s, xml, 1 * MiB);
        a.vendor = u"Sundial Apps"_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        a.items = {exact(P::preferences, id), exact(P::caches, id), exact(P::savedState, id),
                   exact(P::httpStorages, id), byHost(id)};
        list.append(a);
    }
    {
        SampleApplication a = app(applications, u"Pocket Ledger"_s, u"com.pocketledger.PocketLedger-macOS"_s, u"7.2"_s,
                                  u"7.2.4"_s, binary, 2 * MiB);
        a.vendor = u"Pocket Ledger GmbH"_s;
        a.category = u"public.app-category.finance"_s;
        // This identifier has capitals and a hyphen. The group name below repeats it letter for
        // letter after its prefix.
        const QString id = a.identifier;
        a.items = {exact(P::containers, id), group(u"group.com.pocketledger.PocketLedger-macOS"_s),
                   exact(P::applicationScripts, id)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Lingo Notes"_s, u"md.lingonotes.app"_s, u"1.4.2"_s, u"142"_s, xml, 1 * MiB);
        a.vendor = u"Lingo Notes SRL"_s;
        a.category = u"public.app-category.education"_s;
        a.items = {exact(P::applicationSupport, a.identifier), exact(P::preferences, a.identifier),
                   exact(P::caches, a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Mosaic"_s, u"com.mosaicphoto.editor"_s, u"5.0.3"_s, u"503"_s, binary, 12 * MiB);
        a.vendor = u"Mosaic Photo"_s;
        a.category = u"public.app-category.photography"_s;
        const QString id = a.identifier;
        a.items = {exact(P::applicationSupport, id, 15 * MiB), exact(P::caches, id, 20 * MiB),
                   exact(P::preferences, id), exact(P::savedState, id), exact(P::logs, id)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Driftwood"_s, u"net.driftwoodapp.ftp"_s, u"5.8"_s, u"5812"_s, xml, 2 * MiB);
        a.vendor = u"Driftwood Software"_s;
        a.category = u"public.app-category.developer-tools"_s;
        const QString id = a.identifier;
        a.items
            = {exact(P::applicationSupport, id), exact(P::preferences, id), exact(P::caches, id), exact(P::logs, id)};
        list.append(a);
    }
    {
        // No bundle identifier: only its name and its launch agent's program tie things to it.
        SampleApplication a = app(applications, u"Retro Clock"_s, {}, u"2.1"_s, u"21"_s, xml, 0);
        a.vendor = u"Retro Clock"_s;
        a.category = u"public.app-category.utilities"_s;
        // With no identifier, exact() would have nothing to build a name from. The agent's label,
        // local.retroclock.chime, proves nothing either, so the program inside the bundle has to
        // make the tie.
        a.items = {named(P::applicationSupport, u"Retro Clock"_s),
                   launchPlist(P::launchAgents, u"local.retroclock.chime"_s,
                               a.bundlePath + u"/Contents/MacOS/Retro Clock"_s, Rule::launchProgram)};
        list.append(a);
    }
    {
        // No Info.plist at all: named after its folder.
        SampleApplication a = app(applications, u"Legacy Tool"_s, {}, {}, {}, xml, 0);
        // Needed for the fallback in expectedName(): app() has filled in a bundle name, and this
        // flag is what makes it be passed over in favour of the folder's name.
        a.hasInfoPlist = false;
        a.iconFile.clear();
        a.items = {named(P::caches, u"Legacy Tool"_s)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Pulse Monitor"_s, u"com.pulsemonitor.app"_s, u"1.0"_s, u"100"_s, xml, 0);
        a.vendor = u"Pulse Monitor"_s;
        a.category = u"public.app-category.utilities"_s;
        // Together with Lockstep below, which has ignoresTerminate instead, this covers both
        // answers a running application can give when it is asked to quit.
        a.runnable = Runnable::terminates;
        a.items
            = {exact(P::preferences, a.identifier), exact(P::caches, a.identifier), exact(P::savedState, a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(applications, u"Lockstep"_s, u"com.lockstepsync.lockstep"_s, u"3.2"_s, u"320"_s, binary, 0);
        a.vendor = u"Lockstep Sync"_s;
        a.category = u"public.app-category.utilities"_s;
        a.runnable = Runnable::ignoresTerminate;
        a.items = {exact(P::applicationSupport, a.identifier), exact(P::preferences, a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(suite, u"Cascade Office"_s, u"com.cascade.office"_s, u"16.82"_s, u"16.82.24020412"_s, xml, 220 * MiB);
        a.vendor = u"Cascade Software"_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        const QString helper = u"com.cascade.office.helper"_s;
        // The widest set of entries: nearly every kind of place, for the user and for the whole
        // system. It also tests the limits of the identifier, because the helper application's
        // identifier extends this one. The helper's cache, preferences and launch agent would look
        // like extensions of com.cascade.office, but they belong to an installed application of
        // their own and so are listed as its property.
        a.items = {exact(P::applicationSupport, id),
                   exact(P::caches, id),
                   exact(P::preferences, id),
                   exact(P::savedState, id),
                   exact(P::logs, id),
                   exact(P::containers, id),
                   exact(P::webKit, id),
                   exact(P::httpStorages, id),
                   exact(P::cookies, id),
                   exact(P::applicationScripts, id),
                   group(u"UBF8T346G9.com.cascade.office"_s),
                   group(u"group.com.cascade.office"_s),
                   unrelated(P::groupContainers, u"group.com.cascade.office.shared"_s,
                             u"a group named after more than this application"_s),
                   othersEntry(P::caches, helper, helper, u"belongs to the helper application"_s),
                   othersEntry(P::preferences, helper + u".plist"_s, helper, u"belongs to the helper application"_s),
                   othersEntry(P::launchAgents, helper + u".plist"_s, helper, u"belongs to the helper application"_s),
                   exact(P::systemApplicationSupport, id),
                   exact(P::systemCaches, id),
                   exact(P::systemPreferences, id),
                   exact(P::systemLogs, id),
                   extension(P::privilegedHelperTools, u"com.cascade.office.licensing.helper"_s),
                   launchPlist(P::systemLaunchAgents, u"com.cascade.office.licensing"_s,
                               u"root/Library/PrivilegedHelperTools/com.cascade.office.licensing.helper"_s,
                               Rule::launchExtension)};
        // The label extends the identifier, as with the licensing agent above. That agent's
        // program lies outside the bundle and leaves only the label as a tie; this program lies
        // inside, so launchProgram applies.
        LibraryItem daemon = launchPlist(
            P::systemLaunchDaemons, u"com.cascade.office.autoupdate"_s,
            a.bundlePath + u"/Contents/Library/LaunchServices/com.cascade.office.autoupdate"_s, Rule::launchProgram);
        daemon.createProgram = true;
        a.items.append(daemon);
        list.append(a);
    }
    {
        SampleApplication a = app(suite, u"Cascade Office Helper"_s, u"com.cascade.office.helper"_s, u"16.82"_s,
                                  u"16.82.24020412"_s, binary, 1 * MiB);
        a.vendor = u"Cascade Software"_s;
        a.category = u"public.app-category.productivity"_s;
        const QString id = a.identifier;
        // These three are the entries that Cascade Office lists as belonging to its helper.
        // Removing or renaming one here would leave that list pointing at something that is never
        // planted.
        a.items = {exact(P::caches, id), exact(P::preferences, id),
                   launchPlist(P::launchAgents, id, a.bundlePath + u"/Contents/MacOS/Cascade Office Helper"_s,
                               Rule::launchProgram)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(suite, u"Cascade Sheets"_s, u"com.cascade.sheets"_s, u"16.82"_s, u"16.82.24020412"_s, xml, 10 * MiB);
        a.vendor = u"Cascade Software"_s;
        a.category = u"public.app-category.productivity"_s;
        // A second application under com.cascade besides Office and its helper. Its group has the
        // same team prefix as Office's, so the prefix alone must not decide whose group it is.
        a.items = {exact(P::containers, a.identifier), group(u"UBF8T346G9.com.cascade.sheets"_s),
                   exact(P::applicationScripts, a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(utilities, u"Disk Sweeper"_s, u"com.sweeperlabs.disksweeper"_s, u"4.4.1"_s, u"441"_s, xml, 2 * MiB);
        a.vendor = u"Sweeper Labs"_s;
        a.category = u"public.app-category.utilities"_s;
        const QString id = a.identifier;
        // As with Harbor, the privileged helper and the daemon that starts it share one label, and
        // the daemon's program path must match the helper's file name.
        a.items = {exact(P::applicationSupport, id),
                   exact(P::caches, id),
                   exact(P::preferences, id),
                   exact(P::savedState, id),
                   extension(P::privilegedHelperTools, u"com.sweeperlabs.disksweeper.helper"_s),
                   launchPlist(P::systemLaunchDaemons, u"com.sweeperlabs.disksweeper.helper"_s,
                               u"root/Library/PrivilegedHelperTools/com.sweeperlabs.disksweeper.helper"_s,
                               Rule::launchExtension)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(utilities, u"Clipstack"_s, u"com.clipstack.mac"_s, u"2.6"_s, u"2604"_s, binary, 1 * MiB);
        a.vendor = u"Clipstack"_s;
        a.category = u"public.app-category.productivity"_s;
        a.items = {exact(P::applicationSupport, a.identifier), exact(P::preferences, a.identifier),
                   launchPlist(P::launchAgents, u"com.clipstack.mac.launcher"_s,
                               a.bundlePath + u"/Contents/MacOS/Clipstack"_s, Rule::launchProgram)};
        list.append(a);
    }
    {
        SampleApplication a = app(utilities, u"Keymap"_s, u"org.keymapper.Keymap"_s, u"14.5"_s, u"1450"_s, xml, 0);
        a.vendor = u"Keymapper"_s;
        a.category = u"public.app-category.utilities"_s;
        a.items
            = {exact(P::applicationSupport, a.identifier), exact(P::preferences, a.identifier), byHost(a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(utilities, u"Stackdesk"_s, u"dev.stackdesk.terminal"_s, u"0.31.2"_s, u"3120"_s, binary, 4 * MiB);
        a.vendor = u"Stackdesk"_s;
        a.category = u"public.app-category.developer-tools"_s;
        const QString id = a.identifier;
        a.items = {exact(P::applicationSupport, id), exact(P::caches, id), exact(P::preferences, id),
                   exact(P::savedState, id), exact(P::logs, id)};
        list.append(a);
    }
    {
        // Lies two folders below Applications, in Utilities/Network, and still counts as
        // installed. Deep Thought in unlistedBundles() lies three folders down and does not, so
        // the pair marks the limit.
        SampleApplication a = app(network, u"Portscope"_s, u"net.portscope.app"_s, u"7.94"_s, u"794"_s, xml, 1 * MiB);
        a.vendor = u"Portscope"_s;
        a.category = u"public.app-category.developer-tools"_s;
        a.items = {exact(P::preferences, a.identifier), exact(P::caches, a.identifier)};
        list.append(a);
    }
    {
        // No icon of its own: the generic application icon.
        SampleApplication a = app(network, u"Pingbar"_s, u"com.pingbar.mac"_s, u"1.3"_s, u"13"_s, binary, 0);
        a.iconFile.clear();
        a.vendor = u"Pingbar"_s;
        a.category = u"public.app-category.utilities"_s;
        a.items = {exact(P::preferences, a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a
            = app(installers, u"Driftwood Installer"_s, u"net.driftwoodapp.installer"_s, u"5.8"_s, u"5812"_s, xml, 0);
        // Written with its ending, where other bundles may name the icon without one, so both
        // spellings have to lead to the file. The application has no Library entries at all.
        a.iconFile = u"Installer.icns"_s;
        a.vendor = u"Driftwood Software"_s;
        a.category = u"public.app-category.utilities"_s;
        list.append(a);
    }
    {
        SampleApplication a
            = app(userApplications, u"Focusbar"_s, u"com.focusbar.mac"_s, u"3.0.1"_s, u"301"_s, xml, 1 * MiB);
        a.vendor = u"Focusbar"_s;
        a.category = u"public.app-category.productivity"_s;
        a.items = {exact(P::preferences, a.identifier), exact(P::applicationSupport, a.identifier),
                   exact(P::savedState, a.identifier)};
        list.append(a);
    }
    {
        SampleApplication a = app(userApplications, u"Snippet Hub"_s, u"app.snippethub.desktop"_s, u"2.11.0"_s,
                                  u"2.11.0"_s, binary, 8 * MiB);
        a.vendor = u"Snippet Hub"_s;
        a.category = u"public.app-category.developer-tools"_s;
        const QString id = a.identifier;
        a.items = {named(P::applicationSupport, u"Snippet Hub"_s), exact(P::caches, id), exact(P::preferences, id),
                   exact(P::httpStorages, id)};
        list.append(a);
    }
    {
        // A web application made by the browser: its identifier extends the browser's.
        SampleApplication a = app(userApplications + u"Lumen Apps/"_s, u"Webmail"_s,
                                  u"com.lumenhq.browser.app.b4c1e0f2a9d8"_s, u"1.0"_s, u"1.0"_s, xml, 0);
        // The executable has nothing to do with the name Webmail, so only the identifier and the
        // bundle tie anything to this application.
        a.executable = u"app_mode_loader"_s;
        a.vendor = u"Lumen HQ"_s;
        a.category = u"public.app-category.productivity"_s;
        // The same cache that Lumen Browser lists as someone else's: this is the entry that is
        // planted, and the identifier here must match the one repeated there.
        a.items = {exact(P::caches, a.identifier)};
        list.append(a);
    }
    return list;
}

// Bundles that are on disk but must not appear in the list of applications. Each records its
// reason in notListedReason. They still matter to other entries: some are programs of launch
// agents, and some keep their files from being taken for leftovers.
QList<SampleApplication> unlistedBundles()
{
    const auto xml = PlistFormat::xml;
    const auto binary = PlistFormat::binary;
    QList<SampleApplication> list;
    {
        SampleApplication a = app(applications, u".Keymap Driver Manager"_s, u"org.keymapper.driver-manager"_s,
                                  u"14.5"_s, u"1450"_s, xml, 0);
        // Only the folder has the leading dot that hides the bundle, so the names app() took from
        // it are replaced. The executable is copied after the bundle name has been corrected.
        a.bundleName = u"Keymap Driver Manager"_s;
        a.executable = a.bundleName;
        a.iconFile.clear();
        a.notListedReason = u"hidden"_s;
        list.append(a);
    }
    {
        // Deep inside the browser's own bundle. As it does not count as installed, its cache,
        // com.lumenhq.browser.helper, is claimed by the browser. Compare Cascade Office Helper,
        // which is a bundle of its own and keeps its entries.
        SampleApplication a = app(
            applications
                + u"Lumen Browser.app/Contents/Frameworks/Lumen Browser Framework.framework/Versions/A/Helpers/"_s,
            u"Lumen Helper"_s, u"com.lumenhq.browser.helper"_s, u"118.0.5993.88"_s, u"5993.88"_s, binary, 0);
        a.iconFile.clear();
        a.notListedReason = u"insideBundle"_s;
        list.append(a);
    }
    {
        // The folder, the name and the executable that app() derives from it add up to the path
        // that Nimbus Drive's launch agent starts.
        SampleApplication a
            = app(applications + u"Nimbus Drive.app/Contents/Library/LoginItems/"_s, u"Nimbus Sync Agent"_s,
                  u"com.nimbusdrive.syncagent"_s, u"4.7.3"_s, u"473.2"_s, binary, 0);
        a.iconFile.clear();
        a.notListedReason = u"insideBundle"_s;
        list.append(a);
    }
    {
        // Three folders below Applications, one more than is searched for the list. It is on disk
        // all the same, which is why keptItems() expects its preferences not to be reported.
        SampleApplication a = app(applications + u"Archive/2019/Backups/"_s, u"Deep Thought"_s,
                                  u"com.deepthought.archive"_s, u"1.2"_s, u"12"_s, xml, 0);
        a.notListedReason = u"tooDeep"_s;
        list.append(a);
    }
    {
        // Lies under root/System, outside both Applications folders, so its place alone keeps it
        // off the list.
        SampleApplication a = app(u"root/System/Applications/"_s, u"Calculator"_s, u"com.apple.calculator"_s, u"11.0"_s,
                                  u"200"_s, xml, 0);
        a.vendor = u"Apple Inc."_s;
        a.category = u"public.app-category.utilities"_s;
        a.notListedReason = u"systemApplications"_s;
        list.append(a);
    }
    return list;
}

// Applications whose bundles are gone, with what they left behind. Their identifiers have three
// parts and a short first one, and none shares its vendor with an installed application; breaking
// either condition would make the entries fall under the exceptions in keptItems().
QList<RemovedApplication> removedApplications()
{
    using P = Place;
    // Takes the complete file name, as item() adds no suffix. The rule is none because there is no
    // installed application left to tie the entry to.
    auto leftover = [](Place place, const QString &name, qint64 largeBytes = 0) {
        LibraryItem entry = item(place, name, Rule::none);
        entry.largeBytes = largeBytes;
        return entry;
    };
    // The programs named here lie in bundles that this catalogue does not describe, and
    // createProgram is not set, so they point at nothing. That is what marks the agent as a
    // leftover. asArgument chooses how the program is written, so both forms occur below.
    auto agent = [](const QString &label, const QString &program, bool asArgument) {
        LibraryItem entry = launchPlist(Place::launchAgents, label, program, Rule::none);
        entry.programAsArgument = asArgument;
        return entry;
    };
    QList<RemovedApplication> list;
    list.append({u"Glimmer"_s,
                 u"com.glimmerapps.screenshot"_s,
                 {leftover(P::applicationSupport, u"com.glimmerapps.screenshot"_s),
                  leftover(P::caches, u"com.glimmerapps.screenshot"_s),
                  leftover(P::preferences, u"com.glimmerapps.screenshot.plist"_s),
                  leftover(P::savedState, u"com.glimmerapps.screenshot.savedState"_s),
                  leftover(P::recentDocuments, u"com.glimmerapps.screenshot.sfl2"_s)}});
    list.append({u"Burrow VPN"_s,
                 u"net.burrowvpn.client"_s,
                 {leftover(P::preferences, u"net.burrowvpn.client.plist"_s),
                  leftover(P::caches, u"net.burrowvpn.client"_s), leftover(P::httpStorages, u"net.burrowvpn.client"_s),
                  agent(u"net.burrowvpn.client.agent"_s,
                        u"root/Applications/Burrow VPN.app/Contents/MacOS/burrow-agent"_s, false)}});
    list.append({u"PixelForge"_s,
                 u"io.pixelforge.Editor"_s,
                 {leftover(P::containers, u"io.pixelforge.Editor"_s),
                  leftover(P::applicationScripts, u"io.pixelforge.Editor"_s)}});
    list.append({u"Solitaire Pro"_s,
                 u"org.solitairepro.Solitaire"_s,
                 {leftover(P::containers, u"org.solitairepro.Solitaire"_s),
                  leftover(P::savedState, u"org.solitairepro.Solitaire.savedState"_s)}});
    list.append(
        {u"Paperboat"_s,
         u"com.paperboatreader.mac"_s,
         {leftover(P::webKit, u"com.paperboatreader.mac"_s),
          leftover(P::cookies, u"com.paperboatreader.mac.binarycookies"_s),
          leftover(P::httpStorages, u"com.paperboatreader.mac"_s), leftover(P::caches, u"com.paperboatreader.mac"_s)}});
    list.append({u"Streamlet"_s,
                 u"tv.streamlet.player"_s,
                 {leftover(P::caches, u"tv.streamlet.player"_s, 48 * MiB),
                  leftover(P::preferences, u"tv.streamlet.player.plist"_s)}});
    list.append({u"Zettel"_s,
                 u"de.zettelapp.notes"_s,
                 {leftover(P::applicationSupport, u"de.zettelapp.notes"_s),
                  leftover(P::preferences, u"de.zettelapp.notes.plist"_s),
                  leftover(P::applicationScripts, u"de.zettelapp.notes"_s)}});
    // The cache belongs to a helper whose identifier extends the application's own, so both
    // entries have to end up under one removed application.
    list.append({u"Wavelength"_s,
                 u"com.wavelength.dictation"_s,
                 {leftover(P::applicationSupport, u"com.wavelength.dictation"_s),
                  leftover(P::caches, u"com.wavelength.dictation.helper"_s)}});
    // Leaves two preference entries for one identifier. The lock file has .lockfile after .plist,
    // and both endings have to come off to arrive at the identifier.
    list.append({u"Murmur"_s,
                 u"ai.murmur.assistant"_s,
                 {leftover(P::applicationSupport, u"ai.murmur.assistant"_s),
                  leftover(P::preferences, u"ai.murmur.assistant.plist"_s),
                  leftover(P::preferences, u"ai.murmur.assistant.plist.lockfile"_s)}});
    // A cookies file in the HTTP storage folder, where the other entries are folders. shapeFor()
    // tells it apart by its ending.
    list.append({u"Snapgrid"_s,
                 u"co.snapgrid.Snapgrid"_s,
                 {leftover(P::preferences, u"co.snapgrid.Snapgrid.plist"_s),
                  leftover(P::savedState, u"co.snapgrid.Snapgrid.savedState"_s),
                  leftover(P::httpStorages, u"co.snapgrid.Snapgrid.binarycookies"_s)}});
    list.append(
        {u"Habitloop"_s,
         u"me.habitloop.mac"_s,
         {leftover(P::containers, u"me.habitloop.mac"_s), leftover(P::webKit, u"me.habitloop.mac"_s),
          agent(
              u"me.habitloop.mac.reminders"_s,
              u"root/Applications/Habitloop.app/Contents/Library/LoginItems/Habitloop Reminders.app/Contents/MacOS/Habitloop Reminders"_s,
              true)}});
    // The ending in capitals still makes this a leftover. For launch agents the opposite holds:
    // keptItems() has one ending in .PLIST that must be ignored.
    list.append({u"Tally"_s,
                 u"com.tallycounter.TallyMac"_s,
                 {leftover(P::preferences, u"com.tallycounter.TallyMac.PLIST"_s),
                  leftover(P::caches, u"com.tallycounter.TallyMac"_s)}});
    return list;
}

// Entries that look like leftovers but must not be reported, each with its reason. Several are
// close twins of real ones in removedApplications() and differ in a single respect:
// net.burrowvpn.client is a leftover among the caches but not among the logs, and
// com.glimmerapps.plist has only two parts once its ending is gone.
QList<LibraryItem> keptItems()
{
    using P = Place;
    const QString apple = u"Apple's own names are never reported"_s;
    const QString ignored = u"a framework's or service's name that is never reported"_s;
    const QString notIdentifier = u"not named like a bundle identifier"_s;
    QList<LibraryItem> list = {
        kept(P::preferences, u"com.apple.finder.plist"_s, apple),
        kept(P::caches, u"com.apple.Safari"_s, apple),
        kept(P::containers, u"com.apple.mail"_s, apple),
        kept(P::savedState, u"com.apple.Terminal.savedState"_s, apple),
        kept(P::preferences, u"group.com.glimmerapps.shared.plist"_s, u"group names are never reported"_s),
        kept(P::preferences, u".GlobalPreferences.plist"_s, u"hidden"_s),
        kept(P::applicationSupport, u"io.sentry.crashreports"_s, ignored),
        kept(P::caches, u"com.crashlytics.data"_s, ignored),
        kept(P::caches, u"com.plausiblelabs.crashreporter.data"_s, ignored),
        kept(P::preferences, u"com.microsoft.autoupdate2.plist"_s, ignored),
        kept(P::preferences, u"com.google.Keystone.Agent.plist"_s, ignored),
        kept(P::applicationSupport, u"Glimmer Screenshot"_s, notIdentifier),
        kept(P::applicationSupport, u"Example Editor"_s, notIdentifier),
        kept(P::preferences, u"com.glimmerapps.plist"_s, u"two parts only"_s),
        kept(P::caches, u"7XQ2M4K9JD.com.glimmerapps.screenshot"_s, u"its first part is not two to four letters"_s),
        kept(P::preferences, u"com.deepthought.archive.plist"_s,
             u"the application is still on disk, three folders deep in /Applications"_s),
        kept(P::logs, u"net.burrowvpn.client"_s, u"Logs are not searched for leftovers"_s),
        kept(P::groupContainers, u"W3K2P8R5T7.me.habitloop.mac"_s,
             u"Group Containers are not searched for leftovers"_s),
        kept(P::systemApplicationSupport, u"net.burrowvpn.client"_s, u"/Library is not searched for leftovers"_s),
    };

    LibraryItem vendor = kept(P::preferences, u"com.lumenhq.crashpad.plist"_s,
                              u"another application of the vendor com.lumenhq is installed"_s);
    // The reason holds only while this application is installed. A tree made without the browser
    // has nobody left under com.lumenhq to protect the entry, so the condition is recorded with
    // it.
    vendor.requiresInstalled = u"com.lumenhq.browser"_s;
    list.append(vendor);
    // kept() returns a fresh entry, so nothing of the first one carries over. The list already
    // holds its own copy, and requiresInstalled must be set before the next append.
    vendor
        = kept(P::caches, u"com.cascade.fontcache"_s, u"another application of the vendor com.cascade is installed"_s);
    vendor.requiresInstalled = u"com.cascade.office"_s;
    list.append(vendor);

    LibraryItem agent = launchPlist(P::launchAgents, u"com.apple.FolderActions.folders"_s,
                                    u"root/System/Library/CoreServices/Folder Actions Dispatcher.app/Contents/MacOS/"
                                    u"Folder Actions Dispatcher"_s,
                                    Rule::none);
    agent.note = apple;
    list.append(agent);
    // A bare program name cannot be looked up in the tree. Burrow VPN's real leftover agent gives
    // a full path, which can be checked and found missing.
    agent = launchPlist(P::launchAgents, u"net.burrowvpn.client.watchdog"_s, u"burrow-watchdog"_s, Rule::none);
    agent.note = u"its program has no folder, so whether it is gone cannot be told"_s;
    list.append(agent);
    agent = launchPlist(P::launchAgents, u"com.glimmerapps.screenshot.updater"_s,
                        u"root/Applications/Glimmer.app/Contents/MacOS/updater"_s, Rule::none);
    // Replaces the name that launchPlist() made and leaves the label alone. The shape stays right
    // because it comes from the place, not from the ending.
    agent.name = u"com.glimmerapps.screenshot.updater.PLIST"_s;
    agent.note = u"only files ending in .plist are read"_s;
    list.append(agent);
    return list;
}

namespace {

// The vendor words go into identifiers as they are, so they must be lower case and free of spaces
// and dots. The lengths, 24 here and 16 for the products, decide when words repeat. Adding or
// moving a word changes the generated applications, including their icons.
constexpr std::array vendorWords
    = {u"brightleaf", u"copperline", u"driftnote", u"emberfox",  u"fernwood",   u"glasswing",
       u"hollowpeak", u"ironbark",   u"juniper",   u"kestrel",   u"lanternfly", u"moonrise",
       u"northwind",  u"oakmoss",    u"pinecone",  u"quartzite", u"riverstone", u"saltmarsh",
       u"thistle",    u"umberlight", u"velvetine", u"willowby",  u"yarrow",     u"zephyrine"};
constexpr std::array productWords
    = {u"Notes", u"Sketch",  u"Mail",   u"Tasks", u"Player",  u"Reader", u"Studio", u"Sync",
       u"Timer", u"Scanner", u"Viewer", u"Board", u"Journal", u"Radio",  u"Charts", u"Console"};

// Turns fernwood into Fernwood and leaves the rest of the word alone. An empty word stays empty.
QString capitalised(QStringView word)
{
    return word.left(1).toString().toUpper() + word.mid(1).toString();
}

} // namespace

// Computes an application from its index alone, so the same index gives the same result each time.
// Index 26 takes vendor 26 % 24 = 2, driftnote, and product 26 / 3 = 8, Timer: Driftnote Timer 27,
// com.driftnote27.timer, in root/Applications/Driftnote/, version 9.0, build 126, written as XML.
SampleApplication generatedApplication(int index)
{
    using P = Place;
    const QStringView vendorWord = vendorWords[size_t(index) % vendorWords.size()];
    const QStringView productWord = productWords[size_t(index / 3) % productWords.size()];
    const QString vendor = capitalised(vendorWord);
    // The words repeat, but the number, one more than the index, keeps each name and identifier
    // apart. In the identifier it is part of the vendor, so no two generated applications share a
    // vendor and block each other's family.
    const QString name = u"%1 %2 %3"_s.arg(vendor, productWord).arg(index + 1);
    const QString identifier = u"com.%1%2.%3"_s.arg(vendorWord).arg(index + 1).arg(productWord.toString().toLower());
    static const std::array folders = {applications, utilities, u"root/Applications/%1/"_s, userApplications};
    // A copy, because the shared array must keep its %1 for later calls. Only the third folder has
    // that placeholder, so each fourth application gets a folder named after its vendor.
    QString folder = folders[size_t(index) % folders.size()];
    if (folder.contains(u"%1"))
        folder = folder.arg(vendor);

    // The payload is between 16 and 515 KiB: index 26 gives 26 * 37 = 962, 962 % 500 = 462, and so
    // 478 KiB. Odd indices are written in binary form.
    SampleApplication a
        = app(folder, name, identifier, u"%1.%2"_s.arg(1 + index % 9).arg(index % 13), QString::number(100 + index),
              index % 2 ? PlistFormat::binary : PlistFormat::xml, (16 + (index * 37) % 500) * KiB);
    a.vendor = vendor;
    a.category = u"public.app-category.productivity"_s;
    // The same position as the vendor word, so applications whose vendor word is the same also
    // share an icon design: index 2 and index 26 both get design 2.
    a.iconDesign = int(size_t(index) % vendorWords.size());
    a.madeUp = true;
    // Every generated application has preferences and a cache; the tests below add the rest by
    // different remainders, so the combinations vary. Index 26 is even and gets a support folder,
    // 26 % 6 = 2 adds HTTP storage and 26 % 10 = 6 a launch agent.
    a.items = {exact(P::preferences, identifier), exact(P::caches, identifier)};
    if (index % 2 == 0)
        a.items.append(exact(P::applicationSupport, identifier));
    if (index % 3 == 0)
        a.items.append(exact(P::savedState, identifier));
    // Added as a pair, as the hand-written applications with a container also have a scripts
    // folder in many cases.
    if (index % 5 == 0)
        a.items += {exact(P::containers, identifier), exact(P::applicationScripts, identifier)};
    if (index % 4 == 1)
        a.items.append(exact(P::logs, identifier));
    if (index % 6 == 2)
        a.items.append(exact(P::httpStorages, identifier));
    if (index % 7 == 3)
        a.items.append(exact(P::webKit, identifier));
    if (index % 8 == 4)
        a.items.append(exact(P::cookies, identifier));
    if (index % 9 == 5)
        a.items.append(group(u"group."_s + identifier));
    // The program is inside the bundle, so the rule is launchProgram although the label extends
    // the identifier. bundlePath and executable must be final by now.
    if (index % 10 == 6)
        a.items.append(launchPlist(P::launchAgents, identifier + u".agent"_s,
                                   a.bundlePath + u"/Contents/MacOS/"_s + a.executable, Rule::launchProgram));
    return a;
}

// The counterpart of generatedApplication() for applications that are gone. Index 0 takes vendor
// 7, ironbark, and product 0, Notes: org.ironbark1.notes, shown as Ironbark Notes 1. The number
// keeps identifiers apart once the words repeat.
RemovedApplication generatedRemovedApplication(int index)
{
    using P = Place;
    const QStringView vendorWord = vendorWords[size_t(index + 7) % vendorWords.size()];
    const QStringView productWord = productWords[size_t(index) % productWords.size()];
    // "org." vendors: no generated installed application ("com.") shares them.
    const QString identifier = u"org.%1%2.%3"_s.arg(vendorWord).arg(index + 1).arg(productWord.toString().toLower());
    RemovedApplication removed;
    removed.name = u"%1 %2 %3"_s.arg(capitalised(vendorWord), productWord).arg(index + 1);
    removed.identifier = identifier;
    removed.madeUp = true;
    // The endings are written out because item(), unlike exact(), adds none. Index 0 passes both
    // tests below and leaves four entries; index 1 passes neither and leaves these two.
    removed.items
        = {item(P::caches, identifier, Rule::none), item(P::preferences, identifier + u".plist"_s, Rule::none)};
    if (index % 2 == 0)
        removed.items.append(item(P::applicationSupport, identifier, Rule::none));
    if (index % 3 == 0)
        removed.items.append(item(P::savedState, identifier + u".savedState"_s, Rule::none));
    return removed;
}

} // namespace kestrune::samplemac
