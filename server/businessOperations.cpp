// The operations of the business service, as the client uses them.
#include "accountRules.h"
#include "boardJson.h"
#include "businessService.h"
#include "log.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

using namespace Qt::StringLiterals;
using talvexlog::printable;

namespace {

// Makes a fresh key for each sign-in: 16 bytes from libsodium's randombytes_buf, written as 32
// lowercase hex characters. It never contains ":".
QString newLinkKey()
{
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex());
}

// An empty or unparseable expiry counts as not expired. Otherwise the expiry is compared with the
// current local time.
bool expired(const Account &a)
{
    if (a.expiry.isEmpty()) return false;
    const QDateTime until = QDateTime::fromString(a.expiry, u"yyyy-MM-dd HH:mm:ss"_s);
    return until.isValid() && until < QDateTime::currentDateTime();
}

// "000:" and nine fields: attribute (role), nickname, scope, attribute (sales
// code), link key, attribute (org no), attribute (expiry date), level, rights.
QString signInReply(const Account &a, const QString &linkKey)
{
    // Only the date part of the expiry, its first ten characters, is sent.
    const QStringList fields{a.role,  a.nickname,        a.scope, a.saleCode, linkKey,
                             a.orgNo, a.expiry.left(10), a.level, a.rights};
    // A colon inside any field would shift the fields the client splits apart. The reply is
    // therefore returned empty, and logonAuthN answers "003".
    for (const QString &f : fields)
        if (f.contains(u':')) return {};
    return u"000:"_s + fields.join(u':');
}

} // namespace

// args are the user id, the DES-enciphered password in hex, and a client description. An unknown
// id and a wrong password both answer "001". A disabled or expired account answers "002", and a
// reply or session that cannot be made answers "003". The reply is built before the session is
// stored, so a refused reply leaves no session behind.
QString BusinessService::logonAuthN(const QStringList &args, const QString &peer)
{
    const QString &userId = args[0];
    const QString password = decipher(args[1], u"password"_s);
    // Ids longer than 64 characters skip the lookup and fail like a wrong password.
    const std::optional<Account> account = userId.size() <= 64 ? m_store.findAccount(userId) : std::nullopt;
    if (!account || !passwords::verify(account->passwordHash, password)) {
        talvexlog::event(
            u"sign-in refused for %1 from %2: wrong user id or password"_s.arg(printable(userId), peer));
        return u"001"_s;
    }
    if (!account->enabled || expired(*account)) {
        talvexlog::event(
            u"sign-in refused for %1 from %2: account not enabled"_s.arg(printable(userId), peer));
        return u"002"_s;
    }
    const QString linkKey = newLinkKey();
    const QString reply = signInReply(*account, linkKey);
    if (reply.isEmpty()) {
        talvexlog::event(
            u"sign-in of %1 failed: a stored account field holds \":\""_s.arg(printable(userId)));
        return u"003"_s;
    }
    try {
        // The client description is cut to 64 characters, and the session start is stamped in UTC.
        m_store.startSession(
            {account->userId, linkKey, args[2].left(64), peer, QDateTime::currentDateTimeUtc()});
    } catch (const StoreError &e) {
        talvexlog::event(u"sign-in of %1 failed: %2"_s.arg(printable(userId), e.message()));
        return u"003"_s;
    }
    talvexlog::event(
        u"signed in %1 from %2 (client reports %3)"_s.arg(printable(userId), peer, printable(args[2], 64)));
    return reply;
}

QString BusinessService::getTradePoints(const QStringList &args, bool newestOnly)
{
    // newestOnly limits the query to one item, otherwise to the configured boardLimit. The store
    // filters by the deciphered scope and level.
    const Audience a = boardAudience(args[0]);
    return QString::fromUtf8(
        board::tradeCallsJson(m_store.callsFor(a.scope, a.level, newestOnly ? 1 : m_config.boardLimit)));
}

QString BusinessService::getAnnouncement(const QStringList &args, bool newestOnly)
{
    // getAnnouncementN answers with the newest visible notice only.
    const Audience a = boardAudience(args[0]);
    return QString::fromUtf8(
        board::noticesJson(m_store.noticesFor(a.scope, a.level, newestOnly ? 1 : m_config.boardLimit)));
}

