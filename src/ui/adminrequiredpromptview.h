#pragma once

#include "ui/promptbanner.h"

namespace kestrune {

// The banner over an application that belongs to the superuser: moving it will ask for an
// administrator's password. Its button shows the bundle itself selected in the file manager.
class AdminRequiredPromptView final : public PromptBanner
{
    Q_OBJECT

public:
    explicit AdminRequiredPromptView(QString appPath, QWidget *parent = nullptr);

    const QString &appPath() const { return m_appPath; }

protected:
    QString currentText() const override;
    QString currentButtonText() const override;

private:
    QString m_appPath;
};

} // namespace kestrune
