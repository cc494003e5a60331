/*
 * Keeps the device's Ed25519 key pair in the secure store and hands it out as DeviceIdentity
 * values that share one KeyPair, zeroed when released. getOrCreate returns the cached identity,
 * joins a load already running through awaitLoad and the loadSettled signal, or starts
 * loadOrGenerate. That reads and decodes both stored items, or calls generate when either is
 * missing. generate writes the seed first and the public key second, and removes the seed again if
 * the second write fails; buffers that held the seed or its base64 text are zeroed on the way out.
 */
#include "services/device_identity.h"

#include <algorithm>
#include <array>

#include <QCryptographicHash>

#include <qcoro/qcorosignal.h>

#include <sodium.h>

#include "core/console.h"
#include "platform/secure_store.h"

// Held only through shared_ptr<const KeyPair>; copying is deleted, so the secret bytes exist once
// and the destructor zeroes them once.
struct DeviceIdentity::KeyPair {
    // libsodium's secret key form: the 32-byte seed followed by the public key.
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};

    KeyPair() = default;
    ~KeyPair() { sodium_memzero(secretKey.data(), secretKey.size()); }
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;
};

namespace {

// The 32-byte checks in decodeItem and the copies into secretKey rely on these sizes.
static_assert(crypto_sign_SEEDBYTES == 32 && crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == 64);

// Zeroes the bytes in place; the non-const data() detaches a buffer still shared with another
// owner first.
void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
}

void wipe(QString& text) {
    // Zeroes size() QChars of two bytes each, the whole UTF-16 storage of the text.
    if (!text.isEmpty())
        sodium_memzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
}

// Wipes a buffer that held key material when the scope ends, however it ends. A buffer still
// shared with another owner is copied by the write access and only the copy is wiped.
template <typename Buffer> class WipeOnExit final {
public:
    explicit WipeOnExit(Buffer& buffer)
        : m_buffer(buffer) {}
    ~WipeOnExit() { wipe(m_buffer); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Buffer& m_buffer;
};

void ensureSodium() {
    // The static initialiser runs sodium_init once per process; a failure is remembered and every
    // later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DeviceIdentityError("libsodium could not be initialised");
}

// Decodes one stored 32-byte item; the error names the item, never its content.
QByteArray decodeItem(const QString& encoded, const char* item) {
    // Base64 is ASCII, so toLatin1 keeps it byte for byte; this copy is the secret in text form
    // and is wiped as well.
    QByteArray text = encoded.toLatin1();
    const WipeOnExit textWipe(text);
    // Strict decoding: a character outside the base64 alphabet fails instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DeviceIdentityError(std::string("device key item is not valid base64: ") + item);
    // e.g. 44 base64 characters ending in one "=" decode to 32 bytes and pass; a full 64-byte
    // secret key would be refused.
    if (decoded.decoded.size() != 32) {
        wipe(decoded.decoded);
        throw DeviceIdentityError(std::string("device key item has the wrong length: ") + item);
    }
    // The decoded bytes move to the caller, who must wipe them.
    return std::move(decoded.decoded);
}

} // namespace

// The id is the lowercase hex SHA-256 of the 32 raw public-key bytes, 64 characters; the public
// key is padded standard base64, 44 characters.
DeviceIdentity::DeviceIdentity(std::shared_ptr<const KeyPair> keyPair)
    : m_keyPair(std::move(keyPair)) {
    const QByteArray raw(reinterpret_cast<const char*>(m_keyPair->publicKey.data()),
                         static_cast<qsizetype>(m_keyPair->publicKey.size()));
    m_id = QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex());
    m_publicKey = QString::fromLatin1(raw.toBase64());
}

QCoro::Task<QString> DeviceIdentity::sign(QString payload) const {
    // A reference of the coroutine's own, so the key pair stays alive even if the identity this
    // was called on is destroyed meanwhile.
    const std::shared_ptr<const KeyPair> keyPair = m_keyPair;
    const QByteArray message = payload.toUtf8();
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // Detached: the output is the 64-byte signature alone, without the message.
    if (crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()), keyPair->secretKey.data()) != 0)
        throw DeviceIdentityError("signing failed");
    const QByteArray raw(reinterpret_cast<const char*>(signature.data()), static_cast<qsizetype>(signature.size()));
    co_return QString::fromLatin1(raw.toBase64());
}

DeviceIdentityService::DeviceIdentityService(SecureStore& storage, QObject* parent)
    : QObject(parent)
    , m_storage(storage) {}

DeviceIdentityService::~DeviceIdentityService() = default;

QCoro::Task<DeviceIdentity> DeviceIdentityService::getOrCreate() {
    // Copies on purpose: QCoro moves from a non-const lvalue given to co_return.
    if (m_cache)
        co_return DeviceIdentity(*m_cache);
    // A load is already running: this call waits for its result instead of starting a second load
    // that could store another pair.
    if (m_pending) {
        auto shared = awaitLoad(m_pending);
        co_return co_await shared;
    }

    // Shared with the waiters through m_pending, and still holds the result after m_pending is
    // cleared.
    auto pending = std::make_shared<PendingLoad>();
    m_pending = pending;
    try {
        auto load = loadOrGenerate();
        pending->identity = co_await load;
        // Only a successful load is cached; a failure leaves m_cache empty, so the next call tries
        // again.
        m_cache = pending->identity;
    } catch (...) {
        pending->error = std::current_exception();
    }
    // The flag is set and m_pending cleared before the signal, so woken waiters see the result and
    // new calls start a fresh load rather than joining a finished one.
    pending->settled = true;
    m_pending.reset();
    Q_EMIT loadSettled();
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return DeviceIdentity(*pending->identity);
}

