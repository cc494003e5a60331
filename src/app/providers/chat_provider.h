#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/state/notifier.h"
#include "core/state/root_scope.h"
#include "models/chat_message.h"
#include "models/claw.h"
#include "services/chat_service.h"

// The native chat with one instance, in memory only.
struct ChatSession {
    QString clawId;
    QString clawName;                 // "" until the chat screen first opens
    std::optional<QString> modelName; // recorded when the chat screen first opens
    QList<ChatMessage> messages;      // oldest first
    bool isGenerating = false;

    // An absent change keeps the field; clawId is always kept.
    struct Changes {
        std::optional<QString> clawName{};
        std::optional<QString> modelName{};
        std::optional<QList<ChatMessage>> messages{};
        std::optional<bool> isGenerating{};
    };

    ChatSession copyWith(const Changes& changes) const;

    friend bool operator==(const ChatSession&, const ChatSession&) = default;
};

// The conversation with one instance and the gateway connection it runs on. A message becomes
// the user's message plus a reply that fills in while the gateway streams it; every failure
// ends as an error reply; a reply cut short by a lost connection keeps what arrived and is
// followed by an error reply. A run's callbacks touch only the reply its own send appended, and
// only while that reply is the last message, so a stopped or abandoned run never changes a
// newer conversation. Lives for the process once made (see chatProvider).
class ChatNotifier final : public StateNotifier<ChatSession> {
    Q_DISABLE_COPY_MOVE(ChatNotifier)
public:
    // Makes the service for a gateway address and token; tests point it at local gateways.
    using ServiceFactory = std::function<std::shared_ptr<ChatService>(const QString& gatewayUrl,
                                                                      const std::optional<QString>& gatewayToken)>;

    // The scope outlives the notifier. Without a factory, services sign with the scope's
    // device identity and wait as long as ChatServiceOptions says by default.
    ChatNotifier(QString clawId, RootScope& scope, ServiceFactory serviceFactory = {}, QObject* parent = nullptr);
    ~ChatNotifier() override;

    // Records the instance's name and model name, once.
    void initWithClaw(const Claw& claw);
    // Ends when the whole exchange has ended; never throws.
    QCoro::Task<void> sendMessage(QString text, Claw claw);
    void stopGenerating();
    // Closes the connection and empties the conversation; the gateway keeps its session.
    void newSession();
    void dispose();

    const std::shared_ptr<ChatService>& service() const { return m_service; }
    const std::optional<QString>& sessionKey() const { return m_sessionKey; }

private:
    void _updateReply(const QString& replyId, const QString& content, bool streaming,
                      const std::optional<QList<ImageBlock>>& images, bool isError = false);
    // The connection went while the reply arrived: the text so far stays, an error row follows.
    void _endReplyCutShort(const QString& replyId, const QString& error);

    RootScope& m_scope;
    ServiceFactory m_serviceFactory;
    std::shared_ptr<ChatService> m_service;
    std::optional<QString> m_sessionKey;
};

// One ChatNotifier per instance id, kept until the root scope ends.
extern const FamilyProvider<ChatNotifier, QString> chatProvider;
