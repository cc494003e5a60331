#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "core/state/root_scope.h"
#include "core/ui/app_dialog.h"
#include "core/ui/label.h"
#include "core/ui/page_scaffold.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/text_field.h"
#include "providers/ai_config_provider.h"
#include "screens/config/ai_config_screen.h"
#include "screens/config/ai_provider_card.h"
#include "support/screen_fixture.h"
#include "support/task_wait.h"

namespace {

const QString kKey = QStringLiteral("sk-ant-api03-marker-7f3a9c");

AIConfigNotifier& store(ScreenFixture& f) {
    return f.scope().read(aiConfigProvider);
}

bool loaded(ScreenFixture& f) {
    return !store(f).state().isLoading;
}

const AIProviderConfig& record(ScreenFixture& f, AIProvider provider) {
    static const AIProviderConfig none = AIProviderConfig::empty(AIProvider::claude);
    const AIProviderConfig* found = store(f).state().configs.find(provider);
    return found ? *found : none;
}

void addKey(ScreenFixture& f, AIProvider provider, const QString& name, const QString& key) {
    TaskWait::waitFor(store(f).addApiKey(provider, name, key));
}

QWidget* card(ScreenFixture& f, AIProvider provider) {
    return f.find(QStringLiteral("providerCard_") + provider.id());
}

// A control inside one provider's card.
template <typename W = QWidget> W* inCard(ScreenFixture& f, AIProvider provider, const QString& name) {
    QWidget* c = card(f, provider);
    if (!c)
        return nullptr;
    for (W* w : c->findChildren<W*>(name)) {
        if (w->isVisibleTo(c))
            return w;
    }
    return nullptr;
}

bool shownInCard(ScreenFixture& f, AIProvider provider, const QString& name) {
    return inCard(f, provider, name) != nullptr;
}

bool tileSelected(ScreenFixture& f, AIProvider provider) {
    auto* tile = f.find<SelectableTile>(QStringLiteral("providerTile_") + provider.id());
    return tile && tile->isSelected();
}

bool chipSelected(ScreenFixture& f, AIProvider provider, const QString& modelId) {
    auto* chip = inCard<SelectableTile>(f, provider, QStringLiteral("modelChip_") + modelId);
    return chip && chip->isSelected();
}

bool clickInCard(ScreenFixture& f, AIProvider provider, const QString& name) {
    QWidget* w = inCard(f, provider, name);
    if (!w || !w->isEnabled())
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

QWidget* keyRow(ScreenFixture& f, const QString& keyId) {
    return f.find(QStringLiteral("keyRow_") + keyId);
}

bool rowIsDefault(ScreenFixture& f, const QString& keyId) {
    QWidget* row = keyRow(f, keyId);
    auto* tag = row ? row->findChild<QWidget*>(QStringLiteral("defaultKeyTag")) : nullptr;
    return tag && tag->isVisibleTo(row);
}

bool clickInRow(ScreenFixture& f, const QString& keyId, const QString& name) {
    QWidget* row = keyRow(f, keyId);
    auto* button = row ? row->findChild<QAbstractButton*>(name) : nullptr;
    if (!button || !button->isVisibleTo(row))
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

QLineEdit* field(ScreenFixture& f, const QString& name) {
    auto* textField = f.find<TextField>(name);
    return textField ? textField->lineEdit() : nullptr;
}

void fill(ScreenFixture& f, const QString& name, const QString& text) {
    QLineEdit* edit = field(f, name);
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class TestAIConfigScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsOnlyASpinnerWhileLoading();
    void providerWithoutKeys();
    void setDefaultMovesBothHighlights();
    void firstKeyIsDefaultAndDeletingItMovesTheTag();
    void addDialogProposesTheNextName_data();
    void addDialogProposesTheNextName();
    void addDialogNeedsNameAndKey_data();
    void addDialogNeedsNameAndKey();
    void returnAddsAndEscapeCancels();
    void returnInTheDeleteDialogKeepsTheKey();
    void editChangesOnlyWhatChanged_data();
    void editChangesOnlyWhatChanged();
    void editStartsHiddenAndTheEyeReveals();
    void shortKeysAreMasked_data();
    void shortKeysAreMasked();
    void unknownStoredModelSelectsNoChip();
    void typingSurvivesAStoreChange();
    void keyTextStaysOffConsoleDiskAndScreen();
    void hostileNamesAndManyKeys();
    void rowsAreKeptAcrossChanges();
    void defaultTagFollowsTheKeyName_data();
    void defaultTagFollowsTheKeyName();
    void listKeepsAMarginOf16();
    void screenshots_data();
    void screenshots();
};

void TestAIConfigScreen::showsOnlyASpinnerWhileLoading() {
    ScreenFixture f;
    f.secureStore().setLatency(std::chrono::hours(1));
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    auto* scaffold = f.window()->findChild<PageScaffold*>();
    QVERIFY(scaffold);
    QCOMPARE(scaffold->state(), PageScaffold::State::loading);
    QVERIFY(!card(f, AIProvider::claude));
}

void TestAIConfigScreen::providerWithoutKeys() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    for (AIProvider provider : AIProvider::values()) {
        QTRY_VERIFY(card(f, provider));
        QVERIFY(shownInCard(f, provider, QStringLiteral("noKeysPanel")));
        QVERIFY(!shownInCard(f, provider, QStringLiteral("configuredTag")));
        QVERIFY(!shownInCard(f, provider, QStringLiteral("setDefaultProviderButton")));
    }
    QVERIFY(shownInCard(f, AIProvider::claude, QStringLiteral("activeTag")));
    QVERIFY(!shownInCard(f, AIProvider::gemini, QStringLiteral("activeTag")));
    QVERIFY(chipSelected(f, AIProvider::gemini, QStringLiteral("gemini-3.1-pro-preview")));

    // Chips select a model without any key.
    QVERIFY(clickInCard(f, AIProvider::gemini, QStringLiteral("modelChip_gemini-2.5-pro")));
    QTRY_COMPARE(record(f, AIProvider::gemini).selectedModel, QStringLiteral("gemini-2.5-pro"));
    QTRY_VERIFY(chipSelected(f, AIProvider::gemini, QStringLiteral("gemini-2.5-pro")));
    QVERIFY(!chipSelected(f, AIProvider::gemini, QStringLiteral("gemini-3.1-pro-preview")));
    QVERIFY(shownInCard(f, AIProvider::gemini, QStringLiteral("noKeysPanel")));
}

void TestAIConfigScreen::setDefaultMovesBothHighlights() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    addKey(f, AIProvider::openai, QStringLiteral("Work"), QStringLiteral("sk-proj-0123456789abcdef"));

    QTRY_VERIFY(shownInCard(f, AIProvider::openai, QStringLiteral("configuredTag")));
    QVERIFY(shownInCard(f, AIProvider::openai, QStringLiteral("setDefaultProviderButton")));
    QVERIFY(!shownInCard(f, AIProvider::claude, QStringLiteral("setDefaultProviderButton")));
    QVERIFY(tileSelected(f, AIProvider::claude));

    QVERIFY(clickInCard(f, AIProvider::openai, QStringLiteral("setDefaultProviderButton")));
    QTRY_COMPARE(store(f).state().activeProvider, AIProvider::openai);
    QTRY_VERIFY(shownInCard(f, AIProvider::openai, QStringLiteral("activeTag")));
    QVERIFY(!shownInCard(f, AIProvider::openai, QStringLiteral("setDefaultProviderButton")));
    QVERIFY(!shownInCard(f, AIProvider::claude, QStringLiteral("activeTag")));
    QVERIFY(tileSelected(f, AIProvider::openai));
    QVERIFY(!tileSelected(f, AIProvider::claude));

    // A tile makes even an unconfigured provider the active one.
    QVERIFY(f.click(QStringLiteral("providerTile_other")));
    QTRY_COMPARE(store(f).state().activeProvider, AIProvider::other);
    QTRY_VERIFY(tileSelected(f, AIProvider::other));
    QVERIFY(shownInCard(f, AIProvider::openai, QStringLiteral("setDefaultProviderButton")));
}

void TestAIConfigScreen::defaultTagFollowsTheKeyName_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::newRow("en") << "en" << "Work";
    QTest::newRow("ar") << "ar" << "Work";
    QTest::newRow("ar, Arabic name") << "ar" << "مفتاح العمل";
}

