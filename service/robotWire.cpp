/*
 * Implements the robot link's wire forms. takeLine cuts one LF-ended line from received bytes and
 * decodes it strictly as GBK. parseClientLine then dispatches that text on its prefix word and
 * splits the fields on "|" and "@". The line builders are the inverse of that parse. The
 * hub-message builders flatten line breaks with oneLine so each message stays one frame.
 * classifyServerText takes hub messages apart again, using fixed character offsets that match the
 * lengths of the message words.
 */
#include "robotWire.h"

#include "gbk.h"

using namespace Qt::StringLiterals;

namespace robotwire {

namespace {

const QString kSignOn = u"rebot:"_s;
const QString kChatSignOn = u"rebot2:"_s;
// Recognised only as the whole line, never as a prefix.
const QString kHeartbeat = u"hbr"_s;
const QString kChatJoin = u"chatjoin:"_s;
const QString kChatPub = u"chatpub:"_s;
const QString kBye = u"bye"_s;

// Message words, in the order a client tests them.
const QString kHbs = u"hbs"_s;
// Seven characters. With kChatSeparator after it, the payload starts at index 8, the offset that
// cutChatList and cutChatMessage read from.
const QString kChatAdd = u"chatadd"_s;
const QString kChatPubWord = u"chatpub"_s;
const QString kChatAdm = u"chatAdm"_s;
const QString kSignOnOk = u"rebot:ok:"_s;
const QString kKickUser = u"kickuserid"_s;
const QString kKick = u"kick"_s;
const QString kBroadcast = u"broadcast:"_s;
// Marks where the member list starts in chat add and kick messages.
const QString kUserList = u"|userList:"_s;

// What stands between the message word and its payload (payload from the 9th character).
const QString kChatSeparator = u":"_s;
// "kick" plus this filler is also eight characters, so a kick message's name starts at index 8,
// the same as chat add.
const QString kKickFiller = u"out:"_s;

// Text a client can type: no control characters, no replacement characters,
// and no private-use characters (the decoder maps stray bytes such as 0xFF there).
bool isPlainText(const QString &text)
{
    // A tab is allowed. Any other C0 control character, DEL, U+FFFD or a character in
    // U+E000..U+F8FF rejects the whole line.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7f || u == 0xfffd || (u >= 0xe000 && u <= 0xf8ff))
            return false;
    }
    return true;
}

// Strict GBK: the decoder drops a lead byte left alone at the end without
// reporting it, so the text must also encode back to the same bytes.
bool decodeLine(QByteArrayView bytes, QString *text)
{
    const QByteArray raw = bytes.toByteArray();
    // If any of the three checks fails, takeLine reports the line as "binary data".
    return gbk::tryDecode(raw, text) && isPlainText(*text) && gbk::encode(*text) == raw;
}

// Splits at the first (count - 1) separators; the last part keeps the rest.
QStringList splitFirst(const QString &text, QChar sep, int count)
{
    // For example, "a|b|c|d|e" with count 4 gives "a", "b", "c" and "d|e". With fewer separators
    // it returns fewer parts: "a|b" gives 2, which callers reject by checking the size.
    QStringList parts;
    qsizetype from = 0;
    while (parts.size() < count - 1) {
        const qsizetype at = text.indexOf(sep, from);
        if (at < 0) break;
        parts << text.mid(from, at - from);
        from = at + 1;
    }
    parts << text.mid(from);
    return parts;
}

// error may be null. The result is always nullopt, so callers can return it directly.
std::optional<ClientLine> fail(QString *error, const QString &why)
{
    if (error) *error = why;
    return std::nullopt;
}

std::optional<ClientLine> parseSignOn(const QString &rest, bool chatForm, QString *error)
{
    // There must be exactly three "|" parts: link key, user part and scope code. An empty link key
    // is refused, but an empty scope code is accepted.
    const QStringList parts = rest.split(u'|');
    if (parts.size() != 3 || parts[0].isEmpty()) return fail(error, u"malformed sign-on"_s);
    ClientLine line;
    line.kind = ClientKind::SignOn;
    line.linkKey = parts[0];
    line.scopeCode = parts[2];
    line.chatForm = chatForm;
    if (chatForm) {
        // user id "@" nickname "@" t|f; the nickname cannot hold "@", but take the last one to be safe.
        const QString &who = parts[1];
        const qsizetype first = who.indexOf(u'@');
        const qsizetype last = who.lastIndexOf(u'@');
        // first equal to last means only one "@" is present. For "42@Tom@t", first is 2 and last
        // is 6, giving user id "42", nickname "Tom" and flag "t".
        if (first < 0 || first == last) return fail(error, u"malformed chat sign-on"_s);
        const QString flag = who.mid(last + 1);
        if (flag != u"t"_s && flag != u"f"_s) return fail(error, u"malformed chat flag"_s);
        line.userId = who.left(first);
        line.nickname = who.mid(first + 1, last - first - 1);
        line.rejoinChat = flag == u"t"_s;
    } else {
        line.userId = parts[1];
    }
    // Applies to both forms. For example, "@Tom@f" parses but has an empty user id, so it is
    // refused here.
    if (line.userId.isEmpty()) return fail(error, u"sign-on without user id"_s);
    return line;
}

} // namespace

