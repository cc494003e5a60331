#pragma once

// The one fixture of every screen test. It needs no peer: a root scope over a FakeBackend on
// loopback (the shared backend client points at it), an in-memory secure store, preferences in a
// temporary file, a fake sign-in state (an anonymous user unless told otherwise), a URL launcher
// that records and a console capture. show() puts the screen at the root of a page stack in a
// themed window of fixed size; find() looks through the whole window, dialogs and sheets included,
// and only at what is shown. A widget a screen has just made is shown once the event loop has
// run: wait for it with QTRY_*. Every helper returns a value to check in the test body; none asserts.
//
//     ScreenFixture f;                                        // or ScreenFixture f(&firebaseCore)
//     f.backend().on("GET", QStringLiteral("/claws"), FakeReply::json("[]"));
//     QVERIFY(f.show(new AccountScreen(f.scope())));
//     QTRY_COMPARE(f.textOf("profileName"), QStringLiteral("Turbo Pilot"));
//     QVERIFY(f.click("signOutRow"));
//     QTRY_VERIFY(f.find<AppDialog>("appDialog"));
//     f.setUser(std::nullopt);                                // signed out
//     QVERIFY(f.type("nameField", QStringLiteral("Ada")));
//     f.setLanguage(QStringLiteral("ar"));                    // right to left
//     QVERIFY(f.screenshot(QStringLiteral("guest")));         // accountScreen-ar-guest.png
//     QVERIFY(!f.preferencesFileBytes().contains("sk-secret"));

#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include "core/state/root_scope.h"
#include "models/user.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "services/auth_service.h"
#include "support/console_capture.h"
#include "support/fake_auth_state.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"

class FirebaseCore;
class PageStack;

class ScreenFixture final {
public:
    static constexpr QSize windowSize{480, 860};

    // The fake sign-in state, starting with user.
    explicit ScreenFixture(std::optional<AppUser> user = FakeAuthState::anonymous());
    // The real sign-in state of an initialised Firebase app (the emulator), for the tests of sign-in.
    explicit ScreenFixture(FirebaseCore* firebase);
    ~ScreenFixture();
    Q_DISABLE_COPY_MOVE(ScreenFixture)

    RootScope& scope() { return *m_scope; }
    FakeBackend& backend() { return m_backend; }
    MemorySecureStore& secureStore() { return m_secureStore; }
    Preferences& preferences() { return m_preferences; }
    const ConsoleCapture& console() const { return m_console; }
    // Every address the screen asked to open, in order.
    const QList<QUrl>& opened() const { return m_opened; }

    // The fake sign-in state's next value; false (and nothing happens) over a real Firebase app.
    bool setUser(std::optional<AppUser> user);
    // The sign-in service the screens use, made with these options; before its first read.
    void setAuthServiceOptions(AuthService::Options options);

    // Shows screen at the root of the window's page stack; false when the window was not exposed or
    // the backend is not listening. name is the screenshots' first part (default: the object name).
    bool show(QWidget* screen, QString name = {});
    // Works on window, the application's own say, instead of one of the fixture's: find, click,
    // type, textOf and screenshot look there. window must stay until the fixture goes or show().
    bool adopt(QWidget* window, QString name);
    QWidget* window() const { return m_adopted ? m_adopted.data() : m_window.get(); }
    PageStack* stack() const { return m_stack; }

    // The first widget of that type and object name that is shown in the window; nullptr when none is.
    template <typename W = QWidget> W* find(const QString& objectName) const {
        return qobject_cast<W*>(findShown(objectName, &W::staticMetaObject));
    }
    // A left click in the middle of the named widget; false when it is not shown or not enabled.
    bool click(const QString& objectName);
    // Types into the named line or text edit (or the first one inside the named widget).
    bool type(const QString& objectName, const QString& text);
    // What the named control shows: a label's, button's, line edit's or text edit's text, a drop-down's
    // current text; for any other widget its shown labels, one per line. Empty when not shown.
    QString textOf(const QString& objectName) const;

    // Switches the interface language as the language selector does, with the layout direction.
    void setLanguage(const QString& tag);
    QString language() const;

    // Saves the window as <artifacts>/screenshots/<screen>-<language>-<state>.png, the pointer taken off it
    // first so that no control shows a hover; false on failure.
    bool screenshot(const QString& state);
    QString screenshotPath(const QString& state) const;

    // The preferences file as it lies on disk, written out first.
    QByteArray preferencesFileBytes();

private:
    void makeScope(FirebaseCore* firebase);
    QWidget* findShown(const QString& objectName, const QMetaObject* type) const;

    QTemporaryDir m_dir;
    Preferences m_preferences;
    MemorySecureStore m_secureStore;
    FakeBackend m_backend;
    bool m_listening = false;
    QList<QUrl> m_opened;
    UrlLauncher m_launcher;
    ConsoleCapture m_console;
    std::unique_ptr<RootScope> m_scope;
    std::unique_ptr<FakeAuthState> m_auth;
    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_adopted;
    PageStack* m_stack = nullptr;
    QString m_screenName;
};
