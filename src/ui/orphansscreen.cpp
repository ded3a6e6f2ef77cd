/*
 * Creates the leftovers view without a parent and hands it to the caller.
 */
#include "ui/orphansscreen.h"

#include "ui/orphanfilesview.h"

namespace kestrune {

QWidget *makeOrphansScreen(std::function<void()> onClose)
{
    return new OrphanFilesView(std::move(onClose));
}

} // namespace kestrune
