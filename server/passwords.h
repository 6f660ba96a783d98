#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// Argon2id password hashes (libsodium's encoded form, salt and limits included).
// Clear passwords are only ever held in memory for the length of one call.
namespace passwords {

struct Limits
{
    unsigned long long opsLimit;
    size_t memLimit;
};

// "interactive" (the default), "moderate", "sensitive" or "min" (tests).
std::optional<Limits> limitsByName(const QString &name);

// Throws std::runtime_error when the hash cannot be made (out of memory).
QString hash(const QString &password, const Limits &limits);
bool verify(const QString &encodedHash, const QString &password);

// A random password of letters and digits, for new operator-made accounts.
QString generate(int length = 12);

} // namespace passwords
