/*
 * Builds a sample Mac as a folder tree from descriptions of applications and Library items. run()
 * checks the target folder and writes a marker, then the bundles, their Library items, leftovers
 * and kept names, and last launchctl, padding and the manifest. Bundles fill m_installed and
 * m_installedIdentifiers, which planting reads; planting fills m_loadedLabels, which
 * writeLaunchctl() reads. m_random itself is not drawn from: each part derives a stream by a salt
 * such as its path, so its random contents do not depend on what came before. Write failures are
 * looked at once, before the manifest.
 */
#include "samplemacgenerator.h"

#include "iconpainter.h"
#include "plistencoder.h"

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QVariantList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace kestrune::samplemac {

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
// The largest data file in a Library folder, for hand-made and for made-up applications.
constexpr qint64 dataFileBytes = 48 * KiB;
constexpr qint64 madeUpDataFileBytes = 6 * KiB;

const QByteArray machOMagic = QByteArrayLiteral("\xCF\xFA\xED\xFE\x0C\x00\x00\x01");

// Rounds up to whole blocks of 4096 bytes: 1 gives 4096, 4096 stays 4096 and 0 stays 0.
qint64 roundedToBlocks(qint64 bytes)
{
    return (bytes + 4095) / 4096 * 4096;
}

QString uuidText(Random &random)
{
    return u"%1-%2-%3-%4-%5"_s.arg(random.hex(8), random.hex(4), random.hex(4), random.hex(4), random.hex(12));
}

// What an application keeps in one of its Library folders: a few well-known names first, then
// made-up ones.
QString dataFileName(const QString &kind, const QString &itemName, int index, Random &random)
{
    static const QHash<QString, QStringList> wellKnown = {
        {u"applicationSupport"_s, {u"settings.json"_s, u"state.db"_s, u"Local Storage/leveldb/000003.log"_s}},
        {u"caches"_s, {u"Cache.db"_s, u"Cache.db-wal"_s, u"Cache.db-shm"_s}},
        {u"logs"_s, {u"main.log"_s, u"main.old.log"_s}},
        {u"savedApplicationState"_s, {u"windows.plist"_s, u"data.data"_s, u"restorecount.plist"_s}},
        {u"container"_s, {u"Data/Library/Preferences/%1.plist"_s}},
        {u"groupContainer"_s, {u"Library/Preferences/%1.plist"_s}},
        {u"webKit"_s, {u"WebsiteData/LocalStorage/localstorage.sqlite3"_s}},
        {u"httpStorages"_s, {u"httpstorages.sqlite"_s, u"httpstorages.sqlite-wal"_s}},
    };
    // An unknown kind gives an empty list and so falls through to the plain random name at the
    // end.
    const QStringList names = wellKnown.value(kind);
    // For caches, indexes 0 to 2 take the fixed names and draw nothing; from 3 on each name costs
    // random digits.
    if (index < names.size()) {
        QString name = names[index];
        // QString::arg() prints a warning when there is no placeholder, so names without one are
        // returned as they are.
        return name.contains(u"%1") ? name.arg(itemName) : name;
    }
    if (kind == u"caches")
        return u"fsCachedData/"_s + uuidText(random);
    if (kind == u"applicationSupport")
        return u"Data/%1.bin"_s.arg(random.hex(16));
    if (kind == u"logs")
        return u"archive/%1.log"_s.arg(random.hex(8));
    if (kind == u"savedApplicationState")
        return u"window_%1.data"_s.arg(index);
    if (kind == u"container")
        return u"Data/Library/Caches/"_s + random.hex(16);
    if (kind == u"groupContainer")
        return u"Library/Caches/"_s + random.hex(16);
    if (kind == u"webKit")
        return u"WebsiteData/IndexedDB/"_s + random.hex(16);
    return random.hex(16);
}

// These names differ from all that dataFileName() gives for the same kind, so the large file does
// not overwrite a data file.
QString largeFileName(const QString &kind)
{
    if (kind == u"caches")
        return u"Cache/data_1"_s;
    if (kind == u"applicationSupport")
        return u"Library/library.db"_s;
    return u"data.bin"_s;
}

QByteArray preferencesContent(const QString &owner, Random &random)
{
    const QVariantMap values {
        {u"NSWindow Frame Main"_s,
         u"%1 %2 1180 760 0 0 1920 1080 "_s.arg(random.between(0, 700)).arg(random.between(0, 300))},
        {u"SUEnableAutomaticChecks"_s, bool(random.next() & 1)},
        {u"LaunchCount"_s, random.between(1, 4000)},
        {u"LastOwner"_s, owner},
    };
    return encodePlist(values, PlistFormat::binary);
}

// Adds up what a tree occupies on disk, not the lengths of its files, so the holes of a sparse
// file cost nothing. A path that cannot be examined counts as 0, and a folder that cannot be
// opened counts only for itself.
qint64 allocatedBytes(const QByteArray &path)
{
    struct stat status
    { };
    // lstat() measures a symbolic link itself; following it would count a framework's binary again
    // through each of its links.
    if (::lstat(path.constData(), &status) != 0)
        return 0;
    qint64 total = qint64(status.st_blocks) * 512;
    if (!S_ISDIR(status.st_mode))
        return total;
    if (DIR *folder = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            // Without this test the recursion would enter the same folder again and climb out of
            // the tree.
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                total += allocatedBytes(path + '/' + entry->d_name);
        }
        ::closedir(folder);
    }
    return total;
}

