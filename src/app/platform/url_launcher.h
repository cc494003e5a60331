#pragma once

#include <functional>

#include <QObject>
#include <QUrl>

// Opens addresses in the system's browser or mail program. Only http, https and mailto
// addresses leave the application; anything else is refused.
class UrlLauncher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UrlLauncher)
public:
    using Opener = std::function<bool(const QUrl&)>;

    // The opener defaults to the desktop's; tests give their own.
    explicit UrlLauncher(Opener opener = {}, QObject* parent = nullptr);
    ~UrlLauncher() override = default;

    static bool isAllowed(const QUrl& url);

    // False when the address is refused or the desktop could not open it.
    bool launchUrl(const QUrl& url) const;

private:
    Opener m_opener;
};
