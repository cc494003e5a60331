/*
 * Pins the theme's colour values. Also checks that a TabBarItem draws its icon and its label in
 * the accent colour when selected and in the secondary text colour when not. Colours are compared
 * as full rgba values, so alpha counts too. The icon check gathers the colours of the icon
 * pixmap's fully opaque pixels and expects exactly one.
 */
#include <QApplication>
#include <QSet>
#include <QLabel>
#include <QTest>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "navigation/tab_bar_item.h"

namespace {

// The colours of the opaque pixels of a label's picture.
QSet<QRgb> opaqueColours(const QLabel& label) {
    QSet<QRgb> colours;
    // Converted to ARGB32, so pixel() returns values that can be compared with QColor::rgba.
    const QImage image = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only fully opaque pixels count, so partly transparent edge pixels, whose values are
            // mixed with alpha, add no colours.
            if (qAlpha(pixel) == 255)
                colours.insert(pixel);
        }
    }
    return colours;
}

} // namespace

// The palette's values as the interface is drawn with them, written out: a changed value changes the look.
class TestPalette final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void paletteValues_data();
    void paletteValues();
    void tabColours_data();
    void tabColours();
};

void TestPalette::paletteValues_data() {
    QTest::addColumn<QColor>("member");
    QTest::addColumn<QColor>("value");
    QTest::newRow("primary") << AppColors::primary() << QColor(0xEF, 0x53, 0x50);
    QTest::newRow("primaryDark") << AppColors::primaryDark() << QColor(0xC6, 0x28, 0x28);
    QTest::newRow("background") << AppColors::background() << QColor(0x0A, 0x0A, 0x0B);
    QTest::newRow("surface") << AppColors::surface() << QColor(0x14, 0x14, 0x16);
    QTest::newRow("border") << AppColors::border() << QColor(0x2A, 0x2A, 0x2E);
    QTest::newRow("divider") << AppColors::divider() << QColor(0x1E, 0x1E, 0x22);
    QTest::newRow("textSecondary") << AppColors::textSecondary() << QColor(0x8E, 0x8E, 0x93);
    QTest::newRow("textTertiary") << AppColors::textTertiary() << QColor(0xAE, 0xAE, 0xB2);
    QTest::newRow("success") << AppColors::success() << QColor(0x4C, 0xAF, 0x50);
    QTest::newRow("warning") << AppColors::warning() << QColor(0xFF, 0x98, 0x00);
    QTest::newRow("textPrimary") << AppColors::textPrimary() << QColor(0xFF, 0xFF, 0xFF);
    // The application palette's Window colour, read after AppTheme::apply, must equal the
    // background value.
    QTest::newRow("window") << qApp->palette().color(QPalette::Window) << QColor(0x0A, 0x0A, 0x0B);
}

void TestPalette::paletteValues() {
    QFETCH(QColor, member);
    QFETCH(QColor, value);
    QCOMPARE(member.rgba(), value.rgba());
}

void TestPalette::tabColours_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("selected") << true << QColor(0xEF, 0x53, 0x50);
    QTest::newRow("unselected") << false << QColor(0x8E, 0x8E, 0x93);
}

void TestPalette::tabColours() {
    QFETCH(bool, selected);
    QFETCH(QColor, colour);
    TabBarItem item(QStringLiteral("hard-drives"));
    item.setLabel(QStringLiteral("Claws"));
    // Set to the opposite state first, so the state under test is reached by a change and not by
    // the default.
    item.setSelected(!selected);
    item.setSelected(selected);
    const QList<QLabel*> labels = item.findChildren<QLabel*>();
    QCOMPARE(labels.size(), 2);
    // The two labels are told apart by which one holds a pixmap; the other is the text label.
    QLabel* icon = labels.at(0)->pixmap().isNull() ? labels.at(1) : labels.at(0);
    QLabel* text = icon == labels.at(0) ? labels.at(1) : labels.at(0);

    const QSet<QRgb> colours = opaqueColours(*icon);
    QVERIFY(!colours.isEmpty());
    QCOMPARE(colours, QSet<QRgb>{colour.rgba()});
    // Polished first, so any style applied at polish time is in the palette read below.
    text->ensurePolished();
    QCOMPARE(text->palette().color(QPalette::WindowText).rgba(), colour.rgba());
}

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
