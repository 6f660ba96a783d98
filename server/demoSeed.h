#pragma once

#include "passwords.h"

#include <QString>

class Store;

// Fills an empty store with a demo account (enabled, VIP level "2", every
// permission digit "123456"), a few trade calls (one open) and announcements.
namespace demoSeed {

inline const QString kDemoUserId = QStringLiteral("demouser");

struct Result
{
    QString userId;
    QString password;
};

// Throws StoreError; refuses (StoreError) a store that already holds data.
Result seed(Store &store, const passwords::Limits &limits, const QString &scope = QStringLiteral("main"));

} // namespace demoSeed
