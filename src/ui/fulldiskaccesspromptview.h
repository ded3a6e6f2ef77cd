#pragma once

#include "ui/promptbanner.h"

namespace kestrune {

// The banner over a list with items the program could not read: for lack of Full Disk Access on
// the Mac, where its button opens the system settings at that list; for lack of the user's own
// rights elsewhere, where its button opens the folder that could not be read in the file manager.
class FullDiskAccessPromptView final : public PromptBanner
{
    Q_OBJECT

public:
    explicit FullDiskAccessPromptView(int count, QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    // The folder the button opens where rights, not a settings list, stand in the way.
    const QString &folder() const { return m_folder; }
    void setFolder(const QString &folder);

protected:
    QString currentText() const override;
    QString currentButtonText() const override;

private:
    int m_count;
    QString m_folder;
};

} // namespace kestrune
