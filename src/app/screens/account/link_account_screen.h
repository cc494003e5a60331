#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;
class RootScope;

// The page on which a guest links the account to Google, or a signed-out user signs in with
// Google. Its messages live as long as the page.
class LinkAccountScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkAccountScreen)
public:
    static constexpr auto successText = "Google account linked successfully! 🎉";

    explicit LinkAccountScreen(RootScope& scope, QWidget* parent = nullptr);

private:
    void rebuild();

    QCoro::Task<void> _linkWithGoogle();
    QWidget* _buildInfoBanner();
    QWidget* _buildAlreadyLinkedBanner();
    QPushButton* _buildGoogleSignInButton();
    QWidget* _buildErrorMessage();
    QWidget* _buildSuccessMessage();

    RootScope& m_scope;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_sections;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_successMessage;
};
