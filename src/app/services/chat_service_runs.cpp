// The chat operations of ChatService: the session key, one message with its run of "chat"
// events, and stopping a run.
#include "services/chat_service.h"

#include <exception>

#include <QUuid>

#include "core/console.h"
#include "core/errors.h"

namespace {

using namespace std::chrono_literals;

// The key used when the gateway is not connected, when sessions.list throws or is not ok, or when
// no listed session starts with mainAgentPrefix.
const QString defaultSessionKey = QStringLiteral("agent:main:main");
// A listed session is taken only when its key starts with this prefix; the default key starts with
// it too.
const QString mainAgentPrefix = QStringLiteral("agent:main:");

void print(const QString& line) {
    Console::print(QStringLiteral("[ChatService] ") + line);
}

// "ok" as the response carries it, for the console: true, false, or null when absent.
QString okText(const Json& response) {
    auto it = response.find("ok");
    return it == response.end() ? QStringLiteral("null") : JsonUtil::dump(*it);
}

// True only when an "ok" member is present and equals JSON true; a missing member or false counts
// as not ok.
bool isOk(const Json& response) {
    auto it = response.find("ok");
    return it != response.end() && *it == true;
}

// Gives the member only when it is a JSON string; a missing key, null and any other type all give
// nullopt, so callers cannot tell them apart.
std::optional<QString> textOf(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return JsonUtil::qstr(it->get_ref<const std::string&>());
}

// One chat run: from the send to its final, error or aborted event, a failed request or the
// wait after the response.
struct ChatRun {
    QString sessionKey;
    std::optional<QString> runId; // adopted from the first event of the session that has one
    // The latest non-empty content seen; final keeps it when its own content is empty, and aborted
    // and the time-out report it as it stands.
    ParsedContent lastContent;
    // Set by endRun; the listener, the loss handler, the time-out check and the catch all test it,
    // so only the first way of ending calls a callback.
    bool ended = false;
    // Set only by the loss handler, so the catch does not print the same error a second time.
    bool connectionLost = false;
    // endRun sets it to true; the sender waits on it with the run time-out.
    std::shared_ptr<OneShot<bool>> endSignal = std::make_shared<OneShot<bool>>();
    // Weak because the listener captures the run; a strong pointer here would make each keep the
    // other alive.
    std::weak_ptr<const std::function<void(const Json&)>> listener;
};

} // namespace

// Returns the first key in list order that has the main agent prefix; any failure, including a
// thrown request, falls back to the default key without telling the caller.
QCoro::Task<QString> ChatService::resolveSessionKey() {
    if (m_connectionState != GatewayConnectionState::connected)
        co_return QString(defaultSessionKey);
    try {
        auto listing = _sendRequest(QStringLiteral("sessions.list"), Json::object());
        const Json response = co_await listing;
        print(QStringLiteral("sessions.list ok=") + okText(response));
        if (isOk(response)) {
            const Json* list = nullptr;
            // The payload may be the list itself or an object with a "sessions" array; any other
            // shape leaves list null and gives the default key.
            if (auto payload = response.find("payload"); payload != response.end()) {
                if (payload->is_array())
                    list = &*payload;
                else if (payload->is_object())
                    if (auto sessions = payload->find("sessions"); sessions != payload->end() && sessions->is_array())
                        list = &*sessions;
            }
            if (list) {
                for (const Json& item : *list) {
                    if (!item.is_object())
                        continue;
                    // An item uses "key" when present and not null, else "sessionKey"; e.g.
                    // {"key": null, "sessionKey": "agent:main:x"} resolves to "agent:main:x",
                    // while {"key": 5, ...} yields nothing, since textOf rejects the number and
                    // "sessionKey" is not tried.
                    const bool hasKey = item.contains("key") && !item["key"].is_null();
                    const std::optional<QString> key = textOf(item, hasKey ? "key" : "sessionKey");
                    if (key && key->startsWith(mainAgentPrefix)) {
                        print(QStringLiteral("Resolved session: ") + *key);
                        co_return QString(*key);
                    }
                }
            }
        }
    } catch (...) {
        print(QStringLiteral("resolveSessionKey error: ") + describeError(std::current_exception()));
    }
    co_return QString(defaultSessionKey);
}

