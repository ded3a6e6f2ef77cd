#pragma once

#include "removal/removalhistory.h"

#include <QWidget>

class QLabel;
class QTreeWidget;

namespace kestrune {

// The window of past removals, newest first, each with its items and where they are now, and a
// Put Back button for every removal that still has items in the Trash.
class HistoryView final : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryView(QWidget *parent = nullptr);

    // Reads the history and the Trash again.
    void reload();

Q_SIGNALS:
    // A Put Back has ended.
    void restored(const RemovalHistory::RestoreReport &report);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void putBack(const QString &id);

    QLabel *m_empty;
    QTreeWidget *m_list;
};

} // namespace kestrune
