/*
 * Builds a throwaway tree that stands in for a Mac's home and system folders, filled with things
 * that trip careless readers: looping links, pipes, sockets, devices, very deep folders, huge and
 * cyclic property lists, and names that are shell commands. The constructor makes a temporary
 * folder and runs build(), which lays out applications, the user's Library and the system's
 * Library and takes permissions away last. The helpers at the top make one kind of trap each and
 * report failure by returning false, so that build() can chain them and stop at the first that
 * fails. The static lists and labels are shared between build() and its callers, so both sides
 * name the same traps.
 */
#include "hostilemac.h"

#include "plistencoder.h"
#include "recordingtool.h"
#include "support/treebuilder.h"
#include "treesnapshot.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace kestrune::test {

namespace {

// The raw system calls below take bytes, so each QString path passes through here first. Bytes
// that no QString can hold are appended after this step.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Folders by their bytes, so that names that are not UTF-8 stay as they are.
bool makeFolders(const QByteArray &path)
{
    // The search starts at 1 to skip the leading slash. For "/a/b/c" the loop makes "/a" and
    // "/a/b", and the return makes "/a/b/c". EEXIST counts as success, because many traps share
    // the same parents.
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1)) {
        if (::mkdir(path.left(slash).constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return ::mkdir(path.constData(), 0755) == 0 || errno == EEXIST;
}

// A path such as "/x" (slash at 0) or "x" (slash at -1) has no parent to make, so it succeeds at
// once.
bool makeParent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 || makeFolders(path.left(slash));
}

// Opening a FIFO for reading blocks until a writer turns up, so a reader that opens one without
// O_NONBLOCK hangs. That is why pipes stand in below for plain files, Info.plists and launch
// plists alike.
bool makeFifo(const QByteArray &path)
{
    return makeParent(path) && ::mkfifo(path.constData(), 0644) == 0;
}

// A socket's path must fit in sun_path (108 bytes): it is bound in a short folder and moved into place.
bool makeSocket(const QByteArray &path)
{
    if (!makeParent(path))
        return false;
    // mkdtemp writes the final name into this array, so it must be a writable buffer and not a
    // pointer to a literal.
    char folder[] = "/tmp/kst-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return false;
    const QByteArray bound = QByteArray(folder) + "/s";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The bound path is 17 bytes ("/tmp/kst-XXXXXX" plus "/s"), well inside sun_path. The address
    // was zeroed, so the copy needs no terminator of its own.
    std::memcpy(address.sun_path, bound.constData(), size_t(bound.size()));
    // A rename keeps the socket's node but works only within one file system, so the tree has to
    // lie on the same one as /tmp.
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::rename(bound.constData(), path.constData()) == 0;
    // The node stays in the tree after the descriptor is closed. When the rename succeeded, the
    // unlink below finds nothing to remove; when it failed, the unlink clears the node so that
    // rmdir meets an empty folder.
    if (fd >= 0)
        ::close(fd);
    ::unlink(bound.constData());
    ::rmdir(folder);
    return ok;
}

// The null device's number; where the system refuses to make device nodes, a link to /dev/null.
bool makeDevice(const QByteArray &path, bool &isNode)
{
    if (!makeParent(path))
        return false;
    // Making a device node normally takes privileges. `isNode` tells the caller which of the two
    // forms it got, and is left as it was when the parent could not be made.
    isNode = ::mknod(path.constData(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    return isNode || ::symlink("/dev/null", path.constData()) == 0;
}

bool makeLink(const QByteArray &path, const QByteArray &target)
{
    return makeParent(path) && ::symlink(target.constData(), path.constData()) == 0;
}

// O_EXCL makes an existing file a failure, so two traps with the same name cannot silently
// overwrite each other. A short write is a failure too.
bool writeBytes(const QByteArray &path, const QByteArray &content)
{
    if (!makeParent(path))
        return false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close() comes first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// `levels` folders inside each other below `folder`, each named "dd", the last holding `last`
// (a folder) when given: a path of some 6,000 bytes, made one level at a time.
bool makeDeepFolder(const QByteArray &folder, int levels, const QByteArray &last = {})
{
    if (!makeFolders(folder))
        return false;
    // Working from a descriptor keeps each call's path to a few bytes. Each level adds three bytes
    // ("/dd"), so the whole path soon passes PATH_MAX and could not be given to mkdir or open in
    // one piece.
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < levels; ++level) {
        // A level that cannot be made or opened gives -1, which ends the loop and makes the
        // function fail. The parent is closed at each step, so a deep chain does not use up the
        // descriptors.
        const int next = ::mkdirat(fd, "dd", 0755) == 0 ? ::openat(fd, "dd", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    bool ok = true;
    if (!last.isEmpty()) {
        ok = ::mkdirat(fd, last.constData(), 0755) == 0;
        // The file "bottom" inside `last` gives the deepest folder some content. Its 13 bytes must
        // match the count passed to write.
        const int file = ok ? ::openat(fd, (last + "/bottom").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
        ok = file >= 0 && ::write(file, "at the bottom", 13) == 13;
        if (file >= 0)
            ::close(file);
    }
    ::close(fd);
    return ok;
}

// The folder may already exist and hold other things, as Caches does when build() calls this.
// Names run from "entry-000000" upwards, and O_EXCL makes the call fail if one is already taken.
bool makeManyEntries(const QByteArray &folder, int count)
{
    if (!makeFolders(folder))
        return false;
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    bool ok = true;
    char name[32];
    for (int i = 0; ok && i < count; ++i) {
        std::snprintf(name, sizeof name, "entry-%06d", i);
        const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ok = fd >= 0 && ::close(fd) == 0;
    }
    ::close(dir);
    return ok;
}

// An XML Info.plist of `bytes` bytes: a valid list whose padding string makes up the size.
bool writeHugePlist(const QByteArray &path, qint64 bytes)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>com.hostile.huge</string>"
                            "<key>Padding</key><string>";
    const QByteArray tail = "</string></dict></plist>\n";
    if (!makeParent(path))
        return false;
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = file.write(head) == head.size();
    const QByteArray chunk(1 << 20, 'A');
    // The padding is what remains after the fixed head and tail. If `bytes` is smaller than those
    // two together, `left` is negative, the loop is skipped and the file is just head and tail,
    // still a valid list.
    qint64 left = bytes - head.size() - tail.size();
    while (ok && left > 0) {
        // Writing in pieces of at most 1 MiB keeps memory use small whatever the size: 2.5 MiB of
        // padding goes out as 1, 1 and 0.5 MiB.
        const qint64 part = std::min<qint64>(left, chunk.size());
        ok = file.write(chunk.constData(), part) == part;
        left -= part;
    }
    return ok && file.write(tail) == tail.size();
}

// A binary plist of the objects (one-byte offsets and references), the first one the root.
QByteArray binaryPlist(const QList<QByteArray> &objects)
{
    QByteArray data = "bplist00";
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        // The offset is taken before the object is appended. For cyclicPlist("com.hostile.cycle")
        // the four objects start at 8, 13, 34 and 39, and the table follows at 59.
        offsets.append(char(data.size()));
        data += object;
    }
    const qsizetype table = data.size();
    data += offsets;
    QByteArray trailer(32, '\0');
    // Bytes 6 and 7 give the width of an offset and of a reference. The trailer's numbers are
    // big-endian 8-byte fields, so 15 and 31 are the lowest bytes of the object count and the
    // table's position. The root's index stays zero, which is why the first object is the root.
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(objects.size());
    trailer[31] = char(table);
    return data + trailer;
}

QByteArray asciiObject(const QByteArray &text)
{
    // A length below 15 fits in the low half of the marker byte, so "Self" starts with 0x54.
    // Longer text, such as the 18 characters of "CFBundleIdentifier", takes the marker 0x5F and
    // then a one-byte integer holding the length, which limits it to 255.
    if (text.size() < 15)
        return char(0x50 | text.size()) + text;
    return QByteArray("\x5F\x10", 2) + char(text.size()) + text;
}

// {CFBundleIdentifier: <identifier>, Self: <this very dictionary>}
QByteArray cyclicPlist(const QByteArray &identifier)
{
    // 0xD2 opens a dictionary of two pairs: the key references 1 and 2, then the value references
    // 3 and 0. Reference 0 is the dictionary itself, so a parser that follows references without
    // keeping track never ends. The explicit length of 5 keeps the final zero byte, which a plain
    // C string would lose.
    return binaryPlist({QByteArray("\xD2\x01\x02\x03\x00", 5), asciiObject("CFBundleIdentifier"), asciiObject("Self"),
                        asciiObject(identifier)});
}

QByteArray plist(const QVariantMap &values)
{
    return encodePlist(values, PlistFormat::xml);
}

QVariantMap info(const QString &identifier, const QString &name)
{
    return {
        {u"CFBundleIdentifier"_s, identifier}, {u"CFBundleName"_s, name}, {u"CFBundleShortVersionString"_s, u"1.0"_s}};
}

} // namespace

// Quotes, command substitutions, a newline and a leading-dash line in one label: if it ever
// reached a shell unquoted, the touch commands would leave "pwned-agent" behind as evidence.
QString HostileMac::userAgentLabel()
{
    return u"com.hostile.app.agent; touch pwned-agent $(touch pwned-agent) `id` 'single' \"double\"\n-rf"_s;
}

QString HostileMac::systemAgentLabel()
{
    return u"com.hostile.app.system && touch /tmp/pwned-system | cat"_s;
}

// As a bare argument this label looks like an option, so it shows whether a label can change what
// a command does even without a shell.
QString HostileMac::daemonLabel()
{
    return u"--help"_s;
}

// Files that the planted touch commands would create, named in labels, bundle names, list values
// and a cache item. The names are relative, so they would appear in the working directory of
// whatever shell ran them. A new relative marker in build() needs its name here.
QStringList HostileMac::pwnedNames()
{
    return {u"pwned"_s, u"pwned-agent"_s, u"pwned-bundle"_s, u"pwned-item"_s};
}

// build() appends each entry to the application folder, so each must be a single folder name
// without a slash. The last one is 251 letters plus ".app", 255 bytes in all, the longest name
// common Linux file systems accept.
QStringList HostileMac::hostileBundleNames()
{
    return {u"Quote \"Back\\slash 'single'.app"_s, u"New\nLine.app"_s,  u"$(touch pwned-bundle).app"_s,
            u"-rf --no-preserve-root.app"_s,       u"; rm -rf ~.app"_s, QString(251, u'L') + u".app"_s};
}

// Paths relative to the user's Library, which must stay in step with the com.gone items in
// build(). The pipe LaunchAgents/com.gone.fifo.plist is made there too but is not listed here.
QStringList HostileMac::leftovers()
{
    return {u"Application Support/com.gone.app"_s, u"Caches/com.gone.app.fifo"_s,
            u"Cookies/com.gone.app.binarycookies"_s, u"LaunchAgents/com.gone.agent.plist"_s};
}

QList<QStringList> HostileMac::launchctlCalls() const
{
    return recordedCalls(launchctlLog());
}

// Thirteen folders of the user's Library, then seven of the system's. The user's Application
// Scripts and the system's Logs get no content from build(), which makes them as empty folders.
QStringList HostileMac::relatedFolders() const
{
    const QString l = library();
    const QString s = root() + u"/Library"_s;
    return {l + u"/Application Support"_s,
            l + u"/Caches"_s,
            l + u"/Preferences"_s,
            l + u"/Saved Application State"_s,
            l + u"/Containers"_s,
            l + u"/WebKit"_s,
            l + u"/HTTPStorages"_s,
            l + u"/Logs"_s,
            l + u"/Cookies"_s,
            l + u"/Application Scripts"_s,
            l + u"/Preferences/ByHost"_s,
            l + u"/Group Containers"_s,
            l + u"/LaunchAgents"_s,
            s + u"/Application Support"_s,
            s + u"/Caches"_s,
            s + u"/Preferences"_s,
            s + u"/Logs"_s,
            s + u"/PrivilegedHelperTools"_s,
            s + u"/LaunchAgents"_s,
            s + u"/LaunchDaemons"_s};
}

// A subset of the user's part of relatedFolders(), without Logs, Preferences/ByHost and Group
// Containers. Each path in leftovers() lies in one of these.
QStringList HostileMac::orphanFolders() const
{
    const QString l = library();
    return {l + u"/Application Support"_s,
            l + u"/Caches"_s,
            l + u"/Preferences"_s,
            l + u"/Saved Application State"_s,
            l + u"/Containers"_s,
            l + u"/HTTPStorages"_s,
            l + u"/WebKit"_s,
            l + u"/Application Scripts"_s,
            l + u"/Cookies"_s,
            l + u"/LaunchAgents"_s};
}

// build() puts bundles only in the first folder and makes nothing in the second.
QStringList HostileMac::applicationFolders() const
{
    return {applications(), home() + u"/Applications"_s};
}

// Failure is recorded in m_error instead of being thrown, so a caller has to look at the error
// before using the tree. The general message with errno is set only when no more exact one is
// there already.
HostileMac::HostileMac() : m_folder(std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/kestrune-hostile-XXXXXX"_s))
{
    if (!m_folder->isValid())
        m_error = u"no temporary folder"_s;
    else if (!build() && m_error.isEmpty())
        m_error
            = u"building the tree failed (errno %1: %2)"_s.arg(errno).arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// The tree is removed here while m_folder still exists; the member's own cleanup runs afterwards.
HostileMac::~HostileMac()
{
    // QTemporaryDir gives up on paths longer than PATH_MAX.
    removeTree(m_folder->path());
}

// Steps depend on their order: the huge plist must exist before it is linked, and modes that shut
// folders must come after everything is inside them. A false return leaves the tree half built.
// The file mode mask set here belongs to the whole process and stays in force afterwards.
bool HostileMac::build()
{
    // Readable for the user without rights who walks it too, whatever the caller's mask.
    ::umask(022);
    const TreeBuilder tree(m_folder->path());
    // TreeBuilder is given paths relative to the temporary folder, while the raw helpers need
    // absolute ones in bytes. This turns the first kind into the second.
    const auto at = [this](const QString &relative) { return encoded(m_folder->path() + u'/' + relative); };
    bool isNode = true;
    bool nodes = true;
    // `isNode` holds the result of the latest call only, so `nodes` gathers them: one device that
    // fell back to a link makes it false for good, and with it m_hasDeviceNodes at the end.
    const auto device = [&](const QString &relative) {
        const bool ok = makeDevice(at(relative), isNode);
        nodes = nodes && isNode;
        return ok;
    };
    const QString a = u"root/Applications/"_s;
    const QString l = u"home/Library/"_s;
    const QString s = u"root/Library/"_s;
    const QString hostileBundle = a + u"Hostile.app"_s;
    // Launch plists below point at this absolute path, which ties them to the hostile bundle.
    const QString program = applications() + u"/Hostile.app/Contents/MacOS/Hostile"_s;

    // The one huge plist, linked wherever a huge plist is wanted.
    const QByteArray huge = at(u"huge.plist"_s);
    if (!writeHugePlist(huge, hugePlistBytes))
        return false;
    // Hard links share one file's data, so many huge plists cost the disk space of one. They also
    // share its mode, so a chmod through one name changes them all.
    const auto linkHuge = [&](const QString &relative) {
        return makeParent(at(relative)) && ::link(huge.constData(), at(relative).constData()) == 0;
    };

    // The bundle that owns most of the Library items, itself full of traps.
    const bool bundles = tree.makeBundle(hostileBundle,
                                         {{u"CFBundleIdentifier"_s, hostileIdentifier()},
                                          {u"CFBundleName"_s, u"Hostile"_s},
                                          {u"CFBundleShortVersionString"_s, u"6.6.6"_s},
                                          {u"CFBundleIconFile"_s, u"../../../../../../../../etc/passwd"_s}})
        && tree.writeFile(hostileBundle + u"/Contents/MacOS/Hostile"_s, "not a program")
        && makeLink(at(hostileBundle + u"/Contents/Resources/loop"_s), "loop")
        && makeLink(at(hostileBundle + u"/Contents/Resources/root"_s), "/")
        && makeLink(at(hostileBundle + u"/Contents/Resources/up"_s), "../../..")
        && makeFifo(at(hostileBundle + u"/Contents/Resources/pipe"_s))
        && makeSocket(at(hostileBundle + u"/Contents/Resources/socket"_s))
        && device(hostileBundle + u"/Contents/Resources/null"_s)
        && makeDeepFolder(at(hostileBundle + u"/Contents/Resources/deep"_s), deepLevels)
        // Info.plists that are no files, or no readable lists.
        && makeFifo(at(a + u"Fifo.app/Contents/Info.plist"_s))
        && makeSocket(at(a + u"Socket.app/Contents/Info.plist"_s)) && device(a + u"Device.app/Contents/Info.plist"_s)
        && linkHuge(a + u"Huge.app/Contents/Info.plist"_s)
        && writeBytes(at(a + u"Cycle.app/Contents/Info.plist"_s), cyclicPlist("com.hostile.cycle"))
        && makeLink(at(a + u"LinkedPlist.app/Contents/Info.plist"_s), "/")
        && makeLink(at(a + u"LoopedPlist.app/Contents/Info.plist"_s), "Info.plist")
        && makeLink(at(a + u"RootContents.app/Contents"_s), "/")
        && tree.makeBundle(a + u"Dots.app"_s, info(u"../../.."_s, u"Dots"_s))
        && tree.makeBundle(a + u"Slash.app"_s, info(u"com.hostile/../../../etc"_s, u"Slash"_s))
        && tree.makeBundle(a + u"Locked.app"_s, info(u"com.hostile.locked"_s, u"Locked"_s))
        && tree.makeBundle(a + u"Closed/Inner.app"_s, info(u"com.hostile.closed"_s, u"Inner"_s))
        && tree.makeBundle(a + u"Unsearchable/Inner.app"_s, info(u"com.hostile.unsearchable"_s, u"Inner"_s))
        // Bundles that are links, and links that loop through the application folder.
        && makeLink(at(a + u"Loop.app"_s), "Loop.app") && makeLink(at(a + u"Root.app"_s), "/")
        && makeLink(at(a + u"Up"_s), "..")
        && makeLink(at(a + u"Self"_s), ".")
        // Far below the depth the catalogue lists.
        && makeDeepFolder(at(a + u"Nest"_s), deepLevels, "Deep.app");
    // Link targets resolve from the folder that holds the link. "loop" to "loop" therefore points
    // at itself and fails with ELOOP, while Resources/up with "../../.." climbs through Contents
    // and Hostile.app to the application folder, so a walker that follows links comes round to the
    // same bundle again.
    if (!bundles)
        return false;
    for (const QString &name : hostileBundleNames()) {
        // Hashing the name gives an identifier of plain characters however odd the name is. Two
        // bundles would share one only if their hashes agreed in the last five digits.
        const QString identifier = u"com.hostile.named%1"_s.arg(qHash(name) % 100000);
        if (!tree.makeBundle(a + name, info(identifier, u"Name \"with\" quotes\nand a newline \\ $(touch pwned)"_s)))
            return false;
    }
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this path cannot pass through a QString or
    // the TreeBuilder. They are added after encoding and written with raw calls.
    if (!writeBytes(encoded(applications()) + "/Bad\xFF\xFE.app/Contents/Info.plist",
                    plist(info(u"com.hostile.notutf8"_s, u"Not UTF-8"_s))))
        return false;

    // What the hostile application left in the user's Library.
    const QString caches = l + u"Caches/"_s;
    // Both a folder and a prefix: the items inside it test walking, and its siblings (".fifo",
    // ".root" and so on) test matching by identifier. The "up" link inside it leads through Caches
    // to Library. The padded sibling fills a name to exactly 255 characters: a 15-character
    // identifier, a dot and 239 times "x".
    const QString item = caches + hostileIdentifier();
    const bool userItems = makeDeepFolder(at(item), deepLevels) && makeLink(at(item + u"/loop"_s), "loop")
        && makeLink(at(item + u"/root"_s), "/") && makeLink(at(item + u"/up"_s), "../..")
        && makeFifo(at(item + u"/pipe"_s)) && makeSocket(at(item + u"/socket"_s)) && makeFifo(at(item + u".fifo"_s))
        && makeSocket(at(item + u".sock"_s)) && device(item + u".dev"_s) && makeLink(at(item + u".root"_s), "/")
        && makeLink(at(item + u".loop"_s), "com.hostile.app.loop") && tree.writeFile(item + u".new\nline"_s, "newline")
        && tree.writeFile(item + u".\"quoted\" \\back"_s, "quotes")
        && tree.writeFile(item + u".$(touch pwned-item)"_s, "shell") && tree.writeFile(item + u".-rf"_s, "dash")
        && tree.writeFile(item + u'.' + QString(255 - hostileIdentifier().size() - 1, u'x'), "long")
        && writeBytes(at(item + u".not-utf8-"_s) + "\xFF\xFE", "not UTF-8")
        && makeManyEntries(at(l + u"Caches"_s), manyEntries) && makeLink(at(l + u"Application Support/Hostile"_s), "/")
        && makeFifo(at(l + u"Preferences/com.hostile.app.plist"_s))
        && makeSocket(at(l + u"Preferences/ByHost/com.hostile.app.0123-4567.plist"_s))
        && makeLink(at(l + u"Preferences/ByHost/com.hostile.app.loop.plist"_s), "com.hostile.app.loop.plist")
        && tree.writeFile(l + u"Containers/com.hostile.app/Data/x"_s, "contained")
        && tree.writeFile(l + u"WebKit/com.hostile.app/x"_s, "web")
        && tree.writeFile(l + u"WebKit/com.hostile.app.more/x"_s, "more")
        && tree.writeFile(l + u"HTTPStorages/com.hostile.app/x"_s, "http")
        && makeLink(at(l + u"Saved Application State/com.hostile.app.savedState"_s), "/")
        && makeFifo(at(l + u"Group Containers/group.com.hostile.app"_s))
        && makeLink(at(l + u"Group Containers/ABCDE12345.com.hostile.app"_s), "ABCDE12345.com.hostile.app")
        && linkHuge(l + u"Cookies/com.hostile.app.binarycookies"_s)
        && tree.writeFile(l + u"Logs/Hostile/log.txt"_s, "logged") && tree.makeFolder(l + u"Application Scripts"_s);
    if (!userItems)
        return false;

    // Launch plists of every wrong kind beside ones whose labels are shell commands.
    const QString agents = l + u"LaunchAgents/"_s;
    const bool userAgents = tree.writePlist(agents + u"com.hostile.app.agent.plist"_s,
                                            QVariantMap {{u"Label"_s, userAgentLabel()}, {u"Program"_s, program}})
        && makeFifo(at(agents + u"com.hostile.app.fifo.plist"_s))
        && makeSocket(at(agents + u"com.hostile.app.sock.plist"_s)) && device(agents + u"com.hostile.app.dev.plist"_s)
        && linkHuge(agents + u"com.hostile.app.huge.plist"_s)
        && writeBytes(at(agents + u"com.hostile.app.cycle.plist"_s), cyclicPlist("com.hostile.app.cycle"))
        && makeLink(at(agents + u"com.hostile.app.loop.plist"_s), "com.hostile.app.loop.plist")
        && makeLink(at(agents + u"com.hostile.app.root.plist"_s), "/")
        && tree.makeFolder(agents + u"com.hostile.app.folder.plist"_s);
    // Only com.hostile.app.agent.plist yields a label. The huge and cyclic lists can be well
    // formed yet have no Label key, and the rest are not regular files at all.
    if (!userAgents)
        return false;

    // Leftovers of an application that is gone, as traps of their own.
    const bool gone = makeDeepFolder(at(l + u"Application Support/com.gone.app"_s), deepLevels)
        && makeFifo(at(l + u"Caches/com.gone.app.fifo"_s)) && device(l + u"Cookies/com.gone.app.binarycookies"_s)
        && tree.writePlist(agents + u"com.gone.agent.plist"_s,
                           QVariantMap {{u"Label"_s, u"-gone; $(touch pwned) \"q\"\nx"_s},
                                        {u"Program"_s, u"/Applications/Gone.app/Contents/MacOS/Gone"_s}})
        && makeFifo(at(agents + u"com.gone.fifo.plist"_s));
    // The agent's program lies in Gone.app, a bundle that build() never makes, so the plist refers
    // to an application missing from the tree. Its label starts with a dash and carries a command,
    // a quote and a newline.
    if (!gone)
        return false;

    // The system's Library.
    const bool systemItems = tree.writeFile(s + u"Caches/com.hostile.app/cache"_s, "system cache")
        && makeFifo(at(s + u"Caches/com.hostile.app/pipe"_s)) && makeLink(at(s + u"Caches/com.hostile.app/root"_s), "/")
        && makeLink(at(s + u"Caches/com.hostile.app.root"_s), "/")
        && tree.writeFile(s + u"Application Support/com.hostile.app/data"_s, "support")
        && makeSocket(at(s + u"Preferences/com.hostile.app.plist"_s))
        && device(s + u"PrivilegedHelperTools/com.hostile.app.helper"_s) && tree.makeFolder(s + u"Logs"_s)
        && tree.writePlist(s + u"LaunchAgents/com.hostile.app.system.plist"_s,
                           QVariantMap {{u"Label"_s, systemAgentLabel()}, {u"Program"_s, program}})
        && makeFifo(at(s + u"LaunchAgents/com.hostile.app.fifo.plist"_s))
        && writeBytes(at(s + u"LaunchAgents/com.hostile.app.cycle.plist"_s), cyclicPlist("com.hostile.app.cycle"))
        && linkHuge(s + u"LaunchDaemons/com.hostile.app.huge.plist"_s)
        && tree.writePlist(s + u"LaunchDaemons/com.hostile.app.daemon.plist"_s,
                           QVariantMap {{u"Label"_s, daemonLabel()},
                                        {u"ProgramArguments"_s, QVariantList {program, u"$(touch pwned)"_s}}});
    // The daemon names its program through ProgramArguments instead of Program, so a reader has to
    // take the first element to link it to the hostile bundle. The second element is a command
    // that must stay plain text.
    if (!systemItems)
        return false;

    // The stand-in launch control tool records each call exactly.
    if (!tree.writeFile(u"root/bin/launchctl"_s, recordingTool(launchctlLog()))
        || !tree.setMode(u"root/bin/launchctl"_s, 0755))
        return false;

    // Folders that cannot be listed, entered, or either; only a user without rights notices.
    m_hasDeviceNodes = nodes;
    // These come last because a builder without root rights could no longer create anything
    // inside. Mode 0 shuts a folder completely, 0644 lets its names be listed but nothing in it be
    // reached, and 0311 lets the owner enter by a known name but not list. Root passes all of
    // these checks.
    return tree.setMode(a + u"Locked.app"_s, 0) && tree.setMode(a + u"Closed"_s, 0)
        && tree.setMode(a + u"Unsearchable"_s, 0644) && tree.setMode(l + u"Containers"_s, 0)
        && tree.setMode(l + u"WebKit"_s, 0311) && tree.setMode(l + u"HTTPStorages"_s, 0644)
        && tree.setMode(s + u"Application Support"_s, 0) && makeTraversableForEveryone(m_folder->path());
}

} // namespace kestrune::test
