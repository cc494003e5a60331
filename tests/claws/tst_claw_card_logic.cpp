/*
 * Checks the functions and state behind the claw card without drawing any widget: provider
 * branding, whether the provisioning body shows, address rows, gateway token URLs, duration text,
 * log marks and items, the status table, the model picker's steps and the two summary-card looks.
 * Helpers build Claw and ProvisionProgress from Json, an English localization, named API keys and
 * AI config states, so each test states only the fields it varies. Runs under QTEST_GUILESS_MAIN
 * because nothing is drawn.
 */
#include <QTest>

#include "core/l10n/app_localizations.h"
#include "models/hosting_suffixes.h"
#include "screens/claws/summary_card_looks.h"
#include "widgets/claw_card_logic.h"
#include "widgets/model_picker_state.h"
#include "widgets/status_badge.h"

using namespace ClawCardLogic;

namespace {

// Fills in the id "c1" when the item has none, so each test sets only the fields it varies.
Claw claw(Json item) {
    if (!item.contains("id"))
        item["id"] = "c1";
    return Claw::fromJson(item);
}

ProvisionProgress progress(Json data) {
    return ProvisionProgress::fromJson(data);
}

AppLocalizations english() {
    return AppLocalizations(AppLocale{QStringLiteral("en"), std::nullopt});
}

// The secret is built from the id, so each key's value differs. The id is set after create so the
// picker tests can refer to keys as "k1" and "k2".
ApiKeyEntry key(const QString& id, const QString& name) {
    ApiKeyEntry entry = ApiKeyEntry::create(name, QStringLiteral("sk-secret-") + id + QStringLiteral("-0123456789"));
    entry.id = id;
    return entry;
}

// Each record is moved into the state's configs with put, alongside the active provider.
AIConfigState aiState(AIProvider active, QList<AIProviderConfig> records) {
    AIConfigState state;
    state.activeProvider = active;
    for (AIProviderConfig& record : records)
        state.configs.put(std::move(record));
    return state;
}

// Starts from the empty config for the provider and fills in only the keys, the default key id and
// the selected model.
AIProviderConfig record(AIProvider provider, QList<ApiKeyEntry> keys, std::optional<QString> defaultKey,
                        QString model) {
    AIProviderConfig config = AIProviderConfig::empty(provider);
    config.apiKeys = std::move(keys);
    config.defaultApiKeyId = std::move(defaultKey);
    config.selectedModel = std::move(model);
    return config;
}

} // namespace

class TestClawCardLogic final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void providerBrand_data();
    void providerBrand();
    void provisioningBody_data();
    void provisioningBody();
    void addressRows_data();
    void addressRows();
    void gatewayToken_data();
    void gatewayToken();
    void duration_data();
    void duration();
    void levelMarks_data();
    void levelMarks();
    void logItemsFromEntriesOrLines();
    void statusTable_data();
    void statusTable();
    void pickerOneKeyStoresThatKey();
    void pickerTwoKeysMarksTheDefault();
    void pickerDefaultNamingNoKeyMarksNothing();
    void pickerGlobalRowAndUnknownModel();
    void aiSummary_data();
    void aiSummary();
    void storageSummary_data();
    void storageSummary();
};

// Provider names match exactly and with case: a capitalised known name, an unknown word or a
// 1000-character string all get one shared fallback colour and the logo of the first row.
void TestClawCardLogic::providerBrand_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<uint>("color");
    QTest::addColumn<QString>("logo");
    QTest::newRow("hetzner") << "hetzner" << 0xFFDC2626u << "assets/images/providers/hetzner.svg";
    QTest::newRow("contabo") << "contabo" << 0xFF1D4ED8u << "assets/images/providers/contabo.svg";
    QTest::newRow("vercel") << "vercel-sandbox" << 0xFF27272Au << "assets/images/providers/vercel.svg";
    QTest::newRow("cloudflare") << "cloudflare-containers" << 0xFFF48120u << "assets/images/providers/cloudflare.svg";
    QTest::newRow("unknown") << "nimbus" << 0xFF6366F1u << "assets/images/providers/hetzner.svg";
    QTest::newRow("case matters") << "Hetzner" << 0xFF6366F1u << "assets/images/providers/hetzner.svg";
    QTest::newRow("1000 characters") << QString(1000, QLatin1Char('x')) << 0xFF6366F1u
                                     << "assets/images/providers/hetzner.svg";
}

