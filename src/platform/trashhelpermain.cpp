// kestrune-trash-helper: moves items the user may not move alone into the user's own Trash. pkexec
// runs it as root, through Kestrune's own polkit action, after asking for an administrator's password:
//
//     pkexec /usr/libexec/kestrune/kestrune-trash-helper -- <path>...
//
// The user is the one pkexec names in PKEXEC_UID; their home comes from the password database, and
// nothing else from the environment or the arguments says where anything is. See trashhelper.h for
// what it moves.

#include "platform/trashhelper.h"

#include <QFile>
#include <QStringList>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
#ifdef KESTRUNE_HELPER_ACCEPTS_ROOT
    return kestrune::platform::TrashHelper::run(arguments, true);
#else
    return kestrune::platform::TrashHelper::run(arguments, false);
#endif
}