bool isLaunchAgentPlace(Place place)
{
    return place == Place::launchAgents || place == Place::systemLaunchAgents;
}

} // namespace

// The later initialisers read m_options because the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so m_options must stay declared before
// m_writer and m_random.
SampleMacGenerator::SampleMacGenerator(GeneratorOptions options)
    : m_options(std::move(options)), m_writer(m_options.folder), m_random(Random(m_options.seed).derived(u"sample-mac"))
{
    m_writer.setMaxFileBytes(m_options.maxFileBytes);
}

QString SampleMacGenerator::markerName()
{
    return u".kestrune-sample-mac"_s;
}

// run() compares the first line of an existing marker with this text; after a change here, folders
// made earlier are no longer recognised.
QString SampleMacGenerator::markerLine()
{
    return u"kestrune-sample-mac: a sample Mac, format 1"_s;
}

int SampleMacGenerator::curatedApplicationCount()
{
    return int(curatedApplications().size());
}

// Gives the item's path relative to the sample Mac's folder. m_hostUuid must be set before the
// first call, or {host} would be replaced by nothing.
QString SampleMacGenerator::itemPath(const LibraryItem &item) const
{
    QString name = item.name;
    name.replace(u"{host}"_s, m_hostUuid);
    return placeInfo(item.place).folder + u'/' + name;
}

// Turns a path inside the tree into an absolute one, as a launch plist needs; a program such as
// /usr/bin/true lies outside it and stays unchanged.
QString SampleMacGenerator::treePath(const QString &program) const
{
    if (program.startsWith(u"root/") || program.startsWith(u"home/"))
        return m_writer.absolutePath(program);
    return program;
}

