#pragma once

#include "base/updater.h"
#include "ui/textbindings.h"

#include <QAction>
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kestrune {

// Kestrune's own update dialog: checking, then up to date, a newer version with its notes and a
// download link for the browser, or what went wrong.
class UpdateDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateDialog(Updater &updater, QWidget *parent = nullptr);

    // Starts a check and shows its progress; the answer replaces it when it arrives.
    void check();

    bool isChecking() const { return m_checking; }
    const std::optional<UpdateCheckResult> &result() const { return m_result; }
    QString titleText() const;
    QString messageText() const;
    QPushButton *downloadButton() const { return m_download; }

Q_SIGNALS:
    void checkFinished();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showResult(const UpdateCheckResult &result);
    void render();

    Updater &m_updater;
    bool m_checking = false;
    std::optional<UpdateCheckResult> m_result;
    TextBindings m_texts;
    QLabel *m_title;
    QLabel *m_message;
    QProgressBar *m_progress;
    QPlainTextEdit *m_notes;
    QPushButton *m_download;
    QPushButton *m_ok;
};

// The menu item that asks the updater to look for a newer version now.
class CheckForUpdatesView final : public QAction
{
    Q_OBJECT

public:
    CheckForUpdatesView(Updater &updater, QObject *parent = nullptr);
    void retranslate();

private:
    void checkForUpdates();

    Updater &m_updater;
};

} // namespace kestrune
