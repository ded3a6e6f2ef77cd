#include "ui/accessiblefactory.h"

#include "ui/itemrowsaccessible.h"
#include "ui/itemrowsview.h"
#include "ui/progressview.h"
#include "ui/sheetdialog.h"
#include "ui/smallprogressview.h"

#include <QAccessibleWidget>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// A progress indicator is busy for as long as it is shown; its name says what it waits for.
class BusyIndicatorAccessible final : public QAccessibleWidget
{
public:
    explicit BusyIndicatorAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto *progress = qobject_cast<const ProgressView *>(widget()))
                return progress->labelText();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = widget()->isVisible();
        return state;
    }
};

// A sheet is named by the title of what it shows and described by its message (the window
// title is only the program's name): the content's own accessible name and description when it
// sets them, else the shown labels the content views call "title" and "body", "subtitle" or
// "willMove".
class SheetAccessible final : public QAccessibleWidget
{
public:
    explicit SheetAccessible(SheetDialog *sheet) : QAccessibleWidget(sheet, QAccessible::Dialog) { }

    QString text(QAccessible::Text t) const override
    {
        const QWidget *content = static_cast<const SheetDialog *>(widget())->content();
        if (content && t == QAccessible::Name) {
            const QString name = content->accessibleName();
            const QString shown = name.isEmpty() ? shownLabel(content, {u"title"_s}) : name;
            if (!shown.isEmpty())
                return shown;
        }
        if (content && t == QAccessible::Description) {
            const QString description = content->accessibleDescription();
            return description.isEmpty() ? shownLabel(content, {u"body"_s, u"subtitle"_s, u"willMove"_s}) : description;
        }
        return QAccessibleWidget::text(t);
    }

private:
    static QString shownLabel(const QWidget *content, const QStringList &names)
    {
        for (const QLabel *label : content->findChildren<QLabel *>()) {
            if (names.contains(label->objectName()) && label->isVisibleTo(content))
                return label->text();
        }
        return {};
    }
};

QAccessibleInterface *kestruneInterface(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (QAccessibleInterface *rows = ItemRowsAccessible::factory(className, object))
        return rows;
    if (className == QLatin1StringView(ProgressView::staticMetaObject.className())
        || className == QLatin1StringView(SmallProgressView::staticMetaObject.className()))
        return new BusyIndicatorAccessible(static_cast<QWidget *>(object));
    if (className == QLatin1StringView(SheetDialog::staticMetaObject.className()))
        return new SheetAccessible(static_cast<SheetDialog *>(object));
    return nullptr;
}

} // namespace

void ensureAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(kestruneInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceBusyChange(QWidget *indicator)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(indicator, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace kestrune
