#include <algorithm>

#include <QAbstractAnimation>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "screens/chat/chat_input_bar.h"
#include "support/hand_driven_clock.h"

namespace {

// The button's fill, where neither its border nor its glyph is painted.
QColor fillOf(SendButton* button) {
    return button->grab().toImage().pixelColor(6, SendButton::diameter / 2);
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

bool ownAnimationRuns(const QWidget* window) {
    const QList<QAbstractAnimation*> animations = window->findChildren<QAbstractAnimation*>();
    return std::any_of(animations.cbegin(), animations.cend(),
                       [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

// A window with the button inside a page, as the chat tab holds it.
struct ButtonWindow {
    QWidget window;
    QWidget* page = new QWidget(&window);
    SendButton* button = new SendButton;

    ButtonWindow() {
        window.resize(120, 80);
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(page);
        (new QVBoxLayout(page))->addWidget(button);
    }
    bool show() {
        window.setWindowState(Qt::WindowNoState);
        window.show();
        page->show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // Takes the button out of view, the way the row asks.
    void unsee(const QString& how) {
        if (how == u"window hidden")
            window.hide();
        else if (how == u"window minimised")
            window.setWindowState(Qt::WindowMinimized);
        else
            page->hide();
    }
};

} // namespace

// The Send button's change of look: a fade of a few frames on the shared clock, and none at all
// where the button is not seen.
class TestChatInputBar final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void aChangeOfLookFadesOnTheSharedClock_data();
    void aChangeOfLookFadesOnTheSharedClock();
    void aButtonNotSeenTakesItsNewLookAtOnce_data();
    void aButtonNotSeenTakesItsNewLookAtOnce();
};

void TestChatInputBar::aChangeOfLookFadesOnTheSharedClock_data() {
    QTest::addColumn<bool>("toActive");
    QTest::newRow("dim to red") << true;
    QTest::newRow("red to dim") << false;
}

void TestChatInputBar::aChangeOfLookFadesOnTheSharedClock() {
    QFETCH(bool, toActive);
    HandDrivenClock clock;
    ButtonWindow w;
    // Not yet shown: the starting look is taken at once.
    w.button->setLook(!toActive, false);
    QVERIFY(w.show());
    const QColor from = toActive ? AppColors::surface() : AppColors::primary();
    const QColor to = toActive ? AppColors::primary() : AppColors::surface();
    QCOMPARE(fillOf(w.button), from);
    QVERIFY(!clock.isTicking());

    w.button->setLook(toActive, false);
    QVERIFY(clock.isTicking());
    QVERIFY(!ownAnimationRuns(&w.window));
    // Until the clock moves, the button stands where it was.
    QCOMPARE(fillOf(w.button), from);
    int frames = 0;
    QColor shown = from;
    while (clock.isTicking() && frames < 20) {
        clock.ticker()->fire();
        ++frames;
        const QColor next = fillOf(w.button);
        // Each frame nearer the new look, until it is there.
        QVERIFY2(shown == to || distance(next, to) < distance(shown, to),
                 qPrintable(QStringLiteral("frame %1").arg(frames)));
        shown = next;
    }
    QCOMPARE(shown, to);
    // About a fifth of a second at the clock's rate.
    QVERIFY2(frames >= 5 && frames <= 8, qPrintable(QString::number(frames)));
    QVERIFY(!clock.isTicking());
}

void TestChatInputBar::aButtonNotSeenTakesItsNewLookAtOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("midFade");
    for (const char* how : {"window hidden", "window minimised", "page hidden"}) {
        QTest::addRow("%s, before the change", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, mid fade", how) << QString::fromLatin1(how) << true;
    }
}

void TestChatInputBar::aButtonNotSeenTakesItsNewLookAtOnce() {
    QFETCH(QString, how);
    QFETCH(bool, midFade);
    HandDrivenClock clock;
    ButtonWindow w;
    QVERIFY(w.show());
    if (midFade) {
        w.button->setLook(true, false);
        clock.ticker()->fire();
        QVERIFY(fillOf(w.button) != AppColors::primary());
        w.unsee(how);
    } else {
        w.unsee(how);
        w.button->setLook(true, false);
    }
    QVERIFY(!clock.isTicking());
    QVERIFY(!ownAnimationRuns(&w.window));
    QVERIFY(w.show());
    QCOMPARE(fillOf(w.button), AppColors::primary());
    QVERIFY(!clock.isTicking());
}

QTEST_MAIN(TestChatInputBar)
#include "tst_chat_input_bar.moc"