// Returns 0 on success, 2 when the target is refused before anything is written, and 1 when
// something needed is missing or cannot be written.
int SampleMacGenerator::run(QTextStream &out, QTextStream &err)
{
    QElapsedTimer timer;
    timer.start();
    const QString &folder = m_options.folder;

    const QFileInfo info(folder);
    // exists() is false for a link whose target is gone; the second test catches such a link,
    // which isDir() then refuses.
    if (info.exists() || info.isSymLink()) {
        if (!info.isDir()) {
            err << "kestrune-sample-mac: " << folder << " exists and is not a folder; nothing was written.\n";
            return 2;
        }
        // Hidden entries must be listed because the marker's own name begins with a dot. An
        // existing folder without entries is accepted.
        const QStringList entries
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!entries.isEmpty()) {
            QFile marker(folder + u'/' + markerName());
            const bool ours
                = marker.open(QIODevice::ReadOnly) && QString::fromUtf8(marker.readLine()).trimmed() == markerLine();
            // The manifest is written last, so a folder with a marker but no manifest comes from a
            // run that did not finish.
            const bool finished = QFileInfo::exists(folder + u"/manifest.json"_s);
            if (ours)
                err << "kestrune-sample-mac: " << folder << " already holds " << (finished ? "a" : "an unfinished")
                    << " sample Mac; nothing was written. "
                    << "Remove it or choose another folder (scripts/run --fresh replaces its own).\n";
            else
                err << "kestrune-sample-mac: " << folder << " is not empty and was not made by kestrune-sample-mac; "
                    << "nothing was written.\n";
            return 2;
        }
    } else if (!QDir().mkpath(folder)) {
        err << "kestrune-sample-mac: cannot create the folder " << folder << ".\n";
        return 1;
    }

    // The applications to install: the hand-made ones first, then made-up ones.
    QList<SampleApplication> applications = curatedApplications();
    const int curated = int(applications.size());
    // Takes the front of the hand-made list. If it held 10, a request for 4 would keep 4 and make
    // up none, while a request for 15 would keep 10 and make up 5.
    applications = applications.mid(0, qMin(m_options.applications, curated));
    for (int i = 0; i < m_options.applications - curated; ++i)
        applications.append(generatedApplication(i));
    // Looks for the programs to be copied before the first file is written, so a missing one does
    // not leave a half-made tree.
    for (const SampleApplication &app : std::as_const(applications)) {
        if (app.runnable == Runnable::no)
            continue;
        const QString source = m_options.sampleAppFolder
            + (app.runnable == Runnable::terminates ? u"/kestrune-sample-app"_s : u"/kestrune-sample-app-stubborn"_s);
        if (!QFileInfo(source).isExecutable()) {
            err << "kestrune-sample-mac: " << source << " is missing; build it with the generator "
                << "(cmake --build <build folder> --target kestrune-sample-mac).\n";
            return 1;
        }
    }

    // The marker goes in first so that a later run still recognises the folder if this one stops
    // midway.
    TreeWriter meta(folder);
    meta.writeFile(
        markerName(),
        (markerLine() + u"\nThis folder was made by kestrune-sample-mac. scripts/run --fresh may replace it.\n"_s)
            .toUtf8());
    if (meta.failed()) {
        err << "kestrune-sample-mac: " << meta.error() << "\n";
        return 1;
    }

    out << "Writing a sample Mac into " << folder << ":\n"
        << "  " << m_writer.absolutePath(u"root"_s)
        << "  stands for \"/\" (Applications, Library, System, bin/launchctl)\n"
        << "  " << m_writer.absolutePath(u"home"_s) << "  stands for the user's home folder\n";
    out.flush();

    Random hostRandom = m_random.derived(u"host");
    // This has to come before any planting, since itemPath() puts it into file names.
    m_hostUuid = uuidText(hostRandom);
    m_manifest.setParameters(m_options.seed, m_options.applications, m_options.leftoversPerApp, m_options.files);
    writeSkeleton();

    for (const SampleApplication &app : std::as_const(applications)) {
        // Every identifier must be known before the first item is planted: an application's items
        // may depend on one that comes later in the list. That is why planting has a loop of its
        // own further down.
        if (!app.identifier.isEmpty())
            m_installedIdentifiers.insert(app.identifier);
        writeBundle(app, true);
    }
    const QList<SampleApplication> unlisted = unlistedBundles();
    for (const SampleApplication &bundle : unlisted) {
        // A bundle may sit inside another one. For root/Applications/A.app/Contents/B.app the part
        // up to the first .app is root/Applications/A.app; if that was not made in this run, the
        // inner bundle is left out too.
        const qsizetype inner = bundle.bundlePath.indexOf(u".app/");
        if (inner >= 0 && !m_writer.exists(bundle.bundlePath.left(inner + 4)))
            continue;
        // With false the bundle stays out of m_installed, so it gets neither Library items nor
        // padding.
        writeBundle(bundle, false);
        m_manifest.addUnlisted(bundle);
    }
    // A link to a folder of applications is not followed: the utilities are listed once.
    const QString link = u"home/Applications/Utilities Link"_s;
    // The target is resolved from home/Applications, where the link lies, so two steps up lead to
    // the folder that holds both home and root.
    const QString linkTarget = u"../../root/Applications/Utilities"_s;
    m_writer.makeSymlink(link, linkTarget);
    m_manifest.addUnlistedLink(link, linkTarget);

    // The position in m_installed serves as the application's number in the manifest. This holds
    // because writeBundle() adds to both at the same time and in the same order.
    for (qsizetype i = 0; i < m_installed.size(); ++i)
        plantApplicationItems(m_installed[i], int(i));

    QList<RemovedApplication> removed = removedApplications();
    // One removed application is made up for every four made-up installed ones: 9 give 2, and 3
    // give none. A negative result runs the loop zero times.
    for (int i = 0; i < (m_options.applications - curated) / 4; ++i)
        removed.append(generatedRemovedApplication(i));
    for (const RemovedApplication &app : std::as_const(removed))
        plantRemovedApplication(app);
    int keptCount = 0;
    const QList<LibraryItem> kept = keptItems();
    for (const LibraryItem &item : kept)
        keptCount += plantKept(item) ? 1 : 0;

    // The list of loaded labels is complete only after all launch plists are planted. Padding
    // follows because it fills up from the number of files written so far.
    writeLaunchctl();
    padFiles();
    // The steps above do not return their write errors; they are picked up here. Returning before
    // the manifest leaves the folder marked as unfinished.
    if (m_writer.failed()) {
        err << "kestrune-sample-mac: " << m_writer.error() << "\n";
        return 1;
    }

    m_manifest.setFileCount(m_writer.fileCount());
    meta.writeFile(u"manifest.json"_s, m_manifest.toJson());
    if (meta.failed()) {
        err << "kestrune-sample-mac: " << meta.error() << "\n";
        return 1;
    }

    const QLocale english(QLocale::English);
    // Only the two trees are measured, so the marker and the manifest are not part of the size. It
    // is shown in units of 1,000,000 bytes.
    const qint64 allocated = allocatedBytes(QFile::encodeName(m_writer.absolutePath(u"root"_s)))
        + allocatedBytes(QFile::encodeName(m_writer.absolutePath(u"home"_s)));
    out << "Made " << m_installed.size() << " applications with " << m_relatedCount << " items in the Library folders, "
        << m_leftoverCount << " leftovers of " << removed.size() << " removed applications and " << keptCount
        << " names that must be kept.\n"
        << english.toString(m_writer.fileCount()) << " files, " << english.toString(double(allocated) / 1e6, 'f', 1)
        << " MB on disk, written in " << english.toString(double(timer.elapsed()) / 1000.0, 'f', 1) << " s.\n"
        << "What was made and why: " << meta.absolutePath(u"manifest.json"_s) << "\n";
    return 0;
}

