#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/user.h"

class AppBar;
class QPushButton;
class QVBoxLayout;
class RootScope;

// The account tab: who is signed in (nobody, a guest or a Google-linked user), the way to link
// or sign in with Google, the maker's help, privacy and terms pages, and signing out. A view
// over the sign-in state; it rebuilds whenever the user or the language changes.
class AccountScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountScreen)
public:
    explicit AccountScreen(RootScope& scope, QWidget* parent = nullptr);

private:
    void rebuild();

    QWidget* _buildProfileSection(const std::optional<AppUser>& user, bool isAuthenticated);
    QWidget* _buildSettingsSection(bool isAuthenticated);
    QPushButton* _buildSettingItem(const QString& icon, const QString& title, std::function<void()> onTap,
                                   const QColor& titleColor = QColor());
    void _openUrl(const QString& address);
    void _handleSignOut();
    void _navigateToAuth();
    void _navigateToLinkAccount();

    QString text(const char* key) const;

    RootScope& m_scope;
    AppBar* m_appBar;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_sections;
};
