#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/user.h"
#include "screens/account/link_account_screen.h"

class AppBar;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RootScope;
class Tag;

// The account tab: who is signed in (nobody, a guest or a Google-linked user), the way to link
// or sign in with Google, the maker's help, privacy and terms pages, and signing out. A view
// over the sign-in state: it keeps its widgets and applies each new state to them, rebuilding
// only the part whose make-up changes (the profile's actions, the sign-out row).
class AccountScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountScreen)
public:
    explicit AccountScreen(RootScope& scope, QWidget* parent = nullptr);
    // linkOptions: for the link page the tab opens.
    AccountScreen(RootScope& scope, LinkAccountScreen::Options linkOptions, QWidget* parent = nullptr);

    // What the tab shows, read from the sign-in state and the language.
    struct State {
        std::optional<AppUser> user; // none unless authenticated
        bool isAuthenticated = false;
    };

private:
    // Who is shown decides which actions the profile card has.
    enum class Kind { nobody, guest, linked };
    struct SettingRow {
        QPushButton* button = nullptr;
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        QLabel* chevron = nullptr;
        QString iconName;
        const char* titleKey = nullptr;
        QColor color;
    };

    void apply();
    void apply(const State& state);

    QWidget* _buildProfileSection();
    QWidget* _buildSettingsSection();
    SettingRow _buildSettingItem(const QString& icon, const char* titleKey, std::function<void()> onTap,
                                 const QColor& titleColor = QColor());
    void applyProfile(const State& state);
    void applyProfileActions(Kind kind);
    void applySettings(const State& state);
    void applySettingRow(SettingRow& row);
    void _openUrl(const QString& address);
    void _handleSignOut();
    void _navigateToAuth();
    void _navigateToLinkAccount();

    QString text(const char* key) const;
    bool isRightToLeft() const;

    RootScope& m_scope;
    LinkAccountScreen::Options m_linkOptions;
    AppBar* m_appBar;
    QVBoxLayout* m_column;
    QLabel* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QVBoxLayout* m_profileLayout = nullptr;
    QVBoxLayout* m_linksLayout = nullptr;
    // The parts rebuilt when their make-up changes.
    QPointer<QWidget> m_actions;
    std::optional<Kind> m_kind;
    QList<SettingRow> m_links;
    std::optional<SettingRow> m_signOut;
    QPointer<QWidget> m_signOutDivider;
};