QCoro::Task<DeviceIdentity> DeviceIdentityService::awaitLoad(std::shared_ptr<PendingLoad> pending) {
    // Rechecks the flag after every emission instead of trusting a single signal.
    while (!pending->settled) {
        auto settled = qCoro(this, &DeviceIdentityService::loadSettled);
        co_await settled;
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return DeviceIdentity(*pending->identity);
}

QCoro::Task<DeviceIdentity> DeviceIdentityService::loadOrGenerate() {
    ensureSodium();
    auto privateRead = m_storage.read(QString::fromLatin1(privateKeyItem));
    // Not const, so that it can be wiped.
    std::optional<QString> storedPrivate = co_await privateRead;
    auto publicRead = m_storage.read(QString::fromLatin1(publicKeyItem));
    const std::optional<QString> storedPublic = co_await publicRead;
    // Either item missing means a new pair; a lone private item is wiped from memory and generate
    // then writes a new value under the same name.
    if (!storedPrivate || !storedPublic) {
        if (storedPrivate)
            wipe(*storedPrivate);
        auto fresh = generate();
        co_return co_await fresh;
    }
    // Wipes the stored base64 text however this coroutine ends, including when decodeItem throws.
    const WipeOnExit privateWipe(*storedPrivate);

    // A bad item throws DeviceIdentityError to getOrCreate's caller and stays in the store.
    QByteArray seed = decodeItem(*storedPrivate, privateKeyItem);
    const WipeOnExit seedWipe(seed);
    const QByteArray publicKey = decodeItem(*storedPublic, publicKeyItem);

    // The public key is used as stored, not derived again from the seed.
    auto keyPair = std::make_shared<DeviceIdentity::KeyPair>();
    std::copy(seed.cbegin(), seed.cend(), keyPair->secretKey.begin());
    // secretKey is rebuilt in libsodium's layout: the seed in bytes 0 to 31, the public key in
    // bytes 32 to 63.
    std::copy(publicKey.cbegin(), publicKey.cend(), keyPair->secretKey.begin() + crypto_sign_SEEDBYTES);
    std::copy(publicKey.cbegin(), publicKey.cend(), keyPair->publicKey.begin());
    Console::print(QStringLiteral("[DeviceIdentity] Loaded existing keypair"));

    const DeviceIdentity identity(std::move(keyPair));
    Console::print(QStringLiteral("[DeviceIdentity] Device ID: ") + identity.id());
    co_return identity;
}

QCoro::Task<DeviceIdentity> DeviceIdentityService::generate() {
    auto keyPair = std::make_shared<DeviceIdentity::KeyPair>();
    crypto_sign_keypair(keyPair->publicKey.data(), keyPair->secretKey.data());
    const QString publicValue = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(keyPair->publicKey.data()), crypto_sign_PUBLICKEYBYTES).toBase64());

    {
        // The block bounds the seed's three plaintext forms, which are wiped as soon as the
        // private write finishes.
        QByteArray seed(reinterpret_cast<const char*>(keyPair->secretKey.data()), crypto_sign_SEEDBYTES);
        const WipeOnExit seedWipe(seed);
        QByteArray seedBase64 = seed.toBase64();
        const WipeOnExit seedBase64Wipe(seedBase64);
        QString privateValue = QString::fromLatin1(seedBase64);
        const WipeOnExit privateValueWipe(privateValue);
        // Declared after the wipe guard: the write's copy of the text is gone before the wipe.
        auto write = m_storage.write(QString::fromLatin1(privateKeyItem), privateValue);
        co_await write;
    }

    // The failure is kept aside because removing the private item needs a co_await, which cannot
    // appear in a catch handler.
    std::exception_ptr publicWriteFailure;
    try {
        auto write = m_storage.write(QString::fromLatin1(publicKeyItem), publicValue);
        co_await write;
    } catch (...) {
        publicWriteFailure = std::current_exception();
    }
    if (publicWriteFailure) {
        // A new private item beside an older public one would load as a pair that does not
        // match; without the private item the next call starts over.
        try {
            auto removal = m_storage.remove(QString::fromLatin1(privateKeyItem));
            co_await removal;
        } catch (const SecureStoreError&) {
        }
        // A failed removal is ignored; the caller gets the public write's error.
        std::rethrow_exception(publicWriteFailure);
    }
    Console::print(QStringLiteral("[DeviceIdentity] Generated new keypair"));

    const DeviceIdentity identity(std::move(keyPair));
    Console::print(QStringLiteral("[DeviceIdentity] Device ID: ") + identity.id());
    co_return identity;
}