void TestAIConfigScreen::defaultTagFollowsTheKeyName() {
    QFETCH(QString, language);
    QFETCH(QString, name);
    ScreenFixture f;
    f.setLanguage(language);
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    addKey(f, AIProvider::claude, name, QStringLiteral("sk-ant-first-0123456789"));
    const QString id = record(f, AIProvider::claude).apiKeys.at(0).id;
    QTRY_VERIFY(rowIsDefault(f, id));
    QWidget* row = keyRow(f, id);
    auto* nameLabel = row->findChild<ElidedLabel*>(QStringLiteral("keyName"));
    auto* tag = row->findChild<QWidget*>(QStringLiteral("defaultKeyTag"));
    QTRY_VERIFY(nameLabel->isVisible() && tag->isVisible());
    const QRect nameBox(nameLabel->mapTo(row, QPoint()), nameLabel->size());
    const QRect tagBox(tag->mapTo(row, QPoint()), tag->size());
    // Beside the name in the reading direction, with a small gap, and the name shown whole.
    const int gap = language == u"ar" ? nameBox.left() - tagBox.right() : tagBox.left() - nameBox.right();
    QVERIFY2(gap > 0 && gap <= 12, qPrintable(QString::number(gap)));
    QVERIFY(!nameLabel->isElided());
}

