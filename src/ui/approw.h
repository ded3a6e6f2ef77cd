#pragma once

#include "catalogue/installedapp.h"
#include "ui/rowmetrics.h"

#include <optional>

#include <QRect>
#include <QSize>

class QIcon;
class QPainter;
class QStyleOptionViewItem;

namespace kestrune {

// One row of the application list: the icon, the name with the version below it when there is
// one, and at the trailing edge the bundle size, or a small spinner until it has been measured.
// Rows are drawn by the list's delegate from the record's current values.
class AppRow final
{
public:
    static constexpr int verticalPadding = RowMetrics::verticalPadding;
    static constexpr int spacing = RowMetrics::spacing;
    static constexpr int iconSize = 28;
    static constexpr int textSpacing = RowMetrics::textSpacing;

    AppRow(InstalledApp app, std::optional<qint64> sizeBytes);

    const InstalledApp &app() const { return m_app; }
    const std::optional<qint64> &sizeBytes() const { return m_sizeBytes; }

    // The size as the list shows it; empty while the size is unknown.
    QString sizeLabel() const;

    // Every row has the height of one with a version line, so the list can lay rows out uniformly.
    static QSize sizeHint(const QStyleOptionViewItem &option);
    // Where the spinner of an unmeasured row is drawn, for repainting only that part.
    static QRect spinnerRect(const QRect &rowRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QIcon &icon) const;

private:
    InstalledApp m_app;
    std::optional<qint64> m_sizeBytes;
};

} // namespace kestrune
