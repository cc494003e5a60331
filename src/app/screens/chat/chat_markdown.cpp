#include "screens/chat/chat_markdown.h"

#include <QRegularExpression>

QString cleanChatMarkdown(const QString& content) {
    static const QRegularExpression placeholder(
        QStringLiteral("\\n*!\\[image\\]\\(data:[^)]+IMG_PLACEHOLDER_\\d+\\)\\n*"));
    // Most replies hold no image: skip the expression for them.
    if (!content.contains(QLatin1String("IMG_PLACEHOLDER_")))
        return content;
    QString cleaned = content;
    cleaned.remove(placeholder);
    return cleaned;
}