void SampleMacGenerator::writeSkeleton()
{
    const QStringList folders = {
        u"root/Applications/Utilities"_s,
        u"root/System/Applications"_s,
        u"root/System/Library/CoreServices"_s,
        u"root/bin"_s,
        u"root/var/log"_s,
        u"root/var/db/launchd"_s,
        u"root/Users/Shared"_s,
        u"home/Applications"_s,
        u"home/Desktop"_s,
        u"home/Documents"_s,
        u"home/Downloads"_s,
    };
    for (const QString &path : folders)
        m_writer.makeFolder(path);
    // Walks the enum by number, so the places between these two must have consecutive values. A
    // place added outside that range gets no folder here.
    for (int place = int(Place::applicationSupport); place <= int(Place::privilegedHelperTools); ++place)
        m_writer.makeFolder(placeInfo(Place(place)).folder);
}

// Writes one bundle, whose random bytes depend on the seed and its own path, so adding or dropping
// another application leaves them as they were. The executable draws from the stream before the
// payload; swapping the two would change both.
void SampleMacGenerator::writeBundle(const SampleApplication &app, bool listed)
{
    Random random = m_random.derived(app.bundlePath);
    const QString contents = app.bundlePath + u"/Contents"_s;
    m_writer.makeFolder(contents);
    if (app.hasInfoPlist) {
        QVariantMap info {
            {u"CFBundleDevelopmentRegion"_s, u"en"_s},
            {u"CFBundleExecutable"_s, app.executable},
            {u"CFBundleInfoDictionaryVersion"_s, u"6.0"_s},
            {u"CFBundleName"_s, app.bundleName},
            {u"CFBundlePackageType"_s, u"APPL"_s},
            {u"CFBundleSignature"_s, u"????"_s},
            {u"CFBundleVersion"_s, app.build},
            {u"LSMinimumSystemVersion"_s, u"12.0"_s},
            {u"NSHighResolutionCapable"_s, true},
            {u"NSPrincipalClass"_s, u"NSApplication"_s},
        };
        // Optional keys are left out when there is no value, so the property list then lacks the
        // key and does not hold an empty string.
        if (!app.identifier.isEmpty())
            info.insert(u"CFBundleIdentifier"_s, app.identifier);
        if (!app.version.isEmpty())
            info.insert(u"CFBundleShortVersionString"_s, app.version);
        if (!app.displayName.isEmpty())
            info.insert(u"CFBundleDisplayName"_s, app.displayName);
        if (!app.iconFile.isEmpty())
            info.insert(u"CFBundleIconFile"_s, app.iconFile);
        if (!app.category.isEmpty())
            info.insert(u"LSApplicationCategoryType"_s, app.category);
        if (!app.vendor.isEmpty())
            info.insert(u"NSHumanReadableCopyright"_s, u"Copyright © 2024 %1. All rights reserved."_s.arg(app.vendor));
        m_writer.writeFile(contents + u"/Info.plist"_s, encodePlist(info, app.format));
    }
    m_writer.writeFile(contents + u"/PkgInfo"_s, QByteArrayLiteral("APPL????"));

    const QString executable = contents + u"/MacOS/"_s + app.executable;
    // A runnable application gets a copy of a real program, whose presence run() has checked. The
    // others get filler: 48 to 400 KiB if the application has a payload, 6 to 40 KiB if not.
    if (app.runnable == Runnable::terminates)
        m_writer.copyFile(executable, m_options.sampleAppFolder + u"/kestrune-sample-app"_s, true);
    else if (app.runnable == Runnable::ignoresTerminate)
        m_writer.copyFile(executable, m_options.sampleAppFolder + u"/kestrune-sample-app-stubborn"_s, true);
    else
        m_writer.writeFile(executable,
                           machOMagic
                               + random.bytes(app.payloadBytes > 0 ? random.between(48 * KiB, 400 * KiB)
                                                                   : random.between(6 * KiB, 40 * KiB)),
                           true);

    const QString icon = writeIcon(app, contents + u"/Resources"_s);
    writePayload(app, random);
    // Both lists must grow together here, since plantApplicationItems() is given an index that is
    // valid in either.
    if (listed) {
        m_manifest.addApplication(app, executable, icon);
        m_installed.append(app);
    }
}

