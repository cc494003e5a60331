/*
 * Drives the claws tab's model picker sheet end to end. Each test calls start() to serve one claw
 * "a" from the fake backend, and may add API keys through the AI store. It then opens the sheet by
 * clicking the card's model chip and taps rows found by object name. Afterwards it checks what
 * assignment was stored, how many PUTs reached /claws/a/agent-config and which snack bar text
 * shows. start() has to come before the other helpers, and cleanup() resets after every test so
 * keys and preferences never carry into the next one.
 */
#include <chrono>
#include <utility>

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "claws_support.h"
#include "core/detached.h"
#include "core/theme/app_colors.h"
#include "core/ui/page_stack.h"
#include "screens/claws/claws_screen.h"
#include "support/task_wait.h"
#include "widgets/claw_card.h"
#include "widgets/model_picker_sheet.h"

using namespace std::chrono_literals;
using namespace ClawsTest;

class TestModelPicker final : public TabTest {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, so every test's start() builds on a reset.
    void cleanup() { m_f.reset(); }

    void noKeyShowsTheOrangeSnackBar();
    void oneKeyStoresThatKeyAndPushes();
    void secondKeyAsDefaultIsMarked();
    void aFailedStoreKeepsTheSheetOpen_data();
    void aFailedStoreKeepsTheSheetOpen();
    void defaultNamingNoKeyKeepsConfirmDisabled();
    void globalRowWhenAlreadyGlobalStillPushes();
    void stoppedInstanceStoresWithoutPush();
    void assignmentOutsideTheTableSelectsNothing();

private:
    // Waits for the single card and for the AI state to load before returning, so a test can open
    // the sheet at once. status decides whether a stored choice is pushed (see
    // stoppedInstanceStoresWithoutPush).
    void start(const QString& status = QStringLiteral("running")) {
        fresh();
        ClawSpec claw;
        claw.id = QStringLiteral("a");
        claw.status = status;
        // The markup is deliberate: oneKeyStoresThatKeyAndPushes checks that the sheet shows these
        // tags literally.
        claw.name = QStringLiteral("<i>Picker</i> claw");
        serveClaws(f(), {claw});
        // A minute-long poll interval keeps polling from running inside a test.
        progress(f()).setPollInterval(60s);
        // The push route answers "{}" so a push can complete and the success snack can appear.
        f().backend().on("PUT", QStringLiteral("/claws/a/agent-config"), FakeReply::json("{}"));
        show();
        QTRY_COMPARE(m_screen->cardCount(), 1);
        QTRY_VERIFY(aiLoaded(f()));
    }
    // Waits for the add to finish, then returns the id of the provider's newest key. For the name
    // "Work" the secret is "sk-Work-0123456789abcdef". Dereferencing find() assumes the add left a
    // config for that provider.
    QString addKey(AIProvider provider, const QString& name) {
        TaskWait::waitFor(ai(f()).addApiKey(provider, name, QStringLiteral("sk-%1-0123456789abcdef").arg(name)));
        return ai(f()).state().configs.find(provider)->apiKeys.last().id;
    }
    // Returns nullptr when the click opened no sheet; noKeyShowsTheOrangeSnackBar relies on this.
    ModelPickerSheet* open() {
        ClawCard* card = m_screen->cardFor(QStringLiteral("a"));
        QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("modelChip")), Qt::LeftButton);
        return f().window()->findChild<ModelPickerSheet*>();
    }
    // Fails the calling test with the missing name; QVERIFY2 returns only from this helper, so the
    // caller continues.
    void tap(QWidget* root, const QString& name) {
        QWidget* target = root->findChild<QWidget*>(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    // Counts recorded PUTs to the push route, not replies, so a stored choice that was never
    // pushed reads 0.
    int pushes() { return int(f().backend().requestsTo("PUT", QStringLiteral("/claws/a/agent-config")).size()); }
};

void TestModelPicker::noKeyShowsTheOrangeSnackBar() {
    start();
    // With no key configured, the chip shows a snack instead of a sheet.
    QVERIFY(!open());
    QCOMPARE(snackText(f()), QStringLiteral("Please configure an AI provider first"));
    QVERIFY(!sheet(f()));
}

void TestModelPicker::oneKeyStoresThatKeyAndPushes() {
    start();
    const QString keyId = addKey(AIProvider::openai, QStringLiteral("Work"));
    ModelPickerSheet* picker = open();
    QVERIFY(picker);
    QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("pickerClawName"))->text(),
             QStringLiteral("<i>Picker</i> claw"));
    // Plain text format is what keeps the <i> tags from rendering.
    QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("pickerClawName"))->textFormat(), Qt::PlainText);
    // Only providers with keys are listed.
    QVERIFY(picker->findChild<QWidget*>(QStringLiteral("providerHeader_openai")));
    QVERIFY(!picker->findChild<QWidget*>(QStringLiteral("providerHeader_claude")));
    // A provider with exactly one key stores that key straight away, with no key view in between.
    tap(picker, QStringLiteral("modelRow_openai_gpt-5.4"));
    QTRY_VERIFY(!sheet(f()));
    const std::optional<ClawModelAssignment> stored = ai(f()).state().getClawModel(QStringLiteral("a"));
    QVERIFY(stored);
    QCOMPARE(stored->provider, AIProvider::openai);
    QCOMPARE(stored->apiKeyId, std::optional<QString>(keyId));
    QTRY_COMPARE(pushes(), 1);
    QTRY_COMPARE(snackText(f()), QStringLiteral("AI config applied to server! Gateway restarting..."));
}

