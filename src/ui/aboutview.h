#pragma once

#include "ui/textbindings.h"

#include <QScrollArea>

class QLabel;
class QScreen;

namespace kestrune {

class DisclosureGroup;
struct AppRelease;

// The About window's content: icon, name and version, the newest release notes with the older ones
// in a collapsed history, the credits and a note on the project.
class AboutView final : public QScrollArea
{
    Q_OBJECT

public:
    explicit AboutView(QWidget *parent = nullptr);

    DisclosureGroup *versionHistory() const { return m_history; }

    // The whole content at the narrowest width, with no scrolling: the window's natural size.
    QSize sizeHint() const override;
    // The natural size, no taller than the part of `screen` that windows may use.
    QSize defaultSize(const QScreen *screen) const;

    // The developer named in the credits.
    static QString developerName();

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeWhatsNew();
    QWidget *makeReleaseBlock(const AppRelease &release);
    QWidget *makeCredits();
    QWidget *makeProjectInfo();

    TextBindings m_texts;
    DisclosureGroup *m_history = nullptr;
};

} // namespace kestrune