// Returns the path of the icon written, or an empty string if the application names no icon or
// painting failed; the result goes into the manifest.
QString SampleMacGenerator::writeIcon(const SampleApplication &app, const QString &resources)
{
    if (app.iconFile.isEmpty())
        return {};
    // The icon may be named with or without its extension: AppIcon and AppIcon.icns both give
    // AppIcon.icns.
    const QString path
        = resources + u'/' + (app.iconFile.endsWith(u".icns") ? app.iconFile : app.iconFile + u".icns"_s);
    QByteArray icon;
    // Applications with the same design number share one picture, painted once from the vendor of
    // the first to need it. A negative number means an icon of its own.
    if (app.iconDesign >= 0) {
        icon = m_sharedIcons.value(app.iconDesign);
        if (icon.isEmpty()) {
            icon = paintIcon(initialsOf(app.vendor).left(1), stableHash(app.vendor));
            m_sharedIcons.insert(app.iconDesign, icon);
        }
    } else {
        // The bundle path stands in for a missing identifier, so that applications without one do
        // not all hash the same empty text.
        icon = paintIcon(initialsOf(app.expectedName()),
                         stableHash(app.identifier.isEmpty() ? app.bundlePath : app.identifier));
    }
    if (icon.isEmpty()) {
        m_writer.reportFailure(
            u"no icns image writer; install Qt's image format plugins (qt6-image-formats-plugins)"_s);
        return {};
    }
    m_writer.writeFile(path, icon);
    return path;
}