// The claw is assigned the first key while the provider default is the second. The key view must
// preselect the default, not the claw's stored key.
void TestModelPicker::secondKeyAsDefaultIsMarked() {
    start();
    const QString first = addKey(AIProvider::claude, QStringLiteral("First"));
    const QString second = addKey(AIProvider::claude, QStringLiteral("Second"));
    TaskWait::waitFor(ai(f()).setDefaultApiKey(AIProvider::claude, second));
    QVERIFY(ai(f()).setClawModel(QStringLiteral("a"), AIProvider::claude, QStringLiteral("claude-opus-4.6"), first));
    ModelPickerSheet* picker = open();
    QVERIFY(picker);
    auto* keyCount = picker->findChild<QLabel*>(QStringLiteral("keyCount_claude"));
    QVERIFY2(keyCount, "no key count beside Claude");
    QCOMPARE(keyCount->text(), QStringLiteral("2 keys"));
    auto* global = picker->findChild<QWidget*>(QStringLiteral("useGlobalRow"));
    QVERIFY2(global, "no global row");
    // The claw has its own assignment, so the global row carries no check mark.
    QVERIFY(!global->findChild<QLabel*>(QStringLiteral("checkMark")));
    tap(picker, QStringLiteral("modelRow_claude_claude-opus-4.6"));
    QTRY_VERIFY2(picker->findChild<QWidget*>(QStringLiteral("keyView")), "the key view did not open");
    QVERIFY(picker->state().showKeySelection());
    // The preselection follows the provider default, not the first key stored for the claw.
    QCOMPARE(picker->state().selectedKeyId(), std::optional<QString>(second));
    auto* secondRow = picker->findChild<QWidget*>(QStringLiteral("keyRow_") + second);
    QVERIFY2(secondRow, "no row for the second key");
    auto* secondMark = secondRow->findChild<QLabel*>(QStringLiteral("checkMark"));
    QVERIFY2(secondMark, "the second key's row has no check mark");
    QVERIFY(secondMark->isVisibleTo(secondRow));
    QVERIFY2(secondRow->findChild<QLabel*>(QStringLiteral("defaultTag")), "the default key is not tagged");
    // The marked row is the checked one to assistive tools too.
    for (const auto& [keyId, marked] : {std::pair{first, false}, std::pair{second, true}}) {
        QWidget* keyRow = picker->findChild<QWidget*>(QStringLiteral("keyRow_") + keyId);
        QVERIFY(keyRow);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(keyRow);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QCOMPARE(bool(iface->state().checked), marked);
    }
    auto* confirm = picker->findChild<QPushButton*>(QStringLiteral("confirmKey"));
    QVERIFY2(confirm, "no confirm button");
    QVERIFY(confirm->isEnabled());
    // Back clears the pending choice; the model view shows again.
    tap(picker, QStringLiteral("keyViewBack"));
    QVERIFY(!picker->state().showKeySelection());
    QVERIFY(!picker->state().selectedKeyId());
    tap(picker, QStringLiteral("modelRow_claude_claude-opus-4.6"));
    QTRY_VERIFY2(picker->findChild<QPushButton*>(QStringLiteral("confirmKey")), "the key view did not open again");
    tap(picker, QStringLiteral("keyRow_") + first);
    tap(picker, QStringLiteral("confirmKey"));
    QTRY_VERIFY(!sheet(f()));
    const std::optional<ClawModelAssignment> stored = ai(f()).state().getClawModel(QStringLiteral("a"));
    QVERIFY2(stored, "nothing stored");
    QCOMPARE(stored->apiKeyId, std::optional<QString>(first));
    QTRY_COMPARE(pushes(), 1);
}

// One row stores a model assignment and the other clears one, so the failed write is covered on
// both paths.
void TestModelPicker::aFailedStoreKeepsTheSheetOpen_data() {
    QTest::addColumn<QString>("row");
    QTest::newRow("a model") << QStringLiteral("modelRow_openai_gpt-5.4");
    QTest::newRow("the global default") << QStringLiteral("useGlobalRow");
}

