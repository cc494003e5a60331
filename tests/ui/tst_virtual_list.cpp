#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "core/ui/virtual_list.h"

namespace {

constexpr int viewportHeight = 300;

QStringList keysUpTo(int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << QStringLiteral("k%1").arg(i);
    return keys;
}

// A list with a button above the rows and one below, as a screen's page has. Each row is one
// button of fixed height whose text is what the last update gave it.
struct Page {
    explicit Page(int rowHeight = 100)
        : rowHeight(rowHeight) {
        before->setObjectName(QStringLiteral("before"));
        after->setObjectName(QStringLiteral("after"));
        list->setHeader(before);
        list->setFooter(after);
        list->resize(300, viewportHeight);
    }

    int rowHeight;
    QHash<QString, QString> data;
    QStringList made;
    QPushButton* before = new QPushButton(QStringLiteral("before"));
    QPushButton* after = new QPushButton(QStringLiteral("after"));
    VirtualList* list = new VirtualList(
        [this](const QString& key) {
            made << key;
            auto* row = new QPushButton;
            row->setObjectName(key);
            row->setFixedHeight(rowHeight);
            return row;
        },
        [this](QWidget* row, const QString& key) { static_cast<QPushButton*>(row)->setText(data.value(key)); });
    QScopedPointer<VirtualList> owner{list};

    bool show() {
        list->show();
        list->activateWindow();
        return QTest::qWaitForWindowActive(list);
    }

    void setKeys(const QStringList& keys) {
        for (const QString& key : keys) {
            if (!data.contains(key))
                data.insert(key, QStringLiteral("text of ") + key);
        }
        list->setKeys(keys);
    }

    QStringList held() const {
        QStringList keys;
        for (const QString& key : list->keys()) {
            if (list->row(key))
                keys << key;
        }
        return keys;
    }

    // The part of the widget the viewport shows.
    QRect shown(const QWidget* widget) const {
        return QRect(widget->mapTo(list->viewport(), QPoint()), widget->size()) & list->viewport()->rect();
    }
};

} // namespace

class TestVirtualList final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void holdsOnlyWhatIsInReach_data();
    void holdsOnlyWhatIsInReach();
    void changesUpdateHeldRowsInPlace();
    void theFocusedRowStaysWhenScrolledAway();
    void tabWalksTheRowsInListOrder();
    void theLastOfFiveThousandIsInReach_data();
    void theLastOfFiveThousandIsInReach();
};

void TestVirtualList::holdsOnlyWhatIsInReach_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("100 rows") << 100;
    QTest::newRow("10,000 rows") << 10000;
}

void TestVirtualList::holdsOnlyWhatIsInReach() {
    QFETCH(int, count);
    Page page;
    QVERIFY(page.show());
    page.setKeys(keysUpTo(count));
    // The viewport and the margin below it: the first rows, in order, and nothing further down.
    const QStringList first = page.held();
    QVERIFY(first.size() >= viewportHeight / page.rowHeight);
    QVERIFY(first.size() <= 1000 / page.rowHeight + 2);
    QCOMPARE(first, keysUpTo(int(first.size())));
    QCOMPARE(page.made, first);
    // The scroll range covers every row, made or not.
    QScrollBar* bar = page.list->verticalScrollBar();
    QVERIFY(bar->maximum() + viewportHeight >= count * page.rowHeight);

    // The scroll bar's way to the end: the last rows are made, the first ones dropped.
    bar->setValue(bar->maximum());
    const QString last = QStringLiteral("k%1").arg(count - 1);
    QWidget* lastRow = page.list->row(last);
    QVERIFY(lastRow);
    QVERIFY(lastRow->isVisible());
    QCOMPARE(static_cast<QPushButton*>(lastRow)->text(), QStringLiteral("text of ") + last);
    QCOMPARE(page.shown(lastRow).height(), page.rowHeight);
    QVERIFY(!page.list->row(QStringLiteral("k0")));
    QVERIFY(page.list->heldCount() <= 1000 / page.rowHeight + 2);
}

