#pragma once

#include <QString>

class WebViewBackend;

// Loads the web view module on first use. A module that cannot be loaded gives no backend and one
// console line; callers then do without web views.
namespace WebViewLoader {

// The module beside the application library, loaded once; nullptr when it could not be.
WebViewBackend* backend();

// The module at path; nullptr, with a console line, when it cannot be loaded.
WebViewBackend* load(const QString& path);

// Where backend() looks: the directory of the application library.
QString defaultPath();

} // namespace WebViewLoader
