#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/json.h"

enum class ChatRole { user, assistant };

// One image of a reply: its bytes in base64, as the gateway sent them.
struct ImageBlock {
    QString data;

    friend bool operator==(const ImageBlock&, const ImageBlock&) = default;
};

// A gateway message turned into Markdown text and the images its placeholders refer to.
struct ParsedContent {
    QString text;
    QList<ImageBlock> images;

    bool isEmpty() const { return text.isEmpty() && images.isEmpty(); }

    friend bool operator==(const ParsedContent&, const ParsedContent&) = default;
};

// One message of a conversation; held in memory only.
struct ChatMessage {
    QString id; // version-4 UUID
    ChatRole role = ChatRole::user;
    QString content; // the user's text, the reply's Markdown, or an error text
    QList<ImageBlock> images;
    QDateTime timestamp; // local time of creation
    bool isStreaming = false;
    bool isError = false;

    // An absent change keeps the field; id, role and timestamp are always kept.
    struct Changes {
        std::optional<QString> content{};
        std::optional<QList<ImageBlock>> images{};
        std::optional<bool> isError{};
    };

    // A new message with a fresh id, made now.
    static ChatMessage create(ChatRole role, QString content, QList<ImageBlock> images = {}, bool isStreaming = false,
                              bool isError = false);

    ChatMessage copyWith(bool isStreaming, const Changes& changes) const;
    ChatMessage copyWith(bool isStreaming) const { return copyWith(isStreaming, Changes{}); }

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

// The text and images of any gateway message value: a text, an object with "content" or
// "text", or a list of text and image blocks. Images with data become numbered placeholders
// ("IMG_PLACEHOLDER_<n>") in the text; images by address stay Markdown images. Never throws.
ParsedContent parseMessageContent(const Json& value);
