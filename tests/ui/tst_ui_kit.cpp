/*
 * Tests the shared UI pieces: tinted icons and when and at what density they are drawn, snack
 * bars, dialogs, bottom sheets and the page stack. init gives each test a fresh 900×700 top-level
 * window for the overlays to appear on, and cleanup deletes it. Timing and closing are checked
 * with QSignalSpy on each widget's own signals.
 */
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
    void iconIsDrawnOnlyWhenShown();
    void iconIsDrawnForTheRatioAsked_data();
    void iconIsDrawnForTheRatioAsked();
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
    // Each style goes in as an int column and is cast back to IconStyle in the test.
    QTest::newRow("regular") << int(IconStyle::regular);
    QTest::newRow("fill") << int(IconStyle::fill);
    QTest::newRow("bold") << int(IconStyle::bold);
}

void TestUiKit::iconsRenderInEveryStyle() {
    QFETCH(int, style);
    // Asks for the user icon at 24 pixels and ratio 1.0, tinted with the primary colour.
    const QPixmap pm = Icons::pixmap(QStringLiteral("user"), IconStyle(style), AppColors::primary(), 24, 1.0);
    QVERIFY(!pm.isNull());
    // Tinted: some pixel carries the accent colour.
    const QImage image = pm.toImage();
    bool tinted = false;
    // Stops at the first fully opaque pixel whose red channel equals that of primary; only red is
    // compared.
    for (int y = 0; y < image.height() && !tinted; ++y)
        for (int x = 0; x < image.width() && !tinted; ++x)
            tinted =
                image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).red() == AppColors::primary().red();
    QVERIFY(tinted);
    // An unknown name gives a null pixmap.
    QVERIFY(Icons::pixmap(QStringLiteral("no-such-icon"), IconStyle(style), Qt::white, 24).isNull());
}

void TestUiKit::iconIsDrawnOnlyWhenShown() {
    // A colour no other test draws in, so no earlier drawing is found in the cache.
    const QColor colour(0x12, 0x34, 0x56);
    // drawnCount counts actual drawings, so its change against before shows when drawing happens.
    const int before = Icons::drawnCount();
    const QIcon icon = Icons::icon(QStringLiteral("plus"), IconStyle::bold, colour, 20);
    QVERIFY(!icon.isNull());
    // Creating the icon draws nothing yet.
    QCOMPARE(Icons::drawnCount(), before);

    auto* button = new QPushButton(m_window);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->show();
    QCOMPARE(Icons::drawnCount(), before);
    const qreal ratio = button->devicePixelRatioF();
    // grab paints the button, and this paint is what first draws the icon.
    const QImage shot = button->grab().toImage();
    QVERIFY(!shot.isNull());
    // Drawn once, for this screen's ratio only.
    QCOMPARE(Icons::drawnCount(), before + 1);
    // Asking again at the same size and ratio must be served without another drawing.
    const QPixmap shown = icon.pixmap(QSize(20, 20), ratio);
    QCOMPARE(shown.devicePixelRatio(), ratio);
    QCOMPARE(Icons::drawnCount(), before + 1);

    QVERIFY(Icons::icon(QStringLiteral("no-such-icon"), IconStyle::bold, colour, 20).isNull());
}

// The expected side is 18 times the ratio, capped by the slot: 1.5x gives 27, a 24 slot at 1x
// still gives 18, and a 16 slot at 2x gives 32 rather than 36.
void TestUiKit::iconIsDrawnForTheRatioAsked_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("slot");
    QTest::addColumn<int>("expectedSide");
    QTest::newRow("1x") << 1.0 << QSize(18, 18) << 18;
    QTest::newRow("1.5x") << 1.5 << QSize(18, 18) << 27;
    QTest::newRow("2x") << 2.0 << QSize(18, 18) << 36;
    QTest::newRow("3x") << 3.0 << QSize(18, 18) << 54;
    // A larger slot shows the glyph at its own size, as before.
    QTest::newRow("1x, larger slot") << 1.0 << QSize(24, 24) << 18;
    QTest::newRow("2x, smaller slot") << 2.0 << QSize(16, 16) << 32;
}

