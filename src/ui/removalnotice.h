#pragma once

#include "removal/removalhistory.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

// The bar at the bottom of the window after a removal: what went to the Trash, with Undo and
// Open Trash. Undo puts the whole removal back and tells the window to look at its folders again.
class RemovalNotice final : public QWidget
{
    Q_OBJECT

public:
    explicit RemovalNotice(QWidget *parent = nullptr);

    // `items` counts the moved items besides the application itself.
    void present(const QString &removalId, const QString &app, int items);
    const QString &removalId() const { return m_removalId; }

Q_SIGNALS:
    // An Undo has ended; `report` says what came back.
    void restored(const RemovalHistory::RestoreReport &report);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void undo();

    QLabel *m_text;
    QPushButton *m_undo;
    QPushButton *m_openTrash;
    QPushButton *m_close;
    QString m_removalId;
    QString m_app;
    int m_items = 0;
};

// "All came back", or how many did and why the others did not: the text after a Put Back.
QString restoreReportText(const RemovalHistory::RestoreReport &report);

} // namespace kestrune
