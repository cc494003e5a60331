/*
 * Checks JsonUtil::parse against nlohmann's own reader on the same bytes, comparing a compact
 * print in which each number is marked by its kind. Differences in signed, unsigned or fractional
 * reading therefore show up, not only differences in value. Table rows cover numbers, repeated
 * keys, escapes, UTF-8 checks, truncation and whitespace. A sweep then changes the sample reply
 * one byte at a time in every listed way. Further tests check that JsonUtil::parse and
 * HttpRequest::decodeBody refuse nesting past 512 levels. Each expected value must match both
 * readers, so every row also pins what nlohmann itself does.
 */
#include <string>

#include <QTest>

#include "core/json.h"
#include "services/http_request.h"

namespace {

// Keeps embedded NULs, which a plain const char* would cut.
template <size_t N> QByteArray bytes(const char (&text)[N]) {
    // N counts the terminating NUL of the literal, so N - 1 keeps every written byte, embedded
    // NULs included; bytes("") gives an empty array.
    return QByteArray(text, qsizetype(N - 1));
}

// The value as compact JSON with each number marked by its kind: i signed, u unsigned, f fraction.
std::string kinds(const Json& json) {
    // Strings, booleans and null fall to the default and print as dump() prints them, escapes
    // included.
    switch (json.type()) {
    case Json::value_t::object: {
        std::string out = "{";
        // out.size() > 1 tells whether anything follows the opening brace, which decides whether a
        // comma is needed; the key goes through Json so dump() escapes it.
        for (const auto& [key, value] : json.items())
            out += (out.size() > 1 ? "," : "") + Json(key).dump() + ":" + kinds(value);
        return out + "}";
    }
    case Json::value_t::array: {
        std::string out = "[";
        for (const Json& item : json)
            out += (out.size() > 1 ? "," : "") + kinds(item);
        return out + "]";
    }
    case Json::value_t::number_integer:
        // For example 2 prints as "u2", -2 as "i-2" and 2.0 as "f2.0", the forms the rows expect.
        return "i" + json.dump();
    case Json::value_t::number_unsigned:
        return "u" + json.dump();
    case Json::value_t::number_float:
        return "f" + json.dump();
    default:
        return json.dump();
    }
}

// What nlohmann's own reader makes of the bytes; "invalid" when it refuses them.
QByteArray referenceKinds(const QByteArray& input) {
    // With allow_exceptions false and no callback, a refused input yields a discarded value
    // instead of throwing; is_discarded maps that to "invalid", the same word parsedKinds uses.
    const Json json = Json::parse(input.constBegin(), input.constEnd(), nullptr, false);
    return json.is_discarded() ? QByteArray("invalid") : QByteArray::fromStdString(kinds(json));
}

QByteArray parsedKinds(const QByteArray& input) {
    // JsonUtil::parse reports a refusal as an empty optional.
    const std::optional<Json> json = JsonUtil::parse(input);
    return json ? QByteArray::fromStdString(kinds(*json)) : QByteArray("invalid");
}

// nested(3) is "[[[]]]": depth arrays, each holding the next, with the innermost empty.
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A reply with every kind of value simdjson reads itself, repeated keys, escapes and multi-byte text. The
// escapes sit in a plain literal: before the test class, moc misreads backslashes in raw strings.
const QByteArray sampleReply =
    QByteArray(R"({"success":true,"data":[{"id":"claw-0","cpu":2,"memory":-3,"ratio":-0.5,"price":4.5,"zero":0,)"
               R"("big":18446744073709551615,"low":-9223372036854775808,"tiny":1e-5,)"
               R"("ip":null,"ok":false,"metadata":{"appTypes":["openclaw","browser"],"a":1,"a":[2,{"b":"c"}]},)"
               R"("provisionLogs":[{"timestamp":"2024-01-15T10:30:10.000","level":"info",)"
               "\"message\":\"\\ud83d\\udd11 Using: Local Token \\u00e9\\n\\t\\\"q\\\" \\u20ac \\/\"}],"
               R"("note":"ü€😀"}]})");

} // namespace

class TestJson final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseReadsAsNlohmannDoes_data();
    void parseReadsAsNlohmannDoes();
    void parseAgreesOnDamagedReplies();
    void deepNestingIsRefused_data();
    void deepNestingIsRefused();
    void replyNestingIsLimited_data();
    void replyNestingIsLimited();
};

