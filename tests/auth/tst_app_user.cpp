/*
 * Checks AppUser's pure logic with Qt Test, with no network or Firebase involved.
 * displayIdentifier is driven by a data table: each row builds a user from an id, three optional
 * texts and an anonymity flag, and names the text the user must show. toJson is checked twice,
 * once against an exact serialized string and once for the creation time written in UTC.
 */
#include <optional>

#include <QTest>

#include "core/json.h"
#include "models/user.h"

namespace {

using OptText = std::optional<QString>;

// Maps nullptr to nullopt and any other C string to a QString, so a table row can tell an absent
// text (opt(nullptr)) from an empty one (opt("")).
OptText opt(const char* text) {
    return text ? OptText(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

class TestAppUser final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayIdentifier_data();
    void displayIdentifier();
    void toJsonKeepsOrderAndNulls();
    void toJsonWritesCreationTimeInUtc();
};

void TestAppUser::displayIdentifier_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<OptText>("displayName");
    QTest::addColumn<OptText>("email");
    QTest::addColumn<OptText>("phoneNumber");
    QTest::addColumn<bool>("isAnonymous");
    QTest::addColumn<QString>("expected");

    // Guest rows pin the generated name for each id; the expected names are fixed outputs that
    // must stay stable, including for an empty id, a long id and an emoji id of two UTF-16 units.
    QTest::newRow("guest abc") << "abc" << opt(nullptr) << opt(nullptr) << opt(nullptr) << true << "Turbo Pilot";
    QTest::newRow("guest empty id") << "" << opt(nullptr) << opt(nullptr) << opt(nullptr) << true << "Happy Claw";
    QTest::newRow("guest hash wraps at 2^32")
        << "9Lr6B6JoRbnJnTBJBmXB6sreKteJ" << opt(nullptr) << opt(nullptr) << opt(nullptr) << true << "Ultra Bear";
    QTest::newRow("guest hash over UTF-16 units")
        << QStringLiteral("\U0001F600") << opt(nullptr) << opt(nullptr) << opt(nullptr) << true << "Astro Tiger";
    // Empty texts count as absent for a guest: the result equals the "guest abc" row.
    QTest::newRow("guest with empty texts") << "abc" << opt("") << opt("") << opt("") << true << "Turbo Pilot";
    // A non-anonymous user with nothing known falls back to the fixed text "User".
    QTest::newRow("not anonymous, nothing known")
        << "abc" << opt(nullptr) << opt(nullptr) << opt(nullptr) << false << "User";
    // These rows set the order: non-empty display name, then non-empty e-mail, then phone number;
    // an empty string is skipped like a missing one.
    QTest::newRow("display name first") << "abc" << opt("Ada") << opt("ada@example.com") << opt("+15550100") << false
                                        << "Ada";
    QTest::newRow("empty display name skipped")
        << "abc" << opt("") << opt("ada@example.com") << opt("+15550100") << false << "ada@example.com";
    QTest::newRow("phone last") << "abc" << opt(nullptr) << opt("") << opt("+15550100") << false << "+15550100";
    // An anonymous user that has an e-mail shows it instead of a generated name.
    QTest::newRow("anonymous with e-mail")
        << "abc" << opt(nullptr) << opt("ada@example.com") << opt(nullptr) << true << "ada@example.com";
}

void TestAppUser::displayIdentifier() {
    QFETCH(QString, id);
    QFETCH(OptText, displayName);
    QFETCH(OptText, email);
    QFETCH(OptText, phoneNumber);
    QFETCH(bool, isAnonymous);
    QFETCH(QString, expected);
    // The constructor takes id, email, phone, displayName, photo, isAnonymous, createdAt, which is
    // not the column order of the table.
    const AppUser user(id, email, phoneNumber, displayName, std::nullopt, isAnonymous, std::nullopt);
    QCOMPARE(user.displayIdentifier(), expected);
}

void TestAppUser::toJsonKeepsOrderAndNulls() {
    const AppUser user(QStringLiteral("u1"), std::nullopt, QStringLiteral("+15550100"), std::nullopt,
                       QStringLiteral("https://example.com/p.png"), true, std::nullopt);
    // Compared as an exact string, so keys must come out in this order and absent optionals must
    // be written as null, not left out.
    const QString expected = QStringLiteral("{\"id\":\"u1\",\"email\":null,\"phoneNumber\":\"+15550100\","
                                            "\"displayName\":null,\"photoUrl\":\"https://example.com/p.png\","
                                            "\"isAnonymous\":true,\"createdAt\":null}");
    QCOMPARE(JsonUtil::dump(user.toJson()), expected);
}

void TestAppUser::toJsonWritesCreationTimeInUtc() {
    // Created at an offset of +3600 seconds; the expected text is the same instant in UTC with a Z
    // suffix and the 123 milliseconds kept.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::OffsetFromUTC, 3600);
    const AppUser user(QStringLiteral("u1"), QStringLiteral("a@example.com"), std::nullopt, QStringLiteral("Ada"),
                       std::nullopt, false, created);
    const Json json = user.toJson();
    QCOMPARE(JsonUtil::qstr(json["createdAt"].get<std::string>()), QStringLiteral("2023-11-14T22:13:20.123Z"));
    QVERIFY(json["isAnonymous"] == false);
}

QTEST_GUILESS_MAIN(TestAppUser)
#include "tst_app_user.moc"
