// The operator verbs: accounts, trade calls and announcements.
#include "accountRules.h"
#include "adminApi.h"
#include "audience.h"
#include "boardJson.h"
#include "gbk.h"
#include "publisher.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

using Refusal = AdminApi::Refusal;

// Local time as "yyyy-MM-dd HH:mm:ss". It is the default for openTime, closeTime and a notice's
// date when the request gives none.
QString now()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// The rules:: checks return empty text when a value passes and a message otherwise. require turns
// a message into a 400 refusal.
void require(const QString &problem)
{
    if (!problem.isEmpty()) throw Refusal{400, problem};
}

// A missing or null member gives the fallback. A JSON number becomes text with up to 15
// significant digits, so 2 becomes "2". A string is returned untrimmed. Booleans, arrays and
// objects are refused with 400.
QString str(const QJsonObject &args, const QString &key, const QString &fallback = {})
{
    const QJsonValue v = args.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    if (!v.isString()) throw Refusal{400, u"%1 must be a text"_s.arg(key)};
    return v.toString();
}

// Trims the value and refuses it if empty, so a member holding only spaces counts as missing.
QString needed(const QJsonObject &args, const QString &key)
{
    const QString v = str(args, key).trimmed();
    if (v.isEmpty()) throw Refusal{400, u"%1 is required"_s.arg(key)};
    return v;
}

// Free text shown by the client: any GBK text, bounded, line breaks only where allowed.
QString freeText(const QString &value, const QString &what, qsizetype maxBytes, bool multiLine)
{
    // Refuses C0 control characters and DEL. CR and LF pass only when multiLine is set, and only
    // notice content sets it.
    for (const QChar c : value)
        if ((c.unicode() < 0x20 && !(multiLine && (c == u'\n' || c == u'\r'))) || c.unicode() == 0x7f)
            throw Refusal{400, u"%1 holds a control character"_s.arg(what)};
    // Line breaks are removed before the GBK check, so only the other characters are judged. They
    // still count toward the byte limit below.
    if (!rules::isCleanGbk(QString(value).remove(u'\n').remove(u'\r')))
        throw Refusal{400, u"%1 holds characters the client cannot show"_s.arg(what)};
    if (gbk::byteLength(value) > maxBytes)
        throw Refusal{400, u"%1 is longer than %2 bytes"_s.arg(what).arg(maxBytes)};
    return value;
}

// The password hash is left out of the reply, and created is written in ISO 8601.
QJsonObject accountObject(const Account &a)
{
    return {{u"userId"_s, a.userId},
            {u"nickname"_s, a.nickname},
            {u"enabled"_s, a.enabled},
            {u"level"_s, a.level},
            {u"rights"_s, a.rights},
            {u"scope"_s, a.scope},
            {u"qq"_s, a.qq},
            {u"mobile"_s, a.mobile},
            {u"saleCode"_s, a.saleCode},
            {u"productId"_s, a.productId},
            {u"expiry"_s, a.expiry},
            {u"chatDenied"_s, a.chatDenied},
            {u"created"_s, a.created.toString(Qt::ISODate)}};
}

// A missing scope means "*", which every scope sees. Only other values go through
// rules::checkScope.
QString itemScope(const QJsonObject &args)
{
    const QString scope = str(args, u"scope"_s, audience::kAllScopes);
    if (scope != audience::kAllScopes) require(rules::checkScope(scope));
    return scope;
}

// A missing minLevel means "0", so the item is visible to every valid level unless the operator
// raises it.
QString itemLevel(const QJsonObject &args)
{
    const QString level = str(args, u"minLevel"_s, u"0"_s);
    require(rules::checkLevel(level));
    return level;
}

} // namespace