void TestJson::parseReadsAsNlohmannDoes_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // Non-negative integers read as unsigned and negative ones as signed, so 0 is u0, but -0
    // written as an integer is the signed zero i0.
    QTest::newRow("non-negative integer is unsigned") << bytes("2") << bytes("u2");
    QTest::newRow("negative integer is signed") << bytes("-2") << bytes("i-2");
    QTest::newRow("2.0 stays a fraction") << bytes("2.0") << bytes("f2.0");
    QTest::newRow("exponent makes a fraction") << bytes("[1e2,1E-2,0.5e1]") << bytes("[f100.0,f0.01,f5.0]");
    QTest::newRow("minus zero integer is signed") << bytes("[0,-0]") << bytes("[u0,i0]");
    QTest::newRow("minus zero after spaces") << bytes("{\"a\":0,\"b\": \r\n\t-0 }") << bytes(R"({"a":u0,"b":i0})");
    QTest::newRow("minus zero at the root") << bytes("-0") << bytes("i0");
    // Written as a fraction or with an exponent, minus zero keeps its sign and prints as f-0.0.
    QTest::newRow("minus zero fraction") << bytes("[0,-0.0,-0e1]") << bytes("[u0,f-0.0,f-0.0]");
    // A -0 inside a string is text, not a number; the row checks that no scan for "-0" treats it
    // as one.
    QTest::newRow("-0 inside text") << bytes(R"([0,"claw-0","a,-0"])") << bytes(R"([u0,"claw-0","a,-0"])");
    QTest::newRow("largest unsigned") << bytes("18446744073709551615") << bytes("u18446744073709551615");
    // Past the largest unsigned value an integer becomes a double, printed with its rounded
    // digits.
    QTest::newRow("past unsigned becomes a fraction") << bytes("[18446744073709551616,123456789012345678901234567890]")
                                                      << bytes("[f1.8446744073709552e+19,f1.2345678901234568e+29]");
    // One above the largest signed 64-bit value still fits as unsigned; one below the lowest
    // signed value becomes a double.
    QTest::newRow("above signed is unsigned") << bytes("9223372036854775808") << bytes("u9223372036854775808");
    QTest::newRow("lowest signed") << bytes("-9223372036854775808") << bytes("i-9223372036854775808");
    QTest::newRow("below signed becomes a fraction")
        << bytes("-9223372036854775809") << bytes("f-9.223372036854776e+18");
    // An underflowing exponent reads as 0.0, while the overflowing 1e400 in the next row is
    // refused.
    QTest::newRow("long fraction rounds once")
        << bytes("[3.14159265358979323846264338327950288,2.2250738585072011e-308,1e-400]")
        << bytes("[f3.141592653589793,f2.225073858507201e-308,f0.0]");
    QTest::newRow("overflowing fraction") << bytes("1e400") << bytes("invalid");

    QTest::newRow("member order kept") << bytes(R"({"z":1,"a":2,"m":{"y":true,"b":null}})")
                                       << bytes(R"({"z":u1,"a":u2,"m":{"y":true,"b":null}})");
    // With a repeated key, the key keeps its first position and takes the last value; an object
    // value is replaced whole, not merged.
    QTest::newRow("repeated key: first place, last value")
        << bytes(R"({"a":1,"b":2,"a":3})") << bytes(R"({"a":u3,"b":u2})");
    QTest::newRow("repeated key: object replaced whole")
        << bytes(R"({"a":{"x":1,"y":2},"b":0,"a":{"y":[3]}})") << bytes(R"({"a":{"y":[u3]},"b":u0})");
    QTest::newRow("empty key") << bytes(R"({"":0})") << bytes(R"({"":u0})");

    // Escapes decode to raw characters; dump() writes quote, backslash and control characters back
    // as escapes but leaves "/" and non-ASCII text raw.
    QTest::newRow("escapes") << bytes(R"("\"\\\/\b\f\n\r\t\u00e9\u20ac")") << bytes(R"("\"\\/\b\f\n\r\té€")");
    QTest::newRow("surrogate pair") << bytes(R"("\ud83d\ude00")") << bytes("\"\xF0\x9F\x98\x80\"");
    QTest::newRow("escaped NUL") << bytes(R"("a\u0000b")") << bytes(R"("a\u0000b")");
    QTest::newRow("lone high surrogate") << bytes(R"("\ud800")") << bytes("invalid");
    QTest::newRow("high surrogate then letter") << bytes(R"("\ud800\u0041")") << bytes("invalid");
    QTest::newRow("lone low surrogate") << bytes(R"("\udc00")") << bytes("invalid");
    QTest::newRow("unknown escape") << bytes(R"("\x41")") << bytes("invalid");
    QTest::newRow("short unicode escape") << bytes(R"("\u12")") << bytes("invalid");
    QTest::newRow("raw control character") << bytes("\"a\tb\"") << bytes("invalid");

    QTest::newRow("multi-byte UTF-8") << bytes("\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"")
                                      << bytes("\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"");
    // Each malformed UTF-8 sequence named in these rows is refused inside text, and non-ASCII
    // bytes outside any string are refused too.
    QTest::newRow("stray byte") << bytes("\"\xFF\"") << bytes("invalid");
    QTest::newRow("overlong encoding") << bytes("\"\xC0\xAF\"") << bytes("invalid");
    QTest::newRow("encoded surrogate") << bytes("\"\xED\xA0\x80\"") << bytes("invalid");
    QTest::newRow("past U+10FFFF") << bytes("\"\xF4\x90\x80\x80\"") << bytes("invalid");
    QTest::newRow("cut sequence") << bytes("\"\xC3\"") << bytes("invalid");
    QTest::newRow("non-ASCII outside text") << bytes("[1,\xC3\xA9]") << bytes("invalid");

    // Input cut at any point, a leading zero, a trailing comma or a second root value makes the
    // whole document invalid.
    QTest::newRow("truncated object") << bytes(R"({"a":[1,2)") << bytes("invalid");
    QTest::newRow("truncated key") << bytes(R"({"a")") << bytes("invalid");
    QTest::newRow("unclosed text") << bytes(R"("abc)") << bytes("invalid");
    QTest::newRow("truncated literal") << bytes("tru") << bytes("invalid");
    QTest::newRow("truncated number") << bytes("[1.") << bytes("invalid");
    QTest::newRow("lone minus") << bytes("-") << bytes("invalid");
    QTest::newRow("leading zero") << bytes("01") << bytes("invalid");
    QTest::newRow("trailing comma") << bytes("[1,]") << bytes("invalid");
    QTest::newRow("second value") << bytes("[1] 2") << bytes("invalid");
    // Empty and whitespace-only input hold no value and are refused; form feed does not count as
    // JSON whitespace.
    QTest::newRow("empty") << bytes("") << bytes("invalid");
    QTest::newRow("only spaces") << bytes(" \n\t\r") << bytes("invalid");
    QTest::newRow("form feed is no space") << bytes("[\f1]") << bytes("invalid");

    // A scalar alone is a valid document, and surrounding whitespace is ignored.
    QTest::newRow("scalars at the root") << bytes(" \"x\" ") << bytes(R"("x")");
    QTest::newRow("spaces around") << bytes(" \t\r\n[ 1 , true ,null ]\n") << bytes("[u1,true,null]");
    // A byte order mark at the very start is skipped by both readers.
    QTest::newRow("byte order mark skipped") << bytes("\xEF\xBB\xBF{\"a\":1}") << bytes(R"({"a":u1})");
    // bytes() keeps the NUL, and both readers treat it as the end of input, so the text after it
    // is not a second value.
    QTest::newRow("NUL ends the input") << bytes("{\"a\":-0}\0 trailing") << bytes(R"({"a":i0})");
    // In the expected form the repeated "a" keeps its first place with its last value, 1e-5 prints
    // as f1e-05, and the escaped slash comes back as a plain "/".
    QTest::newRow("sample reply")
        << sampleReply
        << QByteArray::fromStdString(R"({"success":true,"data":[{"id":"claw-0","cpu":u2,"memory":i-3,)"
                                     R"("ratio":f-0.5,"price":f4.5,"zero":u0,"big":u18446744073709551615,)"
                                     R"("low":i-9223372036854775808,)"
                                     R"("tiny":f1e-05,"ip":null,"ok":false,"metadata":{"appTypes":)"
                                     R"(["openclaw","browser"],"a":[u2,{"b":"c"}]},"provisionLogs":)"
                                     R"([{"timestamp":"2024-01-15T10:30:10.000","level":"info","message":)"
                                     "\"\xF0\x9F\x94\x91 Using: Local Token \xC3\xA9\\n\\t\\\"q\\\" \xE2\x82\xAC /\"}],"
                                     R"("note":"ü€😀"}]})");
}

void TestJson::parseReadsAsNlohmannDoes() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // Both readers must give the same expected string, so a row fails if either one changes
    // behaviour.
    QCOMPARE(parsedKinds(input), expected);
    QCOMPARE(referenceKinds(input), expected);
}