void TestAIConfigScreen::listKeepsAMarginOf16() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    QWidget* header = f.find(QStringLiteral("aiConfigHeader"));
    auto* scroll = f.window()->findChild<PageScaffold*>()->scrollArea();
    QVERIFY(header && scroll);
    QTRY_VERIFY(header->isVisible());
    QWidget* content = scroll->widget();
    QWidget* column = header->parentWidget();
    QCOMPARE(header->mapTo(content, QPoint()).y(), 16);
    QCOMPARE(content->height() - column->geometry().bottom() - 1, 16);
    // At a width narrower than the column's limit, the sides too.
    f.window()->resize(420, f.window()->height());
    QTRY_COMPARE(column->geometry().left(), 16);
    QCOMPARE(content->width() - column->geometry().right() - 1, 16);
}

void TestAIConfigScreen::firstKeyIsDefaultAndDeletingItMovesTheTag() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));

    QVERIFY(clickInCard(f, AIProvider::claude, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(f.find(QStringLiteral("addKeyDialog")));
    fill(f, QStringLiteral("apiKeyField"), QStringLiteral("sk-ant-first-0123456789"));
    QVERIFY(f.click(QStringLiteral("addKeyConfirm")));
    QTRY_COMPARE(record(f, AIProvider::claude).apiKeys.size(), 1);
    const QString first = record(f, AIProvider::claude).apiKeys.at(0).id;
    QTRY_VERIFY(rowIsDefault(f, first));
    QCOMPARE(record(f, AIProvider::claude).apiKeys.at(0).name, QStringLiteral("Key 1"));
    QTRY_VERIFY(shownInCard(f, AIProvider::claude, QStringLiteral("configuredTag")));
    QVERIFY(!shownInCard(f, AIProvider::claude, QStringLiteral("noKeysPanel")));

    addKey(f, AIProvider::claude, QStringLiteral("B"), QStringLiteral("sk-ant-second-0123456789"));
    addKey(f, AIProvider::claude, QStringLiteral("C"), QStringLiteral("sk-ant-third-0123456789"));
    const QString second = record(f, AIProvider::claude).apiKeys.at(1).id;
    QTRY_VERIFY(keyRow(f, second));
    QVERIFY(rowIsDefault(f, first));
    QVERIFY(!rowIsDefault(f, second));
    // The default key has no set-default button.
    QVERIFY(!clickInRow(f, first, QStringLiteral("setDefaultKeyButton")));

    QVERIFY(clickInRow(f, first, QStringLiteral("deleteKeyButton")));
    QTRY_VERIFY(f.find(QStringLiteral("deleteKeyDialog")));
    QVERIFY(f.textOf(QStringLiteral("dialogText")).contains(QStringLiteral("\"Key 1\"")));
    QVERIFY(f.click(QStringLiteral("deleteKeyConfirm")));
    QTRY_VERIFY(!keyRow(f, first));
    QTRY_VERIFY(rowIsDefault(f, second));

    // Set Default on a row moves the tag.
    const QString third = record(f, AIProvider::claude).apiKeys.at(1).id;
    QVERIFY(clickInRow(f, third, QStringLiteral("setDefaultKeyButton")));
    QTRY_VERIFY(rowIsDefault(f, third));
    QVERIFY(!rowIsDefault(f, second));
}

void TestAIConfigScreen::returnInTheDeleteDialogKeepsTheKey() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    addKey(f, AIProvider::openai, QStringLiteral("Work"), QStringLiteral("sk-proj-return-0123456789"));
    const QString keyId = record(f, AIProvider::openai).apiKeys.at(0).id;
    QTRY_VERIFY(keyRow(f, keyId));
    QVERIFY(clickInRow(f, keyId, QStringLiteral("deleteKeyButton")));
    QTRY_VERIFY(f.find(QStringLiteral("deleteKeyDialog")));
    // Cancel is the default of a deletion: Return closes the dialog and keeps the key.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("deleteKeyCancel"));
    QTest::keyClick(focused, Qt::Key_Return);
    QTRY_VERIFY(!f.find(QStringLiteral("deleteKeyDialog")));
    QCOMPARE(record(f, AIProvider::openai).apiKeys.size(), 1);
    QVERIFY(keyRow(f, keyId));
}

