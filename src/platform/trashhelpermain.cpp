// kestrune-trash-helper: moves items the user may not move alone into the user's own Trash. pkexec
// runs it as root after asking for an administrator's password:
//
//     pkexec kestrune-trash-helper --data-home <the user's XDG data folder> -- <path>...
//
// The user is the one pkexec names in PKEXEC_UID; the items keep their owner, and what the helper
// creates in the Trash belongs to the user. For every item it cannot move it writes one message,
// ending in a NUL byte, on standard output. Exit status: 0 when every item is gone, 1 when some
// stayed, 2 on bad usage.

#include "platform/trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace kestrune::platform;

namespace {

std::optional<unsigned> userFromPkexec()
{
    const QByteArray value = qgetenv("PKEXEC_UID");
    if (value.isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint uid = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return unsigned(uid);
}

int usage()
{
    std::fputs("usage: kestrune-trash-helper --data-home FOLDER -- PATH...\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    if (arguments.size() < 4 || arguments.at(0) != u"--data-home"_s || arguments.at(2) != u"--"_s)
        return usage();
    const QString dataHome = arguments.at(1);
    if (!dataHome.startsWith(u'/'))
        return usage();

    TrashOwner owner{unsigned(::geteuid()), dataHome};
    if (::geteuid() == 0) {
        if (const std::optional<unsigned> user = userFromPkexec())
            owner.userId = *user;
    }
    FreedesktopTrash trash(owner);

    int status = 0;
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        const QString &path = arguments.at(i);
        struct stat item {};
        if (::lstat(QFile::encodeName(path).constData(), &item) != 0 && (errno == ENOENT || errno == ENOTDIR))
            continue; // already gone
        const TrashOutcome outcome = trash.moveToTrash(path);
        if (outcome.success)
            continue;
        status = 1;
        const QByteArray message = outcome.error.toUtf8();
        std::fwrite(message.constData(), 1, size_t(message.size()), stdout);
        std::fputc('\0', stdout);
    }
    std::fflush(stdout);
    return status;
}