void SampleMacGenerator::writePayload(const SampleApplication &app, Random &random)
{
    if (app.payloadBytes <= 0)
        return;
    // For 1 MiB the 4 percent are 41943 bytes, so the size before rounding lies between 1006633
    // and 1090519, and after it between 1007616 and 1093632.
    const qint64 bytes = roundedToBlocks(random.jitter(app.payloadBytes, 4));
    const QString contents = app.bundlePath + u"/Contents"_s;
    // The size before the jitter decides, so an application keeps the same layout under every
    // seed. Exactly 1 MiB already gets a framework.
    if (app.payloadBytes < MiB) {
        m_writer.writeAllocatedFile(contents + u"/Resources/Assets.car"_s, bytes, QByteArrayLiteral("BOMStore"));
        return;
    }
    // A framework laid out as on a Mac, with its version links.
    const QString framework = app.executable + u" Framework"_s;
    const QString base = contents + u"/Frameworks/"_s + framework + u".framework"_s;
    m_writer.writeAllocatedFile(base + u"/Versions/A/"_s + framework, bytes, machOMagic);
    const QVariantMap info {
        {u"CFBundleExecutable"_s, framework},
        {u"CFBundleIdentifier"_s, (app.identifier.isEmpty() ? u"local.sample"_s : app.identifier) + u".framework"_s},
        {u"CFBundlePackageType"_s, u"FMWK"_s},
        {u"CFBundleVersion"_s, app.build}};
    m_writer.writeFile(base + u"/Versions/A/Resources/Info.plist"_s, encodePlist(info, PlistFormat::xml));
    // The targets are relative to the folder of each link, so the bundle stays intact when the
    // tree is moved. The other two links pass through Current, which alone names the version.
    m_writer.makeSymlink(base + u"/Versions/Current"_s, u"A"_s);
    m_writer.makeSymlink(base + u'/' + framework, u"Versions/Current/"_s + framework);
    m_writer.makeSymlink(base + u"/Resources"_s, u"Versions/Current/Resources"_s);
}

void SampleMacGenerator::plantApplicationItems(const SampleApplication &app, int manifestIndex)
{
    const QString owner = app.identifier.isEmpty() ? app.expectedName() : app.identifier;
    int folders = 0;
    // Only planted folders share the data files. Counting the others as well would leave part of
    // leftoversPerApp unwritten.
    for (const LibraryItem &item : app.items)
        folders += item.planted && item.shape == Shape::folder ? 1 : 0;
    int folderIndex = 0;
    for (const LibraryItem &item : app.items) {
        // Such an item is not written here. It is recorded as related only if the application it
        // belongs to is installed.
        if (!item.planted) {
            if (m_installedIdentifiers.contains(item.belongsTo))
                m_manifest.addRelatedFile(manifestIndex, itemPath(item), item);
            continue;
        }
        int dataFiles = 0;
        if (item.shape == Shape::folder) {
            // Shares the files out evenly, the first folders taking the remainder: 10 files over 4
            // folders give 3, 3, 2 and 2. The divisor is at least 1, because this item was itself
            // counted above.
            dataFiles
                = m_options.leftoversPerApp / folders + (folderIndex < m_options.leftoversPerApp % folders ? 1 : 0);
            ++folderIndex;
        }
        m_manifest.addRelatedFile(
            manifestIndex, plantItem(item, owner, dataFiles, app.madeUp ? madeUpDataFileBytes : dataFileBytes), item);
        // An item without a rule is in the manifest but not in the number that run() prints.
        if (item.rule != Rule::none)
            ++m_relatedCount;
    }
}

