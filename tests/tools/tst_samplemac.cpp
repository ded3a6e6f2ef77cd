// Runs the real kestrune-sample-mac and checks the tree it writes against what it promises.
#include "support/testmain.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <limits>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plist/plist.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The outcome of one finished program. A status of -1 stands for a program that did not start, ran
// out of time or crashed; in the first two cases both texts stay empty.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

QString generatorPath()
{
    return QCoreApplication::applicationDirPath() + u"/kestrune-sample-mac"_s;
}

// Runs the program to its end and collects both streams afterwards. QProcess buffers the output
// while it waits, so a talkative program does not block on a full pipe.
Run runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, arguments);
    Run run;
    // A failed start ends the wait at once, a slow program after the timeout. The kill and the
    // second wait make sure that no process is left running when the QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

Run generate(const QString &folder, const QStringList &options = {})
{
    return runProgram(generatorPath(), options + QStringList {folder});
}

QString linkTarget(const QString &path)
{
    char target[4096];
    // readlink writes no terminating zero, so the length it returns bounds the text. A path that
    // is missing or is not a link gives an empty string.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(target, length));
}

// Every entry below the folder, links not followed: type, path, size, link target, and a hash of
// the content of files small enough to read (the big ones are allocated, not written).
QStringList treeListing(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are relative to the root, so listings of trees in different places can be
        // compared. The extra 1 skips the slash: for the root "/t/sample", "/t/sample/root/x"
        // becomes "root/x".
        const QString relative = path.mid(root.size() + 1);
        struct stat status
        { };
        ::lstat(QFile::encodeName(path).constData(), &status);
        if (S_ISLNK(status.st_mode)) {
            lines.append(u"l %1 -> %2"_s.arg(relative, linkTarget(path)));
        } else if (S_ISDIR(status.st_mode)) {
            lines.append(u"d "_s + relative);
        } else {
            QByteArray hash;
            // Above 1 MiB the hash stays empty, so for such files a comparison sees path, size and
            // permission bits but no change of content.
            if (status.st_size <= 1024 * 1024) {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
            }
            lines.append(u"f %1 %2 %3 %4"_s.arg(relative)
                             .arg(qint64(status.st_size))
                             .arg(status.st_mode & 0777, 0, 8)
                             .arg(QString::fromLatin1(hash)));
        }
    }
    // The iterator follows the file system's order, which may differ between two equal trees.
    // Sorting makes equal trees give equal lists, line by line.
    lines.sort();
    return lines;
}

// Adds up the disk space taken by a file, or by a folder and all that lies below it. lstat keeps
// links from being followed, so a link counts with its own blocks and not its target's. A path
// that cannot be read counts as 0.
qint64 allocatedBytes(const QString &path)
{
    struct stat status
    { };
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &status) != 0)
        return 0;
    // Linux counts st_blocks in units of 512 bytes whatever the block size of the file system. A
    // sparse file that is 8 GiB long but has 8 blocks therefore counts as 4096 bytes.
    qint64 total = qint64(status.st_blocks) * 512;
    if (S_ISDIR(status.st_mode)) {
        const QStringList entries
            = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries)
            total += allocatedBytes(path + u'/' + entry);
    }
    return total;
}

int regularFileCount(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // QDir::Files also returns links that point to files. They are left out here, so the count
        // covers real files, which is what the manifest's "files" number is compared with.
        if (!it.fileInfo().isSymLink())
            ++count;
    }
    return count;
}

// The catalogue's walk: two application folders, down to two folders below them, bundles never
// entered, hidden entries and links to folders skipped, "app" compared exactly.
void scanBundles(const QString &folder, int depth, const QString &base, QStringList &found)
{
    // Depth 0 is the application folder itself and depth 2 the last level that is read.
    // Applications/A/B/X.app is found while reading B at depth 2; for Applications/A/B/C/X.app the
    // call for C arrives with depth 3 and returns.
    if (depth > 2)
        return;
    // Without QDir::Hidden, names that begin with a dot do not appear in the list, which is how
    // hidden bundles and folders are skipped.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The name is tested before the type, so a bundle is recorded and never entered. The
        // comparison is case-sensitive: "X.APP" falls through to the second branch and is walked
        // like a plain folder. The stored path is relative to the tree, such as
        // "root/Applications/X.app", the form the manifest uses.
        if (entry.fileName().endsWith(u".app"))
            found.append(entry.filePath().mid(base.size() + 1));
        else if (entry.isDir() && !entry.isSymLink())
            scanBundles(entry.filePath(), depth + 1, base, found);
    }
}

QStringList listedBundles(const QString &tree)
{
    QStringList found;
    scanBundles(tree + u"/root/Applications"_s, 0, tree, found);
    scanBundles(tree + u"/home/Applications"_s, 0, tree, found);
    found.sort();
    return found;
}

// Turns a libplist node into a QVariant, calling itself for the items of arrays and dictionaries.
// The results are copies, so they outlive the plist. Node types without a case here, such as dates
// and raw data, become an invalid QVariant.
QVariant fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            list.append(fromNode(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            // The end of the dictionary shows as a key that is still null. Each key is a copy that
            // the caller has to free, while the value stays part of the dictionary and must not be
            // freed here.
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), fromNode(value));
            std::free(key);
        }
        std::free(iter);
        return map;
    }
    default:
        return {};
    }
}

