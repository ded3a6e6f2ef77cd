#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace kestrune {

class RelatedFileListModel;

// "Select All" and "Select None" for a list of related items: they tick or untick every item that
// can be ticked (unreadable ones stay as they are). They follow the list's rows and can be switched
// off while the owner is busy.
class SelectionButtons final : public QWidget
{
    Q_OBJECT

public:
    explicit SelectionButtons(RelatedFileListModel *model, QWidget *parent = nullptr);

    QPushButton *selectAllButton() const { return m_all; }
    QPushButton *selectNoneButton() const { return m_none; }
    void setBusy(bool busy);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void updateState();

    QPointer<RelatedFileListModel> m_model;
    QPushButton *m_all;
    QPushButton *m_none;
    bool m_busy = false;
};

} // namespace kestrune
