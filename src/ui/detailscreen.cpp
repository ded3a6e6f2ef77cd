/*
 * Supplies defaults for screens that override neither virtual method, and builds RelatedFilesView
 * as the standard screen.
 */
#include "ui/detailscreen.h"

#include "ui/relatedfilesview.h"

namespace kestrune {

void DetailScreen::updateApp(const InstalledApp &)
{ }

QPushButton *DetailScreen::removeButton() const
{
    return nullptr;
}

DetailScreen *makeDetailScreen(const InstalledApp &app)
{
    return new RelatedFilesView(app);
}

} // namespace kestrune
