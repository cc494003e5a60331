/*
 * Measures the config screen in two ways: how long a fresh screen takes from construction to a
 * fully painted frame, and how much one key press in an already shown field costs. Stores gives
 * each benchmark a temporary preferences file and an in-memory secure store seeded with provider
 * credentials. Its platform() hands out pointers into those members, so Stores must outlive any
 * RootScope built from it. main creates the QApplication and applies the theme before any
 * benchmark builds a widget.
 */
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/provider_config_provider.h"
#include "screens/config/config_screen.h"
#include "support/memory_secure_store.h"

namespace {

// The stores of a user with several providers set up and an endpoint chosen (no location look-up).
struct Stores {
    // Declared before preferences so the directory exists when preferences is built with a path
    // inside it, since members are initialised in declaration order.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;

    Stores() {
        secure.setValue(QStringLiteral("config_hetzner_token"), QStringLiteral("hz-token-0123456789"));
        secure.setValue(QStringLiteral("config_aws_access_key"), QStringLiteral("AKIAEXAMPLE"));
        secure.setValue(QStringLiteral("config_aws_secret_key"), QStringLiteral("secret"));
        secure.setValue(QStringLiteral("config_aws_region"), QStringLiteral("eu-west-1"));
        secure.setValue(QStringLiteral("config_ovh_endpoint"), QStringLiteral("ovh-eu"));
        secure.setValue(QStringLiteral("config_flyio_token"), QStringLiteral("FlyV1 fm2_example"));
    }
    PlatformServices platform() {
        PlatformServices p;
        p.preferences = &preferences;
        p.secureStore = &secure;
        return p;
    }
};

// Stays false until a visible descendant named configScroll exists, so callers keep pumping events
// until then.
bool loaded(ConfigScreen* screen) {
    auto* body = screen->findChild<QWidget*>(QStringLiteral("configScroll"));
    return body && body->isVisible();
}

// From making the tab to its first full paint with all fourteen cards filled.
void BM_ShowTabToFirstPaint(benchmark::State& state) {
    Stores stores;
    RootScope scope(stores.platform());
    scope.read(providerConfigProvider);
    for (auto _ : state) {
        // The unique_ptr destroys the screen at the end of each iteration, so teardown also falls
        // inside the timed region.
        auto screen = std::make_unique<ConfigScreen>(scope);
        screen->resize(520, 900);
        screen->show();
        // There is no time limit here: if the body never becomes visible, this loop spins forever.
        while (!loaded(screen.get()))
            QCoreApplication::processEvents();
        // grab() renders the whole widget into a pixmap, which forces a complete paint.
        // DoNotOptimize keeps the result from being discarded.
        QPixmap frame = screen->grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_ShowTabToFirstPaint)->Unit(benchmark::kMillisecond);

// One key press in a field of the shown tab, with the field's repaint.
void BM_KeystrokeInAField(benchmark::State& state) {
    Stores stores;
    RootScope scope(stores.platform());
    ConfigScreen screen(scope);
    screen.resize(520, 900);
    screen.show();
    while (!loaded(&screen))
        QCoreApplication::processEvents();
    auto* field = screen.findChild<QLineEdit*>(QStringLiteral("vultrMainField"));
    field->setFocus();
    int n = 0;
    for (auto _ : state) {
        // Odd n types 'a' and even n presses Backspace, so the text keeps switching between one
        // extra character and its starting value. For example, n=1 adds, and n=2 removes.
        QTest::keyClick(field, (++n % 2) ? Qt::Key_A : Qt::Key_Backspace);
        // repaint() paints synchronously, so the field's paint is counted in this iteration
        // instead of being deferred to the event loop.
        field->repaint();
    }
}
BENCHMARK(BM_KeystrokeInAField)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
