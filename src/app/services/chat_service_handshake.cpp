// The handshake of ChatService: the connect request, signed by the device identity, that answers
// the gateway's challenge, and the refusal that asks for the gateway's build.
#include "services/chat_service.h"

#include <exception>

#include <QDateTime>
#include <QStringList>
#include <QSysInfo>
#include <QUuid>

#include "core/console.h"
#include "core/errors.h"

namespace {

// These constants go both into the signed text and into the "client" and "role" fields of the
// frame, so a change here changes both consistently.
constexpr auto clientId = "openclaw-control-ui";
constexpr auto clientVersion = "control-ui";
constexpr auto clientMode = "webchat";
constexpr auto role = "operator";
// The order matters: the scopes are joined by commas into the signed text and sent as a list in
// the same order.
const QStringList scopes{QStringLiteral("operator.admin"), QStringLiteral("operator.approvals"),
                         QStringLiteral("operator.pairing")};
// Gateways before protocol 4 accept 3; current ones refuse operators below 4.
constexpr int minProtocol = 3;
constexpr int maxProtocol = 4;
void print(const QString& line) {
    Console::print(QStringLiteral("[ChatService] ") + line);
}

// On platforms other than the three named, the kernel type is used, lowercased.
QString platformName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType().toLower();
#endif
}

} // namespace

QCoro::Task<void> ChatService::_authenticateWithDevice(QString nonce) {
    QPointer<ChatService> self(this);
    // A challenge belongs to its socket: when that one is gone by the time the signature is
    // ready, the answer is dropped.
    QPointer<GatewaySocket> channel = m_channel;
    print(QStringLiteral("Authenticating with device identity..."));
    try {
        auto loading = m_identity();
        const DeviceIdentity identity = co_await loading;
        if (!self || m_channel != channel)
            co_return;

        // Milliseconds since the epoch, signed and also sent as device.signedAt, so both carry the
        // same value.
        const qint64 signedAt = QDateTime::currentMSecsSinceEpoch();
        // Without a gateway token, an empty string is both signed and sent as auth.token.
        const QString token = m_gatewayToken.value_or(QString());
        // The pipe-joined text of these nine fields, in this order, is what the identity signs;
        // the frame below carries the same values, so any change must be made in both places.
        const QStringList fields{QStringLiteral("v2"),
                                 identity.id(),
                                 QString::fromLatin1(clientId),
                                 QString::fromLatin1(clientMode),
                                 QString::fromLatin1(role),
                                 scopes.join(QLatin1Char(',')),
                                 QString::number(signedAt),
                                 token,
                                 nonce};
        auto signing = identity.sign(fields.join(QLatin1Char('|')));
        const QString signature = co_await signing;
        if (!self || m_channel != channel)
            co_return;

        // Member order matters: the logged first 200 characters end long before "device" and "auth".
        Json client = Json::object();
        client["id"] = clientId;
        client["version"] = clientVersion;
        client["platform"] = JsonUtil::str(platformName());
        client["mode"] = clientMode;
        // A fresh UUID for every connect request, including the retry after a reload refusal.
        client["instanceId"] = JsonUtil::str(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // This is present only once a reload refusal named a build, and from then on for every
        // later connect by this service.
        if (m_gatewayBuildId)
            client["buildId"] = JsonUtil::str(*m_gatewayBuildId);

        Json device = Json::object();
        device["id"] = JsonUtil::str(identity.id());
        device["publicKey"] = JsonUtil::str(identity.publicKey());
        device["signature"] = JsonUtil::str(signature);
        device["signedAt"] = signedAt;
        device["nonce"] = JsonUtil::str(nonce);

        Json params = Json::object();
        params["minProtocol"] = minProtocol;
        params["maxProtocol"] = maxProtocol;
        params["client"] = std::move(client);
        params["role"] = role;
        params["scopes"] = JsonUtil::fromStringList(scopes);
        params["device"] = std::move(device);
        params["caps"] = Json::array({"tool-events"});
        params["auth"] = Json::object({{"token", JsonUtil::str(token)}});

        const QString id = _nextReqId();
        Json frame = Json::object();
        frame["type"] = "req";
        frame["id"] = JsonUtil::str(id);
        frame["method"] = "connect";
        frame["params"] = std::move(params);

        // Nobody awaits this entry: acceptance is recognised by its hello-ok.
        m_pendingRequests[id] = std::make_shared<OneShot<Json>>();
        // This is what _handleResponse compares a failed answer's id against before calling
        // _noteReloadRefusal.
        m_connectRequestId = id;
        _send(frame);
    } catch (...) {
        const QString error = describeError(std::current_exception());
        if (!self || m_channel != channel)
            co_return;
        print(QStringLiteral("Device auth failed: ") + error);
        // With the default reason: any pending requests fail as lost, and the attempt resolves
        // false, so connect() returns false without waiting for its time-out.
        _handleDisconnect();
    }
}

void ChatService::_noteReloadRefusal(const Json& frame) {
    auto error = frame.find("error");
    if (error == frame.end() || !error->is_object())
        return;
    auto details = error->find("details");
    if (details == error->end() || !details->is_object())
        return;
    auto reload = details->find("reloadRequired");
    auto build = details->find("gatewayBuildId");
    // Both conditions must hold: details.reloadRequired must equal JSON true, and
    // details.gatewayBuildId must be a string; otherwise the refusal stays an ordinary failure.
    if (reload == details->end() || *reload != true || build == details->end() || !build->is_string())
        return;
    const QString buildId = JsonUtil::qstr(build->get_ref<const std::string&>());
    if (buildId.isEmpty())
        return;
    m_gatewayBuildId = buildId;
    // connect() reads this flag for its single retry. The build id persists, so every later
    // connect request carries it.
    m_reloadRequested = true;
}
