#include "ui/fulldiskaccesspromptview.h"

#include "app/localization.h"
#include "ui/fulldiskaccess.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kestrune {

FullDiskAccessPromptView::FullDiskAccessPromptView(int count, QWidget *parent) : PromptBanner(parent), m_count(count)
{
    setObjectName(u"fullDiskAccessPrompt"_s);
    retranslate();
    connect(button(), &QPushButton::clicked, this, [] { openFullDiskAccessSettings(); });
}

void FullDiskAccessPromptView::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    retranslate();
}

QString FullDiskAccessPromptView::currentText() const
{
    return countedText(u"fda.prompt"_s, m_count);
}

QString FullDiskAccessPromptView::currentButtonText() const
{
    return localized(u"fda.openSettings"_s);
}

} // namespace kestrune