void TestClawCardLogic::providerBrand() {
    QFETCH(QString, provider);
    QFETCH(uint, color);
    QFETCH(QString, logo);
    QCOMPARE(providerColor(provider).rgba(), QRgb(color));
    QCOMPARE(providerLogoAsset(provider), logo);
}

// Configuring always shows the provisioning body, whatever the report says. Running shows it only
// while a report is under way, neither complete nor failed.
void TestClawCardLogic::provisioningBody_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("report"); // 0 none, 1 running, 2 complete, 3 failed
    QTest::addColumn<bool>("provisioning");
    QTest::newRow("configuring, no report") << "configuring" << 0 << true;
    QTest::newRow("configuring, complete report") << "configuring" << 2 << true;
    QTest::newRow("configuring, failed report") << "configuring" << 3 << true;
    QTest::newRow("running, failed report") << "running" << 3 << false;
    QTest::newRow("running, report under way") << "running" << 1 << true;
    QTest::newRow("stopped, no report") << "stopped" << 0 << false;
}

// No report is built for code 0, so the function sees nullopt.
void TestClawCardLogic::provisioningBody() {
    QFETCH(QString, status);
    QFETCH(int, report);
    QFETCH(bool, provisioning);
    std::optional<ProvisionProgress> shown;
    if (report > 0)
        shown = progress(Json{{"percentComplete", 40}, {"isComplete", report == 2}, {"isFailed", report == 3}});
    QCOMPARE(isProvisioning(claw(Json{{"status", status.toStdString()}}), shown), provisioning);
}

// The railway and render hosts end with the suffixes HostingSuffixes gives for those names. A bare
// IPv4 address with a subdomain shows the subdomain under the domain but opens https on the
// address at port 18789. A railway host with a subdomain gets two rows, the subdomain one flagged
// and the provider host after it. A render host ignores the subdomain, and a plain host without
// one opens over http.
void TestClawCardLogic::addressRows_data() {
    const QString domain = QStringLiteral("claws.example");
    const QString railway = QStringLiteral("app.") + HostingSuffixes::suffixOf(QStringLiteral("railway"));
    const QString render = QStringLiteral("svc.") + HostingSuffixes::suffixOf(QStringLiteral("render"));
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("subdomain");
    QTest::addColumn<QList<AddressRow>>("rows");
    QTest::newRow("no address") << QString() << "abc" << QList<AddressRow>{};
    QTest::newRow("bare IPv4 with subdomain")
        << "1.2.3.4"
        << "abc" << QList<AddressRow>{{QString(), "abc." + domain, "https://1.2.3.4:18789", false}};
    QTest::newRow("railway host with subdomain")
        << railway << "abc"
        << QList<AddressRow>{{"Marrowby", "abc." + domain, "https://abc." + domain, true},
                             {"Provider", railway, "https://" + railway, false}};
    QTest::newRow("render host with subdomain")
        << render << "abc" << QList<AddressRow>{{QString(), render, "https://" + render, false}};
    QTest::newRow("plain host, no subdomain")
        << "box.example.org" << QString()
        << QList<AddressRow>{{QString(), "box.example.org", "http://box.example.org", false}};
    QTest::newRow("plain host with subdomain")
        << "box.example.org"
        << "abc" << QList<AddressRow>{{QString(), "abc." + domain, "https://abc." + domain, false}};
    QTest::newRow("railway host without subdomain")
        << railway << QString() << QList<AddressRow>{{QString(), railway, "https://" + railway, false}};
}

// Only the fields a row gives are added, so a missing ip or subdomain is absent from the Json
// rather than an empty string.
void TestClawCardLogic::addressRows() {
    QFETCH(QString, ip);
    QFETCH(QString, subdomain);
    QFETCH(QList<AddressRow>, rows);
    Json item = Json::object();
    if (!ip.isEmpty())
        item["ip"] = ip.toStdString();
    if (!subdomain.isEmpty())
        item["subdomain"] = subdomain.toStdString();
    QCOMPARE(ClawCardLogic::addressRows(claw(item), QStringLiteral("claws.example")), rows);
}

