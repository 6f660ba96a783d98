/*
 * Connects the store, the publisher and the operator API to the robot-link hub. StoreHubBackend
 * answers the hub's session lookups, farewells and chat-history writes from the store, turning
 * each StoreError into a log line and an empty or skipped result. Each published notice or trade
 * call becomes a title-and-message Push, which is broadcast with a filter that passes only
 * accounts holding the right permission digit and allowed to view the item. addAdminVerbs
 * registers the operator's robot and chat verbs; each checks its JSON arguments and answers with a
 * small JSON object or an AdminApi::Refusal.
 */
#include "robotBridge.h"

#include "accountRules.h"
#include "adminApi.h"
#include "gbk.h"
#include "log.h"
#include "publisher.h"
#include "robotHub.h"
#include "robotWire.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// A popup shows a few lines; the board holds the whole text.
constexpr qsizetype kPushMessageBytes = 600;
// Operator texts sent over the link.
constexpr qsizetype kOperatorTextBytes = 4000;

// Only the two known tx codes get a display word; any other code, e.g. "003", is shown as it
// stands.
QString direction(const QString &txCd)
{
    if (txCd == u"001") return u"买入"_s;
    if (txCd == u"002") return u"卖出"_s;
    return txCd;
}

// "label：value" lines for the values that are set.
QString lines(const QList<std::pair<QString, QString>> &rows)
{
    QStringList out;
    for (const auto &[label, value] : rows) {
        // Values are trimmed before the check, so a blank or all-space value drops its whole row;
        // e.g. rows (品种, "A1") and (止损点位, " ") give the single line "品种：A1".
        if (!value.trimmed().isEmpty()) out << label + u"："_s + value.trimmed();
    }
    return out.join(u'\n');
}

QString operatorText(const QJsonObject &args, const QString &key)
{
    // Checks run in order: present and not blank, accepted by rules::isCleanGbk, then at most 4000
    // bytes once GBK-encoded, so the limit counts encoded bytes, not characters. The text is
    // returned untrimmed.
    const QString text = args.value(key).toString();
    if (text.trimmed().isEmpty()) throw AdminApi::Refusal{400, u"%1 is required"_s.arg(key)};
    if (!rules::isCleanGbk(text))
        throw AdminApi::Refusal{400, u"%1 holds characters the client cannot show"_s.arg(key)};
    if (gbk::byteLength(text) > kOperatorTextBytes)
        throw AdminApi::Refusal{400, u"%1 is longer than %2 bytes"_s.arg(key).arg(kOperatorTextBytes)};
    return text;
}

QString userIdArg(const QJsonObject &args)
{
    // A missing or non-string userId reads as an empty string and is refused with 400.
    const QString userId = args.value(u"userId"_s).toString().trimmed();
    if (userId.isEmpty()) throw AdminApi::Refusal{400, u"userId is required"_s};
    return userId;
}

} // namespace

std::optional<LinkAccount> StoreHubBackend::accountForLinkKey(const QString &userId, const QString &linkKey)
{
    // A store failure is logged and answered like an unknown link, so the sign-on is refused
    // instead of the error reaching the hub.
    try {
        const std::optional<SessionAccount> a = m_store.accountForLink(userId, linkKey);
        if (!a) return std::nullopt;
        // Copies the store's session view field by field into the hub's LinkAccount; the store's
        // scope, level and rights become scopeCode, levelCode and rightsDigits.
        return LinkAccount{a->userId, a->nickname, a->scope, a->level, a->rights, a->chatDenied};
    } catch (const StoreError &e) {
        talvexlog::event(u"robot link: session lookup failed: %1"_s.arg(e.message()));
        return std::nullopt;
    }
}

void StoreHubBackend::endSession(const QString &userId, const QString &linkKey)
{
    try {
        // A failure here is only logged; the hub's disconnect goes on.
        m_store.endSession(userId, linkKey);
    } catch (const StoreError &e) {
        talvexlog::event(u"robot link: ending the session of %1 failed: %2"_s.arg(userId, e.message()));
    }
}

void StoreHubBackend::storeChatLine(const QString &userId, const QString &nickname, const QString &text)
{
    try {
        // The time is stamped here, in UTC, when the line is handed over; a store failure costs
        // this one history line.
        m_store.appendChatLine({0, userId, nickname, text, QDateTime::currentDateTimeUtc()});
    } catch (const StoreError &e) {
        talvexlog::event(u"robot link: chat line of %1 not kept: %2"_s.arg(userId, e.message()));
    }
}

