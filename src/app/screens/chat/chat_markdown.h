#pragma once

#include <QString>

// The reply's text without its data-image placeholders and the line breaks around them: those
// images are shown above the text, from the message's image list.
QString cleanChatMarkdown(const QString& content);