void TestAIConfigScreen::addDialogProposesTheNextName_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("none") << 0 << 0 << QStringLiteral("Key 1");
    QTest::newRow("two") << 2 << 0 << QStringLiteral("Key 3");
    QTest::newRow("three, one deleted") << 3 << 1 << QStringLiteral("Key 3");
}

void TestAIConfigScreen::addDialogProposesTheNextName() {
    QFETCH(int, keys);
    QFETCH(int, deleted);
    QFETCH(QString, proposed);
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    for (int i = 0; i < keys; ++i)
        addKey(f, AIProvider::claude, QStringLiteral("Key %1").arg(i + 1),
               QStringLiteral("sk-ant-%1-0123456789").arg(i));
    for (int i = 0; i < deleted; ++i)
        TaskWait::waitFor(store(f).removeApiKey(AIProvider::claude, record(f, AIProvider::claude).apiKeys.at(0).id));

    QVERIFY(clickInCard(f, AIProvider::claude, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(field(f, QStringLiteral("keyNameField")));
    QCOMPARE(field(f, QStringLiteral("keyNameField"))->text(), proposed);
    QCOMPARE(field(f, QStringLiteral("apiKeyField"))->text(), QString());
    QCOMPARE(field(f, QStringLiteral("apiKeyField"))->placeholderText(), QStringLiteral("sk-ant-..."));
}

void TestAIConfigScreen::addDialogNeedsNameAndKey_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("added");
    QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("xai-0123456789abc") << false;
    QTest::newRow("blank key") << QStringLiteral("Work") << QStringLiteral("    ") << false;
    QTest::newRow("both empty") << QString() << QString() << false;
    QTest::newRow("trimmed") << QStringLiteral("  Work  ") << QStringLiteral("  xai-0123456789abc ") << true;
}

void TestAIConfigScreen::addDialogNeedsNameAndKey() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(bool, added);
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    QVERIFY(clickInCard(f, AIProvider::other, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(field(f, QStringLiteral("keyNameField")));
    field(f, QStringLiteral("keyNameField"))->clear();
    if (!name.isEmpty())
        fill(f, QStringLiteral("keyNameField"), name);
    if (!key.isEmpty())
        fill(f, QStringLiteral("apiKeyField"), key);
    QVERIFY(f.click(QStringLiteral("addKeyConfirm")));

    if (added) {
        QTRY_COMPARE(record(f, AIProvider::other).apiKeys.size(), 1);
        QCOMPARE(record(f, AIProvider::other).apiKeys.at(0).name, QStringLiteral("Work"));
        QCOMPARE(record(f, AIProvider::other).apiKeys.at(0).key, QStringLiteral("xai-0123456789abc"));
        QTRY_VERIFY(!f.find(QStringLiteral("addKeyDialog")));
    } else {
        // Nothing happens: the dialog stays, with what was typed.
        QVERIFY(f.find(QStringLiteral("addKeyDialog")));
        QCOMPARE(field(f, QStringLiteral("apiKeyField"))->text(), key);
        QCOMPARE(record(f, AIProvider::other).apiKeys.size(), 0);
        // Cancel closes it and adds nothing.
        QVERIFY(f.click(QStringLiteral("addKeyCancel")));
        QTRY_VERIFY(!f.find(QStringLiteral("addKeyDialog")));
        QCOMPARE(record(f, AIProvider::other).apiKeys.size(), 0);
    }
}

void TestAIConfigScreen::returnAddsAndEscapeCancels() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    QVERIFY(clickInCard(f, AIProvider::claude, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(field(f, QStringLiteral("apiKeyField")));
    QTest::keyClicks(field(f, QStringLiteral("apiKeyField")), QStringLiteral("sk-ant-0123456789abc"));
    QTest::keyClick(field(f, QStringLiteral("apiKeyField")), Qt::Key_Escape);
    QTRY_VERIFY(!f.find(QStringLiteral("addKeyDialog")));
    QCOMPARE(record(f, AIProvider::claude).apiKeys.size(), 0);

    QVERIFY(clickInCard(f, AIProvider::claude, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(field(f, QStringLiteral("apiKeyField")));
    QTest::keyClicks(field(f, QStringLiteral("apiKeyField")), QStringLiteral("sk-ant-0123456789abc"));
    QTest::keyClick(field(f, QStringLiteral("apiKeyField")), Qt::Key_Return);
    QTRY_COMPARE(record(f, AIProvider::claude).apiKeys.size(), 1);
    QTRY_VERIFY(!f.find(QStringLiteral("addKeyDialog")));
}

void TestAIConfigScreen::editChangesOnlyWhatChanged_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedKey");
    const QString oldKey = QStringLiteral("AIzaSyOld-0123456789");
    QTest::newRow("name only") << QStringLiteral(" Team ") << QString() << QStringLiteral("Team") << oldKey;
    QTest::newRow("key only") << QString() << QStringLiteral("AIzaSyNew-0123456789 ") << QStringLiteral("Old")
                              << QStringLiteral("AIzaSyNew-0123456789");
    QTest::newRow("both") << QStringLiteral("Team") << QStringLiteral("AIzaSyNew-0123456789") << QStringLiteral("Team")
                          << QStringLiteral("AIzaSyNew-0123456789");
    QTest::newRow("neither") << QString() << QString() << QStringLiteral("Old") << oldKey;
}

void TestAIConfigScreen::editChangesOnlyWhatChanged() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, storedName);
    QFETCH(QString, storedKey);
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    addKey(f, AIProvider::gemini, QStringLiteral("Old"), QStringLiteral("AIzaSyOld-0123456789"));
    const ApiKeyEntry before = record(f, AIProvider::gemini).apiKeys.at(0);
    QTRY_VERIFY(keyRow(f, before.id));

    QVERIFY(clickInRow(f, before.id, QStringLiteral("editKeyButton")));
    QTRY_VERIFY(f.find(QStringLiteral("editKeyDialog")));
    QCOMPARE(field(f, QStringLiteral("keyNameField"))->text(), QStringLiteral("Old"));
    QCOMPARE(field(f, QStringLiteral("apiKeyField"))->text(), before.key);
    if (!name.isEmpty())
        fill(f, QStringLiteral("keyNameField"), name);
    if (!key.isEmpty())
        fill(f, QStringLiteral("apiKeyField"), key);
    QVERIFY(f.click(QStringLiteral("saveKeyConfirm")));
    QTRY_VERIFY(!f.find(QStringLiteral("editKeyDialog")));

    QTRY_COMPARE(record(f, AIProvider::gemini).apiKeys.at(0).name, storedName);
    QTRY_COMPARE(record(f, AIProvider::gemini).apiKeys.at(0).key, storedKey);
    QCOMPARE(record(f, AIProvider::gemini).apiKeys.at(0).id, before.id);
    QCOMPARE(record(f, AIProvider::gemini).apiKeys.size(), 1);
}

void TestAIConfigScreen::editStartsHiddenAndTheEyeReveals() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    addKey(f, AIProvider::claude, QStringLiteral("A"), kKey);
    const QString id = record(f, AIProvider::claude).apiKeys.at(0).id;
    QTRY_VERIFY(keyRow(f, id));
    for (int opening = 0; opening < 2; ++opening) {
        QVERIFY(clickInRow(f, id, QStringLiteral("editKeyButton")));
        QTRY_VERIFY(field(f, QStringLiteral("apiKeyField")));
        QCOMPARE(field(f, QStringLiteral("apiKeyField"))->echoMode(), QLineEdit::Password);
        auto* textField = f.find<TextField>(QStringLiteral("apiKeyField"));
        QAbstractButton* eye = textField->revealButton();
        QVERIFY(eye);
        QVERIFY(!eye->accessibleName().isEmpty() || !eye->toolTip().isEmpty());
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(field(f, QStringLiteral("apiKeyField"))->echoMode(), QLineEdit::Normal);
        QVERIFY(f.click(QStringLiteral("editKeyCancel")));
        QTRY_VERIFY(!f.find(QStringLiteral("editKeyDialog")));
    }
}

void TestAIConfigScreen::shortKeysAreMasked_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("12") << QStringLiteral("sk-ant-12345") << QStringLiteral("****");
    QTest::newRow("13") << QStringLiteral("sk-ant-123456") << QStringLiteral("sk-a...3456");
}