// Works like plantApplicationItems(), but writes and records every item without asking whether it
// is planted, and counts each as a leftover.
void SampleMacGenerator::plantRemovedApplication(const RemovedApplication &app)
{
    int folders = 0;
    for (const LibraryItem &item : app.items)
        folders += item.shape == Shape::folder ? 1 : 0;
    int folderIndex = 0;
    for (const LibraryItem &item : app.items) {
        int dataFiles = 0;
        if (item.shape == Shape::folder) {
            // With 7 files and 3 folders the shares are 3, 2 and 2.
            dataFiles
                = m_options.leftoversPerApp / folders + (folderIndex < m_options.leftoversPerApp % folders ? 1 : 0);
            ++folderIndex;
        }
        m_manifest.addLeftover(
            app, plantItem(item, app.identifier, dataFiles, app.madeUp ? madeUpDataFileBytes : dataFileBytes), item);
        ++m_leftoverCount;
    }
}

bool SampleMacGenerator::plantKept(const LibraryItem &item)
{
    // A name that only makes sense beside a certain application is neither written nor recorded
    // without it. The result lets run() count what was really made.
    if (!item.requiresInstalled.isEmpty() && !m_installedIdentifiers.contains(item.requiresInstalled))
        return false;
    m_manifest.addKept(plantItem(item, item.name, 1, dataFileBytes), item);
    return true;
}

// Writes the item in the form its shape asks for and returns its path relative to the sample Mac's
// folder, as the manifest needs it. owner ends up inside preferences files; dataFiles and
// maxDataBytes matter only for folders.
QString SampleMacGenerator::plantItem(const LibraryItem &item, const QString &owner, int dataFiles, qint64 maxDataBytes)
{
    const QString path = itemPath(item);
    // The host's identifier may be part of this path, so it also affects the contents.
    Random random = m_random.derived(path);
    switch (item.shape) {
    case Shape::folder:
        writeFolderItem(path, item, owner, dataFiles, maxDataBytes, random);
        break;
    case Shape::preferencesFile:
        m_writer.writeFile(path, preferencesContent(owner, random));
        break;
    case Shape::cookiesFile:
        m_writer.writeFile(path, QByteArrayLiteral("cook") + random.bytes(random.between(256, 4096)));
        break;
    case Shape::launchPlist:
        writeLaunchPlist(path, item);
        break;
    case Shape::helperTool:
        m_writer.writeFile(path, machOMagic + random.bytes(random.between(20 * KiB, 200 * KiB)), true);
        break;
    case Shape::plainFile:
        m_writer.writeFile(path, {});
        break;
    }
    return path;
}

// Zero data files are allowed: a folder that got no share is still made, and may still receive its
// large or sparse file.
void SampleMacGenerator::writeFolderItem(const QString &path, const LibraryItem &item, const QString &owner,
                                         int dataFiles, qint64 maxDataBytes, Random &random)
{
    m_writer.makeFolder(path);
    const QString kind = placeInfo(item.place).kind;
    if (kind == u"container") {
        const QVariantMap metadata {{u"MCMMetadataIdentifier"_s, item.name}, {u"MCMMetadataUUID"_s, uuidText(random)}};
        m_writer.writeFile(path + u"/.com.apple.containermanagerd.metadata.plist"_s,
                           encodePlist(metadata, PlistFormat::binary));
    }
    for (int i = 0; i < dataFiles; ++i) {
        const QString name = dataFileName(kind, item.name, i, random);
        // Files named as property lists get real ones, so that a reader can parse them; the rest
        // is random filler of 256 bytes or more.
        const QByteArray content = name.endsWith(u".plist") ? preferencesContent(owner, random)
                                                            : random.bytes(random.between(256, maxDataBytes));
        m_writer.writeFile(path + u'/' + name, content);
    }
    if (item.largeBytes > 0)
        m_writer.writeAllocatedFile(path + u'/' + largeFileName(kind),
                                    roundedToBlocks(random.jitter(item.largeBytes, 4)),
                                    QByteArrayLiteral("SQLite format 3"));
    if (item.sparseBytes > 0) {
        // However large sparseBytes is, only these four chunks, 4 MiB in all, are made and held in
        // memory.
        const QList<QByteArray> chunks = {random.bytes(MiB), random.bytes(MiB), random.bytes(MiB), random.bytes(MiB)};
        m_writer.writeSparseFile(path + u"/vms/0/disk.raw"_s, item.sparseBytes, chunks);
    }
}

