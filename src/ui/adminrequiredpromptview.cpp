#include "ui/adminrequiredpromptview.h"

#include "base/localization.h"
#include "platform/desktop.h"
#include "ui/fulldiskaccess.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kestrune {

AdminRequiredPromptView::AdminRequiredPromptView(QString appPath, QWidget *parent)
    : PromptBanner(parent), m_appPath(std::move(appPath))
{
    setObjectName(u"adminRequiredPrompt"_s);
    retranslate();
    // Whether a file manager came up is not reported: the user sees it or not.
    connect(button(), &QPushButton::clicked, this, [this] { platform::Desktop::instance().revealItem(m_appPath); });
}

QString AdminRequiredPromptView::currentText() const
{
    return localized(u"admin.required.prompt"_s);
}

QString AdminRequiredPromptView::currentButtonText() const
{
    return revealInFileManagerText();
}

} // namespace kestrune
