/*
 * Tests KeyedList, which keeps one widget per string key inside a layout it does not own. On each
 * setItems call it reuses the widgets of keys it already has, makes widgets only for new keys,
 * drops the rows of keys that are gone, and reorders the rest in place, calling update on every
 * current key. The data-driven case types into one row, updates the list, and checks five things:
 * widget identity, focus, cursor and text, layout order, the make and update counts, and the
 * reported move count. A second case checks that the same reuse works in the kit's flow layout.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/ui/flow_layout.h"
#include "core/ui/keyed_list.h"

namespace {

QStringList keysOf(const char* spec) {
    // Splits on commas. SkipEmptyParts makes an empty spec give an empty list.
    return QString::fromLatin1(spec).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The row widgets in layout order, from position offset on.
QList<QWidget*> rowsInLayout(QLayout* layout, int offset, int count) {
    // offset and count must lie within the layout's items, because itemAt's result is used
    // directly.
    QList<QWidget*> rows;
    for (int i = offset; i < offset + count; ++i)
        rows.append(layout->itemAt(i)->widget());
    return rows;
}

} // namespace

class TestKeyedList final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void keepsRowsAcrossAnUpdate_data();
    void keepsRowsAcrossAnUpdate();
    void flowLayoutKeepsRowsToo();
};

void TestKeyedList::keepsRowsAcrossAnUpdate_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("moves");
    // In every row, moves equals the number of kept keys minus the longest run of them already in
    // their old order. For example, "a,b,c" to "c,b,a" keeps only b in place and moves the other
    // two.
    QTest::newRow("same") << "a,b,c"
                          << "a,b,c"
                          << "b" << 0;
    QTest::newRow("insert in the middle") << "a,b,c"
                                          << "a,x,b,c"
                                          << "c" << 0;
    QTest::newRow("insert first") << "a,b"
                                  << "x,a,b"
                                  << "a" << 0;
    QTest::newRow("remove") << "a,b,c,d"
                            << "a,c"
                            << "c" << 0;
    QTest::newRow("move the last first") << "a,b,c,d"
                                         << "d,a,b,c"
                                         << "b" << 1;
    QTest::newRow("move the first last") << "a,b,c,d"
                                         << "b,c,d,a"
                                         << "a" << 1;
    QTest::newRow("swap two") << "a,b,c,d"
                              << "a,c,b,d"
                              << "b" << 1;
    QTest::newRow("reverse") << "a,b,c"
                             << "c,b,a"
                             << "b" << 2;
    // b is dropped and x is made. Among the kept keys e,a,c,d, only e breaks the old order
    // a,c,d,e, so one move is expected.
    QTest::newRow("insert, remove and reorder") << "a,b,c,d,e"
                                                << "e,x,a,c,d"
                                                << "d" << 1;
}

void TestKeyedList::keepsRowsAcrossAnUpdate() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, focused);
    QFETCH(int, moves);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Something of the caller's before the rows and after them.
    layout->addWidget(new QWidget);
    layout->addStretch(1);
    window.resize(300, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Offset 1: rows go after the caller's first widget and before the stretch, which is why
    // rowsInLayout later reads from position 1.
    KeyedList list(layout, 1);
    QStringList made;
    QHash<QString, int> updates;
    // Records each key a widget was made for, so the second update can prove that only new keys
    // were built. The object name is the key.
    const auto make = [&made](const QString& key) {
        made.append(key);
        auto* row = new QLineEdit(key);
        row->setObjectName(key);
        return row;
    };
    // Counts calls per key. Each current key, new or kept, must be updated exactly once.
    const auto update = [&updates](QWidget*, const QString& key) { ++updates[key]; };

    list.setItems(keysOf(before.toLatin1()), make, update);
    // QPointer turns null when a dropped row is deleted, which the final loop relies on.
    QHash<QString, QPointer<QWidget>> first;
    for (const QString& key : keysOf(before.toLatin1()))
        first.insert(key, list.row(key));

    // The user is typing in one row: focus and cursor must survive the update.
    auto* edit = qobject_cast<QLineEdit*>(list.row(focused));
    // Focus needs an active window, and it arrives through events, hence the QTRY wait.
    window.activateWindow();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // With the cursor at 0, typing "typed " puts that text before the key and leaves the cursor at
    // 6, the value the update must not move.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("typed "));
    const int cursor = edit->cursorPosition();

    // Cleared so that the counts that follow cover only the second setItems.
    made.clear();
    updates.clear();
    const QStringList keys = keysOf(after.toLatin1());
    list.setItems(keys, make, update);

    QCOMPARE(list.keys(), keys);
    for (const QString& key : keys) {
        QCOMPARE(updates.value(key), 1);
        if (first.contains(key))
            QCOMPARE(list.row(key), first.value(key).data());
        else
            QVERIFY(made.contains(key));
    }
    // The number of widgets made equals the number of keys that were not present before. For
    // example, "a,b" to "x,a,b" makes one.
    QCOMPARE(made.size(), int(keys.size() - std::count_if(keys.begin(), keys.end(),
                                                          [&first](const QString& k) { return first.contains(k); })));
    QList<QWidget*> expected;
    for (const QString& key : keys)
        expected.append(list.row(key));
    // The rows must sit in the new key order, starting right after the caller's widget.
    QCOMPARE(rowsInLayout(layout, 1, int(keys.size())), expected);
    QCOMPARE(list.lastMoveCount(), moves);

    // The typed row keeps its focus, cursor and text whether or not it was among the rows moved,
    // as in "swap two" and "move the first last".
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->cursorPosition(), cursor);
    QCOMPARE(edit->text(), QStringLiteral("typed ") + focused);

    // Rows of keys that are gone are deleted, the others live on.
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        // QTRY allows the dropped rows to be deleted later in the event loop rather than at once.
        if (!keys.contains(it.key()))
            QTRY_VERIFY(it.value().isNull());
    }
    for (const QString& key : keys)
        QTRY_VERIFY(list.row(key)->isVisible());
}

void TestKeyedList::flowLayoutKeepsRowsToo() {
    QWidget window;
    auto* flow = new Kit::FlowLayout(&window, 6, 6);
    window.resize(200, 300);
    window.show();
    // No offset: the rows are the flow layout's only items.
    KeyedList list(flow);
    const auto make = [](const QString& key) {
        auto* chip = new QWidget;
        chip->setObjectName(key);
        chip->setFixedSize(80, 30);
        return chip;
    };
    const auto update = [](QWidget*, const QString&) {};
    list.setItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, make, update);
    QWidget* a = list.row(QStringLiteral("a"));
    // c is kept and moved to the front, b is dropped, and a keeps its widget. The flow then holds
    // exactly c and then a.
    list.setItems({QStringLiteral("c"), QStringLiteral("a")}, make, update);
    QCOMPARE(list.row(QStringLiteral("a")), a);
    QCOMPARE(flow->count(), 2);
    QCOMPARE(flow->itemAt(0)->widget(), list.row(QStringLiteral("c")));
    QCOMPARE(flow->itemAt(1)->widget(), a);
}

QTEST_MAIN(TestKeyedList)
#include "tst_keyed_list.moc"