LineFrame takeLine(QByteArrayView buffer, qsizetype maxBytes)
{
    LineFrame result;
    // Only the first maxBytes + 2 bytes are searched, which leaves room for CR LF after a line of
    // maximal length.
    const qsizetype window = std::min(buffer.size(), maxBytes + 2);
    const qsizetype lf = buffer.first(window).indexOf('\n');
    if (lf < 0) {
        // With no LF, the result stays Incomplete until maxBytes + 2 bytes have arrived. With
        // maxBytes 4, "abcd\r" (5 bytes) waits for more data, while "abcde\r" (6 bytes) is Bad.
        if (buffer.size() >= maxBytes + 2) {
            result.status = Frame::Bad;
            result.error = u"line longer than %1 bytes"_s.arg(maxBytes);
        }
        return result;
    }
    qsizetype length = lf;
    if (length > 0 && buffer[length - 1] == '\r') --length;
    // Length is checked after the CR is dropped. With maxBytes 4, "abcd\r\n" passes, but "abcde\n"
    // is Bad.
    if (length > maxBytes) {
        result.status = Frame::Bad;
        result.error = u"line longer than %1 bytes"_s.arg(maxBytes);
        return result;
    }
    QString text;
    if (!decodeLine(buffer.first(length), &text)) {
        result.status = Frame::Bad;
        result.error = u"binary data"_s;
        return result;
    }
    result.status = Frame::Complete;
    result.text = text;
    // size counts the LF and any CR, so the caller removes exactly this many bytes from its
    // buffer.
    result.size = lf + 1;
    return result;
}

QByteArray frame(const QString &text)
{
    // Ends with CR LF, which takeLine treats as a single line end.
    QByteArray bytes = gbk::encode(text);
    bytes.append("\r\n", 2);
    return bytes;
}

std::optional<ClientLine> parseClientLine(const QString &line, QString *error)
{
    if (line == kHeartbeat) {
        ClientLine hb;
        hb.kind = ClientKind::Heartbeat;
        return hb;
    }
    // The text after the prefix goes to parseSignOn. chatForm records which prefix matched.
    if (line.startsWith(kChatSignOn)) return parseSignOn(line.mid(kChatSignOn.size()), true, error);
    if (line.startsWith(kSignOn)) return parseSignOn(line.mid(kSignOn.size()), false, error);
    if (line.startsWith(kChatJoin)) {
        const QStringList parts = line.mid(kChatJoin.size()).split(u'|');
        if (parts.size() != 3) return fail(error, u"malformed chat join"_s);
        // The fields are, in order: kind, linkKey, userId, nickname, scopeCode, text, chatForm,
        // rejoinChat. A join carries no link key.
        ClientLine join{ClientKind::ChatJoin, {}, parts[0], parts[1], parts[2], {}, false, false};
        return join;
    }
    if (line.startsWith(kChatPub)) {
        // The message is the rest of the line and may itself hold "|".
        const QStringList parts = splitFirst(line.mid(kChatPub.size()), u'|', 4);
        // Fewer than three "|" is refused, while extra "|" stay in the text. For example,
        // "chatpub:7|Ann|S1|a|b" gives the text "a|b".
        if (parts.size() != 4) return fail(error, u"malformed chat message"_s);
        ClientLine pub{ClientKind::ChatPub, {}, parts[0], parts[1], parts[2], parts[3], false, false};
        return pub;
    }
    // This prefix has no colon. For example, "byeK1|7" gives link key "K1" and user id "7".
    if (line.startsWith(kBye)) {
        const QStringList parts = line.mid(kBye.size()).split(u'|');
        if (parts.size() != 2) return fail(error, u"malformed farewell"_s);
        ClientLine bye{ClientKind::Bye, parts[0], parts[1], {}, {}, {}, false, false};
        return bye;
    }
    return fail(error, u"unknown command"_s);
}

