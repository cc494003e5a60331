/*
 * Checks the application style by what it paints and measures. Each case builds a bare push button
 * or frame, sets the kit's variant or role property, and then either compares fonts and size hints
 * or renders the widget into a transparent image and reads pixel colours from it. initTestCase has
 * to run first: it installs the theme, and with it the style that every later case relies on. The
 * two helpers turn a rendering into something a case can check. painted gives the image, and
 * columnsOf gives the horizontal extent of one exact colour within a band of rows.
 */
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"

// The application style paints what the kit's variants ask for: sizes, fonts, hover and mirrored labels.
class TestAppStyle final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void filledAndOutlinedButtonsKeepTheirHeight_data();
    void filledAndOutlinedButtonsKeepTheirHeight();
    void aVariantSetAfterPolishTakesEffectOnRepolish();
    void labelFollowsTheReadingDirection_data();
    void labelFollowsTheReadingDirection();
    void iconAndLabelStayCentredTogether_data();
    void iconAndLabelStayCentredTogether();
    void hoverIsPaintedByTheStyle();
    void aDividerIsOnePixelWhateverItsShape_data();
    void aDividerIsOnePixelWhateverItsShape();
};

namespace {

// The button as painted by the style alone, on a transparent ground.
QImage painted(QWidget* widget) {
    // The image is filled with transparency, and render is given DrawChildren without
    // DrawWindowBackground, so the widget's palette background is left out. Any pixel with alpha
    // is therefore ink the style drew itself.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The first and last columns with a pixel of the colour, within rows top..bottom.
std::pair<int, int> columnsOf(const QImage& image, const QColor& colour, int top, int bottom) {
    // Both bounds stay -1 when the colour appears nowhere, so callers check first >= 0 before they
    // trust either bound.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = top; y <= bottom; ++y) {
            // Exact equality means antialiased glyph edges, which blend with the ground, do not
            // count. The bounds found are those of fully covered pixels.
            if (image.pixelColor(x, y) == colour) {
                if (first < 0)
                    first = x;
                last = x;
                // One hit is enough to mark a column, so the row scan stops there. Because the
                // outer loop runs left to right, last ends at the rightmost column with a hit. For
                // example, ink in columns 5 to 40 gives {5, 40}.
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

void TestAppStyle::initTestCase() {
    AppTheme::apply(*qApp);
    // The run stops here if QApplication::style() is not an AppStyle, since every later case would
    // then be measuring the wrong style.
    QVERIFY(qobject_cast<AppStyle*>(QApplication::style()));
}

void TestAppStyle::filledAndOutlinedButtonsKeepTheirHeight_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("fontPixels");
    QTest::newRow("filled") << "filled" << 16;
    QTest::newRow("outlined") << "outlined" << 16;
    // Despite the test's name, the text variant is checked too. It is expected at 14 pixels and
    // below the theme's button height, while the filled and outlined variants are expected at 16
    // pixels and at least that height.
    QTest::newRow("text") << "text" << 14;
}

void TestAppStyle::filledAndOutlinedButtonsKeepTheirHeight() {
    QFETCH(QString, variant);
    QFETCH(int, fontPixels);
    QPushButton* button = variant == u"filled"   ? Kit::filledButton(QStringLiteral("Deploy"))
                          : variant == u"outlined" ? Kit::outlinedButton(QStringLiteral("Deploy"))
                                                   : Kit::textButton(QStringLiteral("Deploy"));
    // Deletes the button at the end of the row, whichever factory made it.
    const std::unique_ptr<QPushButton> owner(button);
    // The font is read only after polishing, because the variant's font is checked as the style
    // leaves it once polished.
    button->ensurePolished();
    QCOMPARE(button->font().pixelSize(), fontPixels);
    // A longer label widens the button by its advance, never changing the height.
    const QSize shortHint = button->sizeHint();
    button->setText(QStringLiteral("Deploy OpenClaw now"));
    const QSize longHint = button->sizeHint();
    // The hint widens by exactly the difference of the two labels' advances, measured with
    // mnemonics shown. So the style adds only fixed padding around the text: if "Deploy" measured
    // 50 and the long label 160, the hint would have to grow by 110.
    QCOMPARE(longHint.width() - shortHint.width(),
             button->fontMetrics().size(Qt::TextShowMnemonic, QStringLiteral("Deploy OpenClaw now")).width() -
                 button->fontMetrics().size(Qt::TextShowMnemonic, QStringLiteral("Deploy")).width());
    QCOMPARE(longHint.height(), shortHint.height());
    if (variant != u"text")
        QVERIFY(shortHint.height() >= AppTheme::buttonHeight);
    else
        QVERIFY(shortHint.height() < AppTheme::buttonHeight);
}

void TestAppStyle::aVariantSetAfterPolishTakesEffectOnRepolish() {
    // The button is polished with no variant, so plainHeight is the height of a default button.
    // The filled variant is set only afterwards, and AppStyle::repolish has to apply its font,
    // weight and height.
    QPushButton button(QStringLiteral("Save"));
    button.ensurePolished();
    const int plainHeight = button.sizeHint().height();
    button.setProperty("variant", "filled");
    AppStyle::repolish(&button);
    QCOMPARE(button.font().pixelSize(), 16);
    QCOMPARE(button.font().weight(), QFont::DemiBold);
    QVERIFY(button.sizeHint().height() > plainHeight);
    // This checks the widget's actual height, not just its hint: after repolish the button itself
    // stands at the theme's button height.
    QCOMPARE(button.height(), AppTheme::buttonHeight);
}

void TestAppStyle::labelFollowsTheReadingDirection_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void TestAppStyle::labelFollowsTheReadingDirection() {
    QFETCH(Qt::LayoutDirection, direction);
    QPushButton row(QStringLiteral("Sign out"));
    // Unlike a centred button, the row variant places its label against the leading edge.
    row.setProperty("variant", "row");
    row.setLayoutDirection(direction);
    row.resize(300, 56);
    const QImage image = painted(&row);
    // Scans every row of the 300-wide rendering. Left to right, the label's ink must start within
    // 10 columns and end before 150. Right to left, it must end past column 290 and start after
    // 150.
    const auto [first, last] = columnsOf(image, AppColors::textPrimary(), 0, image.height() - 1);
    QVERIFY(first >= 0);
    // A row's label sits at its leading edge.
    if (direction == Qt::LeftToRight)
        QVERIFY2(first < 10 && last < 150, qPrintable(QStringLiteral("%1..%2").arg(first).arg(last)));
    else
        QVERIFY2(last > 290 && first > 150, qPrintable(QStringLiteral("%1..%2").arg(first).arg(last)));
}

void TestAppStyle::iconAndLabelStayCentredTogether_data() {
    // Runs the same two layout directions as the label test.
    labelFollowsTheReadingDirection_data();
}

void TestAppStyle::iconAndLabelStayCentredTogether() {
    QFETCH(Qt::LayoutDirection, direction);
    const std::unique_ptr<QPushButton> button(Kit::outlinedButton(QStringLiteral("Delete All Cloud Tokens")));
    Kit::setButtonIcon(button.get(), Icons::icon(QStringLiteral("trash"), IconStyle::regular, AppColors::primary(), 20),
                       20);
    button->setLayoutDirection(direction);
    // At 600 wide, the button's middle is column 300.
    button->resize(600, AppTheme::buttonHeight);
    const QImage image = painted(button.get());
    const int middle = image.height() / 2;
    // Only rows within 8 pixels of the vertical middle are scanned. The icon is painted in the
    // primary colour, so the textPrimary columns found belong to the label alone.
    const auto [textFirst, textLast] = columnsOf(image, AppColors::textPrimary(), middle - 8, middle + 8);
    QVERIFY(textFirst >= 0);
    // The label and its icon form one group in the middle, the icon leading in the reading direction.
    const int textCentre = (textFirst + textLast) / 2;
    if (direction == Qt::LeftToRight)
        QVERIFY2(textCentre > 300 && textCentre < 330, qPrintable(QString::number(textCentre)));
    else
        QVERIFY2(textCentre < 300 && textCentre > 270, qPrintable(QString::number(textCentre)));
}

void TestAppStyle::hoverIsPaintedByTheStyle() {
    QPushButton row;
    row.setProperty("variant", "row");
    row.resize(200, 56);
    row.ensurePolished();
    // Hover events reach it only with the attribute the style sets.
    QVERIFY(row.testAttribute(Qt::WA_Hover));
    // Setting WA_UnderMouse directly lets the style see hover without moving a pointer. (100, 28)
    // is the middle of the 200 by 56 row. Without hover, nothing is painted there.
    row.setAttribute(Qt::WA_UnderMouse, false);
    QCOMPARE(painted(&row).pixelColor(100, 28).alpha(), 0);
    row.setAttribute(Qt::WA_UnderMouse, true);
    QCOMPARE(painted(&row).pixelColor(100, 28), AppColors::hover());
    // Pressed paints over hover.
    row.setDown(true);
    QCOMPARE(painted(&row).pixelColor(100, 28), AppColors::pressed());
    // Disabled and released, the row paints nothing at its middle even though WA_UnderMouse is
    // still set, so the disabled state wins over hover.
    row.setEnabled(false);
    row.setDown(false);
    QCOMPARE(painted(&row).pixelColor(100, 28).alpha(), 0);
}

void TestAppStyle::aDividerIsOnePixelWhateverItsShape_data() {
    QTest::addColumn<QFrame::Shape>("shape");
    QTest::newRow("no frame") << QFrame::NoFrame;
    QTest::newRow("horizontal line") << QFrame::HLine;
}

void TestAppStyle::aDividerIsOnePixelWhateverItsShape() {
    QFETCH(QFrame::Shape, shape);
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* divider = new QFrame;
    divider->setFrameShape(shape);
    // The divider role has to bring the frame to one pixel for both shapes, the frameless one
    // included.
    divider->setProperty("role", "divider");
    layout->addWidget(divider);
    // The stretch takes the spare height of the 100-pixel column. A divider left to grow would
    // still get more than one pixel, so height 1 comes from the style.
    layout->addStretch();
    column.resize(200, 100);
    column.ensurePolished();
    // Activating the layout sets the geometries without showing the column, so the heights can be
    // read right away.
    layout->activate();
    QCOMPARE(divider->height(), 1);
    // Row 0 at the middle of the 200-wide line carries the divider colour.
    QCOMPARE(painted(divider).pixelColor(100, 0), AppColors::divider());
}

QTEST_MAIN(TestAppStyle)
#include "tst_app_style.moc"
