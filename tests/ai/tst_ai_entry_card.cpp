#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/ui/page_stack.h"
#include "providers/ai_config_provider.h"
#include "screens/config/ai_entry_card.h"
#include "support/screen_fixture.h"
#include "support/task_wait.h"

namespace {

// The card as the credentials tab holds it: at the top of a page.
QWidget* pageWithCard(RootScope& scope) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cardPage"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new AIEntryCard(scope));
    layout->addStretch(1);
    return page;
}

AIConfigNotifier& store(ScreenFixture& f) {
    return f.scope().read(aiConfigProvider);
}

enum class Setup { nothingStored, keyWithoutModel, configured, otherProviderConfigured, storeUnreadable };

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestAIEntryCard final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsWhetherTheActiveProviderIsReady_data();
    void showsWhetherTheActiveProviderIsReady();
    void followsTheStore();
    void tapOpensTheSettingsPage();
    void screenshots_data();
    void screenshots();
};

void TestAIEntryCard::showsWhetherTheActiveProviderIsReady_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("status");
    const QString tapToConfigure = QStringLiteral("Tap to configure AI models");
    QTest::newRow("nothing stored") << Setup::nothingStored << false << tapToConfigure;
    QTest::newRow("keys but no model") << Setup::keyWithoutModel << false << tapToConfigure;
    QTest::newRow("no record for the active provider") << Setup::storeUnreadable << false << tapToConfigure;
    QTest::newRow("another provider configured") << Setup::otherProviderConfigured << false << tapToConfigure;
    QTest::newRow("configured") << Setup::configured << true << QStringLiteral("Claude · claude-sonnet-4.6");
}

void TestAIEntryCard::showsWhetherTheActiveProviderIsReady() {
    QFETCH(Setup, setup);
    QFETCH(bool, configured);
    QFETCH(QString, status);
    ScreenFixture f;
    if (setup == Setup::keyWithoutModel) {
        f.secureStore().setValue(QStringLiteral("ai_config_claude_api_keys"),
                                 QStringLiteral("[{\"id\":\"k1\",\"name\":\"A\",\"key\":\"sk-ant-0123456789abc\","
                                                "\"createdAt\":\"2025-01-02T03:04:05.678\"}]"));
    }
    if (setup == Setup::storeUnreadable)
        f.secureStore().setFailing(true);
    QVERIFY(f.show(pageWithCard(f.scope()), QStringLiteral("aiEntryCard")));
    QTRY_VERIFY(!store(f).state().isLoading);
    if (setup == Setup::keyWithoutModel) {
        TaskWait::waitFor(store(f).setSelectedModel(AIProvider::claude, QString()));
        QTRY_VERIFY(store(f).state().activeConfig()->hasApiKey());
    }
    if (setup == Setup::configured || setup == Setup::otherProviderConfigured) {
        const AIProvider provider = setup == Setup::configured ? AIProvider::claude : AIProvider::openai;
        TaskWait::waitFor(store(f).addApiKey(provider, QStringLiteral("A"), QStringLiteral("sk-0123456789abcdef")));
        TaskWait::waitFor(store(f).setSelectedModel(AIProvider::claude, QStringLiteral("claude-sonnet-4.6")));
    }
    if (setup == Setup::storeUnreadable)
        QVERIFY(!store(f).state().activeConfig());

    auto* card = f.find<AIEntryCard>(QStringLiteral("aiEntryCard"));
    QVERIFY(card);
    QTRY_COMPARE(f.textOf(QStringLiteral("aiEntryStatus")), status);
    QCOMPARE(card->isConfiguredShown(), configured);
    QCOMPARE(f.find(QStringLiteral("aiEntryDot")) != nullptr, configured);
    QCOMPARE(f.textOf(QStringLiteral("aiEntryTitle")), QStringLiteral("AI Models"));
}

void TestAIEntryCard::followsTheStore() {
    ScreenFixture f;
    QVERIFY(f.show(pageWithCard(f.scope()), QStringLiteral("aiEntryCard")));
    QTRY_VERIFY(!store(f).state().isLoading);
    auto* card = f.find<AIEntryCard>(QStringLiteral("aiEntryCard"));
    QVERIFY(!card->isConfiguredShown());

    TaskWait::waitFor(store(f).addApiKey(AIProvider::gemini, QStringLiteral("A"), QStringLiteral("AIza0123456789")));
    store(f).setActiveProvider(AIProvider::gemini);
    QTRY_COMPARE(f.textOf(QStringLiteral("aiEntryStatus")), QStringLiteral("Gemini · gemini-3.1-pro-preview"));
    QVERIFY(card->isConfiguredShown());

    store(f).setActiveProvider(AIProvider::claude);
    QTRY_COMPARE(f.textOf(QStringLiteral("aiEntryStatus")), QStringLiteral("Tap to configure AI models"));
    QVERIFY(!card->isConfiguredShown());

    f.setLanguage(QStringLiteral("de"));
    QTRY_COMPARE(
        f.textOf(QStringLiteral("aiEntryTitle")),
        AppLocalizations(AppLocale{QStringLiteral("de"), std::nullopt}).translate(QStringLiteral("aiConfig.title")));
}

void TestAIEntryCard::tapOpensTheSettingsPage() {
    ScreenFixture f;
    QVERIFY(f.show(pageWithCard(f.scope()), QStringLiteral("aiEntryCard")));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(f.find(QStringLiteral("aiEntryCard")));
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("AI Models"));

    QVERIFY(f.click(QStringLiteral("aiEntryCard")));
    QTRY_COMPARE(f.stack()->depth(), 2);
    QCOMPARE(f.stack()->top()->objectName(), QStringLiteral("aiConfigScreen"));

    // Space on the focused card opens it too.
    f.stack()->pop();
    QTRY_COMPARE(f.stack()->depth(), 1);
    auto* card = f.find<AIEntryCard>(QStringLiteral("aiEntryCard"));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Space);
    QTRY_COMPARE(f.stack()->depth(), 2);
}

void TestAIEntryCard::screenshots_data() {
    QTest::addColumn<QString>("language");
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestAIEntryCard::screenshots() {
    QFETCH(QString, language);
    ScreenFixture f;
    f.setLanguage(language);
    QVERIFY(f.show(pageWithCard(f.scope()), QStringLiteral("aiEntryCard")));
    QTRY_VERIFY(!store(f).state().isLoading);
    QVERIFY(f.screenshot(QStringLiteral("not-configured")));
    TaskWait::waitFor(store(f).addApiKey(AIProvider::claude, QStringLiteral("A"), QStringLiteral("sk-ant-0123456789")));
    QTRY_VERIFY(f.find<AIEntryCard>(QStringLiteral("aiEntryCard"))->isConfiguredShown());
    QVERIFY(f.screenshot(QStringLiteral("configured")));
}

QTEST_MAIN(TestAIEntryCard)
#include "tst_ai_entry_card.moc"