QString signOnLine(const QString &linkKey, const QString &userId, const QString &scopeCode)
{
    // Inverse of parseSignOn. A field that contains "|" would change the part count, and the line
    // would be refused on the other end.
    return kSignOn + linkKey + u'|' + userId + u'|' + scopeCode;
}

QString chatSignOnLine(const QString &linkKey, const QString &userId, const QString &nickname, bool joined,
                       const QString &scopeCode)
{
    // The joined flag becomes "@t" or "@f", which parseSignOn reads back into rejoinChat.
    return kChatSignOn + linkKey + u'|' + userId + u'@' + nickname + (joined ? u"@t"_s : u"@f"_s) + u'|' +
           scopeCode;
}

QString heartbeatLine()
{
    return kHeartbeat;
}

QString chatJoinLine(const QString &userId, const QString &nickname, const QString &scopeCode)
{
    return kChatJoin + userId + u'|' + nickname + u'|' + scopeCode;
}

QString chatPubLine(const QString &userId, const QString &nickname, const QString &scopeCode,
                    const QString &text)
{
    return kChatPub + userId + u'|' + nickname + u'|' + scopeCode + u'|' + text;
}

QString byeLine(const QString &linkKey, const QString &userId)
{
    return kBye + linkKey + u'|' + userId;
}

namespace {

// A message is one line: line breaks inside it would end it early.
QString oneLine(QString text, const QString &breakAs)
{
    // CR LF is replaced first so that it becomes one breakAs, not two. For example, "a\r\nb" with
    // "|" gives "a|b".
    text.replace(u"\r\n"_s, breakAs);
    text.replace(u'\r', breakAs);
    text.replace(u'\n', breakAs);
    return text;
}

} // namespace

QString heartbeatMessage()
{
    return kHbs;
}

QString signOnOkMessage(const QString &welcome)
{
    return kSignOnOk + oneLine(welcome, u" "_s);
}

QString broadcastMessage(const QString &code, const QString &title, const QString &message)
{
    QString cleanTitle = oneLine(title, u" "_s);
    cleanTitle.replace(u'~', QChar(0xFF5E));
    // code must be exactly two characters, because classifyServerText reads it at indices 10..11
    // and the title from 12. The message is not cleaned of "~": the reader splits at the first
    // "~", so any later "~" stays in the body.
    return kBroadcast + code + cleanTitle + u'~' + oneLine(message, u"|"_s);
}

QString kickUserMessage(const QString &text)
{
    return kKickUser + oneLine(text, u" "_s);
}

QString memberList(const QList<ChatMember> &members)
{
    QStringList entries;
    entries.reserve(members.size());
    for (const ChatMember &m : members) {
        QString name = m.displayName;
        // "[" in a name becomes U+FF3B, so the first "[" in each entry is the one before the user
        // id. User ids are not changed.
        name.replace(u'~', QChar(0xFF5E)).replace(u'[', QChar(0xFF3B));
        entries << name + u'[' + m.userId + u']';
    }
    return entries.join(u'~');
}

QString chatAddMessage(const QString &name, const QList<ChatMember> &members)
{
    // "chatadd:" is eight characters, so the name sits from index 8 up to "|userList:". For
    // example, "chatadd:Room|userList:Ann[1]".
    return kChatAdd + kChatSeparator + oneLine(name, u" "_s) + kUserList + memberList(members);
}

QString chatKickMessage(const QString &name, const QList<ChatMember> &members)
{
    return kKick + kKickFiller + oneLine(name, u" "_s) + kUserList + memberList(members);
}

