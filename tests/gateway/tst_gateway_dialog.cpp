// The web panel dialogs' addresses, fall-back, error view and auto-fill, over a view that loads
// nothing.
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/json.h"
#include "core/theme/app_theme.h"
#include "core/ui/progress_bar.h"
#include "fake_panel_view.h"
#include "models/claw.h"
#include "models/hosting_suffixes.h"
#include "screens/gateway/gateway_addresses.h"
#include "screens/gateway/gateway_dialog.h"
#include "support/console_capture.h"

namespace {

// Starts every instance with the id "claw-1" and the name "Crab", then adds or overwrites the
// given fields, so the dialog title falls back to "Crab".
Claw claw(const Json& fields) {
    Json json = Json::object({{"id", "claw-1"}, {"name", "Crab"}});
    for (auto it = fields.begin(); it != fields.end(); ++it)
        json[it.key()] = it.value();
    return Claw::fromJson(json);
}

// Joins the name to the suffix HostingSuffixes gives for the provider, so the "ip" field holds a
// host name whose suffix decides the fall-back.
QString host(const QString& provider, const QString& name = QStringLiteral("crab")) {
    return name + QLatin1Char('.') + HostingSuffixes::suffixOf(provider);
}

} // namespace

// Each test opens a dialog over the one shared window. The maker hands the dialog FakePanelViews,
// so the test can drive page signals and read what the dialog loaded and ran.
class TestGatewayDialog final : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // The view is the last one the maker built; its parent widget owns it, and init() clears the
    // pointer between tests.
    FakePanelView* m_view = nullptr;
    int m_viewsMade = 0;

    // Each call to the returned function counts a view and remembers it, which lets tests check
    // whether the dialog built a new view or reused one.
    PanelViewMaker maker() {
        return [this](QWidget* parent) {
            ++m_viewsMade;
            m_view = new FakePanelView(parent);
            return m_view;
        };
    }

    GatewayDialog* open(const Claw& instance) { return GatewayDialog::show(m_window.get(), instance, maker()); }