// Writes the launch plist, its program if asked to, and remembers the label if it is to appear as
// loaded.
void SampleMacGenerator::writeLaunchPlist(const QString &path, const LibraryItem &item)
{
    QVariantMap plist {{u"Label"_s, item.label}, {u"RunAtLoad"_s, true}};
    // The plist gets the absolute path, while the writer calls below use item.program, which is
    // relative to the sample Mac's folder.
    const QString program = treePath(item.program);
    if (item.programAsArgument)
        plist.insert(u"ProgramArguments"_s, QVariantList {program, u"--launchd"_s});
    else
        plist.insert(u"Program"_s, program);
    // A program that is already there is kept, be it a bundle's executable or a helper that an
    // earlier plist made.
    if (item.createProgram && !m_writer.exists(item.program))
        m_writer.writeFile(
            item.program,
            u"#!/bin/sh\n# %1: a helper program of the sample Mac. It does nothing.\nexit 0\n"_s.arg(item.label)
                .toUtf8(),
            true);
    m_writer.writeFile(path, encodePlist(plist, PlistFormat::xml));
    // Only agents enter the list; an item in another place is left out even if it is marked as
    // loaded. The last test keeps a label used by two plists from appearing twice.
    if (item.loaded && isLaunchAgentPlace(item.place) && !m_loadedLabels.contains(item.label))
        m_loadedLabels.append(item.label);
}

void SampleMacGenerator::writeLaunchctl()
{
    // The script is compiled into the generator as a Qt resource, so it does not have to be found
    // on disk at run time.
    QFile script(u":/samplemac/launchctl.sh"_s);
    if (!script.open(QIODevice::ReadOnly)) {
        m_writer.reportFailure(u"the launchctl stand-in is missing from the generator"_s);
        return;
    }
    const QString tool = u"root/bin/launchctl"_s;
    // Only the log's path is passed on, to the manifest; the log itself is not written here.
    const QString log = u"root/var/log/launchctl.log"_s;
    const QString loaded = u"root/var/db/launchd/loaded-labels"_s;
    m_writer.writeFile(tool, script.readAll(), true);
    // Writes one label per line, the last one ended too. Without labels the file holds a single
    // line break.
    m_writer.writeFile(loaded, (m_loadedLabels.join(u'\n') + u'\n').toUtf8());
    m_manifest.setLaunchctl(tool, log, loaded, m_loadedLabels);
}

// Brings the tree up to the number of files asked for. That number is a minimum: a tree that
// already has as many or more is left alone.
bool SampleMacGenerator::padFiles()
{
    const qint64 missing = m_options.files - m_writer.fileCount();
    if (missing <= 0)
        return true;
    // Without this the remainder by the number of bundles below would divide by zero.
    if (m_installed.isEmpty()) {
        m_writer.reportFailure(u"--files needs at least one application to put the files in"_s);
        return false;
    }
    Random random = m_random.derived(u"padding");
    const qint64 bundles = m_installed.size();
    // Stops at the first failure, so a full disk does not lead to thousands of further attempts.
    for (qint64 k = 0; k < missing && !m_writer.failed(); ++k) {
        // Goes round the bundles in turn: with 3 of them, files 0, 1 and 2 get n = 0, one in each,
        // and file 3 is n = 1 in the first. Each subfolder takes 250 files, so n = 250 becomes
        // 001/asset-000250.dat.
        const qint64 n = k / bundles;
        const QString path = m_installed[k % bundles].bundlePath
            + u"/Contents/Resources/Assets/%1/asset-%2.dat"_s.arg(n / 250, 3, 10, QChar(u'0'))
                  .arg(n, 6, 10, QChar(u'0'));
        m_writer.writeFile(path, random.bytes(random.between(64, 2048)));
    }
    return !m_writer.failed();
}

} // namespace kestrune::samplemac