namespace robotBridge {

Push noticePush(const Notice &notice)
{
    const QString title = notice.title.value_or(QString()).trimmed();
    // A missing or blank title falls back to 新公告, and the content is cut to 600 GBK bytes so the
    // popup stays short.
    return {title.isEmpty() ? u"新公告"_s : title, gbk::leftBytes(notice.content, kPushMessageBytes)};
}

Push callOpenedPush(const TradeCall &call)
{
    // Only the open reason is cut to 600 bytes; every row with an empty value is left out, so a
    // call without a stop point has no 止损点位 line.
    return {u"新喊单"_s, lines({{u"品种"_s, call.kind},
                                {u"方向"_s, direction(call.txCd)},
                                {u"开仓点位"_s, call.openPoint},
                                {u"止损点位"_s, call.stopPoint},
                                {u"止盈点位"_s, call.winPoint},
                                {u"理由"_s, gbk::leftBytes(call.openReason, kPushMessageBytes)}})};
}

Push callClosedPush(const TradeCall &call)
{
    return {u"平仓提示"_s, lines({{u"品种"_s, call.kind},
                                  {u"方向"_s, direction(call.txCd)},
                                  {u"开仓点位"_s, call.openPoint},
                                  {u"平仓点位"_s, call.closePoint},
                                  {u"平仓时间"_s, call.closeTime}})};
}

bool admitsNotice(const LinkAccount &account, const Notice &notice)
{
    // The digit may stand anywhere in the rights string: "1256" passes this test, "56" does not.
    return account.rightsDigits.contains(u'1') &&
           Publisher::mayView(account.scopeCode, account.levelCode, notice);
}

bool admitsCall(const LinkAccount &account, const TradeCall &call)
{
    // Either digit is enough: "1256" and "5" pass this test, "12" does not.
    return (account.rightsDigits.contains(u'5') || account.rightsDigits.contains(u'6')) &&
           Publisher::mayView(account.scopeCode, account.levelCode, call);
}

void connectPublisher(Publisher &publisher, RobotHub &hub)
{
    // The hub is the connection context, so these connections go away when the hub is destroyed.
    QObject::connect(&publisher, &Publisher::noticePublished, &hub, [&hub](const Notice &notice) {
        const Push p = noticePush(notice);
        hub.broadcast(QString::fromUtf16(robotwire::kNoticeCode), p.title, p.message,
                      [&notice](const LinkAccount &a) { return admitsNotice(a, notice); });
    });
    QObject::connect(&publisher, &Publisher::callOpened, &hub, [&hub](const TradeCall &call) {
        const Push p = callOpenedPush(call);
        hub.broadcast(QString::fromUtf16(robotwire::kCallOpenedCode), p.title, p.message,
                      [&call](const LinkAccount &a) { return admitsCall(a, call); });
    });
    QObject::connect(&publisher, &Publisher::callClosed, &hub, [&hub](const TradeCall &call) {
        const Push p = callClosedPush(call);
        hub.broadcast(QString::fromUtf16(robotwire::kCallClosedCode), p.title, p.message,
                      [&call](const LinkAccount &a) { return admitsCall(a, call); });
    });
}

void addAdminVerbs(AdminApi &admin, RobotHub &hub, Store &store)
{
    // A plain message to one linked user (userId) or to everyone.
    admin.addVerb(u"robot/message"_s, [&hub](const QJsonObject &args) {
        const QString text = operatorText(args, u"text"_s);
        // A negative count is the hub's answer for a text it will not send; the verb turns it into
        // a 400.
        const int sent = hub.sendPlain(args.value(u"userId"_s).toString().trimmed(), text);
        if (sent < 0)
            throw AdminApi::Refusal{400, u"text starts with a word the client reads as another message"_s};
        return QJsonObject{{u"sent"_s, sent}};
    });
    // Ends every session of the user; a linked client is told and cut off.
    admin.addVerb(u"robot/signout"_s, [&hub, &store](const QJsonObject &args) {
        const QString userId = userIdArg(args);
        // The default farewell is used only when the key is absent; a message key that is present
        // but blank is refused by operatorText.
        const QString message = args.contains(u"message"_s) ? operatorText(args, u"message"_s)
                                                            : u"您的账号已被管理员强制下线。"_s;
        // The live link is told and cut first, then every stored session is ended, so the client
        // is not still connected when its sessions close. Any positive link count is reported as
        // linked = true.
        const int linked = hub.forceSignOut(userId, message);
        const int ended = store.endSessionsOf(userId);
        talvexlog::event(
            u"operator signed out %1 (%2 sessions)"_s.arg(talvexlog::printable(userId)).arg(ended));
        return QJsonObject{{u"linked"_s, linked > 0}, {u"sessionsEnded"_s, ended}};
    });
    // A disabled account loses its live link at once, not only its stored sessions.
    if (const AdminApi::Verb disable = admin.verb(u"user/disable"_s)) {
        admin.addVerb(u"user/disable"_s, [disable, &hub](const QJsonObject &args) {
            QJsonObject out = disable(args);
            out.insert(u"linked"_s,
                       hub.forceSignOut(userIdArg(args), u"您的账号已被停用，请联系客服代表。"_s) > 0);
            return out;
        });
    }
    admin.addVerb(u"robot/status"_s, [&hub](const QJsonObject &) {
        QJsonArray room;
        // Lists only the user ids of the chat room members.
        for (const robotwire::ChatMember &m : hub.chatRoom().members())
            room.append(m.userId);
        return QJsonObject{
            {u"links"_s, hub.linkCount()}, {u"signedOn"_s, hub.signedOnCount()}, {u"chat"_s, room}};
    });
    admin.addVerb(u"chat/admin"_s, [&hub](const QJsonObject &args) {
        const QString text = operatorText(args, u"text"_s);
        // senderId and nickname are optional and trimmed; they may reach chatAdmin empty.
        const int sent = hub.chatAdmin(text, args.value(u"senderId"_s).toString().trimmed(),
                                       args.value(u"nickname"_s).toString().trimmed());
        return QJsonObject{{u"sent"_s, sent}};
    });
    admin.addVerb(u"chat/kick"_s, [&hub](const QJsonObject &args) {
        const QString userId = userIdArg(args);
        // An absent user gets a 404 before any kick is attempted.
        if (!hub.chatRoom().contains(userId))
            throw AdminApi::Refusal{404, u"%1 is not in the chat room"_s.arg(userId)};
        return QJsonObject{{u"sent"_s, hub.kickFromChat(userId)}};
    });
}

} // namespace robotBridge