// Every one-byte change of a full reply reads as nlohmann reads it, valid or not.
void TestJson::parseAgreesOnDamagedReplies() {
    // bytes() keeps the trailing NUL, giving 21 changes. For each position there are three inputs
    // per change: the byte replaced, the change inserted, and the byte removed. Removal repeats
    // for every change, so each position runs 63 comparisons against nlohmann.
    const QByteArray changes = bytes("{}[],:\"\\-0.5eE+tn \xC3\xFF\0");
    int accepted = 0;
    for (qsizetype at = 0; at < sampleReply.size(); ++at) {
        for (const char change : changes) {
            QByteArray replaced = sampleReply;
            replaced[at] = change;
            QByteArray inserted = sampleReply;
            inserted.insert(at, change);
            for (const QByteArray& input : {replaced, inserted, QByteArray(sampleReply).remove(at, 1)}) {
                const QByteArray parsed = parsedKinds(input);
                QCOMPARE(parsed, referenceKinds(input));
                // The bool adds 1 for each input both readers accept.
                accepted += parsed != "invalid";
            }
        }
    }
    // The sweep has to reach the decoder's valid paths, not only its refusals.
    QVERIFY(accepted > 1000);
}

// levels is the depth the parsed document must show, and 0 means refused; 512 arrays parse while
// 513 do not, so the limit is 512.
void TestJson::deepNestingIsRefused_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("levels");
    QTest::newRow("512 arrays") << nested(512) << 512;
    QTest::newRow("513 arrays") << nested(513) << 0;
    QTest::newRow("1025 arrays") << nested(1025) << 0;
    QTest::newRow("a million arrays") << nested(1000000) << 0;
    // This input is both deep and unclosed; the row only asks that it be refused.
    QTest::newRow("200000 objects, unclosed")
        << QByteArray(R"({"users":[)").append(QByteArray(200000, '{').replace("{", R"({"a":)")) << 0;
    // The brackets sit inside one string with an escaped quote in the middle that must not end it,
    // so the document is an array holding a single string, depth 1.
    QTest::newRow("brackets in text do not count")
        << QByteArray("[\"").append(5000, '[').append("\\\"").append(5000, '{').append("\"]") << 1;
}

