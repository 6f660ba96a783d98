/*
 * Fills an empty store with one demo account, four trade calls and three notices. Every date is
 * set relative to the current time, so the demo data always looks recent. seed() refuses a store
 * that already holds data, hashes a freshly generated ten-character password and returns that
 * plaintext with the fixed user id; the store keeps only the hash.
 */
#include "demoSeed.h"

#include "store.h"

using namespace Qt::StringLiterals;

namespace demoSeed {
namespace {

// Gives a local time the given days and hours in the past, formatted as "yyyy-MM-dd HH:mm:ss". For
// example, ago(3, 4) is three days and four hours before now.
QString ago(int days, int hours = 0)
{
    return QDateTime::currentDateTime()
        .addDays(-days)
        .addSecs(-hours * 3600)
        .toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

void seedCalls(Store &store)
{
    // A null closePoint leaves the call open. Only the last row has one.
    const struct
    {
        const char16_t *kind, *txCd, *open, *stop, *win, *reason, *closePoint;
        int days;
    } calls[] = {
        {u"现货白银", u"002", u"3460", u"3490", u"3400", u"高位受阻，空单介入", u"3420", 5},
        {u"现货白银", u"001", u"3410", u"3380", u"3470", u"回踩支撑，多单介入", u"3450", 3},
        {u"现货白银", u"001", u"3450", u"3420", u"3500", u"突破前高，轻仓试多", u"3440", 2},
        {u"现货白银", u"002", u"3445", u"3475", u"3390", u"冲高回落，逢高做空", nullptr, 0},
    };
    for (const auto &c : calls) {
        TradeCall t;
        t.kind = QString::fromUtf16(c.kind);
        t.txCd = QString::fromUtf16(c.txCd);
        t.openPoint = QString::fromUtf16(c.open);
        t.stopPoint = QString::fromUtf16(c.stop);
        t.winPoint = QString::fromUtf16(c.win);
        t.openReason = QString::fromUtf16(c.reason);
        // Each call opens four hours before its day offset and, when closed, closes one hour
        // before it. So the close time is three hours after the open time.
        t.openTime = ago(c.days, 4);
        // The call must be added first, because closing it needs the id the store assigns.
        const TradeCall stored = store.addCall(t);
        if (c.closePoint) store.closeCall(stored.id, ago(c.days, 1), QString::fromUtf16(c.closePoint));
    }
}

void seedNotices(Store &store)
{
    Notice welcome;
    welcome.noticeDate = ago(6);
    welcome.title = u"欢迎使用喊单系统"_s;
    welcome.content = u"欢迎使用本系统。喊单、公告和聊天室在登录后即可使用。\n如有疑问请联系客服。"_s;
    store.addNotice(welcome);
    Notice untitled;
    untitled.noticeDate = ago(1);
    untitled.content = u"今晚数据公布前后波动较大，请控制仓位。"_s;
    store.addNotice(untitled);
    Notice vip;
    vip.noticeDate = ago(0, 2);
    vip.title = u"VIP 每周策略"_s;
    vip.content = u"本周关注3400一线支撑，突破3500后可看高一线。"_s;
    vip.minLevel = u"2"_s;
    store.addNotice(vip);
}

} // namespace

Result seed(Store &store, const passwords::Limits &limits, const QString &scope)
{
    if (!store.isEmpty())
        throw StoreError(u"the store already holds data; demo-seed only fills an empty store"_s);
    Result result{kDemoUserId, passwords::generate(10)};
    Account a;
    a.userId = result.userId;
    a.nickname = u"演示用户"_s;
    a.passwordHash = passwords::hash(result.password, limits);
    a.qq = u"10000"_s;
    a.enabled = true;
    a.level = u"2"_s;
    a.rights = u"123456"_s;
    a.scope = scope;
    store.addAccount(a);
    seedCalls(store);
    seedNotices(store);
    return result;
}

} // namespace demoSeed
