#pragma once

#include "catalogue/installedapp.h"
#include "discovery/relatedfile.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

// The notice at the bottom of a main window when an application the list showed was moved to the
// Trash some other way: it offers the items the application left, which Review… shows in a sheet.
class TrashedAppNotice final : public QWidget
{
    Q_OBJECT

public:
    explicit TrashedAppNotice(QWidget *parent = nullptr);

    // Shows the notice for the application and its related items; it tells the ticked ones and
    // stays hidden when none is ticked.
    void offer(const InstalledApp &app, QList<RelatedFile> files);
    const InstalledApp &app() const { return m_app; }
    const QList<RelatedFile> &files() const { return m_files; }
    QString messageText() const;
    int tickedCount() const;
    QLabel *messageLabel() const { return m_message; }
    QPushButton *reviewButton() const { return m_review; }
    QPushButton *dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void reviewRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    InstalledApp m_app;
    QList<RelatedFile> m_files;
    QLabel *m_message;
    QPushButton *m_review;
    QPushButton *m_dismiss;
};

} // namespace kestrune