void TestAIConfigScreen::shortKeysAreMasked() {
    QFETCH(QString, key);
    QFETCH(QString, shown);
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    addKey(f, AIProvider::claude, QStringLiteral("A"), key);
    const QString id = record(f, AIProvider::claude).apiKeys.at(0).id;
    QTRY_VERIFY(keyRow(f, id));
    auto* masked = keyRow(f, id)->findChild<QLabel*>(QStringLiteral("maskedKey"));
    QVERIFY(masked);
    QCOMPARE(masked->text(), shown);
}

void TestAIConfigScreen::unknownStoredModelSelectsNoChip() {
    ScreenFixture f;
    f.preferences().setString(QStringLiteral("ai_config_openai_model"), QStringLiteral("gpt-from-the-future"));
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    QTRY_COMPARE(record(f, AIProvider::openai).selectedModel, QStringLiteral("gpt-from-the-future"));
    for (const AIModelOption& option : ModelsByProvider::of(AIProvider::openai))
        QVERIFY2(!chipSelected(f, AIProvider::openai, option.id), qPrintable(option.id));
    QVERIFY(chipSelected(f, AIProvider::claude, QStringLiteral("claude-opus-4.6")));
}

void TestAIConfigScreen::typingSurvivesAStoreChange() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    QVERIFY(clickInCard(f, AIProvider::claude, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(field(f, QStringLiteral("apiKeyField")));
    QLineEdit* edit = field(f, QStringLiteral("apiKeyField"));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("sk-ant-abcdef"));
    edit->setCursorPosition(4);
    QTRY_VERIFY(edit->hasFocus());

    // The store publishes changes while the user types: a key of another provider, a model.
    addKey(f, AIProvider::openai, QStringLiteral("W"), QStringLiteral("sk-proj-0123456789abcdef"));
    TaskWait::waitFor(store(f).setSelectedModel(AIProvider::claude, QStringLiteral("claude-haiku-4.5")));
    QTRY_VERIFY(chipSelected(f, AIProvider::claude, QStringLiteral("claude-haiku-4.5")));

    QCOMPARE(field(f, QStringLiteral("apiKeyField")), edit);
    QCOMPARE(edit->text(), QStringLiteral("sk-ant-abcdef"));
    QCOMPARE(edit->cursorPosition(), 4);
    QVERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("X"));
    QCOMPARE(edit->text(), QStringLiteral("sk-aXnt-abcdef"));
}

