/*
 * Checks that a WindowedColumn placed between two buttons in a scroll area makes widgets only for
 * rows near the viewport, while still taking the height of every row. Page builds that layout and
 * records each key the factory is asked for. It also serves the text the update callback sets. Its
 * setItems waits until the column's height matches its size hint, so the scroll range is settled
 * before any check. The tests drive the vertical scroll bar, reorder and drop keys, move focus and
 * press Tab, then ask the column which rows it holds and where they sit.
 */
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "core/ui/windowed_column.h"

namespace {

// With 100-pixel rows and a 300-pixel window a screenful is three rows, so the bounds checked
// below come to at least 3 held rows and at most 3 * 3 + 2 = 11.
constexpr int rowHeight = 100;
constexpr int viewportHeight = 300;

// Gives "k0" up to "k<count-1>" in order, and an empty list for zero, so comparing held() against
// keysUpTo(n) checks for an exact prefix.
QStringList keysUpTo(int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << QStringLiteral("k%1").arg(i);
    return keys;
}

// A scroll area holding a button, the column and another button, as a screen's page does. Each
// row is one button of fixed height whose text is what the last update gave it.
struct Page {
    QWidget window;
    // These start without a parent and come under window once the layouts built in the constructor
    // take them, so destroying window deletes them all.
    QScrollArea* scroll = new QScrollArea;
    QPushButton* before = new QPushButton(QStringLiteral("before"));
    QPushButton* after = new QPushButton(QStringLiteral("after"));
    // The text the update callback puts on each row; a key with no entry gives an empty string
    // through value().
    QHash<QString, QString> data;
    // Every key the factory was asked to build, in call order; tests clear it and compare it to
    // tell newly made rows from reused ones.
    QStringList made;
    WindowedColumn* column = nullptr;

    Page() {
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        before->setObjectName(QStringLiteral("before"));
        after->setObjectName(QStringLiteral("after"));
        // The factory names each row after its key so that focusWidget()->objectName() identifies
        // it in the Tab test. It also fixes the height so that row positions are multiples of
        // rowHeight. The update callback only sets text.
        column = new WindowedColumn(
            [this](const QString& key) {
                made << key;
                auto* row = new QPushButton;
                row->setObjectName(key);
                row->setFixedHeight(rowHeight);
                return row;
            },
            [this](QWidget* row, const QString& key) { static_cast<QPushButton*>(row)->setText(data.value(key)); });
        layout->addWidget(before);
        layout->addWidget(column);
        layout->addWidget(after);
        // The stretch takes any spare viewport height, so the column is not stretched past its
        // size hint, which setItems compares against.
        layout->addStretch(1);
        scroll->setWidget(content);
        window.resize(300, viewportHeight);
    }

    bool show() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        // Runs pending layout requests so geometry is settled before the first setItems.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return true;
    }

    // True once the scroll area has taken the column's new height.
    bool setItems(const QStringList& keys) {
        // Only keys with no text yet get the default "text of <key>", so text a test stored
        // beforehand, such as "renamed", is what the row receives.
        for (const QString& key : keys) {
            if (!data.contains(key))
                data.insert(key, QStringLiteral("text of ") + key);
        }
        column->setItems(keys);
        // A hidden column, as after an empty list, ends the wait without the height check; a
        // timeout returns false and fails the caller's QVERIFY.
        return QTest::qWaitFor([this] { return !column->isVisible() || column->height() == column->sizeHint().height(); });
    }

    // Keys in list order for which the column currently holds a widget.
    QStringList held() const {
        QStringList keys;
        for (const QString& key : column->keys()) {
            if (column->row(key))
                keys << key;
        }
        return keys;
    }
};

} // namespace

class TestWindowedColumn final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void holdsOnlyWhatIsInReach_data();
    void holdsOnlyWhatIsInReach();
    void changesUpdateHeldRowsInPlace();
    void theFocusedRowStaysWhenScrolledAway();
    void tabWalksTheRowsInListOrder();
};

void TestWindowedColumn::holdsOnlyWhatIsInReach_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("100 rows") << 100;
    QTest::newRow("10,000 rows") << 10000;
}

