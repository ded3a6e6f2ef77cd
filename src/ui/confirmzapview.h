#pragma once

#include "catalogue/installedapp.h"
#include "discovery/relatedfile.h"
#include "ui/textbindings.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace kestrune {

// The sheet in which the user confirms an uninstall: it names the application, lists exactly what
// will be moved to the Trash (the bundle first, then the ticked items), says how to get them back,
// and offers cancel (Escape) and move (Return while no button has the focus; a focused button takes
// Return itself). It never closes itself: both signals are the host's to act on.
class ConfirmZapView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int fixedWidth = 460;
    static constexpr int padding = 24;
    static constexpr int spacing = 16;
    static constexpr int listMaximumHeight = 220;
    static constexpr int listSpacing = 6;
    static constexpr int bundleIconSize = 16;
    static constexpr int scrollBarMargin = 10;

    ConfirmZapView(InstalledApp app, QList<RelatedFile> selectedFiles, QWidget *parent = nullptr);

    const InstalledApp &app() const { return m_app; }
    const QList<RelatedFile> &selectedFiles() const { return m_selectedFiles; }

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *moveButton() const { return m_move; }
    QScrollArea *listArea() const { return m_listArea; }
    // The locations of the list, top to bottom.
    QStringList listedPaths() const { return m_paths; }
    // The same as the list shows them ("~/Library/…").
    QStringList shownPaths() const;

Q_SIGNALS:
    // The move button was pressed (or Return while no button has the focus).
    void confirmed();
    // The cancel button was pressed (or Escape).
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeListEntry(const QPixmap &icon, const QString &path, bool secondary, QWidget *parent);

    InstalledApp m_app;
    QList<RelatedFile> m_selectedFiles;
    QScrollArea *m_listArea;
    QList<QLabel *> m_pathLabels;
    QStringList m_paths;
    QPushButton *m_cancel;
    QPushButton *m_move;
    TextBindings m_texts;
};

} // namespace kestrune