// An absent or empty token leaves the URL as it is. A token is added as a query value, after "&"
// when a query already exists. Reserved characters are percent-encoded: a space becomes %20, "&"
// %26, "=" %3D, "/" %2F and "+" %2B.
void TestClawCardLogic::gatewayToken_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<QString>("opened");
    QTest::newRow("no token") << "https://a.example" << std::optional<QString>() << "https://a.example";
    QTest::newRow("empty token") << "https://a.example" << std::optional<QString>(QString()) << "https://a.example";
    QTest::newRow("first query value") << "https://a.example" << std::optional<QString>("t0k")
                                       << "https://a.example?token=t0k";
    QTest::newRow("already has a query") << "https://a.example/?x=1" << std::optional<QString>("t0k")
                                         << "https://a.example/?x=1&token=t0k";
    QTest::newRow("percent-encoded") << "https://a.example" << std::optional<QString>("a b&c=d/+")
                                     << "https://a.example?token=a%20b%26c%3Dd%2F%2B";
}

void TestClawCardLogic::gatewayToken() {
    QFETCH(QString, url);
    QFETCH(std::optional<QString>, token);
    QFETCH(QString, opened);
    QCOMPARE(withGatewayToken(url, token), opened);
}

// Minutes never roll over into hours: 3725 seconds is 62 min 5 sec. Both -30 and -90 are expected
// to read "30 sec".
void TestClawCardLogic::duration_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59") << qint64(59) << "59 sec";
    QTest::newRow("60") << qint64(60) << "1 min 0 sec";
    QTest::newRow("61") << qint64(61) << "1 min 1 sec";
    QTest::newRow("no hours") << qint64(3725) << "62 min 5 sec";
    QTest::newRow("-30") << qint64(-30) << "30 sec";
    QTest::newRow("-90") << qint64(-90) << "30 sec";
}

void TestClawCardLogic::duration() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // formatDuration takes milliseconds, hence the factor of 1000.
    QCOMPARE(formatDuration(seconds * 1000, english()), text);
}

// Levels match exactly and with case, so "Warning" falls back to the 📝 mark like "info". The
// warning mark carries the emoji variation selector U+FE0F.
void TestClawCardLogic::levelMarks_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("mark");
    QTest::newRow("step") << "step" << QStringLiteral("🚀");
    QTest::newRow("success") << "success" << QStringLiteral("✅");
    QTest::newRow("error") << "error" << QStringLiteral("❌");
    QTest::newRow("warning") << "warning" << QStringLiteral("\u26A0\uFE0F");
    QTest::newRow("Warning is another word") << "Warning" << QStringLiteral("📝");
    QTest::newRow("info") << "info" << QStringLiteral("📝");
}

void TestClawCardLogic::levelMarks() {
    QFETCH(QString, level);
    QFETCH(QString, mark);
    QCOMPARE(levelMark(level), mark);
}

// Raw text is split on newlines, trimmed and stripped of blank lines, with no mark. Entries, when
// present, replace the raw text, and their message is kept as given, tags included.
void TestClawCardLogic::logItemsFromEntriesOrLines() {
    QCOMPARE(logItems(progress(Json{{"logs", "first\n\n  second  \n"}})),
             (QList<LogItem>{{QString(), "first"}, {QString(), "second"}}));
    // Entries win over the raw text.
    const QList<LogItem> items = logItems(progress(Json{
        {"logs", "ignored"},
        {"logEntries", Json::array({Json{{"level", "step"}, {"message", "<b>Boot</b>"}}})},
    }));
    QCOMPARE(items, (QList<LogItem>{{QStringLiteral("🚀"), "<b>Boot</b>"}}));
    // Text made only of spaces and newlines yields no items.
    QVERIFY(logItems(progress(Json{{"logs", " \n\n"}})).isEmpty());
}

// The background has the same RGB as the colour with alpha 0x1A. An unknown word, even one never
// seen, gets stopped's colours and no pulse.
void TestClawCardLogic::statusTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("color");
    QTest::addColumn<uint>("background");
    QTest::addColumn<bool>("pulse");
    QTest::newRow("running") << "running" << 0xFF4CAF50u << 0x1A4CAF50u << true;
    QTest::newRow("configuring") << "configuring" << 0xFFFF9800u << 0x1AFF9800u << true;
    QTest::newRow("stopped") << "stopped" << 0xFF8E8E93u << 0x1A8E8E93u << false;
    QTest::newRow("error") << "error" << 0xFFEF5350u << 0x1AEF5350u << false;
    QTest::newRow("unknown") << "unknown" << 0xFF8E8E93u << 0x1A8E8E93u << false;
    QTest::newRow("never seen") << "deleted" << 0xFF8E8E93u << 0x1A8E8E93u << false;
}