// account and save are copied into each per-user handler. account loads the user named by the
// trimmed userId or refuses with 404. save writes the edited copy back and answers {"user": ...}.
// Handlers call save only after their checks pass, so a refused request leaves the stored account
// as it was.
void AdminApi::addAccountVerbs()
{
    const auto account = [this](const QJsonObject &args) {
        std::optional<Account> a = m_store.findAccount(needed(args, u"userId"_s));
        if (!a) throw Refusal{404, u"no such user"_s};
        return *a;
    };
    const auto save = [this](const Account &a) {
        m_store.updateAccount(a);
        return QJsonObject{{u"user"_s, accountObject(a)}};
    };
    addVerb(u"user/add"_s, [this](const QJsonObject &args) {
        Account a;
        a.userId = needed(args, u"userId"_s);
        // The nickname defaults to the user id and the level to "0". Rights and scope default to
        // the server's configured defaults.
        a.nickname = str(args, u"nickname"_s, a.userId).trimmed();
        a.level = str(args, u"level"_s, u"0"_s);
        a.rights = str(args, u"rights"_s, m_defaults.rights);
        a.scope = str(args, u"scope"_s, m_defaults.scope);
        a.qq = str(args, u"qq"_s).trimmed();
        a.mobile = str(args, u"mobile"_s).trimmed();
        // The account stays enabled unless enabled is the JSON boolean false, which the client's
        // --disabled sends. Text such as "false" leaves it enabled.
        a.enabled = !args.value(u"enabled"_s).isBool() || args.value(u"enabled"_s).toBool();
        QString password = str(args, u"password"_s);
        // An absent or empty password is replaced by a generated one, which must still pass
        // checkPassword below.
        const bool generated = password.isEmpty();
        if (generated) password = passwords::generate();
        // Every check is computed first, then require throws on the first failing one in list
        // order. A bad user id is therefore reported before a bad nickname.
        for (const QString &p :
             {rules::checkUserId(a.userId), rules::checkNickname(a.nickname), rules::checkLevel(a.level),
              rules::checkRights(a.rights), rules::checkScope(a.scope), rules::checkPassword(password),
              rules::checkShortText(a.qq, u"qq"_s, 15), rules::checkMobile(a.mobile)})
            require(p);
        a.passwordHash = passwords::hash(password, m_defaults.hashLimits);
        // The password is hashed before the insert. A false result from addAccount means the id is
        // taken and is answered with 409.
        if (!m_store.addAccount(a)) throw Refusal{409, u"the user id exists"_s};
        QJsonObject out{{u"user"_s, accountObject(a)}};
        if (generated)
            out.insert(u"password"_s, password); // shown once to the operator, never stored in clear
        return out;
    });
    // One lambda serves both verbs, and the captured enable flag decides which one it is.
    for (const bool enable : {true, false}) {
        addVerb(enable ? u"user/enable"_s : u"user/disable"_s,
                [this, account, save, enable](const QJsonObject &args) {
                    Account a = account(args);
                    a.enabled = enable;
                    if (!enable)
                        m_store.endSessionsOf(a.userId); // the robot link stops accepting its link keys
                    return save(a);
                });
    }
    addVerb(u"user/set-level"_s, [account, save](const QJsonObject &args) {
        Account a = account(args);
        a.level = needed(args, u"level"_s);
        require(rules::checkLevel(a.level));
        return save(a);
    });
    addVerb(u"user/set-rights"_s, [account, save](const QJsonObject &args) {
        Account a = account(args);
        // Unlike set-level and set-scope, a missing rights member becomes empty text, and
        // checkRights alone decides whether that is accepted.
        a.rights = str(args, u"rights"_s).trimmed();
        require(rules::checkRights(a.rights));
        return save(a);
    });
    addVerb(u"user/set-scope"_s, [account, save](const QJsonObject &args) {
        Account a = account(args);
        a.scope = needed(args, u"scope"_s);
        require(rules::checkScope(a.scope));
        return save(a);
    });
    addVerb(u"user/set-chat"_s, [account, save](const QJsonObject &args) {
        Account a = account(args);
        const QString v = needed(args, u"chat"_s);
        // Matched exactly after trimming, so "Allow" or "DENY" is refused.
        if (v != u"allow" && v != u"deny") throw Refusal{400, u"chat is allow or deny"_s};
        a.chatDenied = v == u"deny";
        return save(a);
    });
    // Same rule as user/add: with no password given, a generated one is hashed, saved and added to
    // the reply.
    addVerb(u"user/set-password"_s, [this, account, save](const QJsonObject &args) {
        Account a = account(args);
        QString password = str(args, u"password"_s);
        const bool generated = password.isEmpty();
        if (generated) password = passwords::generate();
        require(rules::checkPassword(password));
        a.passwordHash = passwords::hash(password, m_defaults.hashLimits);
        QJsonObject out = save(a);
        if (generated) out.insert(u"password"_s, password);
        return out;
    });
    addVerb(u"user/list"_s, [this](const QJsonObject &) {
        QJsonArray items;
        for (const Account &a : m_store.listAccounts())
            items.append(accountObject(a));
        return QJsonObject{{u"items"_s, items}};
    });
}