void TestModelPicker::aFailedStoreKeepsTheSheetOpen() {
    QFETCH(QString, row);
    start();
    addKey(AIProvider::openai, QStringLiteral("Work"));
    // For the global row an assignment is set first, so tapping the row has something to clear.
    if (row == u"useGlobalRow")
        QVERIFY(ai(f()).setClawModel(QStringLiteral("a"), AIProvider::openai, QStringLiteral("gpt-5.4"), std::nullopt));
    const bool hadAssignment = ai(f()).state().getClawModel(QStringLiteral("a")).has_value();
    // The preferences cannot be written: a directory stands where the file goes.
    const QString file = f().preferences().fileName();
    // Syncing first makes sure the file exists; otherwise QFile::remove would fail.
    QVERIFY(f().preferences().sync());
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file));
    ModelPickerSheet* picker = open();
    QVERIFY(picker);
    tap(picker, row);
    // Lets any queued close or push run, so the checks below see the result of the failed tap.
    QCoreApplication::processEvents();
    QVERIFY2(sheet(f()), "the sheet closed although nothing was stored");
    QCOMPARE(ai(f()).state().getClawModel(QStringLiteral("a")).has_value(), hadAssignment);
    QCOMPARE(pushes(), 0);

    // Writable again: the same tap stores, closes and pushes.
    QVERIFY(QDir(file).removeRecursively());
    tap(picker, row);
    QTRY_VERIFY(!sheet(f()));
    // A successful tap flips presence: the model row adds an assignment, the global row removes
    // the one set above.
    QCOMPARE(ai(f()).state().getClawModel(QStringLiteral("a")).has_value(), !hadAssignment);
    QTRY_COMPARE(snackText(f()), QStringLiteral("AI config applied to server! Gateway restarting..."));
    QCOMPARE(pushes(), 1);
}

void TestModelPicker::defaultNamingNoKeyKeepsConfirmDisabled() {
    start();
    addKey(AIProvider::gemini, QStringLiteral("A"));
    const QString b = addKey(AIProvider::gemini, QStringLiteral("B"));
    // The default names a key that does not exist, so no row may start checked.
    TaskWait::waitFor(ai(f()).setDefaultApiKey(AIProvider::gemini, QStringLiteral("no-such-key")));
    ModelPickerSheet* picker = open();
    QVERIFY(picker);
    tap(picker, QStringLiteral("modelRow_gemini_gemini-3.1-pro-preview"));
    QPushButton* confirm = nullptr;
    // The double parentheses keep the assignment a condition, and confirm stays set once the key
    // view appears.
    QTRY_VERIFY((confirm = picker->findChild<QPushButton*>(QStringLiteral("confirmKey"))));
    for (QWidget* row : picker->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^keyRow_"))))
        QVERIFY(!row->findChild<QLabel*>(QStringLiteral("checkMark"))->isVisibleTo(row));
    QVERIFY(!confirm->isEnabled());
    tap(picker, QStringLiteral("keyRow_") + b);
    // Choosing any row is enough to enable confirm, even without a valid default.
    QVERIFY(confirm->isEnabled());
}

// Without its own assignment the claw follows the global default, so that row is checked. Tapping
// it changes nothing stored, yet it still pushes once.
void TestModelPicker::globalRowWhenAlreadyGlobalStillPushes() {
    start();
    addKey(AIProvider::claude, QStringLiteral("Work"));
    ModelPickerSheet* picker = open();
    QVERIFY(picker);
    auto* global = picker->findChild<QWidget*>(QStringLiteral("useGlobalRow"));
    QVERIFY(global->findChild<QLabel*>(QStringLiteral("checkMark")));
    QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("globalSubtitle"))->text(),
             QStringLiteral("Claude · claude-opus-4.6"));
    tap(picker, QStringLiteral("useGlobalRow"));
    QTRY_VERIFY(!sheet(f()));
    QVERIFY(!ai(f()).state().getClawModel(QStringLiteral("a")));
    QTRY_COMPARE(pushes(), 1);
}

void TestModelPicker::stoppedInstanceStoresWithoutPush() {
    // A stopped claw stores the choice but must neither push nor show a snack.
    start(QStringLiteral("stopped"));
    addKey(AIProvider::other, QStringLiteral("Work"));
    ModelPickerSheet* picker = open();
    QVERIFY(picker);
    tap(picker, QStringLiteral("modelRow_other_grok-code-fast-1"));
    QTRY_VERIFY(!sheet(f()));
    QVERIFY(ai(f()).state().getClawModel(QStringLiteral("a")));
    // Gives any queued push a chance to be sent before counting zero.
    QCoreApplication::processEvents();
    QCOMPARE(pushes(), 0);
    QVERIFY(snackText(f()).isEmpty());
}

void TestModelPicker::assignmentOutsideTheTableSelectsNothing() {
    start();
    addKey(AIProvider::openai, QStringLiteral("Work"));
    // "gpt-retired" matches no model row, so neither a model row nor the global row may be
    // checked.
    ai(f()).setClawModel(QStringLiteral("a"), AIProvider::openai, QStringLiteral("gpt-retired"), std::nullopt);
    ModelPickerSheet* picker = open();
    QVERIFY(picker);
    QVERIFY(picker->findChildren<QLabel*>(QStringLiteral("checkMark")).isEmpty());
    // Dismissing without a choice must not push.
    sheet(f())->dismiss();
    QTRY_VERIFY(!sheet(f()));
    QCOMPARE(pushes(), 0);
}

// QTEST_MAIN runs every private slot as a test. The moc include is needed because the Q_OBJECT
// class lives in this .cpp.
QTEST_MAIN(TestModelPicker)
#include "tst_model_picker.moc"