private Q_SLOTS:
    // The window is real and shown because the checks for visibility, layout and grab() need
    // exposed widgets.
    void initTestCase() {
        AppTheme::apply(*qApp);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Runs before every test function and data row, so a dialog that builds no view leaves m_view
    // null and the count at 0.
    void init() {
        m_view = nullptr;
        m_viewsMade = 0;
    }

    // A null token leaves gatewayToken out of the instance entirely, while the expected addresses
    // show the token percent-encoded in the query.
    void opensTheGatewayAddressWithTheToken_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("token") << QStringLiteral("T0k") << QStringLiteral("https://203.0.113.7:18789?token=T0k");
        QTest::newRow("token to encode") << QStringLiteral("a b&c=d/\"")
                                         << QStringLiteral("https://203.0.113.7:18789?token=a%20b%26c%3Dd%2F%22");
        QTest::newRow("empty token") << QString() << QStringLiteral("https://203.0.113.7:18789");
    }
    void opensTheGatewayAddressWithTheToken() {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        Json fields = Json::object({{"ip", "203.0.113.7"}});
        // isNull, not isEmpty, so the "empty token" row omits the field.
        if (!token.isNull())
            fields["gatewayToken"] = JsonUtil::str(token);
        GatewayDialog* dialog = open(claw(fields));
        QCOMPARE(m_view->loads.size(), 1);
        QCOMPARE(m_view->loads.first().toString(QUrl::FullyEncoded), expected);
        QCOMPARE(dialog->title(), QStringLiteral("203.0.113.7:18789"));
        QVERIFY(dialog->isLoading());
        QVERIFY(dialog->findChild<ThinProgressBar*>(QStringLiteral("gatewayProgress"))->isVisible());

        // finish() emits started, progress 100 and finished in that order, which ends loading.
        m_view->finish(m_view->loads.first());
        QVERIFY(!dialog->isLoading());
        QCOMPARE(dialog->progress(), 1.0);
        // The auto-fill script is the only script, and it runs only when there is a token. It
        // embeds the token as a JSON string literal, for example T0k as "T0k".
        QCOMPARE(m_view->scripts.size(), token.isEmpty() ? 0 : 1);
        if (!token.isEmpty())
            QVERIFY(m_view->scripts.first().contains(QString::fromStdString(Json(token.toStdString()).dump())));
        dialog->dismiss();
    }

    // The token goes to the pages of the addresses the dialog opened (the gateway's, its fall-back)
    // and to no other origin a page of the panel leads to.
    void autoFillOnlyOnTheGatewaysOrigin_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("subdomain");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("filled");
        const QString ip = QStringLiteral("203.0.113.7");
        QTest::newRow("the gateway, another page") << ip << QString()
                                                   << QStringLiteral("https://203.0.113.7:18789/chat?session=main")
                                                   << true;
        QTest::newRow("another port") << ip << QString() << QStringLiteral("https://203.0.113.7:9999/") << false;
        QTest::newRow("plain http") << ip << QString() << QStringLiteral("http://203.0.113.7:18789/") << false;
        QTest::newRow("another host") << ip << QString() << QStringLiteral("https://panel.example/?token=x")
                                      << false;
        // A host that merely ends with the gateway's host name is a different origin.
        QTest::newRow("a subdomain of the host") << host("render") << QString()
                                                 << QStringLiteral("https://evil.") + host("render") << false;
        QTest::newRow("blank page") << ip << QString() << QStringLiteral("about:blank") << false;
        QTest::newRow("data page") << ip << QString() << QStringLiteral("data:text/html,<input>") << false;
        QTest::newRow("the subdomain address") << host("railway") << QStringLiteral("crab")
                                               << QStringLiteral("https://crab.") + instanceDomain() + "/" << true;
        QTest::newRow("the fall-back address")
            << host("railway") << QStringLiteral("crab") << QStringLiteral("https://") + host("railway") + "/x" << true;
        QTest::newRow("the default port written out")
            << host("railway") << QStringLiteral("crab") << QStringLiteral("https://") + host("railway") + ":443/"
            << true;
    }
    // Runs each row twice: first through GatewayDialog, then through GatewayUrlDialog. The URL
    // dialog's only origin is the address it was given, so it fills pages under that address
    // alone.
    void autoFillOnlyOnTheGatewaysOrigin() {
        QFETCH(QString, ip);
        QFETCH(QString, subdomain);
        QFETCH(QString, page);
        QFETCH(bool, filled);
        Json fields = Json::object({{"ip", JsonUtil::str(ip)}, {"gatewayToken", "T0k"}});
        if (!subdomain.isEmpty())
            fields["subdomain"] = JsonUtil::str(subdomain);
        GatewayDialog* dialog = open(claw(fields));
        // The fake lets the test report any address as finished, standing in for the page
        // navigating there.
        m_view->finish(QUrl(page));
        QCOMPARE(m_view->scripts.size(), filled ? 1 : 0);
        dialog->dismiss();

        // This builds a fresh view, so the script count starts again at zero.
        GatewayUrlDialog* url = GatewayUrlDialog::show(
            m_window.get(), QStringLiteral("https://203.0.113.7:18789/?token=T0k"), QStringLiteral("Crab"), maker());
        m_view->finish(QUrl(page));
        QCOMPARE(m_view->scripts.size(), page.startsWith(QLatin1String("https://203.0.113.7:18789/")) ? 1 : 0);
        url->dismiss();
    }

    // With no ip there is no address at all. No view is built, the title uses the name, and
    // retrying leaves the same error because there is still nothing to load.
    void withoutAnAddressShowsTheErrorView() {
        GatewayDialog* dialog = open(claw(Json::object({{"gatewayToken", "T"}})));
        QCOMPARE(m_viewsMade, 0);
        QCOMPARE(dialog->errorMessage(), std::optional<QString>(QStringLiteral("Gateway URL not available")));
        QCOMPARE(dialog->title(), QStringLiteral("Crab"));
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("gatewayErrorText"));
        QVERIFY(text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("Gateway URL not available"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("gatewayRetry")), Qt::LeftButton);
        QCOMPARE(dialog->errorMessage(), std::optional<QString>(QStringLiteral("Gateway URL not available")));
        QVERIFY(!dialog->isLoading());
        dialog->dismiss();
    }

    // What a failure loads next, by hosting platform.
    void fallBackByHostingPlatform_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("subdomain");
        QTest::addColumn<QString>("fallback"); // empty: the error view at once
        QTest::newRow("railway with a subdomain")
            << host("railway") << QStringLiteral("crab") << QStringLiteral("https://") + host("railway");
        QTest::newRow("render") << host("render") << QString() << QString();
        QTest::newRow("vercel-sandbox") << host("vercel-sandbox") << QString()
                                        << QStringLiteral("https://") + host("vercel-sandbox");
        QTest::newRow("flyio") << host("flyio") << QStringLiteral("crab") << QString();
        QTest::newRow("cloudflare-containers") << host("cloudflare-containers") << QString() << QString();
        QTest::newRow("plain server") << QStringLiteral("203.0.113.7") << QString() << QString();
    }
    // Flow: the first failure either loads the fall-back as a second load or shows the error view
    // with the view hidden. If the fall-back loads and finishes, it gets the token script; if it
    // then fails, the error view follows with no third load.
    void fallBackByHostingPlatform() {
        QFETCH(QString, ip);
        QFETCH(QString, subdomain);
        QFETCH(QString, fallback);
        Json fields = Json::object({{"ip", JsonUtil::str(ip)}, {"gatewayToken", "T"}});
        if (!subdomain.isEmpty())
            fields["subdomain"] = JsonUtil::str(subdomain);
        GatewayDialog* dialog = open(claw(fields));
        QCOMPARE(m_view->loads.size(), 1);
        m_view->failLast();
        if (fallback.isEmpty()) {
            QCOMPARE(m_view->loads.size(), 1);
            QCOMPARE(dialog->errorMessage(),
                     std::optional<QString>(QStringLiteral("Failed to load: net::ERR_NAME_NOT_RESOLVED")));
            QVERIFY(!m_view->isVisible());
            dialog->dismiss();
            return;
        }
        QCOMPARE(m_view->loads.size(), 2);
        QCOMPARE(m_view->loads.last().toString(), fallback);
        QVERIFY(!dialog->errorMessage());
        // The fall-back page gets the token by the script.
        m_view->finish(m_view->loads.last());
        QCOMPARE(m_view->scripts.size(), 1);
        m_view->failLast();
        QCOMPARE(m_view->loads.size(), 2);
        QVERIFY(dialog->errorMessage());
        dialog->dismiss();
    }

    // Retry reuses the one view and reloads the first address as a third load, clearing the error
    // and showing progress again. The fall-back has already been spent, so the next failure goes
    // straight to the error view.
    void retryLoadsAgainInTheSameView() {
        const Json fields = Json::object({{"ip", JsonUtil::str(host("railway"))}, {"subdomain", "crab"}});
        GatewayDialog* dialog = open(claw(fields));
        const QUrl first = m_view->loads.first();
        // First failure: the railway host with a subdomain falls back.
        m_view->failLast(); // to the fall-back
        m_view->failLast(); // the error view
        QVERIFY(dialog->errorMessage());
        FakePanelView* view = m_view;
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("gatewayRetry")), Qt::LeftButton);
        QCOMPARE(m_viewsMade, 1);
        QCOMPARE(view->loads.size(), 3);
        QCOMPARE(view->loads.last(), first);
        QVERIFY(!dialog->errorMessage());
        QVERIFY(dialog->isLoading());
        QVERIFY(dialog->findChild<ThinProgressBar*>(QStringLiteral("gatewayProgress"))->isVisible());
        QVERIFY(view->isVisible());
        // Failing again: the fall-back was used once already.
        view->failLast();
        QCOMPARE(view->loads.size(), 3);
        QVERIFY(dialog->errorMessage());
        dialog->dismiss();
    }

    // The header label elides with U+2026, while title() still returns the full text.
    void longTitlesEndWithAnEllipsis() {
        // The longest DNS label there is.
        const QString name(63, QLatin1Char('x'));
        GatewayDialog* dialog = open(claw(Json::object({{"ip", "203.0.113.7"}, {"subdomain", JsonUtil::str(name)}})));
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("gatewayDialogTitle"));
        QVERIFY(title->text().endsWith(QChar(0x2026)));
        QVERIFY(dialog->title().startsWith(name));
        dialog->dismiss();
    }

    // The title starts right beside the globe glyph, at the leading side; the close button sits at
    // the other.
    void titleSitsBesideItsGlyph_data() {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    // Grabs the title label, finds its drawn letters, maps the leading edge into the header, and
    // requires that edge within 80 px of the header's leading side with the close button in the
    // other half.
    void titleSitsBesideItsGlyph() {
        QFETCH(Qt::LayoutDirection, direction);
        m_window->setLayoutDirection(direction);
        GatewayDialog* dialog = open(claw(Json::object({{"ip", "203.0.113.7"}})));
        // Posted layout requests are handled first so the geometry read below is settled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("gatewayDialogTitle"));
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("gatewayDialogClose"));
        QWidget* header = dialog->findChild<QWidget*>(QStringLiteral("gatewayDialogHeader"));
        // Where the title's letters are drawn, in the header's coordinates.
        const QImage text = title->grab().toImage();
        // The starting values mean that when no pixel is drawn, last stays -1 and the next check
        // fails; each column stops at its first opaque pixel.
        int first = text.width(), last = -1;
        for (int x = 0; x < text.width(); ++x) {
            for (int y = 0; y < text.height(); ++y) {
                if (qAlpha(text.pixel(x, y)) > 0) {
                    first = std::min(first, x);
                    last = x;
                    break;
                }
            }
        }
        QVERIFY(last >= 0);
        // In right-to-left, the text begins at its rightmost drawn column.
        const int textStart = title->mapTo(header, QPoint(direction == Qt::RightToLeft ? last : first, 0)).x();
        const QRect closeRect(close->mapTo(header, QPoint()), close->size());
        if (direction == Qt::RightToLeft) {
            QVERIFY2(header->width() - textStart < 80, qPrintable(QString::number(textStart)));
            QVERIFY(closeRect.right() < header->width() / 2);
        } else {
            QVERIFY2(textStart < 80, qPrintable(QString::number(textStart)));
            QVERIFY(closeRect.left() > header->width() / 2);
        }
        dialog->dismiss();
        // Restored because m_window is shared by the later tests.
        m_window->setLayoutDirection(Qt::LeftToRight);
    }

    // QPointer turns null when the dialog is deleted, and QTRY_VERIFY keeps the event loop running
    // so a deferred deletion can happen.
    void escapeAndTheCloseButtonClose() {
        QPointer<GatewayDialog> dialog = open(claw(Json::object({{"ip", "203.0.113.7"}})));
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        dialog = open(claw(Json::object({{"ip", "203.0.113.7"}})));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("gatewayDialogClose")), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    // The token is read percent-decoded from the address's query; an empty token value counts the
    // same as no token.
    void urlDialogTakesTheTokenFromTheAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token"); // null: no script
        QTest::newRow("token") << QStringLiteral("https://crab.example/?token=a%22b%5Cc") << QStringLiteral("a\"b\\c");
        QTest::newRow("no token") << QStringLiteral("https://crab.example/") << QString();
        QTest::newRow("empty token") << QStringLiteral("https://crab.example/?token=") << QString();
    }
    // Unlike GatewayDialog, this dialog ignores a failure. The script holds the token as a JSON
    // literal, so a"b\c appears as "a\"b\\c".
    void urlDialogTakesTheTokenFromTheAddress() {
        QFETCH(QString, url);
        QFETCH(QString, token);
        GatewayUrlDialog* dialog = GatewayUrlDialog::show(m_window.get(), url, QStringLiteral("Crab panel"), maker());
        QCOMPARE(dialog->title(), QStringLiteral("Crab panel"));
        QCOMPARE(m_view->loads.size(), 1);
        QCOMPARE(m_view->loads.first(), QUrl(url));
        // A failed page stays as it is: no error view, no fall-back.
        m_view->failLast();
        QCOMPARE(m_view->loads.size(), 1);
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("gatewayErrorView")));
        m_view->finish(m_view->loads.first());
        QCOMPARE(m_view->scripts.size(), token.isNull() ? 0 : 1);
        if (!token.isNull())
            QVERIFY(m_view->scripts.first().contains(
                QString::fromStdString(Json(token.toStdString()).dump(-1, ' ', true))));
        dialog->dismiss();
    }

    // ConsoleCapture records console output while it exists; the load failure path must not print
    // the token.
    void noTokenInTheConsole() {
        ConsoleCapture console;
        GatewayDialog* dialog = open(claw(Json::object({{"ip", "203.0.113.7"}, {"gatewayToken", "tok-4c3b2a"}})));
        m_view->failLast();
        dialog->dismiss();
        QVERIFY(!console.contains(QStringLiteral("tok-4c3b2a")));
    }

    // The loading and error states, left to right and right to left, for looking at.
    void screenshots() {
        const QString root = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS");
        if (root.isEmpty())
            QSKIP("no artifacts directory");
        QDir().mkpath(root + QStringLiteral("/screenshots"));
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            m_window->setLayoutDirection(QByteArray(tag) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
            GatewayDialog* loading = open(claw(
                Json::object({{"ip", JsonUtil::str(host("railway"))}, {"subdomain", "crab"}, {"gatewayToken", "T"}})));
            // Emitting progress directly shows a part-filled bar in the loading shot.
            m_view->progressChanged(40);
            QVERIFY(
                m_window->grab().save(root + QStringLiteral("/screenshots/gateway_dialog_loading_%1.png").arg(tag)));
            loading->dismiss();
            // A plain IP with no token has no fall-back, so one failure brings the error view.
            GatewayDialog* failed = open(claw(Json::object({{"ip", "203.0.113.7"}})));
            m_view->failLast();
            QVERIFY(m_window->grab().save(root + QStringLiteral("/screenshots/gateway_dialog_error_%1.png").arg(tag)));
            failed->dismiss();
        }
        m_window->setLayoutDirection(Qt::LeftToRight);
    }
};

QTEST_MAIN(TestGatewayDialog)
#include "tst_gateway_dialog.moc"