void TestClawCardLogic::statusTable() {
    QFETCH(QString, name);
    QFETCH(uint, color);
    QFETCH(uint, background);
    QFETCH(bool, pulse);
    const StatusConfig config = statusConfigFor(name);
    QCOMPARE(config.color.rgba(), QRgb(color));
    QCOMPARE(config.background.rgba(), QRgb(background));
    QCOMPARE(config.pulse, pulse);
}

// The provider list holds only openai, the one provider with a record, even though claude is
// active. With a single key, selectModel returns a choice at once, using that key and skipping the
// key step.
void TestClawCardLogic::pickerOneKeyStoresThatKey() {
    ModelPickerState picker(
        aiState(AIProvider::claude, {record(AIProvider::openai, {key("k1", "Work")}, std::nullopt, "gpt-5.4")}),
        std::nullopt);
    QCOMPARE(picker.providers(), QList<AIProvider>{AIProvider::openai});
    const std::optional<ModelPickerState::Choice> choice = picker.selectModel(AIProvider::openai, "gpt-5.4");
    QVERIFY(choice);
    QCOMPARE(choice->keyId, std::optional<QString>("k1"));
    QVERIFY(!picker.showKeySelection());
}

// With two keys, selectModel returns nothing and opens key selection. The preselected key is the
// provider's default, k2, not the assignment's k1. Picking k1 and confirming gives the choice, and
// going back clears the pending provider, model and key.
void TestClawCardLogic::pickerTwoKeysMarksTheDefault() {
    ModelPickerState picker(aiState(AIProvider::claude, {record(AIProvider::claude, {key("k1", "A"), key("k2", "B")},
                                                                QStringLiteral("k2"), "claude-opus-4.6")}),
                            ClawModelAssignment{AIProvider::claude, "claude-opus-4.6", QStringLiteral("k1")});
    QVERIFY(!picker.selectModel(AIProvider::claude, "claude-opus-4.6"));
    QVERIFY(picker.showKeySelection());
    QCOMPARE(picker.selectedKeyId(), std::optional<QString>("k2"));
    QVERIFY(picker.canConfirm());
    picker.selectKey("k1");
    const std::optional<ModelPickerState::Choice> choice = picker.confirmKeySelection();
    QVERIFY(choice);
    QCOMPARE(choice->keyId, std::optional<QString>("k1"));
    QCOMPARE(choice->modelId, QStringLiteral("claude-opus-4.6"));
    picker.backToModelSelection();
    QVERIFY(!picker.showKeySelection());
    QVERIFY(!picker.pendingProvider() && !picker.pendingModelId() && !picker.selectedKeyId());
}

// The default key id "gone" names no key: selectedKeyId still reports it, but no row shows marked
// and confirming is refused until a real key is picked. A model id missing from the table still
// goes through, named by its id.
void TestClawCardLogic::pickerDefaultNamingNoKeyMarksNothing() {
    ModelPickerState picker(aiState(AIProvider::gemini, {record(AIProvider::gemini, {key("k1", "A"), key("k2", "B")},
                                                                QStringLiteral("gone"), "x")}),
                            std::nullopt);
    QVERIFY(!picker.selectModel(AIProvider::gemini, "not-in-table"));
    QCOMPARE(picker.selectedKeyId(), std::optional<QString>("gone"));
    // The default names no key: no row shows marked.
    bool marked = false;
    for (const ApiKeyEntry& entry : picker.pendingKeys())
        marked = marked || entry.id == *picker.selectedKeyId();
    QVERIFY(!marked);
    QVERIFY(!picker.canConfirm());
    QVERIFY(!picker.confirmKeySelection());
    picker.selectKey("k1");
    QVERIFY(picker.canConfirm());
    QCOMPARE(picker.pendingModelName(), QStringLiteral("not-in-table"));
}

