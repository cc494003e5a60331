/*
 * Runs one chat. sendMessage appends the user's message and an empty assistant reply. On first use
 * it makes a ChatService through the factory, connects and resolves a session key, then streams
 * the answer into that reply through callbacks. Every reply edit goes through _updateReply or
 * _endReplyCutShort, which act only while that reply id is still the last message. stopGenerating
 * asks the gateway to abort in the background and ends the reply locally. newSession and dispose
 * disconnect and drop the service.
 */
#include "providers/chat_provider.h"

#include <exception>

#include <QPointer>

#include "core/console.h"
#include "core/errors.h"
#include "providers/ai_config_provider.h"
#include "providers/device_identity_provider.h"

namespace {

// Used as the session key whenever m_sessionKey is empty.
const QString defaultSessionKey = QStringLiteral("agent:main:main");

void print(const QString& line) {
    Console::print(QStringLiteral("[ChatProvider] ") + line);
}

// Keeps the service alive until the gateway answered (or the request failed).
QCoro::Task<void> abortInBackground(std::shared_ptr<ChatService> service, QString sessionKey) {
    // The service is taken by value, so the coroutine frame holds it until the abort ends, even
    // after newSession has reset m_service.
    auto aborting = service->abortChat(sessionKey);
    co_await aborting;
}

} // namespace

// Each set field overwrites the copy and absent ones keep the old value; Changes has no clawId, so
// it always carries over.
ChatSession ChatSession::copyWith(const Changes& changes) const {
    ChatSession copy = *this;
    if (changes.clawName)
        copy.clawName = *changes.clawName;
    if (changes.modelName)
        copy.modelName = *changes.modelName;
    if (changes.messages)
        copy.messages = *changes.messages;
    if (changes.isGenerating)
        copy.isGenerating = *changes.isGenerating;
    return copy;
}

ChatNotifier::ChatNotifier(QString clawId, RootScope& scope, ServiceFactory serviceFactory, QObject* parent)
    : StateNotifier(ChatSession{std::move(clawId), {}, std::nullopt, {}, false}, parent)
    , m_scope(scope)
    , m_serviceFactory(std::move(serviceFactory)) {
    // The default factory reads the device identity provider only when the service asks for an
    // identity, not when the notifier is made.
    if (!m_serviceFactory) {
        RootScope* root = &m_scope;
        m_serviceFactory = [root](const QString& gatewayUrl, const std::optional<QString>& gatewayToken) {
            DeviceIdentitySource identity = [root] { return root->read(deviceIdentityServiceProvider).getOrCreate(); };
            return makeContainer<ChatService>(gatewayUrl, gatewayToken, std::move(identity));
        };
    }
}

ChatNotifier::~ChatNotifier() {
    dispose();
}

void ChatNotifier::initWithClaw(const Claw& claw) {
    // A non-empty name means the chat was already set up, so later calls keep the model name
    // recorded the first time.
    if (!state().clawName.isEmpty())
        return;
    const AIConfigState& ai = m_scope.read(aiConfigProvider).state();
    std::optional<QString> modelName;
    // The instance's own assignment wins. Otherwise the active provider's selected model is looked
    // up in that provider's list; an id that is not in the list leaves modelName absent.
    if (const std::optional<ClawModelAssignment> assignment = ai.getClawModel(claw.id())) {
        modelName = assignment->displayName();
    } else if (const std::optional<AIProviderConfig> config = ai.activeConfig()) {
        for (const AIModelOption& row : ModelsByProvider::of(ai.activeProvider)) {
            if (row.id == config->selectedModel) {
                modelName = row.displayName;
                break;
            }
        }
    }
    setState(state().copyWith({.clawName = claw.name(), .modelName = modelName}));
}

