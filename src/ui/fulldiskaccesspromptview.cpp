/*
 * Supplies the banner's texts from the unreadable count and decides on each click whether to open
 * the settings or the stored folder.
 */
#include "ui/fulldiskaccesspromptview.h"

#include "base/localization.h"
#include "platform/desktop.h"
#include "ui/fulldiskaccess.h"

#include <QPushButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrune {

FullDiskAccessPromptView::FullDiskAccessPromptView(int count, QWidget *parent) : PromptBanner(parent), m_count(count)
{
    setObjectName(u"fullDiskAccessPrompt"_s);
    // Called from this constructor because virtual calls made while the base is being built would
    // not reach the overrides below.
    retranslate();
    connect(button(), &QPushButton::clicked, this, [this] {
        if (readsWithFullDiskAccess()) {
            openFullDiskAccessSettings();
            return;
        }
        // Whether a file manager came up is not reported: the user sees it or not.
        if (!m_folder.isEmpty())
            platform::Desktop::instance().openUrl(QUrl::fromLocalFile(m_folder));
    });
}

void FullDiskAccessPromptView::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    retranslate();
}

void FullDiskAccessPromptView::setFolder(const QString &folder)
{
    // No retranslation is needed, as neither text depends on the folder; the next click reads the
    // new path.
    m_folder = folder;
}

QString FullDiskAccessPromptView::currentText() const
{
    return unreadableItemsText(m_count);
}

QString FullDiskAccessPromptView::currentButtonText() const
{
    return unreadableItemsButtonText();
}

} // namespace kestrune