// Deeper documents are refused before anything recurses over them.
void TestJson::deepNestingIsRefused() {
    QFETCH(QByteArray, input);
    QFETCH(int, levels);
    const std::optional<Json> json = JsonUtil::parse(input);
    // A refusal shows as an empty optional, which levels 0 expects; any accepted row then has its
    // depth counted.
    QCOMPARE(json.has_value(), levels > 0);
    if (!json)
        return;
    int depth = 0;
    // Walks down the first element while it is an array, counting levels, and stops at an empty
    // array or a non-array first element: nested(512) counts 512, and the text row counts 1.
    for (const Json* level = &*json; level->is_array(); level = &level->front()) {
        ++depth;
        if (level->empty() || !level->front().is_array())
            break;
    }
    QCOMPARE(depth, levels);
}

// decodeBody holds JSON replies to the same 512-level limit, and objects count as levels just as
// arrays do.
void TestJson::replyNestingIsLimited_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("512 levels") << nested(512) << true;
    QTest::newRow("513 levels") << nested(513) << false;
    // Each opening brace becomes {"a": before the innermost 1, giving 513 nested objects, one past
    // the limit.
    QTest::newRow("513 objects") << QByteArray(513, '{').replace("{", R"({"a":)").append("1").append(513, '}') << false;
    QTest::newRow("brackets in text do not count") << QByteArray("[\"").append(600, '[').append("\"]") << true;
}

void TestJson::replyNestingIsLimited() {
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    // Only whether a value came back is checked, not its content.
    QCOMPARE(HttpRequest::decodeBody(body, QStringLiteral("application/json")).has_value(), decodes);
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
