#pragma once

#include "catalogue/installedapp.h"

#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace kestrune {

// The row of the application bundle in the related-files list. It has no selection control (the
// bundle goes with every uninstall): a Trash mark when the bundle will be removed, a "not allowed"
// mark when it may not be (neither looks like a check box); then the bundle's icon, its title over
// its path as the user reads it (front folders giving way first when long), and the bundle's size,
// or a small spinner while it is still being measured.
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
    // What assistive technologies read after the title: the path as shown and the size when known.
    QString accessibleDescription() const;
    // The bundle's path as the user reads it, fitted into `width` pixels of the caption font.
    QString shownPath(int width) const;

    static QSize sizeHint();
    // Where the spinner of an unmeasured bundle is drawn, for repainting only that part.
    static QRect spinnerRect(const QRect &rowRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option) const;

private:
    InstalledApp m_app;
    bool m_willBeRemoved;
};

} // namespace kestrune
