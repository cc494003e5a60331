/*
 * Table-driven tests for parseMessageContent and for ChatMessage creation and copying.
 * parseMessageContent turns a JSON value into flattened text plus an ordered list of image blocks.
 * Each data row gives a JSON document, the expected text and the expected image payloads. The test
 * slot parses the document, compares both results, and checks that isEmpty holds exactly when both
 * are empty. Data images become numbered markdown placeholders in the text and their payload goes
 * into the image list. URL images stay inline as markdown links and add no list entry.
 */
#include <QTest>

#include "models/chat_message.h"

namespace {

// Expected marker for the index-th data image: the media type and a zero-based counter inside a
// markdown image link, with blank lines on both sides, so consecutive images simply concatenate.
QString placeholder(const QString& mediaType, int index) {
    return QStringLiteral("\n\n![image](data:%1;base64,IMG_PLACEHOLDER_%2)\n\n").arg(mediaType).arg(index);
}

// Expected markdown for an image given by address; it has no index because such images add no
// entry to the images list.
QString addressImage(const QString& url) {
    return QStringLiteral("\n\n![image](%1)\n\n").arg(url);
}

} // namespace

class TestChatMessage final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseMessageContent_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("images");

        const QString png = QStringLiteral("image/png");
        // Non-string scalars such as null and numbers yield no text, not their JSON rendering.
        QTest::newRow("null") << "null"
                              << "" << QStringList{};
        QTest::newRow("text") << R"("Hello")"
                              << "Hello" << QStringList{};
        QTest::newRow("number") << "42"
                                << "" << QStringList{};
        QTest::newRow("object with content list")
            << R"({"role":"assistant","content":[{"type":"text","text":"Hi there"}]})"
            << "Hi there" << QStringList{};
        QTest::newRow("object with text only") << R"({"text":"plain"})"
                                               << "plain" << QStringList{};
        // A null content counts as absent, so text is used; the next row shows a present content
        // is preferred even when text exists.
        QTest::newRow("null content falls back to text") << R"({"content":null,"text":"t"})"
                                                         << "t" << QStringList{};
        QTest::newRow("content wins over text") << R"({"content":"c","text":"t"})"
                                                << "c" << QStringList{};
        // Content that is itself an object is followed down to its own content.
        QTest::newRow("nested content") << R"({"content":{"content":"deep"}})"
                                        << "deep" << QStringList{};
        QTest::newRow("object without either") << R"({"role":"assistant"})"
                                               << "" << QStringList{};
        // text must be a JSON string; a number gives nothing.
        QTest::newRow("text that is no text") << R"({"text":5})"
                                              << "" << QStringList{};
        // In a list, bare strings and type-text blocks with a string text contribute, joined with
        // no separator. A text block without text, a non-text block, a number and a nested list
        // add nothing, leaving "ab".
        QTest::newRow("list of texts and blocks")
            << R"(["a",{"type":"text","text":"b"},{"type":"text"},{"type":"tool","text":"x"},7,["c"]])"
            << "ab" << QStringList{};
        // With no media-type key the placeholder uses image/png; the payload is taken from
        // source.data.
        QTest::newRow("text then image without media type")
            << R"([{"type":"text","text":"See:"},{"type":"image","source":{"type":"base64","data":"QUJD"}}])"
            << QStringLiteral("See:") + placeholder(png, 0) << QStringList{"QUJD"};
        // Numbering runs across blocks, 0 then 1. In the second block, the block-level media_type
        // beats the one inside source, and source.data supplies the payload.
        QTest::newRow("two data images are numbered")
            << R"([{"type":"image","data":"AA","mimeType":"image/jpeg"},{"type":"image","media_type":"image/gif","source":{"data":"BB","media_type":"image/webp"}}])"
            << placeholder("image/jpeg", 0) + placeholder("image/gif", 1) << QStringList{"AA", "BB"};
        // Media-type precedence on one block: mimeType, then media_type, then mediaType.
        QTest::newRow("mimeType before media_type before mediaType")
            << R"([{"type":"image","data":"AA","mediaType":"image/c","media_type":"image/b","mimeType":"image/a"}])"
            << placeholder("image/a", 0) << QStringList{"AA"};
        // An empty string in source.data still counts as present: own data, bytes and url are all
        // skipped, and the block contributes nothing.
        QTest::newRow("empty source data stops every fall-back")
            << R"([{"type":"image","source":{"data":""},"data":"AA","bytes":"BB","url":"https://x/y.png"}])"
            << "" << QStringList{};
        // Unlike the empty string above, a null source.data counts as absent, so the block's own
        // data is used.
        QTest::newRow("null source data falls back to own data")
            << R"([{"type":"image","source":{"data":null},"data":"AA"}])" << placeholder(png, 0) << QStringList{"AA"};
        QTest::newRow("bytes when no data")
            << R"([{"type":"image","bytes":"BY"}])" << placeholder(png, 0) << QStringList{"BY"};
        // The omitted flag suppresses a bytes payload entirely.
        QTest::newRow("omitted bytes add nothing") << R"([{"type":"image","bytes":"BY","omitted":true}])"
                                                   << "" << QStringList{};
        QTest::newRow("source url stays an address image")
            << R"([{"type":"image","source":{"type":"url","url":"https://h/a.png"}}])"
            << addressImage("https://h/a.png") << QStringList{};
        // bytes and url on one block both emit: the data placeholder first, then the address
        // image.
        QTest::newRow("bytes image then own url")
            << R"([{"type":"image","bytes":"BY","url":"https://h/b.png"}])"
            << placeholder(png, 0) + addressImage("https://h/b.png") << QStringList{"BY"};
        // Both addresses are emitted, the source's before the block's own.
        QTest::newRow("source url and own url")
            << R"([{"type":"image","source":{"url":"https://h/s.png"},"url":"https://h/o.png"}])"
            << addressImage("https://h/s.png") + addressImage("https://h/o.png") << QStringList{};
        // A payload in source suppresses the block's own url.
        QTest::newRow("own url ignored when source has data")
            << R"([{"type":"image","source":{"data":"AA","url":"https://h/s.png"},"url":"https://h/o.png"}])"
            << placeholder(png, 0) << QStringList{"AA"};
        QTest::newRow("image block with nothing") << R"([{"type":"image"}])"
                                                  << "" << QStringList{};
    }

    void parseMessageContent() {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QFETCH(QStringList, images);

        // The :: qualifier reaches the free parseMessageContent rather than this test slot of the
        // same name.
        const ParsedContent parsed = ::parseMessageContent(Json::parse(json.toStdString()));

        QCOMPARE(parsed.text, text);
        QStringList data;
        for (const ImageBlock& image : parsed.images)
            data.append(image.data);
        QCOMPARE(data, images);
        // isEmpty must agree with the pair: empty only when there is no text and no image.
        QCOMPARE(parsed.isEmpty(), text.isEmpty() && images.isEmpty());
    }

    // A default-constructed Json, an absent value, must also parse as empty.
    void absentValueIsEmpty() { QVERIFY(::parseMessageContent(Json()).isEmpty()); }

    // Wraps a string in 200000 levels of {"content": ...}; the innermost text must still be found,
    // so the descent may not use stack depth that grows with nesting.
    void deepNestingDoesNotExhaustTheStack() {
        std::string json;
        const int depth = 200000;
        for (int i = 0; i < depth; ++i)
            json += R"({"content":)";
        json += R"("bottom")";
        // One closing brace per opening object keeps the document balanced.
        json += std::string(depth, '}');
        const Json value = Json::parse(json);
        QCOMPARE(::parseMessageContent(value).text, QStringLiteral("bottom"));
    }

    // create gives a random (version 4) UUID id. copyWith keeps id, content, images, timestamp and
    // role, and changes the streaming flag plus only the fields passed as overrides.
    void copyWithKeepsIdentityAndAbsentFields() {
        const ChatMessage message =
            ChatMessage::create(ChatRole::assistant, QStringLiteral("partial"), {ImageBlock{"AA"}}, true);
        QCOMPARE(QUuid::fromString(message.id).version(), QUuid::Random);

        const ChatMessage stopped = message.copyWith(false);
        QCOMPARE(stopped.id, message.id);
        QCOMPARE(stopped.content, QStringLiteral("partial"));
        QCOMPARE(stopped.images.size(), 1);
        QVERIFY(!stopped.isStreaming);

        // Overrides use designated initializers; fields left out keep the original values, as the
        // checks below show.
        const ChatMessage failed = message.copyWith(false, {.content = QStringLiteral("boom"), .isError = true});
        QCOMPARE(failed.content, QStringLiteral("boom"));
        QCOMPARE(failed.images, message.images);
        QCOMPARE(failed.timestamp, message.timestamp);
        QCOMPARE(failed.role, ChatRole::assistant);
        QVERIFY(failed.isError);

        // A second create gets a different id from the first.
        QVERIFY(ChatMessage::create(ChatRole::user, {}).id != message.id);
    }
};

QTEST_GUILESS_MAIN(TestChatMessage)
#include "tst_chat_message.moc"
