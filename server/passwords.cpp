/*
 * Wraps libsodium's Argon2id functions. limitsByName maps a setting name to cost parameters for
 * hash, verify checks a clear password against a stored encoded hash, and generate makes random
 * passwords.
 */
#include "passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace passwords {

std::optional<Limits> limitsByName(const QString &name)
{
    if (name == u"interactive")
        return Limits{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
    if (name == u"moderate") return Limits{crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    if (name == u"sensitive")
        return Limits{crypto_pwhash_OPSLIMIT_SENSITIVE, crypto_pwhash_MEMLIMIT_SENSITIVE};
    if (name == u"min") return Limits{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    return std::nullopt;
}

QString hash(const QString &password, const Limits &limits)
{
    // The UTF-8 copy of the password is wiped before any throw, so it never outlives the call.
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                                     limits.opsLimit, limits.memLimit);
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0) throw std::runtime_error("password hashing failed (out of memory)");
    // The encoded hash is plain ASCII, so Latin-1 converts it without loss.
    return QString::fromLatin1(out);
}

bool verify(const QString &encodedHash, const QString &password)
{
    const QByteArray h = encodedHash.toLatin1();
    // crypto_pwhash_STRBYTES counts the terminating NUL, so a valid encoded hash is always shorter
    // than it; anything empty or too long is rejected without calling libsodium.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES) return false;
    QByteArray pw = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                             static_cast<unsigned long long>(pw.size())) == 0;
    sodium_memzero(pw.data(), size_t(pw.size()));
    return ok;
}

QString generate(int length)
{
    // The alphabet omits l, o, I, O, 0 and 1, leaving 56 characters.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}

} // namespace passwords
