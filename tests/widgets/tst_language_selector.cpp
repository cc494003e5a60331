/*
 * Checks the flag on LanguageSelector's button: for each locale it must render exactly as a plain
 * QLabel with the same text, font, palette, direction and size, and ask for the same room. A
 * counting paint device shows that renders after the first copy a pixmap rather than drawing text.
 * A locale change made through localeProvider must redraw the flag, still matching a fresh plain
 * label. shot() draws each widget over the same surface colour so images can be compared pixel for
 * pixel.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEngine>
#include <QTest>

#include "core/l10n/supported_languages.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "providers/locale_provider.h"
#include "support/screen_fixture.h"
#include "widgets/flag_label.h"
#include "widgets/language_selector.h"

namespace {

// Counts what a repaint asks to draw: text to lay out and shape, or pixmaps to copy.
class CountingEngine final : public QPaintEngine {
public:
    // Claiming every feature lets QPainter pass drawing straight to these overrides.
    CountingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    // Only pixmap copies and text items are counted; all other drawing is accepted and ignored.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++pixmaps; }
    void drawTextItem(const QPointF&, const QTextItem&) override { ++texts; }
    Type type() const override { return QPaintEngine::User; }

    int texts = 0;
    int pixmaps = 0;
};

class CountingDevice final : public QPaintDevice {
public:
    explicit CountingDevice(QSize size)
        : m_size(size) {}
    ~CountingDevice() override = default;
    // The engine is a mutable member so the const paintEngine() can return it writable; engine()
    // reads the counts after rendering.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    CountingEngine& engine() const { return m_engine; }

protected:
    // 96 dpi and a pixel ratio of 1 keep the flag's sizes in plain pixels on this device.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    mutable CountingEngine m_engine;
};

// The widget drawn over the dark surface the button sits on.
QImage shot(QWidget& widget) {
    // Filling before rendering makes translucent edges of the flag blend onto the surface colour,
    // identically for both widgets compared.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(AppColors::surface());
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The flag as a plain label in the same font and box shows it and asks room for it: the look
// and the layout to keep.
struct PlainLabel {
    QImage shot;
    QSize sizeHint;
    QSize minimumSizeHint;
};

PlainLabel plainLabel(const FlagLabel& flag) {
    // Plain text, so the flag string is never read as rich text.
    QLabel plain(flag.text());
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(flag.font());
    plain.setPalette(flag.palette());
    plain.setLayoutDirection(flag.layoutDirection());
    // Same size as the flag, so the two images can be compared for exact equality.
    plain.resize(flag.size());
    return {shot(plain), plain.sizeHint(), plain.minimumSizeHint()};
}

// Looks for a nearly opaque pixel (alpha over 200) with HSV saturation over 100 of 255, which a
// colour emoji has and a flat, low-saturation background lacks.
bool hasColour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.hsvSaturation() > 100)
                return true;
        }
    return false;
}

// A language selector shown in a window of its own.
struct ShownSelector {
    ScreenFixture f;
    QWidget window;
    // f is declared first so its scope exists before the selector uses it, and window, declared
    // after, is destroyed before f.
    LanguageSelector* selector = new LanguageSelector(f.scope());
    ShownSelector() {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(selector);
        window.show();
    }
    FlagLabel* flag() const { return selector->findChild<FlagLabel*>(QStringLiteral("languageFlag")); }
};

} // namespace

// The language button shows the current language's flag as a label would, and a repaint copies the
// drawn flag instead of laying the emoji out again.
class TestLanguageSelector final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The theme is applied once so the palette and surface colour match the application's.
    void initTestCase() { AppTheme::apply(*qApp); }
    void showsTheFlagAsALabelWould_data();
    void showsTheFlagAsALabelWould();
    void repaintsDoNotLayTheFlagOutAgain();
    void aNewLanguageRedrawsTheFlag();
};

void TestLanguageSelector::showsTheFlagAsALabelWould_data() {
    QTest::addColumn<QString>("tag");
    // "ar" is also shown right to left.
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestLanguageSelector::showsTheFlagAsALabelWould() {
    QFETCH(QString, tag);
    ScreenFixture f;
    const AppLocale locale = AppLocale::fromTag(tag);
    f.scope().read(localeProvider).setLocale(locale);
    QWidget window;
    window.setLayoutDirection(tag == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
    auto* layout = new QHBoxLayout(&window);
    auto* selector = new LanguageSelector(f.scope());
    layout->addWidget(selector);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(selector->shownFlag(), languageFor(locale).flag);
    auto* flag = selector->findChild<FlagLabel*>(QStringLiteral("languageFlag"));
    QVERIFY(flag);
    const QImage shown = shot(*flag);
    QVERIFY(hasColour(shown));
    const PlainLabel plain = plainLabel(*flag);
    QCOMPARE(shown, plain.shot);
    QCOMPARE(flag->sizeHint(), plain.sizeHint);
    QCOMPARE(flag->minimumSizeHint(), plain.minimumSizeHint);
}

void TestLanguageSelector::repaintsDoNotLayTheFlagOutAgain() {
    ShownSelector shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    FlagLabel* flag = shown.flag();
    QVERIFY(flag);

    // Two renders with no text item and two pixmap copies mean each render copies one pixmap,
    // including the first, as the flag was already drawn when the window was shown.
    CountingDevice device(flag->size());
    flag->render(&device);
    flag->render(&device);
    QCOMPARE(device.engine().texts, 0);
    QCOMPARE(device.engine().pixmaps, 2);
}

void TestLanguageSelector::aNewLanguageRedrawsTheFlag() {
    ShownSelector shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    FlagLabel* flag = shown.flag();
    QVERIFY(flag);
    const QImage before = shot(*flag);

    // Changed through the provider, not the selector; QTRY allows the selector to pick it up
    // asynchronously.
    shown.f.scope().read(localeProvider).setLocale(AppLocale::fromTag(QStringLiteral("de")));
    QTRY_COMPARE(shown.selector->shownFlag(), languageFor(AppLocale::fromTag(QStringLiteral("de"))).flag);
    const QImage after = shot(*flag);
    QVERIFY(after != before);
    const PlainLabel plain = plainLabel(*flag);
    QCOMPARE(after, plain.shot);
    QCOMPARE(flag->sizeHint(), plain.sizeHint);
}

QTEST_MAIN(TestLanguageSelector)
#include "tst_language_selector.moc"