void TestAIConfigScreen::keyTextStaysOffConsoleDiskAndScreen() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    QVERIFY(clickInCard(f, AIProvider::claude, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(field(f, QStringLiteral("apiKeyField")));
    fill(f, QStringLiteral("apiKeyField"), kKey);
    QVERIFY(f.click(QStringLiteral("addKeyConfirm")));
    QTRY_COMPARE(record(f, AIProvider::claude).apiKeys.size(), 1);
    QTRY_VERIFY(!f.find(QStringLiteral("addKeyDialog")));

    for (const QString& line : f.console().lines())
        QVERIFY2(!line.contains(QStringLiteral("marker-7f3a9c")), qPrintable(line));
    QVERIFY(!f.preferencesFileBytes().contains("marker-7f3a9c"));
    // Nothing on screen shows it.
    for (const QLabel* label : f.window()->findChildren<QLabel*>()) {
        if (label->isVisible())
            QVERIFY2(!label->text().contains(QStringLiteral("marker")), qPrintable(label->objectName()));
    }
    for (const QLineEdit* edit : f.window()->findChildren<QLineEdit*>()) {
        if (edit->isVisible())
            QVERIFY(!edit->text().contains(QStringLiteral("marker")));
    }
    QVERIFY(f.screenshot(QStringLiteral("key-added")));
}

void TestAIConfigScreen::hostileNamesAndManyKeys() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    const QString markup = QStringLiteral("<b>Bold</b><img src=\"https://example.invalid/x.png\">");
    const QString rightToLeft = QStringLiteral("מפתח עבודה \u202Eabc");
    const QString longName = QString(500, QLatin1Char('W'));
    addKey(f, AIProvider::claude, markup, QStringLiteral("sk-ant-0123456789abcdef"));
    addKey(f, AIProvider::claude, rightToLeft, QStringLiteral("sk-ant-0123456789abcdeg"));
    addKey(f, AIProvider::claude, longName, QStringLiteral("sk-ant-0123456789abcdeh"));
    for (int i = 0; i < 200; ++i)
        addKey(f, AIProvider::openai, QStringLiteral("Key %1").arg(i), QStringLiteral("sk-proj-%1-0123456789").arg(i));
    const QList<ApiKeyEntry> keys = record(f, AIProvider::claude).apiKeys;
    QTRY_VERIFY(keyRow(f, record(f, AIProvider::openai).apiKeys.last().id));

    auto* markupName = keyRow(f, keys.at(0).id)->findChild<ElidedLabel*>(QStringLiteral("keyName"));
    QVERIFY(markupName);
    QCOMPARE(markupName->fullText(), markup);
    QCOMPARE(markupName->textFormat(), Qt::PlainText);

    // The long name is cut to its row; the row stays inside the card.
    QWidget* longRow = keyRow(f, keys.at(2).id);
    auto* longLabel = longRow->findChild<ElidedLabel*>(QStringLiteral("keyName"));
    QVERIFY(longLabel->width() <= longRow->width());
    QVERIFY(longRow->width() <= card(f, AIProvider::claude)->width());
    QVERIFY(card(f, AIProvider::claude)->width() <= f.window()->width());

    // The page scrolls to the end of 200 rows.
    QScrollArea* scroll = f.window()->findChild<PageScaffold*>()->scrollArea();
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 200 * 30);
    QWheelEvent wheel(QPointF(100, 300), scroll->viewport()->mapToGlobal(QPointF(100, 300)), {}, {0, -120},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    QVERIFY(f.screenshot(QStringLiteral("hostile")));
}

