#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace kestrune {

// An alert over a window, as the removal screens show them: the program's icon, a bold title, a
// message below it, modal to that window alone and never run in a nested event loop (open() it).
// Title and message are plain text; names from outside stay as they are.
QMessageBox *makeAlert(QWidget *window, const QString &title, const QString &message);
// The same with a single OK button ("okButton"), which both Return and Escape press.
QMessageBox *makeOkAlert(QWidget *window, const QString &title, const QString &message);

} // namespace kestrune