void TestWindowedColumn::holdsOnlyWhatIsInReach() {
    QFETCH(int, count);
    Page page;
    QVERIFY(page.show());
    QVERIFY(page.setItems(keysUpTo(count)));
    // The viewport and a screenful below it: the first rows, in order, and nothing further down.
    const QStringList first = page.held();
    QVERIFY(first.size() >= viewportHeight / rowHeight);
    QVERIFY(first.size() <= 3 * viewportHeight / rowHeight + 2);
    QCOMPARE(first, keysUpTo(int(first.size())));
    // Equal to what was held, so no row was made and then dropped on the way.
    QCOMPARE(page.made, first);
    // The scroll range covers every row, made or not.
    QVERIFY(page.column->height() >= count * rowHeight);

    // The wheel's and scroll bar's way to the end: the last rows are made, the first ones dropped.
    QScrollBar* bar = page.scroll->verticalScrollBar();
    // Nothing is awaited after this, so the last row must exist as soon as the scroll bar's value
    // changes.
    bar->setValue(bar->maximum());
    const QString last = QStringLiteral("k%1").arg(count - 1);
    QWidget* lastRow = page.column->row(last);
    QVERIFY(lastRow);
    QVERIFY(lastRow->isVisible());
    QCOMPARE(static_cast<QPushButton*>(lastRow)->text(), QStringLiteral("text of ") + last);
    // The viewport's origin mapped into the column gives the visible rectangle in the same
    // coordinates as the rows' geometry.
    const QRect shown(page.column->mapFrom(page.scroll->viewport(), QPoint(0, 0)), page.scroll->viewport()->size());
    QVERIFY(shown.intersects(lastRow->geometry()));
    QVERIFY(!page.column->row(QStringLiteral("k0")));
    QVERIFY(page.column->heldCount() <= 3 * viewportHeight / rowHeight + 2);
}

void TestWindowedColumn::changesUpdateHeldRowsInPlace() {
    Page page;
    QVERIFY(page.show());
    QVERIFY(page.setItems(keysUpTo(5)));
    // A QPointer becomes null if its widget is deleted, so a row destroyed and rebuilt would show
    // up here.
    QPointer<QWidget> k1 = page.column->row(QStringLiteral("k1"));
    QPointer<QWidget> k2 = page.column->row(QStringLiteral("k2"));
    QVERIFY(k1 && k2);
    page.made.clear();

    page.data.insert(QStringLiteral("k2"), QStringLiteral("renamed"));
    // The new order keeps k2 and k1, adds "new" and k4's place, and drops k0 and k3.
    QVERIFY(page.setItems({QStringLiteral("k2"), QStringLiteral("new"), QStringLiteral("k1"), QStringLiteral("k4")}));
    // Rows let go with deleteLater are destroyed now, before the checks on what is still held.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Kept rows are the same widgets with their new data; only the new key was made.
    QCOMPARE(page.column->row(QStringLiteral("k1")), k1.data());
    QCOMPARE(page.column->row(QStringLiteral("k2")), k2.data());
    QCOMPARE(static_cast<QPushButton*>(k2.data())->text(), QStringLiteral("renamed"));
    QCOMPARE(page.made, QStringList{QStringLiteral("new")});
    QVERIFY(!page.column->row(QStringLiteral("k0")));
    QVERIFY(!page.column->row(QStringLiteral("k3")));
    // Placed in the new order, one under the other.
    int top = 0;
    for (const QString& key : page.column->keys()) {
        const QWidget* row = page.column->row(key);
        QVERIFY(row);
        QCOMPARE(row->y(), top);
        top += row->height();
    }
    QCOMPARE(page.column->height(), top);

    // No rows: no room taken.
    QVERIFY(page.setItems({}));
    QVERIFY(!page.column->isVisible());
    QCOMPARE(page.column->heldCount(), 0);
}

void TestWindowedColumn::theFocusedRowStaysWhenScrolledAway() {
    Page page;
    QVERIFY(page.show());
    QVERIFY(page.setItems(keysUpTo(200)));
    // The window must be active for setFocus to give real keyboard focus.
    page.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    QWidget* focused = page.column->row(QStringLiteral("k1"));
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());

    // Two hundred rows are 20,000 pixels tall, so k1 is far out of reach here; k0 is dropped, yet
    // the focused k1 is still the same widget and keeps focus.
    page.scroll->verticalScrollBar()->setValue(page.scroll->verticalScrollBar()->maximum());
    QCOMPARE(page.column->row(QStringLiteral("k1")), focused);
    QVERIFY(focused->hasFocus());
    QVERIFY(!page.column->row(QStringLiteral("k0")));
}

void TestWindowedColumn::tabWalksTheRowsInListOrder() {
    Page page;
    QVERIFY(page.show());
    const QStringList keys = keysUpTo(12);
    QVERIFY(page.setItems(keys));
    // Fewer rows are made than there are: the rest come as Tab scrolls to them.
    QVERIFY(page.column->heldCount() < keys.size());
    page.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    page.before->setFocus();
    QTRY_VERIFY(page.before->hasFocus());

    QStringList visited;
    // Thirteen presses from the "before" button: one for each of the twelve rows, then the "after"
    // button.
    for (int i = 0; i <= keys.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, keys + QStringList{QStringLiteral("after")});

    QStringList back;
    // Going back from "after", focus must land on the last rows in reverse order.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(back, (QStringList{QStringLiteral("k11"), QStringLiteral("k10"), QStringLiteral("k9")}));
}

QTEST_MAIN(TestWindowedColumn)
#include "tst_windowed_column.moc"