void TestVirtualList::changesUpdateHeldRowsInPlace() {
    Page page;
    QVERIFY(page.show());
    page.setKeys(keysUpTo(5));
    QPointer<QWidget> k1 = page.list->row(QStringLiteral("k1"));
    QPointer<QWidget> k2 = page.list->row(QStringLiteral("k2"));
    QVERIFY(k1 && k2);
    page.made.clear();

    page.data.insert(QStringLiteral("k2"), QStringLiteral("renamed"));
    page.setKeys({QStringLiteral("k2"), QStringLiteral("new"), QStringLiteral("k1"), QStringLiteral("k4")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Kept rows are the same widgets with their new data; only the new key was made.
    QCOMPARE(page.list->row(QStringLiteral("k1")), k1.data());
    QCOMPARE(page.list->row(QStringLiteral("k2")), k2.data());
    QCOMPARE(static_cast<QPushButton*>(k2.data())->text(), QStringLiteral("renamed"));
    QCOMPARE(page.made, QStringList{QStringLiteral("new")});
    QVERIFY(!page.list->row(QStringLiteral("k0")));
    QVERIFY(!page.list->row(QStringLiteral("k3")));
    // Placed in the new order, one under the other, under the header.
    int top = page.before->geometry().bottom() + 1;
    for (const QString& key : page.list->keys()) {
        const QWidget* row = page.list->row(key);
        QVERIFY(row);
        QCOMPARE(row->y(), top);
        top += row->height();
    }
    QCOMPARE(page.after->y(), top);

    // No rows: the footer comes right under the header.
    page.setKeys({});
    QCOMPARE(page.list->heldCount(), 0);
    QCOMPARE(page.after->y(), page.before->geometry().bottom() + 1);
}

void TestVirtualList::theFocusedRowStaysWhenScrolledAway() {
    Page page;
    QVERIFY(page.show());
    page.setKeys(keysUpTo(200));
    QWidget* focused = page.list->row(QStringLiteral("k1"));
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());

    page.list->verticalScrollBar()->setValue(page.list->verticalScrollBar()->maximum());
    QCOMPARE(page.list->row(QStringLiteral("k1")), focused);
    QVERIFY(focused->hasFocus());
    QVERIFY(!page.list->row(QStringLiteral("k0")));
}

void TestVirtualList::tabWalksTheRowsInListOrder() {
    Page page;
    QVERIFY(page.show());
    const QStringList keys = keysUpTo(30);
    page.setKeys(keys);
    // Fewer rows are made than there are: the rest come as Tab scrolls to them.
    QVERIFY(page.list->heldCount() < keys.size());
    page.before->setFocus();
    QTRY_VERIFY(page.before->hasFocus());

    QStringList visited;
    for (int i = 0; i <= keys.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
        // What takes the focus is scrolled into view.
        QCOMPARE(page.shown(QApplication::focusWidget()).size(), QApplication::focusWidget()->size());
    }
    QCOMPARE(visited, keys + QStringList{QStringLiteral("after")});

    QStringList back;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(back, (QStringList{QStringLiteral("k29"), QStringLiteral("k28"), QStringLiteral("k27")}));
}

void TestVirtualList::theLastOfFiveThousandIsInReach_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("scroll bar") << QStringLiteral("scroll bar");
    QTest::newRow("End key") << QStringLiteral("End key");
    QTest::newRow("Page Down") << QStringLiteral("Page Down");
}

// Cards as tall as an instance card: far more content than a widget or a layout can be high.
void TestVirtualList::theLastOfFiveThousandIsInReach() {
    QFETCH(QString, way);
    constexpr int count = 5000;
    Page page(330);
    QVERIFY(page.show());
    page.setKeys(keysUpTo(count));
    QScrollBar* bar = page.list->verticalScrollBar();
    if (way == QLatin1String("scroll bar")) {
        bar->setValue(bar->maximum());
    } else if (way == QLatin1String("End key")) {
        page.list->setFocus();
        QTest::keyClick(page.list, Qt::Key_End);
    } else {
        page.list->setFocus();
        for (int i = 0; i < count * page.rowHeight / viewportHeight + 2 && bar->value() < bar->maximum(); ++i)
            QTest::keyClick(page.list, Qt::Key_PageDown);
    }
    QCOMPARE(bar->value(), bar->maximum());
    QWidget* last = page.list->row(QStringLiteral("k%1").arg(count - 1));
    QVERIFY(last);
    // Its foot is in view, right above the footer, which shows whole.
    QVERIFY(!page.shown(last).isEmpty());
    QCOMPARE(last->geometry().bottom() + 1, page.after->y());
    QCOMPARE(page.shown(page.after).height(), page.after->height());
    QCOMPARE(static_cast<QPushButton*>(last)->text(), QStringLiteral("text of k4999"));
}

QTEST_MAIN(TestVirtualList)
#include "tst_virtual_list.moc"
