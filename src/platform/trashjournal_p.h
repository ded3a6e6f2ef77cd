#pragma once

// The list of the records that a batch of moves has written into one Trash folder ahead of its
// items. Not part of the platform's interface.

#include "platform/posixhandle.h"
#include "platform/trash_p.h"

#include <sys/types.h>

#include <QByteArray>
#include <QList>

namespace kestrune::platform::trashsteps {

// A batch makes all its records durable before it renames its first item, so a batch that dies on
// the way leaves records whose items never came. The journal names them: a file in the Trash folder,
// locked for as long as its batch lives and removed when the batch ends. The next opening of that
// Trash removes each such record whose item is still where it was (sweep()).
class MoveJournal final
{
public:
    struct Entry
    {
        ino_t inode = 0; // of the record's file: only that file is the batch's record
        QByteArray name; // the item's name in "files"
        QByteArray originalPath; // where the item was, and stays if it never moves
    };

    // Creates and locks a journal in `trashFd`; invalid when none could be made.
    explicit MoveJournal(int trashFd);
    ~MoveJournal();
    MoveJournal(const MoveJournal &) = delete;
    MoveJournal &operator=(const MoveJournal &) = delete;

    bool isValid() const { return m_file.isValid(); }
    // Adds entries; written, not yet durable (flush() does that). False when they could not be written.
    bool add(const QList<Entry> &entries);
    // 0, or the error of making the journal and its name durable.
    int flush();
    // Removes the journal, its batch done: every record it names is followed by its item or removed.
    void remove();

    // Removes the records that dead batches left in `folders` without their items (the item at its
    // original path, nothing in "files" under the record's name, the record the very file the batch
    // wrote), and the journals that name nothing else. A journal still locked by its batch, or not a
    // plain file of `ownerId`, is left alone.
    static void sweep(const Folders &folders, unsigned ownerId);

private:
    int m_trashFd;
    QByteArray m_name;
    PosixHandle m_file;
    bool m_nameDurable = false;
};

} // namespace kestrune::platform::trashsteps
