#pragma once

#include "catalogue/installedapp.h"

#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace kestrune {

// The row of the application bundle in the related-files list. It has no selection control (the
// bundle goes with every uninstall): a filled tick mark when the bundle will be removed, a minus
// mark when it may not be; then the bundle's icon, its title over its path (cut in the middle when
// long), and the bundle's size, or a small spinner while it is still being measured.
class AppBundleRow final
{
public:
    static constexpr int iconSize = 20;

    AppBundleRow(InstalledApp app, bool willBeRemoved);

    const InstalledApp &app() const { return m_app; }
    bool willBeRemoved() const { return m_willBeRemoved; }

    QString markSymbol() const;
    QString title() const;
    // Empty while the size is unknown.
    QString sizeLabel() const;

    static QSize sizeHint();
    // Where the spinner of an unmeasured bundle is drawn, for repainting only that part.
    static QRect spinnerRect(const QRect &rowRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option) const;

private:
    InstalledApp m_app;
    bool m_willBeRemoved;
};

} // namespace kestrune
