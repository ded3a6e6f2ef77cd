#pragma once

#include <QPointer>

namespace kestrune {

// Closes a dialog that is still up and lets it go once control has left it. The handle is cleared
// before the dialog closes, so that the dialog's own finished handler sees it is no longer current.
template<typename Dialog> void dismiss(QPointer<Dialog> &handle)
{
    if (!handle)
        return;
    Dialog *dialog = handle;
    handle = nullptr;
    dialog->close();
    dialog->deleteLater();
}

} // namespace kestrune
