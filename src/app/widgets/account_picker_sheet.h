#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// A bottom sheet that lists the subscriptions or projects of a cloud account for one to be picked.
// Rows are painted by one list view, so thousands of them cost nothing to show; all text is plain.
namespace AccountPickerSheet {

struct Row {
    QString title;
    QString subtitle;
};

struct Spec {
    // Names the sheet and its list ("<objectName>List") for tests and accessibility.
    QString objectName;
    QString title;
    QString icon;
    QColor iconColor;
    QList<Row> rows;
    // The subtitle in a small fixed-width font, else in small grey text.
    bool monospaceSubtitle = false;
    // The list's largest height as a part of the window's; 0: up to the sheet's own limit.
    qreal maxHeightFraction = 0;
};

// Shows the sheet over anchor's window; the index of the row clicked (or activated with Return),
// or nothing when the sheet is closed otherwise (Esc, a click beside it, the window going away).
QCoro::Task<std::optional<int>> show(QWidget* anchor, Spec spec);

} // namespace AccountPickerSheet
