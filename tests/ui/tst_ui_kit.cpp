#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/app_dialog.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/icons.h"
#include "core/ui/page_stack.h"
#include "core/ui/snack_bar.h"

class TestUiKit final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void iconsRenderInEveryStyle_data();
    void iconsRenderInEveryStyle();
    void snackBarWithoutActionTimesOut();
    void snackBarWithActionStaysUntilUsed();
    void newSnackBarReplacesTheOld();
    void dialogButtonsCloseAndReport();
    void dialogBarrier_data();
    void dialogBarrier();
    void sheetClosesOnScrimClickButNotOnPanel();
    void pageStackPopsToRootOnly();

private:
    QWidget* m_window = nullptr;
};

void TestUiKit::initTestCase() {
    AppTheme::apply(*qApp);
}

void TestUiKit::init() {
    m_window = new QWidget;
    m_window->resize(900, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestUiKit::cleanup() {
    delete m_window;
}

void TestUiKit::iconsRenderInEveryStyle_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("regular") << int(IconStyle::regular);
    QTest::newRow("fill") << int(IconStyle::fill);
    QTest::newRow("bold") << int(IconStyle::bold);
}

void TestUiKit::iconsRenderInEveryStyle() {
    QFETCH(int, style);
    const QPixmap pm = Icons::pixmap(QStringLiteral("user"), IconStyle(style), AppColors::primary(), 24, 1.0);
    QVERIFY(!pm.isNull());
    // Tinted: some pixel carries the accent colour.
    const QImage image = pm.toImage();
    bool tinted = false;
    for (int y = 0; y < image.height() && !tinted; ++y)
        for (int x = 0; x < image.width() && !tinted; ++x)
            tinted =
                image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).red() == AppColors::primary().red();
    QVERIFY(tinted);
    QVERIFY(Icons::pixmap(QStringLiteral("no-such-icon"), IconStyle(style), Qt::white, 24).isNull());
}

void TestUiKit::snackBarWithoutActionTimesOut() {
    SnackBar* bar = SnackBar::show(m_window, {QStringLiteral("Saved"), AppColors::success(), 50, {}, {}});
    QSignalSpy dismissed(bar, &SnackBar::dismissed);
    QVERIFY(bar->isVisible());
    QVERIFY(dismissed.wait(10000));
}

void TestUiKit::snackBarWithActionStaysUntilUsed() {
    int used = 0;
    SnackBar* bar =
        SnackBar::show(m_window, {QStringLiteral("Deleted"), {}, 30, QStringLiteral("Undo"), [&used] { ++used; }});
    QSignalSpy dismissed(bar, &SnackBar::dismissed);
    QVERIFY(!dismissed.wait(150));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")), Qt::LeftButton);
    QCOMPARE(dismissed.count(), 1);
    QCOMPARE(used, 1);
}

void TestUiKit::newSnackBarReplacesTheOld() {
    SnackBar* first = SnackBar::show(m_window, {QStringLiteral("one"), {}, 5000, {}, {}});
    QSignalSpy firstDismissed(first, &SnackBar::dismissed);
    SnackBar* second = SnackBar::show(m_window, {QStringLiteral("two"), {}, 5000, {}, {}});
    QCOMPARE(firstDismissed.count(), 1);
    QCOMPARE(SnackBar::current(m_window), second);
}

void TestUiKit::dialogButtonsCloseAndReport() {
    int pressed = 0;
    AppDialog* dialog = AppDialog::show(m_window, QStringLiteral("Sign Out"), QStringLiteral("Sure?"),
                                        {{QStringLiteral("Cancel"), QStringLiteral("cancel"), {}, false, {}},
                                         {QStringLiteral("Sign Out"), QStringLiteral("confirm"), AppColors::primary(),
                                          false, [&pressed] { ++pressed; }}});
    QSignalSpy finished(dialog, &AppDialog::finished);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirm")), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(pressed, 1);
    QVERIFY(!dialog->isVisible());
}

void TestUiKit::dialogBarrier_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
}

void TestUiKit::dialogBarrier() {
    QFETCH(bool, dismissible);
    AppDialog* dialog = AppDialog::show(m_window, QStringLiteral("T"), QStringLiteral("B"),
                                        {{QStringLiteral("OK"), QStringLiteral("ok"), {}, false, {}}}, dismissible);
    QSignalSpy finished(dialog, &AppDialog::finished);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(finished.count(), dismissible ? 1 : 0);
    if (dismissible)
        QCOMPARE(finished.at(0).at(0).toInt(), -1);
    else
        dialog->dismiss();
}

void TestUiKit::sheetClosesOnScrimClickButNotOnPanel() {
    auto* content = new QLabel(QStringLiteral("Languages"));
    content->setMinimumHeight(200);
    BottomSheet* sheet = BottomSheet::show(m_window, content);
    QSignalSpy closed(sheet, &Overlay::closed);
    QWidget* panel = sheet->findChild<QWidget*>(QStringLiteral("bottomSheetPanel"));
    QVERIFY(panel->geometry().bottom() >= m_window->height() - 1);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, panel->geometry().center());
    QCOMPARE(closed.count(), 0);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(closed.count(), 1);
}

void TestUiKit::pageStackPopsToRootOnly() {
    auto* root = new QLabel(QStringLiteral("root"));
    PageStack stack(root);
    QPointer<QWidget> page = new QLabel(QStringLiteral("page"));
    stack.push(page);
    QCOMPARE(stack.top(), page.data());
    stack.pop();
    stack.pop();
    QCOMPARE(stack.depth(), 1);
    QCOMPARE(stack.top(), root);
    QTRY_VERIFY(page.isNull());
}

QTEST_MAIN(TestUiKit)
#include "tst_ui_kit.moc"
