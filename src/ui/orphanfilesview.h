#pragma once

#include "orphans/orphanviewmodel.h"
#include "ui/textbindings.h"

#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kestrune {

class ContentUnavailableView;
class ProgressView;
class RelatedFileListModel;
class RelatedFilesDelegate;
class SelectionButtons;
class SmallProgressView;

// The leftovers sheet: what applications that are gone left in the user's Library folder, found
// by a fresh search each time the sheet opens, with the same rows as the related-files screen. The
// user ticks items and moves them to the Trash; one alert gives the counts.
class OrphanFilesView final : public QWidget
{
    Q_OBJECT

public:
    using Summary = OrphanViewModel::Summary;
    enum class Content { progress, list, placeholder };

    static constexpr int fixedWidth = 620;
    static constexpr int fixedHeight = 460;

    explicit OrphanFilesView(std::function<void()> onClose, QWidget *parent = nullptr);
    // The same sheet over the related items of an application the user trashed some other way:
    // no search, the items given, titled after the application.
    OrphanFilesView(std::function<void()> onClose, const QString &appName, QList<RelatedFile> files,
                    QWidget *parent = nullptr);

    OrphanViewModel *viewModel() const { return m_viewModel; }
    const std::optional<Summary> &summary() const { return m_summary; }
    void setSummary(const std::optional<Summary> &summary);

    Content content() const;
    QString totalText() const;
    QListView *listView() const { return m_list; }
    RelatedFileListModel *listModel() const { return m_listModel; }
    ProgressView *progressView() const { return m_progress; }
    ContentUnavailableView *placeholder() const { return m_placeholder; }
    QLabel *totalLabel() const { return m_total; }
    SelectionButtons *selectionButtons() const { return m_selectionButtons; }
    SmallProgressView *zapIndicator() const { return m_zapIndicator; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *removeButton() const { return m_remove; }
    // The result alert while it is shown; null otherwise.
    QMessageBox *resultAlert() const { return m_resultAlert; }

Q_SIGNALS:
    void summaryChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> removeSelected();
    void updateState();
    void updateTotal();

    std::function<void()> m_onClose;
    OrphanViewModel *m_viewModel;
    std::optional<Summary> m_summary;
    bool m_hasAppeared = false;
    // The application whose items are shown instead of a search's; empty for the leftovers.
    QString m_appName;
    bool m_searches = true;

    QStackedWidget *m_content;
    ProgressView *m_progress;
    QListView *m_list;
    ContentUnavailableView *m_placeholder;
    RelatedFileListModel *m_listModel;
    RelatedFilesDelegate *m_delegate;
    QLabel *m_total;
    SelectionButtons *m_selectionButtons = nullptr;
    SmallProgressView *m_zapIndicator;
    QPushButton *m_close;
    QPushButton *m_remove;
    QPointer<QMessageBox> m_resultAlert;
    TextBindings m_texts;
};

} // namespace kestrune
