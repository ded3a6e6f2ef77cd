#include "ui/detailscreen.h"

#include "ui/relatedfilesview.h"

namespace kestrune {

void DetailScreen::updateApp(const InstalledApp &)
{ }

QPushButton *DetailScreen::removeButton() const
{
    return nullptr;
}

DetailScreen *makeDetailScreen(const InstalledApp &app, std::function<void()> onUninstalled)
{
    return new RelatedFilesView(app, std::move(onUninstalled));
}

} // namespace kestrune