// Connects if needed, registers a listener for the session's chat events, sends chat.send, then
// waits for the run to end or time out. Once the run exists, the first way of ending sets
// run->ended and calls one callback, and every later path sees the flag and does nothing.
QCoro::Task<void> ChatService::sendChatMessage(QString message, QString sessionKey, DeltaCallback onDelta,
                                               CompleteCallback onComplete, ErrorCallback onError,
                                               ErrorCallback onConnectionLost) {
    // Without a separate handler a lost connection is reported through onError.
    if (!onConnectionLost)
        onConnectionLost = onError;
    // The service may be destroyed while this coroutine is suspended; self turns null then, and
    // the lambdas check it too.
    QPointer<ChatService> self(this);
    if (m_connectionState != GatewayConnectionState::connected) {
        auto connecting = connect();
        const bool connected = co_await connecting;
        if (!connected) {
            onError(QStringLiteral("无法连接到网关"));
            co_return;
        }
        // If the service went away during the connect, nothing is reported.
        if (!self)
            co_return;
    }

    auto run = std::make_shared<ChatRun>();
    run->sessionKey = sessionKey;
    // A fresh id for each call, sent as idempotencyKey.
    const QString idempotencyKey = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Ends the run once: the listener goes and the sender stops waiting.
    auto endRun = [run, self] {
        run->ended = true;
        // The listener is removed only while it still exists and the service is alive.
        if (auto listener = run->listener.lock(); listener && self)
            self->removeEventListener(listener);
        // Wakes the _waitFor below, so the sender finishes at once instead of at the run time-out.
        run->endSignal->set(true);
    };

    // Registered before the send, so that events arriving ahead of the response are seen.
    auto listener = std::make_shared<const std::function<void(const Json&)>>(
        [self, run, endRun, onDelta, onComplete, onError](const Json& payload) {
            if (run->ended)
                return;
            // Events of other sessions, and events without a text sessionKey, are ignored.
            if (textOf(payload, "sessionKey") != run->sessionKey)
                return;
            std::optional<QString> runId;
            if (auto it = payload.find("runId"); it != payload.end() && !it->is_null()) {
                // A runId that is neither null nor text throws instead of being ignored.
                if (!it->is_string())
                    throw std::runtime_error("\"runId\" is not text");
                runId = JsonUtil::qstr(it->get_ref<const std::string&>());
            }
            // The first event with a run id fixes the run; e.g. "r1" is adopted, a later "r2"
            // returns below, and events with no runId still pass.
            if (!run->runId && runId)
                run->runId = runId;
            if (runId && runId != run->runId)
                return;

            // A missing message is passed on as a null Json, so _messageContent always gets a
            // value.
            static const Json absent;
            auto messageMember = payload.find("message");
            const Json& messageValue = messageMember == payload.end() ? absent : *messageMember;
            // A missing or non-text state becomes an empty string that matches no branch, so the
            // event is ignored.
            const QString state = textOf(payload, "state").value_or(QString());
            if (state == QLatin1String("delta")) {
                ParsedContent content = self->_messageContent(messageValue);
                // Empty deltas neither replace lastContent nor reach onDelta.
                if (content.isEmpty())
                    return;
                run->lastContent = std::move(content);
                onDelta(run->lastContent);
            } else if (state == QLatin1String("final")) {
                ParsedContent content = self->_messageContent(messageValue);
                if (!content.isEmpty())
                    run->lastContent = std::move(content);
                // endRun comes before the callback, so the run is already ended and its listener
                // gone by the time onComplete runs.
                endRun();
                onComplete(run->lastContent);
            } else if (state == QLatin1String("error")) {
                endRun();
                onError(textOf(payload, "errorMessage").value_or(QStringLiteral("未知错误")));
            } else if (state == QLatin1String("aborted")) {
                endRun();
                // An aborted run completes with whatever the deltas gave so far.
                onComplete(run->lastContent);
            }
        });
    run->listener = listener;
    addEventListener(listener);

    // A run whose connection is gone cannot end any more: it ends now, not at its time-out.
    QObject lossWatch;
    // lossWatch is the context object: it is destroyed when this call returns, which drops the
    // connection, so the handler never outlives the run.
    QObject::connect(this, &ChatService::connectionLost, &lossWatch,
                     [run, endRun, onConnectionLost](const QString& error) {
                         if (run->ended)
                             return;
                         print(QStringLiteral("chat.send error: ") + error);
                         // Recorded before endRun so the catch, reached when the pending request
                         // then fails, skips its duplicate print.
                         run->connectionLost = true;
                         endRun();
                         onConnectionLost(QStringLiteral("发送失败: ") + error);
                     });

    try {
        print(QStringLiteral("Sending chat.send: sessionKey=") + sessionKey);
        Json params = Json::object();
        params["sessionKey"] = JsonUtil::str(sessionKey);
        params["message"] = JsonUtil::str(message);
        params["deliver"] = true;
        // The gateway's own limit, 120000 ms or two minutes; the local wait below uses
        // m_options.runTimeout.
        params["timeoutMs"] = 120000;
        params["idempotencyKey"] = JsonUtil::str(idempotencyKey);
        auto sending = _sendRequest(QStringLiteral("chat.send"), std::move(params));
        const Json response = co_await sending;
        print(QStringLiteral("chat.send response ok=") + okText(response));
        // A refused request does not end the run: the reason is only printed, and the run still
        // waits for events or the time-out.
        if (!isOk(response)) {
            QString reason = QStringLiteral("请求失败");
            // The reason is error.message when error is an object with a text message; otherwise
            // the generic text stays.
            if (auto error = response.find("error"); error != response.end() && error->is_object())
                reason = textOf(*error, "message").value_or(reason);
            print(QStringLiteral("chat.send rejected: ") + reason +
                  QStringLiteral(", ignoring — waiting for events (WebUI behavior)"));
        }

        auto ending = _waitFor(run->endSignal, m_options.runTimeout);
        // An empty optional means the wait timed out; the run then completes with its last content
        // unless something ended it meanwhile.
        const std::optional<bool> ended = co_await std::move(ending);
        if (!ended && !run->ended) {
            endRun();
            onComplete(run->lastContent);
        }
    } catch (...) {
        const QString error = describeError(std::current_exception());
        if (!run->connectionLost)
            print(QStringLiteral("chat.send error: ") + error);
        // A thrown request or wait ends the run with onError, unless the listener or the loss
        // handler had already ended it.
        if (!run->ended) {
            endRun();
            onError(QStringLiteral("发送失败: ") + error);
        }
    }
}

// Does nothing when not connected; a failed abort is only printed, so the caller learns nothing of
// it.
QCoro::Task<void> ChatService::abortChat(QString sessionKey) {
    if (m_connectionState != GatewayConnectionState::connected)
        co_return;
    try {
        // No "runId": the gateway then stops every run of the session, and it refuses an empty one.
        Json params = Json::object();
        params["sessionKey"] = JsonUtil::str(sessionKey);
        auto aborting = _sendRequest(QStringLiteral("chat.abort"), std::move(params));
        co_await aborting;
    } catch (...) {
        print(QStringLiteral("abort error: ") + describeError(std::current_exception()));
    }
}