void TestUiKit::iconIsDrawnForTheRatioAsked() {
    QFETCH(qreal, ratio);
    QFETCH(QSize, slot);
    QFETCH(int, expectedSide);
    const QColor colour = AppColors::textPrimary();
    const QIcon icon = Icons::icon(QStringLiteral("copy"), IconStyle::regular, colour, 18);
    const QPixmap pm = icon.pixmap(slot, ratio);
    QCOMPARE(pm.size(), QSize(expectedSide, expectedSide));
    QCOMPARE(pm.devicePixelRatio(), ratio);
    // Crisp: the glyph drawn at that density (and only scaled down into a smaller slot), not a
    // drawing for another density scaled to fit.
    QImage direct = Icons::pixmap(QStringLiteral("copy"), IconStyle::regular, colour, 18, ratio).toImage();
    // When the slot is smaller, the direct drawing is scaled down smoothly to the expected side
    // before the pixel-for-pixel comparison.
    if (direct.width() != expectedSide)
        direct = direct.scaled(expectedSide, expectedSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The formats are made the same, so only the pixels decide the comparison.
    QCOMPARE(pm.toImage().convertToFormat(direct.format()), direct);
}

void TestUiKit::snackBarWithoutActionTimesOut() {
    // No action and a duration of 50, so the bar must emit dismissed on its own within the 10
    // second wait.
    SnackBar* bar = SnackBar::show(m_window, {QStringLiteral("Saved"), AppColors::success(), 50, {}, {}});
    QSignalSpy dismissed(bar, &SnackBar::dismissed);
    QVERIFY(bar->isVisible());
    QVERIFY(dismissed.wait(10000));
}

void TestUiKit::snackBarWithActionStaysUntilUsed() {
    int used = 0;
    // With an action, the short duration of 30 does not dismiss the bar within 150 ms. One click
    // on the action then dismisses it once and runs the callback once.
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
    // Showing a second bar on the same window dismisses the first at once, and current reports the
    // newest.
    SnackBar* second = SnackBar::show(m_window, {QStringLiteral("two"), {}, 5000, {}, {}});
    QCOMPARE(firstDismissed.count(), 1);
    QCOMPARE(SnackBar::current(m_window), second);
}

void TestUiKit::dialogButtonsCloseAndReport() {
    int pressed = 0;
    // The confirm button is found by the object name given as the second field of its entry.
    AppDialog* dialog = AppDialog::show(m_window, QStringLiteral("Sign Out"), QStringLiteral("Sure?"),
                                        {{QStringLiteral("Cancel"), QStringLiteral("cancel"), {}, false, {}},
                                         {QStringLiteral("Sign Out"), QStringLiteral("confirm"), AppColors::primary(),
                                          false, [&pressed] { ++pressed; }}});
    QSignalSpy finished(dialog, &AppDialog::finished);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirm")), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    // finished carries the index of the pressed button, 1 for the second entry.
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
    // A click near the corner, then Escape. A dismissible dialog finishes once with -1, and a
    // non-dismissible one ignores both.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(finished.count(), dismissible ? 1 : 0);
    // The non-dismissible dialog is closed by hand, so it is not left open.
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
    // The panel reaches the window's bottom edge.
    QVERIFY(panel->geometry().bottom() >= m_window->height() - 1);
    // A click on the panel must not close the sheet, while the later click near the corner closes
    // it exactly once.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, panel->geometry().center());
    QCOMPARE(closed.count(), 0);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(closed.count(), 1);
}

void TestUiKit::pageStackPopsToRootOnly() {
    auto* root = new QLabel(QStringLiteral("root"));
    // The root counts as depth 1 and cannot be popped, so the second pop changes nothing.
    PageStack stack(root);
    QPointer<QWidget> page = new QLabel(QStringLiteral("page"));
    stack.push(page);
    QCOMPARE(stack.top(), page.data());
    stack.pop();
    stack.pop();
    QCOMPARE(stack.depth(), 1);
    QCOMPARE(stack.top(), root);
    // The popped page is deleted, not merely hidden; QTRY_VERIFY keeps the event loop running
    // until it is gone.
    QTRY_VERIFY(page.isNull());
}

QTEST_MAIN(TestUiKit)
#include "tst_ui_kit.moc"