// Reads an XML or binary property list. A missing file, content that does not parse and a root
// that is not a dictionary all give an empty map, so callers check for emptiness or compare the
// values they expect.
QVariantMap readPlist(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    // The conversion has to come before plist_free, which releases the root and all its nodes.
    const QVariant value = fromNode(root);
    plist_free(root);
    return value.toMap();
}

// The path a launch plist starts: "Program" wins when the key is there, otherwise the first of
// "ProgramArguments". The result is empty when neither names one.
QString launchProgram(const QVariantMap &plist)
{
    if (plist.contains(u"Program"_s))
        return plist.value(u"Program"_s).toString();
    const QVariantList arguments = plist.value(u"ProgramArguments"_s).toList();
    return arguments.isEmpty() ? QString() : arguments.first().toString();
}

// Reduces a name to its lower-case letters and digits, so that spelling variants compare equal:
// "My Editor-2" and "myeditor2" both give "myeditor2".
QString normalizedName(const QString &name)
{
    QString result;
    for (QChar c : name.toLower()) {
        if (c.isLetterOrNumber())
            result.append(c);
    }
    return result;
}

// The leftover rules' reading of a folder entry as a bundle identifier.
std::optional<QString> identifierKey(const QString &name)
{
    // At most one known suffix is removed, whatever its case, and the rest keeps its spelling:
    // "com.example.Editor.savedState" gives "com.example.Editor". Callers lower the case
    // themselves before comparing.
    QString key = name;
    for (const QString &suffix : {u".plist"_s, u".savedstate"_s, u".binarycookies"_s, u".lockfile"_s}) {
        if (name.toLower().endsWith(suffix)) {
            key.chop(suffix.size());
            break;
        }
    }
    const QString lower = key.toLower();
    // These beginnings are refused however well the rest is formed. The lone dot covers hidden
    // entries.
    for (const QString &prefix : {u"com.apple."_s, u"group."_s, u"."_s, u"io.sentry."_s, u"com.crashlytics."_s}) {
        if (lower.startsWith(prefix))
            return std::nullopt;
    }
    const QStringList parts = key.split(u'.');
    // An identifier needs three parts or more, the first made of two to four letters.
    // "com.example.editor" passes; "example.editor" has too few parts, and "local.example.editor"
    // fails because "local" has five letters. Callers rely on this when they read parts[0] and
    // parts[1] without checking.
    if (parts.size() < 3 || parts[0].size() < 2 || parts[0].size() > 4)
        return std::nullopt;
    for (QChar c : parts[0]) {
        if (!c.isLetter())
            return std::nullopt;
    }
    // The remaining parts may hold letters, digits, hyphens and underscores. An empty part, as in
    // "com.example..editor", or a space rules the name out.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            return std::nullopt;
        for (QChar c : parts[i]) {
            if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
                return std::nullopt;
        }
    }
    return key;
}

// The kinds a related file can have. relatedFilesCoverEveryKindAndRule compares the manifest with
// this list in both directions, so a kind the generator gains or loses has to change here too.
const QStringList allKinds = {
    u"applicationSupport"_s,
    u"caches"_s,
    u"preferences"_s,
    u"savedApplicationState"_s,
    u"logs"_s,
    u"launchAgent"_s,
    u"container"_s,
    u"groupContainer"_s,
    u"webKit"_s,
    u"httpStorages"_s,
    u"cookies"_s,
    u"applicationScripts"_s,
    u"launchDaemon"_s,
    u"privilegedHelper"_s,
};

// The folders where Kestrune looks for items named after an identifier, with their suffix.
const QList<std::pair<QString, QString>> identifierFolders = {
    {u"home/Library/Application Support"_s, {}},
    {u"home/Library/Caches"_s, {}},
    {u"home/Library/Preferences"_s, u".plist"_s},
    {u"home/Library/Saved Application State"_s, u".savedState"_s},
    {u"home/Library/Containers"_s, {}},
    {u"home/Library/WebKit"_s, {}},
    {u"home/Library/HTTPStorages"_s, {}},
    {u"home/Library/Logs"_s, {}},
    {u"home/Library/Cookies"_s, u".binarycookies"_s},
    {u"home/Library/Application Scripts"_s, {}},
    {u"root/Library/Application Support"_s, {}},
    {u"root/Library/Caches"_s, {}},
    {u"root/Library/Preferences"_s, u".plist"_s},
    {u"root/Library/Logs"_s, {}},
    {u"root/Library/PrivilegedHelperTools"_s, {}},
};

} // namespace