void TestAIConfigScreen::rowsAreKeptAcrossChanges() {
    ScreenFixture f;
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    addKey(f, AIProvider::claude, QStringLiteral("A"), QStringLiteral("sk-ant-0123456789aaaa"));
    addKey(f, AIProvider::claude, QStringLiteral("B"), QStringLiteral("sk-ant-0123456789bbbb"));
    const QString a = record(f, AIProvider::claude).apiKeys.at(0).id;
    const QString b = record(f, AIProvider::claude).apiKeys.at(1).id;
    QTRY_VERIFY(keyRow(f, b));
    QPointer<QWidget> rowA = keyRow(f, a);
    QPointer<QWidget> rowB = keyRow(f, b);
    QPointer<QWidget> claudeCard = card(f, AIProvider::claude);

    TaskWait::waitFor(store(f).renameApiKey(AIProvider::claude, b, QStringLiteral("B2")));
    TaskWait::waitFor(store(f).setDefaultApiKey(AIProvider::claude, b));
    store(f).setActiveProvider(AIProvider::gemini);
    QTRY_VERIFY(rowIsDefault(f, b));
    QCOMPARE(rowB->findChild<ElidedLabel*>(QStringLiteral("keyName"))->fullText(), QStringLiteral("B2"));
    QCOMPARE(keyRow(f, a), rowA.data());
    QCOMPARE(keyRow(f, b), rowB.data());
    QCOMPARE(card(f, AIProvider::claude), claudeCard.data());

    TaskWait::waitFor(store(f).removeApiKey(AIProvider::claude, a));
    QTRY_VERIFY(rowA.isNull() || !rowA->isVisible());
    QCOMPARE(keyRow(f, b), rowB.data());
}

