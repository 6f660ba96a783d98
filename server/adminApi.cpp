/*
 * Serves the operator verbs; the constructor fills the verb table. handle checks the token, finds
 * the verb named by the path, requires POST with a JSON object, runs the verb and maps its result
 * or exception to a status.
 */
#include "adminApi.h"

#include "log.h"
#include "store.h"

#include <QJsonDocument>

#include <sodium.h>

using namespace Qt::StringLiterals;

AdminApi::AdminApi(const QString &token, Store &store, Publisher &publisher, Defaults defaults)
    : m_token(token.toUtf8()), m_store(store), m_publisher(publisher), m_defaults(std::move(defaults))
{
    addAccountVerbs();
    addContentVerbs();
}

void AdminApi::addVerb(const QString &name, Verb verb)
{
    m_verbs.insert(name, std::move(verb));
}

bool AdminApi::authorised(const http::Request &request) const
{
    const QByteArray auth = request.header("authorization");
    if (!auth.startsWith("Bearer ") || m_token.isEmpty()) return false;
    const QByteArray given = auth.mid(7).trimmed();
    // Lengths are compared first because sodium_memcmp compares a fixed size; the bytes are then
    // compared in constant time.
    return given.size() == m_token.size() &&
           sodium_memcmp(given.constData(), m_token.constData(), size_t(given.size())) == 0;
}

http::Response AdminApi::handle(const http::Request &request)
{
    const auto reply = [](int status, QJsonObject o) {
        // The "ok" field is set from the status and overwrites any "ok" a verb put in its result.
        o.insert(u"ok"_s, status == 200);
        return http::Response::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    };
    const QString peer = request.peer.toString();
    if (!authorised(request)) {
        talvexlog::event(u"admin request from %1 refused: bad or missing token"_s.arg(peer));
        return reply(401, {{u"error"_s, u"missing or wrong operator token"_s}});
    }
    // Drops as many characters as kPrefix has, so the rest of the path is the verb name.
    const QString name = request.path.mid(kPrefix.size());
    const auto verb = m_verbs.constFind(name);
    if (verb == m_verbs.cend())
        return reply(404, {{u"error"_s, u"unknown verb \"%1\""_s.arg(talvexlog::printable(name, 40))}});
    // The verb is looked up before the method is checked, so a GET to an unknown verb gets 404,
    // not 405.
    if (request.method != "POST") return reply(405, {{u"error"_s, u"use POST"_s}});
    QJsonParseError parseError{};
    // A blank body counts as an empty object; malformed JSON or a non-object falls through to the
    // 400 reply.
    const QJsonDocument doc = request.body.trimmed().isEmpty()
                                  ? QJsonDocument(QJsonObject())
                                  : QJsonDocument::fromJson(request.body, &parseError);
    if (!doc.isObject()) return reply(400, {{u"error"_s, u"the body must be a JSON object"_s}});
    try {
        QJsonObject result = (*verb)(doc.object());
        talvexlog::event(u"admin %1 from %2 done"_s.arg(name, peer));
        return reply(200, result);
    } catch (const Refusal &r) {
        talvexlog::event(u"admin %1 from %2 refused: %3"_s.arg(name, peer, r.reason));
        return reply(r.status, {{u"error"_s, r.reason}});
    } catch (const StoreError &e) {
        talvexlog::event(u"admin %1 from %2 failed: %3"_s.arg(name, peer, e.message()));
        // The store's detail goes only to the log; the caller gets a general message.
        return reply(500, {{u"error"_s, u"the store failed; see the server log"_s}});
    }
}