QString chatPubMessage(const QString &senderId, const QString &nickname, const QString &text)
{
    // Neither the sender id nor the nickname is escaped. cutChatMessage splits at the first "@"
    // and the first "|".
    return kChatPubWord + kChatSeparator + senderId + u'@' + nickname + u'|' + oneLine(text, u" "_s);
}

QString chatAdmMessage(const QString &senderId, const QString &nickname, const QString &text)
{
    return kChatAdm + kChatSeparator + senderId + u'@' + nickname + u'|' + oneLine(text, u" "_s);
}

bool startsWithMessageWord(const QString &text)
{
    // kKick also covers "kickuserid", which starts with "kick".
    for (const QString *word :
         {&kHbs, &kChatAdd, &kChatPubWord, &kChatAdm, &kSignOnOk, &kKick, &kBroadcast}) {
        if (text.startsWith(*word)) return true;
    }
    return false;
}

namespace {

void cutChatList(const QString &text, ServerMessage *msg)
{
    // For "chatadd:Room|userList:Ann[1]~Bob[2]", the marker is at 12, so the name is "Room" and
    // the names are "Ann" and "Bob".
    const qsizetype marker = text.indexOf(kUserList);
    // Without the marker a client reads an empty name and the list from the 10th character.
    msg->name = marker < 0 ? QString() : text.mid(8, marker - 8);
    const QString list = marker < 0 ? text.mid(9) : text.mid(marker + kUserList.size());
    for (const QString &entry : list.split(u'~')) {
        const qsizetype bracket = entry.indexOf(u'[');
        // An entry without "[" adds an empty name so that positions stay aligned. An empty list
        // yields one empty name.
        msg->listNames << (bracket < 0 ? QString() : entry.left(bracket));
    }
}

void cutChatMessage(const QString &text, ServerMessage *msg)
{
    // For "chatpub:7@Ann|hi", at is 9 and bar is 13, giving sender "7", nickname "Ann" and body
    // "hi".
    const qsizetype at = text.indexOf(u'@');
    const qsizetype bar = text.indexOf(u'|');
    msg->senderId = at < 0 ? QString() : text.mid(8, at - 8);
    // If the "|" comes before the "@", or the "@" is missing, the nickname is empty.
    msg->nickname = (at < 0 || bar < at) ? QString() : text.mid(at + 1, bar - at - 1);
    msg->body = bar < 0 ? QString() : text.mid(bar + 1);
    msg->body.remove(u'\r');
}

} // namespace

ServerMessage classifyServerText(const QString &text)
{
    ServerMessage msg;
    if (text.startsWith(kHbs)) {
        msg.kind = ServerKind::Heartbeat;
    } else if (text.startsWith(kChatAdd) || (text.startsWith(kKick) && !text.startsWith(kKickUser))) {
        msg.kind = text.startsWith(kChatAdd) ? ServerKind::ChatAdd : ServerKind::ChatKick;
        cutChatList(text, &msg);
    } else if (text.startsWith(kChatPubWord) || text.startsWith(kChatAdm)) {
        msg.kind = text.startsWith(kChatAdm) ? ServerKind::ChatAdm : ServerKind::ChatPub;
        cutChatMessage(text, &msg);
    } else if (text.startsWith(kSignOnOk)) {
        msg.kind = ServerKind::SignOnOk;
        // The body keeps the whole text, including the "rebot:ok:" prefix.
        msg.body = text;
    } else if (text.startsWith(kKickUser)) {
        msg.kind = ServerKind::KickUser;
        msg.body = text.mid(kKickUser.size());
    } else if (text.startsWith(kBroadcast)) {
        msg.kind = ServerKind::Broadcast;
        // "broadcast:" is ten characters. For "broadcast:NTHello~a|b", the code is "NT", the first
        // "~" is at 17, the title is "Hello" and the body is "a|b".
        msg.code = text.mid(10, 2);
        const qsizetype tilde = text.indexOf(u'~');
        msg.title = tilde < 0 ? QString() : text.mid(12, tilde - 12);
        msg.body = tilde < 0 ? text : text.mid(tilde + 1);
    } else {
        msg.kind = ServerKind::Plain;
        msg.body = text;
    }
    return msg;
}

} // namespace robotwire