void TestAIConfigScreen::screenshots_data() {
    QTest::addColumn<QString>("language");
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestAIConfigScreen::screenshots() {
    QFETCH(QString, language);
    ScreenFixture f;
    f.setLanguage(language);
    QVERIFY(f.show(new AIConfigScreen(f.scope())));
    QTRY_VERIFY(loaded(f));
    QVERIFY(f.screenshot(QStringLiteral("empty")));

    addKey(f, AIProvider::claude, QStringLiteral("Work"), QStringLiteral("sk-ant-api03-0123456789abcdef"));
    addKey(f, AIProvider::claude, QStringLiteral("Personal"), QStringLiteral("sk-ant-api03-fedcba9876543210"));
    addKey(f, AIProvider::openai, QStringLiteral("Team"), QStringLiteral("sk-proj-0123456789abcdef"));
    QTRY_VERIFY(shownInCard(f, AIProvider::openai, QStringLiteral("configuredTag")));
    QVERIFY(f.screenshot(QStringLiteral("two-configured")));

    QVERIFY(clickInCard(f, AIProvider::claude, QStringLiteral("addKeyButton")));
    QTRY_VERIFY(f.find(QStringLiteral("addKeyDialog")));
    QVERIFY(f.screenshot(QStringLiteral("add-dialog")));
    QVERIFY(f.click(QStringLiteral("addKeyCancel")));
    QTRY_VERIFY(!f.find(QStringLiteral("addKeyDialog")));

    const QString id = record(f, AIProvider::claude).apiKeys.at(0).id;
    QVERIFY(clickInRow(f, id, QStringLiteral("editKeyButton")));
    QTRY_VERIFY(f.find(QStringLiteral("editKeyDialog")));
    QVERIFY(f.screenshot(QStringLiteral("edit-dialog")));
    QVERIFY(f.click(QStringLiteral("editKeyCancel")));
    QTRY_VERIFY(!f.find(QStringLiteral("editKeyDialog")));

    QVERIFY(clickInRow(f, id, QStringLiteral("deleteKeyButton")));
    QTRY_VERIFY(f.find(QStringLiteral("deleteKeyDialog")));
    QVERIFY(f.screenshot(QStringLiteral("delete-dialog")));
}

QTEST_MAIN(TestAIConfigScreen)
#include "tst_ai_config_screen.moc"
