#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Banner;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QVBoxLayout;
class RootScope;

// The page on which a guest links the account to Google, or a signed-out user signs in with
// Google. Its messages live as long as the page. It keeps its widgets and applies each change
// to them; only a part whose make-up changes (guest or linked, a message shown or not) is made
// anew.
class LinkAccountScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkAccountScreen)
public:
    static constexpr auto successText = "Google account linked successfully! 🎉";

    struct Options {
        // Google's logo for the button; empty for the letter alone.
        QUrl googleLogoUrl;
        // Fetches the logo; the page's own when null.
        QNetworkAccessManager* network = nullptr;
        // The build's logo address.
        static Options defaults();
    };

    explicit LinkAccountScreen(RootScope& scope, QWidget* parent = nullptr);
    LinkAccountScreen(RootScope& scope, Options options, QWidget* parent = nullptr);

private:
    void apply();

    QCoro::Task<void> _linkWithGoogle();
    QWidget* _buildInfoBanner();
    QWidget* _buildAlreadyLinkedBanner();
    QPushButton* _buildGoogleSignInButton();
    QWidget* _buildErrorMessage();
    QWidget* _buildSuccessMessage();
    void applyGoogleButton();
    void applyMessage(QPointer<Banner>& box, const std::optional<QString>& message, int position,
                      QWidget* (LinkAccountScreen::*build)());

    RootScope& m_scope;
    Options m_options;
    QVBoxLayout* m_column;
    QVBoxLayout* m_sections = nullptr;
    // The guest part (banner and Google button) or the linked part, whichever is shown.
    QPointer<QWidget> m_account;
    std::optional<bool> m_shownAsGuest;
    std::optional<std::pair<std::optional<QString>, std::optional<QString>>> m_shownLines;
    QPointer<QPushButton> m_googleButton;
    QPointer<Banner> m_error;
    QPointer<Banner> m_success;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_successMessage;
};
