#pragma once

#include "ui/textbindings.h"

#include <QScrollArea>

class QLabel;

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

    // The developer named in the credits.
    static QString developerName();

protected:
    void changeEvent(QEvent *event) override;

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
