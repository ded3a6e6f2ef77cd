#include "ui/alertbox.h"

#include "base/localization.h"
#include "ui/appicon.h"
#include "ui/textstyles.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// Wide enough that a two-sentence message reads as lines, not as a column of words.
constexpr int minimumMessageWidth = 300;
constexpr int iconSize = 64;

} // namespace

QMessageBox *makeAlert(QWidget *window, const QString &title, const QString &message)
{
    auto *alert = new QMessageBox(window);
    alert->setWindowModality(Qt::WindowModal);
    if (window)
        alert->setWindowTitle(window->windowTitle());
    alert->setTextFormat(Qt::PlainText);
    alert->setText(title);
    alert->setInformativeText(message);
    // Screen readers announce the alert by what it says, not by the program's name in its frame.
    alert->setAccessibleName(title);
    alert->setAccessibleDescription(message);
    alert->setIconPixmap(applicationIcon().pixmap(QSize(iconSize, iconSize), alert->devicePixelRatioF()));
    // The box's own labels, named by Qt: the title in bold, the message in a smaller size.
    if (auto *titleLabel = alert->findChild<QLabel *>(u"qt_msgbox_label"_s))
        titleLabel->setFont(font(TextStyle::headline));
    if (auto *messageLabel = alert->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s)) {
        messageLabel->setTextFormat(Qt::PlainText);
        messageLabel->setFont(font(TextStyle::callout));
        messageLabel->setMinimumWidth(minimumMessageWidth);
    }
    return alert;
}

QMessageBox *makeOkAlert(QWidget *window, const QString &title, const QString &message)
{
    QMessageBox *alert = makeAlert(window, title, message);
    QPushButton *ok = alert->addButton(localized(u"common.ok"_s), QMessageBox::AcceptRole);
    ok->setObjectName(u"okButton"_s);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    return alert;
}

} // namespace kestrune
