/*
 * Maps a request path under kPrefix to a regular file inside the publish root and returns its
 * bytes. resolve() rejects the path or yields the file's canonical path, and handle() reads that
 * file, choosing a content type from its suffix.
 */
#include "updateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QByteArray contentTypeFor(const QString &path)
{
    // The suffix is lowercased, so "Version.INI" is sent as text/plain; any suffix not listed is
    // sent as octet-stream.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"ini" || suffix == u"txt") return "text/plain";
    if (suffix == u"xml") return "application/xml";
    return "application/octet-stream";
}

} // namespace

UpdateFolder::UpdateFolder(const QString &root) : m_root(QDir(root).absolutePath()) {}

QString UpdateFolder::resolve(const QString &requestPath) const
{
    if (!requestPath.startsWith(kPrefix)) return {};
    // A trailing slash or "//" leaves an empty segment, which the check below refuses.
    const QStringList segments = requestPath.mid(kPrefix.size()).split(u'/');
    for (const QString &s : segments) {
        // Hidden names and dot segments are refused outright; the canonical
        // check below also catches symbolic links that point outside.
        if (s.isEmpty() || s.startsWith(u'.') || s.contains(u'\\') || s.contains(QChar(0))) return {};
    }
    const QString rootCanonical = QFileInfo(m_root).canonicalFilePath();
    const QFileInfo file(m_root + u'/' + segments.join(u'/'));
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath is empty for a missing file. The check adds a trailing '/', so with root
    // "/srv/pub" a file under "/srv/pub2" is refused.
    if (rootCanonical.isEmpty() || canonical.isEmpty() || !canonical.startsWith(rootCanonical + u'/') ||
        !file.isFile())
        return {};
    return canonical;
}

http::Response UpdateFolder::handle(const http::Request &request) const
{
    if (request.method != "GET" && request.method != "HEAD") {
        http::Response r = http::Response::text(405, u"The update folder is read-only."_s);
        r.addHeader("Allow", "GET, HEAD");
        return r;
    }
    const QString path = resolve(request.path);
    // A path that does not resolve and a file that cannot be opened both answer the same 404.
    if (path.isEmpty()) return http::Response::text(404, u"Not found."_s);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return http::Response::text(404, u"Not found."_s);
    http::Response r;
    r.contentType = contentTypeFor(path);
    r.body = f.readAll();
    r.addHeader("Cache-Control", "no-cache");
    return r;
}