void AdminApi::addContentVerbs()
{
    // Calls and notices are stored through m_publisher, and the reply reports the item it returns.
    // The list verbs read m_store directly and return at most 1000 items each.
    addVerb(u"call/open"_s, [this](const QJsonObject &args) {
        TradeCall c;
        c.kind = freeText(needed(args, u"kind"_s), u"kind"_s, 32, false);
        // The direction is case-insensitive and accepts the words or the codes. "SELL" lowers to
        // "sell" and is stored as "002"; "buy" or "001" is stored as "001".
        const QString dir = needed(args, u"direction"_s).toLower();
        if (dir != u"buy" && dir != u"sell" && dir != u"001" && dir != u"002")
            throw Refusal{400, u"direction is buy or sell"_s};
        c.txCd = dir == u"buy" || dir == u"001" ? u"001"_s : u"002"_s;
        // Prices are kept as text of up to 32 bytes and are not parsed as numbers.
        c.openPoint = freeText(needed(args, u"open"_s), u"open"_s, 32, false);
        c.stopPoint = freeText(str(args, u"stop"_s), u"stop"_s, 32, false);
        c.winPoint = freeText(str(args, u"win"_s), u"win"_s, 32, false);
        c.openReason = freeText(str(args, u"reason"_s), u"reason"_s, 2000, false);
        c.openTime = freeText(str(args, u"openTime"_s, now()), u"openTime"_s, 32, false);
        c.scope = itemScope(args);
        c.minLevel = itemLevel(args);
        return QJsonObject{{u"call"_s, board::callObject(m_publisher.openCall(c))}};
    });
    addVerb(u"call/close"_s, [this](const QJsonObject &args) {
        bool ok = false;
        // The id must parse as a whole 64-bit number, so "12a" is refused with 400.
        const qint64 id = needed(args, u"id"_s).toLongLong(&ok);
        if (!ok) throw Refusal{400, u"id must be a number"_s};
        const QString point = freeText(needed(args, u"point"_s), u"point"_s, 32, false);
        const QString at = freeText(str(args, u"closeTime"_s, now()), u"closeTime"_s, 32, false);
        const std::optional<TradeCall> c = m_publisher.closeCall(id, at, point);
        if (!c) throw Refusal{404, u"no open call with this id"_s};
        return QJsonObject{{u"call"_s, board::callObject(*c)}};
    });
    addVerb(u"notice/publish"_s, [this](const QJsonObject &args) {
        Notice n;
        // The title stays unset unless the member is present and non-null. noticeObject then
        // writes an unset title as JSON null.
        if (args.contains(u"title"_s) && !args.value(u"title"_s).isNull())
            n.title = freeText(str(args, u"title"_s), u"title"_s, 400, false);
        // Content is the only multi-line field and may reach 64 KiB.
        n.content = freeText(needed(args, u"content"_s), u"content"_s, 64 * 1024, true);
        n.noticeDate = freeText(str(args, u"date"_s, now()), u"date"_s, 32, false);
        n.scope = itemScope(args);
        n.minLevel = itemLevel(args);
        return QJsonObject{{u"notice"_s, board::noticeObject(m_publisher.publishNotice(n))}};
    });
    addVerb(u"call/list"_s, [this](const QJsonObject &) {
        QJsonArray items;
        for (const TradeCall &c : m_store.listCalls(1000))
            items.append(board::callObject(c));
        return QJsonObject{{u"items"_s, items}};
    });
    addVerb(u"notice/list"_s, [this](const QJsonObject &) {
        QJsonArray items;
        for (const Notice &n : m_store.listNotices(1000))
            items.append(board::noticeObject(n));
        return QJsonObject{{u"items"_s, items}};
    });
}
