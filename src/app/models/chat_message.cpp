/*
 * Turns gateway message values of several shapes into Markdown text plus a list of base64 image
 * data, and makes and copies ChatMessage records. parseMessageContent unwraps nested "content"
 * members, then reads a text, an object's "text", or a list whose items go through parseList. Each
 * image block goes through addImageBlock, which appends either a numbered data placeholder whose
 * base64 is kept in the images list, or a Markdown link to an address. Placeholders are numbered
 * from the image list's size at that moment, so the n in each placeholder is the index of its
 * data.
 */
#include "models/chat_message.h"

#include <QUuid>

namespace {

// The member's text when it is text, else nullopt.
std::optional<QString> textMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return JsonUtil::qstr(it->get_ref<const std::string&>());
}

// A member that is JSON null counts as missing, so {"data": null} does not claim the image's data.
bool hasValue(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// The blank lines keep the image apart from text joined before and after it.
QString markdownImage(const QString& target) {
    return QStringLiteral("\n\n![image](") + target + QStringLiteral(")\n\n");
}

void addDataImage(ParsedContent& result, const QString& mediaType, const QString& data) {
    // The number is the image count before the append, so a message's first image reads
    // IMG_PLACEHOLDER_0 and its data lands at images[0].
    const QString placeholder = QStringLiteral("data:") + mediaType + QStringLiteral(";base64,IMG_PLACEHOLDER_") +
                                QString::number(result.images.size());
    result.text += markdownImage(placeholder);
    result.images.append(ImageBlock{data});
}

void addImageBlock(ParsedContent& result, const Json& block) {
    QString mediaType = QStringLiteral("image/png");
    // The first of the three spellings that holds text wins; when none does, the type stays
    // image/png.
    for (const char* key : {"mimeType", "media_type", "mediaType"}) {
        if (auto type = textMember(block, key)) {
            mediaType = *type;
            break;
        }
    }

    const Json* source = nullptr;
    if (auto it = block.find("source"); it != block.end() && it->is_object())
        source = &*it;

    // The first place that holds data decides, even when its data is empty.
    const Json* dataHolder = nullptr;
    if (source && hasValue(*source, "data"))
        dataHolder = source;
    else if (hasValue(block, "data"))
        dataHolder = &block;

    if (dataHolder) {
        if (auto data = textMember(*dataHolder, "data"); data && !data->isEmpty())
            addDataImage(result, mediaType, *data);
    } else if (auto bytes = textMember(block, "bytes"); bytes && !bytes->isEmpty()) {
        auto omitted = block.find("omitted");
        if (omitted == block.end() || !(omitted->is_boolean() && omitted->get<bool>()))
            addDataImage(result, mediaType, *bytes);
    }

    // A source without data may still carry an address, and its link is added even when the block
    // itself held data, so one block can give both a placeholder and a link.
    if (source && !hasValue(*source, "data")) {
        if (auto url = textMember(*source, "url"); url && !url->isEmpty())
            result.text += markdownImage(*url);
    }
    if (!dataHolder) {
        if (auto url = textMember(block, "url"); url && !url->isEmpty())
            result.text += markdownImage(*url);
    }
}

ParsedContent parseList(const Json& list) {
    ParsedContent result;
    // Pieces are joined with no separator; items that are neither text nor objects, and objects of
    // any other type, add nothing.
    for (const Json& item : list) {
        if (item.is_string()) {
            result.text += JsonUtil::qstr(item.get_ref<const std::string&>());
            continue;
        }
        if (!item.is_object())
            continue;
        const std::optional<QString> type = textMember(item, "type");
        if (type == QLatin1String("text"))
            result.text += textMember(item, "text").value_or(QString());
        else if (type == QLatin1String("image"))
            addImageBlock(result, item);
    }
    return result;
}

} // namespace

ChatMessage ChatMessage::create(ChatRole role, QString content, QList<ImageBlock> images, bool isStreaming,
                                bool isError) {
    ChatMessage message;
    message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.role = role;
    message.content = std::move(content);
    message.images = std::move(images);
    message.timestamp = QDateTime::currentDateTime();
    message.isStreaming = isStreaming;
    message.isError = isError;
    return message;
}

// isStreaming is always taken from the argument, even when every change is absent.
ChatMessage ChatMessage::copyWith(bool streaming, const Changes& changes) const {
    ChatMessage copy = *this;
    copy.isStreaming = streaming;
    if (changes.content)
        copy.content = *changes.content;
    if (changes.images)
        copy.images = *changes.images;
    if (changes.isError)
        copy.isError = *changes.isError;
    return copy;
}

ParsedContent parseMessageContent(const Json& value) {
    // An object's non-null "content" stands for the object; followed as a loop, so deeply
    // nested frames cannot exhaust the stack.
    const Json* current = &value;
    // For example {"content": {"content": [...]}} ends at the list, while {"content": null} stops
    // at the outer object and reads its "text".
    while (current->is_object() && hasValue(*current, "content"))
        current = &*current->find("content");

    if (current->is_string())
        return ParsedContent{JsonUtil::qstr(current->get_ref<const std::string&>()), {}};
    if (current->is_object())
        return ParsedContent{textMember(*current, "text").value_or(QString()), {}};
    if (current->is_array())
        return parseList(*current);
    // Numbers, booleans and null give empty text and no images.
    return {};
}