// Most of these tests read one sample tree that initTestCase generates once, because a tree takes
// hundreds of megabytes and time to write. QtTest runs the slots in the order they are declared,
// and that order counts: launchctlStandIn changes the tree, and sameSeedGivesTheSameTree removes
// it. Tests declared after that one must not read m_tree.
class SampleMacTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_temporary;
    QString m_tree;
    // Parsed once and kept in memory, so it can still be compared after the tree has been removed.
    QJsonObject m_manifest;
    // The state of the fresh tree, and the baseline for sameSeedGivesTheSameTree. m_listed is the
    // same for the bundles the catalogue would find.
    QStringList m_listing;
    QStringList m_listed;
    QString m_generatorOutput;

    QJsonArray applications() const { return m_manifest.value(u"applications"_s).toArray(); }
    QString inTree(const QString &relative) const { return m_tree + u'/' + relative; }

    // Identifiers are lowered because the tests compare them without regard to case. Applications
    // without one are left out: an empty string plus a dot would otherwise act as a prefix in the
    // checks.
    QSet<QString> installedIdentifiers() const
    {
        QSet<QString> identifiers;
        for (const QJsonValue &app : applications()) {
            const QString identifier = app[u"bundleIdentifier"_s].toString();
            if (!identifier.isEmpty())
                identifiers.insert(identifier.toLower());
        }
        return identifiers;
    }

    // Gives an empty object when the file is missing or is not valid JSON, which initTestCase
    // turns into a failure.
    static QJsonObject readManifest(const QString &tree)
    {
        QFile file(tree + u"/manifest.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private Q_SLOTS:
    // Generates the shared tree and records its first state. When a check fails here, QtTest does
    // not run the other tests, so they need not check again that the tree exists.
    void initTestCase()
    {
        QVERIFY(m_temporary.isValid());
        QVERIFY2(QFileInfo(generatorPath()).isExecutable(), qPrintable(generatorPath()));
        m_tree = m_temporary.path() + u"/sample"_s;
        const Run run = generate(m_tree);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        m_generatorOutput = run.out;
        m_manifest = readManifest(m_tree);
        QVERIFY(!m_manifest.isEmpty());
        // Taken before any test runs a tool of the tree, which writes logs into it.
        m_listing = treeListing(m_tree);
        m_listed = listedBundles(m_tree);
    }

    void saysWhatItWrites()
    {
        QVERIFY(m_generatorOutput.contains(m_tree + u"/root"_s));
        QVERIFY(m_generatorOutput.contains(m_tree + u"/home"_s));
        QVERIFY(m_generatorOutput.contains(u"manifest.json"_s));
        // The two counts cover "root" and "home" only, so the manifest itself and other files at
        // the top of the tree are not part of the number.
        QCOMPARE(m_manifest[u"files"_s].toInt(),
                 regularFileCount(inTree(u"root"_s)) + regularFileCount(inTree(u"home"_s)));
    }

    // Checks each application of the manifest against its bundle on disk, counting the special
    // cases on the way, and then compares the promised paths with what the catalogue's walk finds.
    void applicationsAreWhereTheCatalogueLooks()
    {
        const QJsonArray apps = applications();
        QVERIFY(apps.size() >= 30);
        QStringList promised;
        QSet<int> depths;
        int inUserFolder = 0, xml = 0, binary = 0, withoutPlist = 0, withoutIdentifier = 0, displayNames = 0;
        int mixedCase = 0, withoutVersion = 0;
        for (const QJsonValue &value : apps) {
            const QJsonObject app = value.toObject();
            const QString path = app[u"path"_s].toString();
            // Recorded before the branch for bundles without an Info.plist, because the catalogue
            // has to list those as well.
            promised.append(path);
            if (path.startsWith(u"root/Applications/"))
                depths.insert(app[u"folderDepth"_s].toInt());
            else
                ++inUserFolder;

            const QString infoPlist = inTree(path + u"/Contents/Info.plist"_s);
            const QString format = app[u"infoPlist"_s].toString();
            if (format == u"none") {
                ++withoutPlist;
                QVERIFY(!QFile::exists(infoPlist));
                // Such a bundle has no keys to compare and takes no part in the counts below. The
                // one counted by withoutIdentifier is therefore a different bundle, whose
                // Info.plist lacks the identifier.
                continue;
            }
            QFile file(infoPlist);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(infoPlist));
            const QByteArray head = file.read(8);
            // Binary property lists begin with these eight bytes, so the format is read from the
            // file and not taken from the manifest.
            QCOMPARE(head.startsWith("bplist00"), format == u"binary");
            (format == u"xml" ? xml : binary)++;

            const QVariantMap info = readPlist(infoPlist);
            // A key missing from the plist and a null in the manifest both read as an empty
            // string, so this comparison also covers applications without an identifier or a
            // version.
            QCOMPARE(info.value(u"CFBundleIdentifier"_s).toString(), app[u"bundleIdentifier"_s].toString());
            QCOMPARE(info.value(u"CFBundleShortVersionString"_s).toString(), app[u"version"_s].toString());
            const QString shownName = info.contains(u"CFBundleDisplayName"_s)
                ? info.value(u"CFBundleDisplayName"_s).toString()
                : info.value(u"CFBundleName"_s).toString();
            QCOMPARE(shownName, app[u"name"_s].toString());
            QVERIFY(QFileInfo(inTree(path + u"/Contents/MacOS/"_s + info.value(u"CFBundleExecutable"_s).toString()))
                        .isFile());

            const QString identifier = app[u"bundleIdentifier"_s].toString();
            withoutIdentifier += app[u"bundleIdentifier"_s].isNull() ? 1 : 0;
            displayNames += info.contains(u"CFBundleDisplayName"_s) ? 1 : 0;
            mixedCase += identifier != identifier.toLower() ? 1 : 0;
            withoutVersion += app[u"version"_s].isNull() ? 1 : 0;
            if (!identifier.isEmpty())
                QVERIFY2(identifier.count(u'.') >= 2, qPrintable(identifier));
        }
        promised.sort();
        // Equality of the sorted lists works both ways: a promised bundle that the walk misses
        // fails, and so does a bundle it finds that the manifest does not mention.
        QCOMPARE(listedBundles(m_tree), promised);
        QCOMPARE(depths, (QSet<int> {0, 1, 2}));
        QVERIFY(inUserFolder >= 2);
        QVERIFY(xml >= 5 && binary >= 5);
        QCOMPARE(withoutPlist, 1);
        QCOMPARE(withoutIdentifier, 1);
        QVERIFY(displayNames >= 2);
        QVERIFY(mixedCase >= 1);
        QVERIFY(withoutVersion >= 1);

        // A suite whose helper's identifier extends the main application's.
        const QSet<QString> identifiers = installedIdentifiers();
        // With "com.example.suite" and "com.example.suite.helper" installed, the second extends
        // the first by a dot and a part. Files of the helper then begin with the suite's
        // identifier too, the case manifestAccountsForEveryMatch has to tell apart.
        bool suiteHelper = false;
        for (const QString &a : identifiers) {
            for (const QString &b : identifiers)
                suiteHelper = suiteHelper || (b.startsWith(a + u'.') && b.endsWith(u".helper"));
        }
        QVERIFY(suiteHelper);
    }

    // Checks the decoys, bundles and one kind of link placed where the walk must not report them.
    // The set of reasons has to match exactly, so each reason occurs at least once and a new one
    // has to be added here.
    void bundlesTheCatalogueMustNotList()
    {
        const QStringList listed = listedBundles(m_tree);
        QSet<QString> reasons;
        for (const QJsonValue &value : m_manifest[u"unlisted"_s].toArray()) {
            const QJsonObject bundle = value.toObject();
            const QString path = bundle[u"path"_s].toString();
            reasons.insert(bundle[u"reason"_s].toString());
            QVERIFY2(!listed.contains(path), qPrintable(path));
            // linkTarget compares the text stored in the link, canonicalFilePath the place it
            // leads to. A link with the right text that resolves elsewhere would pass the first
            // check and fail the second.
            if (bundle.contains(u"linkTarget"_s)) {
                QCOMPARE(linkTarget(inTree(path)), bundle[u"linkTarget"_s].toString());
                QCOMPARE(QFileInfo(inTree(path)).canonicalFilePath(),
                         QFileInfo(inTree(u"root/Applications/Utilities"_s)).canonicalFilePath());
            } else {
                // The decoy is a complete bundle, so it stays unlisted because of where it lies
                // and not because something is missing from it.
                QVERIFY2(QFileInfo(inTree(path + u"/Contents/Info.plist"_s)).isFile(), qPrintable(path));
            }
        }
        QCOMPARE(
            reasons,
            (QSet<QString> {u"hidden"_s, u"insideBundle"_s, u"tooDeep"_s, u"systemApplications"_s, u"linkToFolder"_s}));
        // A folder named X.APP is no bundle: the catalogue walks into it.
        QVERIFY(QFileInfo(inTree(u"root/Applications/Old Installers.APP"_s)).isDir());
        QVERIFY(std::any_of(listed.cbegin(), listed.cend(),
                            [](const QString &path) { return path.contains(u"Old Installers.APP/"); }));
    }

    void iconsAreRealIcns()
    {
        QSet<QByteArray> distinct;
        int icons = 0;
        for (const QJsonValue &app : applications()) {
            const QString icon = app[u"icon"_s].toString();
            if (icon.isEmpty())
                continue;
            ++icons;
            // Decoding needs Qt's icns image plugin. Without it the image is null, and the message
            // carries the reader's error.
            QImageReader reader(inTree(icon), "icns");
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(icon + u": "_s + reader.errorString()));
            QVERIFY(image.width() >= 128);
            distinct.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        QVERIFY(icons >= 30);
        // The set holds the pixels of each decoded image. Two applications with the same picture
        // would make it smaller than the number of icons.
        QCOMPARE(distinct.size(), icons);
    }

    void sizesSpanKilobytesToHundredsOfMegabytes()
    {
        // Starts at the largest value so that the first application replaces it. With no
        // applications it would stay there and fail the check below.
        qint64 smallest = std::numeric_limits<qint64>::max(), largest = 0;
        int large = 0;
        for (const QJsonValue &app : applications()) {
            const qint64 bytes = allocatedBytes(inTree(app[u"path"_s].toString()));
            smallest = qMin(smallest, bytes);
            largest = qMax(largest, bytes);
            large += bytes > 50'000'000 ? 1 : 0;
        }
        QVERIFY2(smallest < 64 * 1024, qPrintable(QString::number(smallest)));
        QVERIFY2(largest > 200'000'000, qPrintable(QString::number(largest)));
        QVERIFY(large >= 3);
        // The limit applies to the whole tree, related files and leftovers included, and keeps the
        // test from filling the disk.
        const qint64 total = allocatedBytes(m_tree);
        QVERIFY2(total < 1'000'000'000, qPrintable(QString::number(total)));

        // A virtual disk that is long but hardly allocated: sizes are allocated blocks.
        QDirIterator it(inTree(u"home/Library/Application Support"_s), {u"disk.raw"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        const QString disk = it.next();
        QVERIFY(QFileInfo(disk).size() >= 8LL * 1024 * 1024 * 1024);
        QVERIFY(allocatedBytes(disk) < 16 * 1024 * 1024);
    }

    // Collects the kinds and rules of all related files and compares them with the full sets, so
    // that each way of tying a file to an application occurs in the sample.
    void relatedFilesCoverEveryKindAndRule()
    {
        QSet<QString> kinds, rules;
        bool oneHasEveryKind = false;
        for (const QJsonValue &value : applications()) {
            const QJsonObject app = value.toObject();
            QSet<QString> appKinds;
            for (const QJsonValue &item : app[u"relatedFiles"_s].toArray()) {
                const QString path = item[u"path"_s].toString();
                // exists() follows links and is false for one whose target is gone, hence the
                // second test for the link itself.
                QVERIFY2(QFileInfo::exists(inTree(path)) || QFileInfo(inTree(path)).isSymLink(), qPrintable(path));
                rules.insert(item[u"rule"_s].toString());
                // Items marked "none" are files that must not be matched. Their rule is counted,
                // but their kind and their admin flag are not checked.
                if (item[u"match"_s].toString() == u"none")
                    continue;
                kinds.insert(item[u"kind"_s].toString());
                appKinds.insert(item[u"kind"_s].toString());
                QCOMPARE(item[u"requiresAdmin"_s].toBool(), path.startsWith(u"root/"));
            }
            // Comparing sizes is enough because the check after the loop shows that no kind
            // outside allKinds occurs: as many different kinds as the list has must then be all of
            // them.
            oneHasEveryKind = oneHasEveryKind || appKinds.size() == allKinds.size();
        }
        QCOMPARE(kinds, QSet<QString>(allKinds.cbegin(), allKinds.cend()));
        QVERIFY(oneHasEveryKind);
        QCOMPARE(rules,
                 (QSet<QString> {u"identifier"_s, u"identifierExtension"_s, u"byHost"_s, u"groupContainer"_s,
                                 u"launchProgram"_s, u"launchExtension"_s, u"launchName"_s, u"name"_s, u"none"_s,
                                 u"recentDocuments"_s, u"crashReport"_s, u"vendorFamily"_s, u"teamPrefixed"_s,
                                 u"nameVariant"_s}));
    }

    // Opens each launch plist and checks that its content or its name really shows the tie that
    // its rule claims.
    void launchPlistsMatchTheirRules()
    {
        for (const QJsonValue &value : applications()) {
            const QJsonObject app = value.toObject();
            const QString bundle = inTree(app[u"path"_s].toString());
            const QString identifier = app[u"bundleIdentifier"_s].toString().toLower();
            for (const QJsonValue &item : app[u"relatedFiles"_s].toArray()) {
                const QString kind = item[u"kind"_s].toString();
                if (kind != u"launchAgent" && kind != u"launchDaemon")
                    continue;
                const QString path = item[u"path"_s].toString();
                const QVariantMap plist = readPlist(inTree(path));
                QVERIFY2(!plist.isEmpty(), qPrintable(path));
                const QString program = launchProgram(plist);
                // Programs of installed applications exist, so the leftover rules keep their agents.
                QVERIFY2(QFileInfo(program).isFile(), qPrintable(program));
                // The label is compared only where the manifest gives one; a null there is
                // skipped.
                if (item[u"launchAgentLabel"_s].isString())
                    QCOMPARE(plist.value(u"Label"_s).toString(), item[u"launchAgentLabel"_s].toString());
                // completeBaseName removes just the last suffix: "com.example.editor.agent.plist"
                // gives "com.example.editor.agent", which still begins with the identifier and a
                // dot.
                const QString name = QFileInfo(path).completeBaseName().toLower();
                const QString rule = item[u"rule"_s].toString();
                if (rule == u"launchProgram")
                    QVERIFY2(program.startsWith(bundle), qPrintable(path));
                else if (rule == u"launchExtension")
                    QVERIFY2(name.startsWith(identifier + u'.'), qPrintable(path));
                else if (rule == u"launchName")
                    QVERIFY2(name == identifier && !program.startsWith(bundle), qPrintable(path));
            }
        }
    }

    // Nothing in the tree ties itself to an application by accident: every item named after an
    // identifier, or like an application, is in that application's list.
    void manifestAccountsForEveryMatch()
    {
        const QSet<QString> installed = installedIdentifiers();
        for (const QJsonValue &value : applications()) {
            const QJsonObject app = value.toObject();
            QSet<QString> listed;
            for (const QJsonValue &item : app[u"relatedFiles"_s].toArray()) {
                // Items marked "none" stay out of the set, so a decoy whose name does match an
                // application by accident fails below.
                if (item[u"match"_s].toString() != u"none")
                    listed.insert(item[u"path"_s].toString());
            }
            const QString identifier = app[u"bundleIdentifier"_s].toString().toLower();
            if (!identifier.isEmpty()) {
                for (const auto &[folder, suffix] : identifierFolders) {
                    const QStringList entries = QDir(inTree(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                    for (const QString &entry : entries) {
                        const QString lower = entry.toLower();
                        // Takes the exact name with the folder's suffix, or the identifier
                        // followed by a dot. For "com.example.editor" in Preferences,
                        // "com.example.editor.plist" and "com.example.editor.agent.plist" match,
                        // while "com.example.editors.plist" does not.
                        if (lower != identifier + suffix.toLower() && !lower.startsWith(identifier + u'.'))
                            continue;
                        // An entry belongs to the longest installed identifier that fits. With
                        // "com.example.suite" and "com.example.suite.helper" installed,
                        // "com.example.suite.helper.plist" begins with both but is expected in the
                        // helper's list, so the suite is not asked for it.
                        const bool moreSpecific
                            = std::any_of(installed.cbegin(), installed.cend(), [&](const QString &other) {
                                  return other != identifier && other.startsWith(identifier + u'.')
                                      && (lower == other || lower.startsWith(other + u'.'));
                              });
                        const QString path = folder + u'/' + entry;
                        if (!moreSpecific)
                            QVERIFY2(listed.contains(path), qPrintable(path + u" for "_s + identifier));
                    }
                }
            }
            const QString key = normalizedName(app[u"name"_s].toString());
            for (const QString &folder :
                 {u"home/Library/Application Support"_s, u"home/Library/Caches"_s, u"home/Library/Logs"_s}) {
                const QStringList entries = QDir(inTree(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                for (const QString &entry : entries) {
                    // Names shorter than three characters after normalizing are exempt, since they
                    // would match too easily. The last suffix is dropped first, so "My Editor.log"
                    // is compared as "myeditor".
                    if (key.size() >= 3 && normalizedName(QFileInfo(entry).completeBaseName()) == key)
                        QVERIFY2(listed.contains(folder + u'/' + entry), qPrintable(folder + u'/' + entry));
                }
            }
        }
    }

    // Checks that each leftover exists and would be recognized as one. Launch agents are judged by
    // the program they start, other kinds by an identifier in the name whose vendor has nothing
    // installed.
    void leftoversFollowTheLeftoverRules()
    {
        const QSet<QString> installed = installedIdentifiers();
        QSet<QString> removedApplications, kinds;
        for (const QJsonValue &value : m_manifest[u"leftovers"_s].toArray()) {
            const QJsonObject leftover = value.toObject();
            const QString path = leftover[u"path"_s].toString();
            QVERIFY2(QFileInfo::exists(inTree(path)), qPrintable(path));
            removedApplications.insert(leftover[u"bundleIdentifier"_s].toString());
            const QString kind = leftover[u"kind"_s].toString();
            kinds.insert(kind);
            if (kind == u"launchAgent") {
                const QString program = launchProgram(readPlist(inTree(path)));
                // The program has to be a full path that leads nowhere. An agent whose program
                // still exists would not be a leftover.
                QVERIFY2(program.startsWith(u'/') && !QFileInfo::exists(program), qPrintable(path));
                QVERIFY(!leftover[u"launchAgentLabel"_s].toString().isEmpty());
                continue;
            }
            const std::optional<QString> key = identifierKey(QFileInfo(path).fileName());
            QVERIFY2(key, qPrintable(path));
            const QStringList parts = key->toLower().split(u'.');
            // The vendor is the first two parts with a closing dot: "com.example.editor" gives
            // "com.example.". The dot keeps "com.example2.tool" from counting as the same vendor.
            const QString vendor = parts[0] + u'.' + parts[1] + u'.';
            for (const QString &identifier : installed)
                QVERIFY2(!identifier.startsWith(vendor), qPrintable(path + u" shares a vendor with "_s + identifier));
        }
        // Several leftovers can come from the same removed application, so identifiers are
        // counted, not files.
        QVERIFY(removedApplications.size() >= 10);
        QCOMPARE(kinds,
                 (QSet<QString> {u"applicationSupport"_s, u"caches"_s, u"preferences"_s, u"savedApplicationState"_s,
                                 u"container"_s, u"httpStorages"_s, u"webKit"_s, u"applicationScripts"_s, u"cookies"_s,
                                 u"launchAgent"_s}));
    }

    // Checks the entries that resemble leftovers but have to be kept. After each is found on disk
    // with a reason, the names must include an example for each of the exceptions below.
    void namesToKeepExist()
    {
        QSet<QString> names;
        for (const QJsonValue &value : m_manifest[u"kept"_s].toArray()) {
            const QString path = value[u"path"_s].toString();
            QVERIFY2(QFileInfo::exists(inTree(path)), qPrintable(path));
            QVERIFY(!value[u"reason"_s].toString().isEmpty());
            names.insert(QFileInfo(path).fileName());
        }
        const auto has = [&](auto predicate) { return std::any_of(names.cbegin(), names.cend(), predicate); };
        QVERIFY(has([](const QString &n) { return n.startsWith(u"com.apple."); }));
        QVERIFY(has([](const QString &n) { return n.startsWith(u"group."); }));
        QVERIFY(has([](const QString &n) { return n.startsWith(u"io.sentry."); }));
        QVERIFY(has([](const QString &n) { return !n.contains(u'.'); }));
        // Two dots, one of them before "plist", leave a name of two parts, such as
        // "example.tool.plist". That is one part too few for identifierKey.
        QVERIFY(has([](const QString &n) { return n.count(u'.') == 2 && n.endsWith(u".plist"); }));
        // A name of a vendor one of whose applications is installed.
        const QSet<QString> installed = installedIdentifiers();
        // Looks for a well-formed identifier that is not itself installed but shares its first two
        // parts with one that is. With "com.example.editor" installed, "com.example.viewer" is
        // such a name.
        QVERIFY(has([&](const QString &n) {
            const std::optional<QString> key = identifierKey(n);
            if (!key || installed.contains(key->toLower()))
                return false;
            const QStringList parts = key->toLower().split(u'.');
            return std::any_of(installed.cbegin(), installed.cend(), [&](const QString &identifier) {
                return identifier.startsWith(parts[0] + u'.' + parts[1] + u'.');
            });
        }));
    }

    // Runs the tree's launchctl tool and checks exit statuses, then its log. The calls depend on
    // each other: the first unloads the label, and the log is compared by position, so adding or
    // moving a call changes the checks at the end.
    void launchctlStandIn()
    {
        const QString tool = inTree(m_manifest[u"launchctl"_s][u"tool"_s].toString());
        const QString log = inTree(m_manifest[u"launchctl"_s][u"log"_s].toString());
        const QString label = m_manifest[u"launchctl"_s][u"loadedLabels"_s].toArray().first().toString();
        const QString domain = u"gui/%1/"_s.arg(::getuid());
        // The two calls that carry a touch command name this file. It appears only if the tool
        // lets a shell evaluate its argument, and the check after the calls requires that it does
        // not exist.
        const QString witness = m_temporary.path() + u"/evaluated"_s;

        QCOMPARE(runProgram(tool, {u"bootout"_s, domain + label}).status, 0);
        // Unloaded once, it is no longer loaded.
        QCOMPARE(runProgram(tool, {u"bootout"_s, domain + label}).status, 113);
        QCOMPARE(runProgram(tool, {u"bootout"_s, domain + u"com.example.unknown"_s}).status, 113);
        QVERIFY(runProgram(tool, {u"bootout"_s, u"system/"_s + label}).status > 0);
        QVERIFY(runProgram(tool, {u"bootout"_s, domain + u"$(touch "_s + witness + u")"_s}).status > 0);
        QVERIFY(runProgram(tool, {u"bootout"_s, domain + u"x;touch "_s + witness}).status > 0);
        // The last line of this argument is a label from the manifest. The call must fail, so the
        // argument has to be compared as a whole and not line by line.
        QVERIFY(runProgram(tool, {u"bootout"_s, domain + u"bogus\n"_s + label}).status > 0);
        QCOMPARE(runProgram(tool, {u"list"_s}).status, 64);
        QVERIFY(!QFileInfo::exists(witness));

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // One line for each of the eight calls above, refused ones included. The label with a line
        // break must not add a line of its own.
        QCOMPARE(lines.size(), 8);
        QVERIFY(lines[0].endsWith(u" bootout "_s + domain + label + u" -> 0"_s));
        QVERIFY(lines[1].endsWith(u" -> 113"_s));
    }

    // Starts the two kinds of runnable application and sends each a SIGTERM: one has to exit, the
    // other has to stay.
    void applicationsThatRun()
    {
        QString quits, stubborn;
        for (const QJsonValue &app : applications()) {
            if (app[u"runnable"_s].toString() == u"quitsOnTerminate")
                quits = inTree(app[u"executable"_s].toString());
            else if (app[u"runnable"_s].toString() == u"ignoresTerminate")
                stubborn = inTree(app[u"executable"_s].toString());
        }
        QVERIFY(!quits.isEmpty() && !stubborn.isEmpty());

        QProcess polite;
        polite.start(quits, {});
        // Waiting for output makes sure the program is really running. Before that, the child
        // could still be a copy of this test, with the wrong /proc entry and without the program's
        // own handling of signals.
        QVERIFY(polite.waitForReadyRead(10000));
        // Its process is found by its executable, which lies inside the bundle.
        QCOMPARE(linkTarget(u"/proc/%1/exe"_s.arg(polite.processId())), QFileInfo(quits).canonicalFilePath());
        ::kill(pid_t(polite.processId()), SIGTERM);
        QVERIFY(polite.waitForFinished(10000));
        // A process killed by the signal itself would count as CrashExit. NormalExit shows that
        // the program handled SIGTERM and ended on its own.
        QCOMPARE(polite.exitStatus(), QProcess::NormalExit);

        QProcess refuses;
        refuses.start(stubborn, {});
        QVERIFY(refuses.waitForReadyRead(10000));
        ::kill(pid_t(refuses.processId()), SIGTERM);
        // The wait is expected to run out, so this line costs a full second. SIGKILL afterwards
        // cannot be ignored, and the last wait collects the process.
        QVERIFY(!refuses.waitForFinished(1000));
        refuses.kill();
        QVERIFY(refuses.waitForFinished(10000));
    }

    void refusesFoldersItDidNotMake_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("a file of someone else") << u"file"_s;
        QTest::newRow("a hidden file only") << u"hidden"_s;
        QTest::newRow("a path that is a file") << u"plain"_s;
        QTest::newRow("its own sample Mac") << u"own"_s;
    }

    void refusesFoldersItDidNotMake()
    {
        QFETCH(QString, setup);
        QString target = m_temporary.path() + u"/refused-"_s + setup;
        // Uses the shared tree itself, so this test has to run before the one that removes it. The
        // listing taken below includes whatever earlier tests have written there.
        if (setup == u"own") {
            target = m_tree;
        } else if (setup == u"plain") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes");
        } else {
            QVERIFY(QDir().mkpath(target));
            // The "hidden" row makes a folder that looks empty in a plain listing, so the
            // generator has to look for hidden entries before it takes a folder as free.
            QFile file(target + (setup == u"hidden" ? u"/.keep"_s : u"/notes.txt"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }
        const QStringList before = treeListing(target);
        const Run run = generate(target);
        QCOMPARE(run.status, 2);
        QVERIFY(run.err.contains(u"nothing was written"_s));
        QCOMPARE(treeListing(target), before);
        // A listing of a plain file is empty both before and after, so the comparison above says
        // nothing for this row. The size of the five bytes "notes" is checked instead.
        if (setup == u"plain")
            QCOMPARE(QFileInfo(target).size(), 5);
    }

    // Last of the tests on the default tree: it replaces it.
    void sameSeedGivesTheSameTree()
    {
        // The generator refuses a folder that already holds a sample, as the test before this one
        // shows, so the old tree has to go first. This also drops the log written by the launchctl
        // calls.
        QVERIFY(QDir(m_tree).removeRecursively());
        Run run = generate(m_tree);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QStringList again = treeListing(m_tree);
        // The sizes are compared first so that the loop cannot read past the shorter list.
        // Comparing line by line then names the first entry that differs.
        QCOMPARE(again.size(), m_listing.size());
        for (qsizetype i = 0; i < again.size(); ++i)
            QCOMPARE(again[i], m_listing[i]);

        QVERIFY(QDir(m_tree).removeRecursively());
        run = generate(m_tree, {u"--seed"_s, u"2"_s});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QStringList other = treeListing(m_tree);
        QVERIFY(other != m_listing);
        // The seed changes sizes and names, not what is installed.
        QCOMPARE(listedBundles(m_tree), m_listed);
        QCOMPARE(readManifest(m_tree)[u"applications"_s].toArray().size(), applications().size());
        // Frees the space before the next trees are written.
        QVERIFY(QDir(m_tree).removeRecursively());
    }

    // The last column gives the exact number of files for the row that passes --files, and -1
    // where there is nothing to compare.
    void treeSizeOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("applications");
        QTest::addColumn<int>("files"); // -1: whatever the tree holds
        QTest::newRow("fewer applications")
            << QStringList {u"--apps"_s, u"5"_s, u"--leftovers-per-app"_s, u"1"_s} << 5 << -1;
        QTest::newRow("no applications") << QStringList {u"--apps"_s, u"0"_s} << 0 << -1;
        QTest::newRow("more applications and files")
            << QStringList {u"--apps"_s, u"61"_s, u"--files"_s, u"3000"_s, u"--leftovers-per-app"_s, u"3"_s} << 61
            << 3000;
    }

    void treeSizeOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(int, applications);
        QFETCH(int, files);
        // A folder of its own, apart from m_tree. It is removed at the end of each row because the
        // generator would refuse it for the next.
        const QString tree = m_temporary.path() + u"/sized"_s;
        const Run run = generate(tree, options);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QJsonObject manifest = readManifest(tree);
        QCOMPARE(manifest[u"applications"_s].toArray().size(), applications);
        QCOMPARE(listedBundles(tree).size(), applications);
        const int written = regularFileCount(tree + u"/root"_s) + regularFileCount(tree + u"/home"_s);
        QCOMPARE(manifest[u"files"_s].toInt(), written);
        if (files >= 0)
            QCOMPARE(written, files);
        for (const QJsonValue &app : manifest[u"applications"_s].toArray()) {
            for (const QJsonValue &item : app[u"relatedFiles"_s].toArray())
                QVERIFY2(QFileInfo::exists(tree + u'/' + item[u"path"_s].toString()),
                         qPrintable(item[u"path"_s].toString()));
        }
        // Holds for all rows, the one without applications included: leftovers belong to removed
        // applications and do not depend on --apps.
        QVERIFY(manifest[u"leftovers"_s].toArray().size() >= 10);
        QVERIFY(QDir(tree).removeRecursively());
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no folder") << QStringList {};
        QTest::newRow("two folders") << QStringList {u"a"_s, u"b"_s};
        QTest::newRow("not a number") << QStringList {u"--apps"_s, u"many"_s, u"x"_s};
        QTest::newRow("negative") << QStringList {u"--leftovers-per-app"_s, u"-1"_s, u"x"_s};
        QTest::newRow("negative seed") << QStringList {u"--seed"_s, u"-1"_s, u"x"_s};
    }

    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const QString cwd = QDir::currentPath();
        // The arguments are relative names, so anything written by mistake lands in the temporary
        // folder and can be found there. The old folder is restored before the checks on the
        // result, because a failed check returns from the function at once.
        QVERIFY(QDir::setCurrent(m_temporary.path()));
        const Run run = runProgram(generatorPath(), arguments);
        QDir::setCurrent(cwd);
        QCOMPARE(run.status, 2);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!QFileInfo::exists(m_temporary.path() + u"/x"_s));
    }

    void help()
    {
        const Run run = runProgram(generatorPath(), {u"--help"_s});
        QCOMPARE(run.status, 0);
        for (const QString &option : {u"--apps"_s, u"--leftovers-per-app"_s, u"--seed"_s, u"--files"_s, u"--scale"_s})
            QVERIFY2(run.out.contains(option), qPrintable(option));
    }
};

KESTRUNE_TEST_MAIN(SampleMacTest)
#include "tst_samplemac.moc"