int BusinessService::registerUser(const QStringList &args, const QString &peer)
{
    const QString doc = decipher(args[0], u"registration document"_s);
    const QJsonDocument json = QJsonDocument::fromJson(doc.toUtf8());
    // A document that is not an object gives an empty o, so every member reads empty. The first
    // problem reported is then "not a JSON object".
    const QJsonObject o = json.object();
    const auto member = [&](const char16_t *name) {
        return o.value(QString::fromUtf16(name)).toString().trimmed();
    };
    Account a;
    a.userId = member(u"userid");
    a.nickname = member(u"username");
    a.qq = member(u"qq");
    a.mobile = member(u"mobile");
    a.saleCode = member(u"salecode");
    a.productId = member(u"productid");
    a.orgNo = member(u"orgno");
    const QString password = member(u"userpwd");
    // Checks are listed in reporting order. Empty strings mean a check passed and are removed, and
    // only the first remaining problem is logged.
    QStringList problems{json.isObject() ? QString() : u"not a JSON object"_s,
                         rules::checkUserId(a.userId),
                         rules::checkNickname(a.nickname),
                         rules::checkPassword(password),
                         rules::checkQq(a.qq),
                         rules::checkMobile(a.mobile),
                         rules::checkShortText(a.saleCode, u"the sales code"_s, 32),
                         rules::checkShortText(a.productId, u"the product id"_s, 32),
                         rules::checkShortText(a.orgNo, u"the org no"_s, 32)};
    problems.removeAll(QString());
    if (!problems.isEmpty()) {
        talvexlog::event(u"registration from %1 refused: %2"_s.arg(peer, problems.first()));
        // Results: -1 refused as invalid, 0 user id taken, 1 registered.
        return -1;
    }
    // What the account may do is the server's decision, whatever the document says.
    if (a.nickname.isEmpty()) a.nickname = a.userId;
    a.enabled = m_config.newAccountsEnabled;
    a.scope = m_config.newAccountScope;
    a.rights = m_config.newAccountRights;
    a.passwordHash = passwords::hash(password, m_config.hashLimits);
    if (!m_store.addAccount(a)) {
        talvexlog::event(u"registration from %1 refused: user id %2 exists"_s.arg(peer, printable(a.userId)));
        return 0;
    }
    talvexlog::event(u"registered %1 from %2 (%3)"_s.arg(printable(a.userId), peer,
                                                         a.enabled ? u"enabled"_s : u"awaiting enabling"_s));
    return 1;
}

int BusinessService::existMobile(const QStringList &args)
{
    // in0 the mobile number, in1 a user id whose own number does not count.
    const QString mobile = args[0].trimmed();
    // An empty number is never reported as taken. Otherwise 1 means an account other than the one
    // named in in1 holds the number.
    return !mobile.isEmpty() && m_store.mobileTaken(mobile, args[1].trimmed()) ? 1 : 0;
}

int BusinessService::alterUserNick(const QStringList &args)
{
    // The request carries no session, so only a signed-in user's nickname changes.
    const QString userId = args[0].trimmed();
    const QString nickname = args[1].trimmed();
    // Answers are inverted here: 0 means changed and 1 refused. Refusal covers an unknown or
    // disabled user, an empty or failing nickname, and a missing live session.
    std::optional<Account> a = m_store.findAccount(userId);
    if (!a || !a->enabled || nickname.isEmpty() || !rules::checkNickname(nickname).isEmpty() ||
        !m_store.hasLiveSession(userId)) {
        talvexlog::event(u"nickname change for %1 refused"_s.arg(printable(userId)));
        return 1;
    }
    a->nickname = nickname;
    m_store.updateAccount(*a);
    talvexlog::event(u"nickname of %1 changed"_s.arg(printable(userId)));
    return 0;
}

int BusinessService::alterPwd(const QStringList &args)
{
    // Both passwords are deciphered before the lookup, so an undecipherable value ends in a SOAP
    // fault rather than "1". Otherwise 0 means success and 1 any refusal, including a new password
    // that fails checkPassword.
    const QString oldPassword = decipher(args[1], u"old password"_s);
    const QString newPassword = decipher(args[2], u"new password"_s);
    std::optional<Account> a = m_store.findAccount(args[0]);
    if (!a || !passwords::verify(a->passwordHash, oldPassword) ||
        !rules::checkPassword(newPassword).isEmpty()) {
        talvexlog::event(u"password change for %1 refused"_s.arg(printable(args[0])));
        return 1;
    }
    a->passwordHash = passwords::hash(newPassword, m_config.hashLimits);
    m_store.updateAccount(*a);
    talvexlog::event(u"password of %1 changed"_s.arg(printable(args[0])));
    return 0;
}

int BusinessService::userNotChat(const QStringList &args)
{
    // 1: the user may not use the chat room (unknown, disabled or denied).
    const std::optional<Account> a = m_store.findAccount(args[0]);
    return !a || !a->enabled || a->chatDenied ? 1 : 0;
}