// With no records, the global row is used and the subtitle ends with an empty model. An assignment
// to a model outside the table is not global, the subtitle comes from the global config, and no
// listed model shows as selected.
void TestClawCardLogic::pickerGlobalRowAndUnknownModel() {
    ModelPickerState global(aiState(AIProvider::openai, {}), std::nullopt);
    QVERIFY(global.usesGlobal());
    QCOMPARE(global.globalSubtitle(), QStringLiteral("GPT · "));

    ModelPickerState custom(
        aiState(AIProvider::openai, {record(AIProvider::openai, {key("k1", "A")}, std::nullopt, "gpt-5.4")}),
        ClawModelAssignment{AIProvider::openai, "retired-model", std::nullopt});
    QVERIFY(!custom.usesGlobal());
    QCOMPARE(custom.globalSubtitle(), QStringLiteral("GPT · gpt-5.4"));
    for (const AIModelOption& option : ModelsByProvider::of(AIProvider::openai))
        QVERIFY(!custom.isSelected(AIProvider::openai, option.id));
}

// A missing record, key or model each give the same prompt, warning colour and warning icon. A
// configured provider shows its label and model in the provider's colour.
void TestClawCardLogic::aiSummary_data() {
    QTest::addColumn<AIConfigState>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<uint>("statusColor");
    QTest::addColumn<bool>("warning");
    QTest::newRow("no record") << aiState(AIProvider::claude, {}) << "Tap to configure AI models" << 0xFFFFC107u
                               << true;
    QTest::newRow("no key") << aiState(AIProvider::claude, {record(AIProvider::claude, {}, std::nullopt, "m")})
                            << "Tap to configure AI models" << 0xFFFFC107u << true;
    QTest::newRow("no model") << aiState(AIProvider::claude,
                                         {record(AIProvider::claude, {key("k", "A")}, std::nullopt, QString())})
                              << "Tap to configure AI models" << 0xFFFFC107u << true;
    QTest::newRow("openai configured") << aiState(AIProvider::openai, {record(AIProvider::openai, {key("k", "A")},
                                                                              std::nullopt, "gpt-5.4")})
                                       << "GPT · gpt-5.4" << 0xFF10A37Fu << false;
}

// Configured, the border is the provider's colour with reduced alpha; otherwise it is an opaque
// neutral colour.
void TestClawCardLogic::aiSummary() {
    QFETCH(AIConfigState, state);
    QFETCH(QString, status);
    QFETCH(uint, statusColor);
    QFETCH(bool, warning);
    const SummaryCardLook look = aiSummaryLook(state, english());
    QCOMPARE(look.title, QStringLiteral("AI Models"));
    QCOMPARE(look.status, status);
    QCOMPARE(look.statusColor.rgba(), QRgb(statusColor));
    QCOMPARE(!look.statusIcon.isEmpty(), warning);
    // The configured border is the provider's colour at 0.4.
    QCOMPARE(look.border.rgb(), warning ? QRgb(0xFF2A2A4E) : QRgb(0xFF10A37F));
    QCOMPARE(look.border.alphaF() < 1.0, !warning);
}

// remote(true) fills every field its type defines with "v", and remote(false) leaves them empty.
// Only configured remotes are counted, yet any remote at all turns the border blue; with none, the
// status falls back to the description text.
void TestClawCardLogic::storageSummary_data() {
    auto remote = [](bool configured) {
        CloudStorageRemote r;
        r.id = QStringLiteral("r");
        r.name = QStringLiteral("Backups");
        r.type = CloudStorageType::webdav;
        if (configured) {
            for (const StorageFieldDef& field : r.type.fields())
                r.config.emplace_back(field.key, QStringLiteral("v"));
        }
        return r;
    };
    QTest::addColumn<QList<CloudStorageRemote>>("remotes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("blueBorder");
    QTest::newRow("none") << QList<CloudStorageRemote>{} << "Chat history & media backup" << false;
    QTest::newRow("one of two configured")
        << QList<CloudStorageRemote>{remote(true), remote(false)} << "1 remote(s) configured" << true;
    QTest::newRow("none configured") << QList<CloudStorageRemote>{remote(false)} << "0 remote(s) configured" << true;
}

void TestClawCardLogic::storageSummary() {
    QFETCH(QList<CloudStorageRemote>, remotes);
    QFETCH(QString, status);
    QFETCH(bool, blueBorder);
    CloudStorageState state;
    state.remotes = remotes;
    const SummaryCardLook look = storageSummaryLook(state, english());
    QCOMPARE(look.status, status);
    QCOMPARE(look.border.rgb(), blueBorder ? QRgb(0xFF4FC3F7) : QRgb(0xFF2A2A4E));
    QCOMPARE(look.border.alphaF() < 1.0, blueBorder);
}

// Nothing here draws, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestClawCardLogic)
#include "tst_claw_card_logic.moc"