QCoro::Task<void> ChatNotifier::sendMessage(QString text, Claw claw) {
    const QString trimmed = text.trimmed();
    // Whitespace-only text, or a send while a reply is still generating, adds nothing.
    if (trimmed.isEmpty() || state().isGenerating)
        co_return;

    // Each point after a co_await checks self before touching state, since the notifier may be
    // gone by then.
    QPointer<ChatNotifier> self(this);
    // The empty reply is appended before any network work, so the screen shows it at once; its id
    // is what every later callback matches.
    const ChatMessage reply = ChatMessage::create(ChatRole::assistant, QString(), {}, true);
    const QString replyId = reply.id;
    QList<ChatMessage> messages = state().messages;
    messages.append(ChatMessage::create(ChatRole::user, trimmed));
    messages.append(reply);
    setState(state().copyWith({.messages = messages, .isGenerating = true}));

    const std::optional<QString> gatewayUrl = claw.gatewayUrl();
    if (!gatewayUrl) {
        // Without an address the reply turns into an error text right away, and _updateReply
        // clears isGenerating.
        _updateReply(replyId, QStringLiteral("网关地址不可用"), false, std::nullopt, true);
        co_return;
    }

    try {
        // The service is reused across messages and made again only after newSession or dispose
        // dropped it, with the address and token of the claw passed to that send.
        if (!m_service)
            m_service = m_serviceFactory(*gatewayUrl, claw.gatewayToken());
        // Held for the whole exchange: newSession() may drop the notifier's reference.
        const std::shared_ptr<ChatService> service = m_service;

        // Connecting and resolving the key happen only when the service is not connected, so a
        // reconnect after a drop resolves the key anew.
        if (service->connectionState() != GatewayConnectionState::connected) {
            print(QStringLiteral("Connecting to gateway..."));
            auto connecting = service->connect();
            const bool connected = co_await connecting;
            // A conversation emptied meanwhile has nothing left to send.
            if (!self || m_service != service)
                co_return;
            if (!connected) {
                _updateReply(replyId, QStringLiteral("无法连接到网关"), false, std::nullopt, true);
                co_return;
            }
            auto resolve = service->resolveSessionKey();
            const QString key = co_await resolve;
            if (!self || m_service != service)
                co_return;
            m_sessionKey = key;
            print(QStringLiteral("Session key: ") + key);
        }

        // The callbacks capture self and replyId, not this. Deltas keep the reply streaming;
        // completion, error or a lost connection end it.
        auto onDelta = [self, replyId](const ParsedContent& content) {
            if (self)
                self->_updateReply(replyId, content.text, true, content.images);
        };
        auto onComplete = [self, replyId](const ParsedContent& content) {
            if (!self)
                return;
            // An empty completion with images keeps them under a placeholder text and is not an
            // error; with no images it is marked as an error.
            if (!content.text.isEmpty())
                self->_updateReply(replyId, content.text, false, content.images);
            else
                self->_updateReply(replyId, QStringLiteral("未收到回复"), false, content.images,
                                   content.images.isEmpty());
        };
        auto onError = [self, replyId](const QString& error) {
            if (self)
                self->_updateReply(replyId, error, false, std::nullopt, true);
        };
        auto onConnectionLost = [self, replyId](const QString& error) {
            if (self)
                self->_endReplyCutShort(replyId, error);
        };
        auto send = service->sendChatMessage(trimmed, m_sessionKey.value_or(defaultSessionKey), onDelta, onComplete,
                                             onError, onConnectionLost);
        co_await send;
    } catch (...) {
        const QString error = describeError(std::current_exception());
        if (!self)
            co_return;
        print(QStringLiteral("sendMessage error: ") + error);
        _updateReply(replyId, QStringLiteral("连接失败: ") + error, false, std::nullopt, true);
    }
}

void ChatNotifier::_updateReply(const QString& replyId, const QString& content, bool streaming,
                                const std::optional<QList<ImageBlock>>& images, bool isError) {
    // Every delta of a reply passes here: the reply is changed in place (no copy of the
    // conversation), and a delta that changes nothing is not announced.
    editState([&](ChatSession& session) {
        // After newSession emptied the list, or _endReplyCutShort appended an error row, late
        // callbacks for the old reply land here and change nothing.
        if (session.messages.isEmpty() || session.messages.last().id != replyId ||
            session.messages.last().role != ChatRole::assistant)
            return false;
        ChatMessage& reply = session.messages.last();
        // An absent images argument keeps the current images, so they count as unchanged.
        // isGenerating follows streaming, so the final update also clears it.
        const bool same = reply.isStreaming == streaming && reply.isError == isError && reply.content == content &&
                          (!images || reply.images == *images) && session.isGenerating == streaming;
        if (same)
            return false;
        reply.content = content;
        if (images)
            reply.images = *images;
        reply.isError = isError;
        reply.isStreaming = streaming;
        session.isGenerating = streaming;
        return true;
    });
}

void ChatNotifier::_endReplyCutShort(const QString& replyId, const QString& error) {
    const QList<ChatMessage>& current = state().messages;
    if (current.isEmpty() || current.last().id != replyId || current.last().role != ChatRole::assistant)
        return;
    const ChatMessage& reply = current.last();
    // When nothing arrived, or the reply is already an error, there is no partial text to keep, so
    // the reply itself becomes the error.
    if (reply.isError || (reply.content.isEmpty() && reply.images.isEmpty())) {
        _updateReply(replyId, error, false, std::nullopt, true);
        return;
    }
    // What arrived stays as it came; the error row after it says that it is not the whole reply.
    QList<ChatMessage> messages = current;
    messages.last() = reply.copyWith(false);
    // The reply is no longer last after this append, so any further callbacks for it are ignored.
    messages.append(ChatMessage::create(ChatRole::assistant, error, {}, false, true));
    setState(state().copyWith({.messages = std::move(messages), .isGenerating = false}));
}

void ChatNotifier::stopGenerating() {
    // The abort is sent only once a session key is known. The local reply is ended at once either
    // way, without waiting for the gateway.
    if (m_service && m_sessionKey)
        abortInBackground(m_service, *m_sessionKey);
    QList<ChatMessage> messages = state().messages;
    // Only a last message that is still streaming is frozen, with the content it has so far.
    if (!messages.isEmpty() && messages.last().isStreaming)
        messages.last() = messages.last().copyWith(false);
    setState(state().copyWith({.messages = std::move(messages), .isGenerating = false}));
}

void ChatNotifier::newSession() {
    if (m_service)
        m_service->disconnect();
    // A send in flight keeps its own reference and sees that m_service changed, so it stops before
    // touching the emptied chat.
    m_service.reset();
    m_sessionKey.reset();
    // clawName and modelName stay; only the messages and the generating flag are reset.
    setState(state().copyWith({.messages = QList<ChatMessage>{}, .isGenerating = false}));
}

// Runs from the destructor as well and leaves the state as it is.
void ChatNotifier::dispose() {
    if (m_service)
        m_service->disconnect();
    m_service.reset();
}

// Each clawId gets its own notifier, made with the default service factory.
const FamilyProvider<ChatNotifier, QString> chatProvider{
    "chatProvider", [](RootScope& scope, const QString& clawId) { return makeContainer<ChatNotifier>(clawId, scope); }};
