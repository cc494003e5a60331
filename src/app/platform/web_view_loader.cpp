#include "platform/web_view_loader.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <QPluginLoader>

#include "core/console.h"
#include "platform/web_view_backend.h"

namespace {

const QString moduleFileName = QStringLiteral("libbrimlet-webview.so");

// Any object of this library: its address tells dladdr which file the library was loaded from.
const char libraryAnchor = 0;

} // namespace

namespace WebViewLoader {

WebViewBackend* backend() {
    static WebViewBackend* const loaded = load(defaultPath());
    return loaded;
}

WebViewBackend* load(const QString& path) {
    // The loader is never destroyed: the module stays for the rest of the process.
    auto* loader = new QPluginLoader(path);
    QObject* instance = loader->instance();
    auto* backend = qobject_cast<WebViewBackend*>(instance);
    if (!backend) {
        const QString reason = instance ? QStringLiteral("not a web view module") : loader->errorString();
        Console::print(QStringLiteral("Web view module unavailable: ") + reason);
        delete loader;
    }
    return backend;
}

QString defaultPath() {
    Dl_info info{};
    if (dladdr(&libraryAnchor, &info) == 0 || !info.dli_fname)
        return moduleFileName;
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/') + moduleFileName;
}

} // namespace WebViewLoader
