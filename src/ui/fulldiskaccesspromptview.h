#pragma once

#include "ui/promptbanner.h"

namespace kestrune {

// The banner over a list with items the program could not read for lack of Full Disk Access. Its
// button opens the system settings at that list.
class FullDiskAccessPromptView final : public PromptBanner
{
    Q_OBJECT

public:
    explicit FullDiskAccessPromptView(int count, QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);

protected:
    QString currentText() const override;
    QString currentButtonText() const override;

private:
    int m_count;
};

} // namespace kestrune
