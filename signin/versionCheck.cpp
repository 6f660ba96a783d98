/*
 * Reads a four-part version through a settings reader, compares a published version with the
 * installed one, builds the address of the published version file from server settings, and
 * downloads that file into a local path without blocking. readVersion turns each of four keys into
 * an integer, so installedVersion and publishedVersion differ only in the reader and file name
 * they pass. VersionDownload keeps at most one reply in m_reply. start abandons any running reply,
 * and finish clears m_reply before it emits complete, so isRunning is already false inside a slot
 * connected to complete.
 */
#include "versionCheck.h"

#include "errors.h"
#include "myConfUtil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace versioncheck {

Version readVersion(Reader reader, const QString &fileName)
{
    // The key order matches the index order of Version::fields, so keys[i] fills fields[i]. The
    // error message names the key, not the index.
    static const std::array<const char16_t *, 4> keys = {u"major", u"minor", u"release", u"build"};
    Version v;
    for (size_t i = 0; i < keys.size(); ++i) {
        const QString key = QString::fromUtf16(keys[i]);
        const QString text = reader(key, i == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        bool ok = false;
        // Blanks around the number are accepted, so " 3 " gives 3. An empty value that is present
        // in the file fails toInt and throws. Only base 10 is tried.
        v.fields[i] = text.trimmed().toInt(&ok, 10);
        if (!ok)
            throw AppError(
                QStringLiteral("\"%1\" is not a valid integer value (%2, %3)").arg(text, fileName, key));
    }
    return v;
}

Version installedVersion()
{
    return readVersion(&ReadVersion, conf::kVersion);
}

Version publishedVersion()
{
    return readVersion(&ReadNewVersion, conf::kNewVersion);
}

bool isNewer(const Version &published, const Version &installed)
{
    for (size_t i = 0; i < published.fields.size(); ++i)
        if (published.fields[i] != installed.fields[i]) return published.fields[i] > installed.fields[i];
    return false;
}

QString publishedVersionAddress(const QString &sid, const QString &pt, const QString &prod)
{
    const QString folder = prod.isEmpty() ? QString() : prod + u'/';
    return QStringLiteral("http://") + sid + u':' + pt + QStringLiteral("/Talvex/update/") + folder +
           QStringLiteral("version.ini");
}

QString publishedVersionAddress()
{
    return publishedVersionAddress(ReadServ(QStringLiteral("sid"), QStringLiteral("127.0.0.1")),
                                   ReadServ(QStringLiteral("pt"), QStringLiteral("8080")),
                                   ReadVersion(QStringLiteral("prod"), QString()));
}

} // namespace versioncheck

VersionDownload::VersionDownload(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)),
      m_timeoutMs(QNetworkRequest::DefaultTransferTimeoutConstant)
{
}

void VersionDownload::start(const QUrl &url, const QString &localFile)
{
    // Disconnecting before abort stops the abandoned reply's finished signal from reaching finish,
    // so the abandoned attempt never emits complete.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_localFile = localFile;
    QNetworkRequest req(url);
    // m_timeoutMs holds Qt's default transfer timeout until setTimeout changes it. A change
    // applies only to requests started afterwards.
    req.setTransferTimeout(m_timeoutMs);
    // Always a fresh copy, never one from a cache on the way.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setRawHeader("Cache-Control", "no-cache");
    req.setRawHeader("Content-Type", "application/x-www-form-urlencoded ");
    m_reply = m_nam->get(req);
    connect(m_reply, &QNetworkReply::finished, this, &VersionDownload::finish);
}

void VersionDownload::finish()
{
    // m_reply is cleared first so that a slot on complete may call start again without aborting
    // this finished reply. deleteLater keeps reply valid for the rest of this call.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A transport error decides the message. Otherwise any status other than 200, including 0 when
    // no HTTP status was read, is reported as "HTTP status N".
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        emit complete(false, reply->error() != QNetworkReply::NoError
                                 ? reply->errorString()
                                 : QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    // QSaveFile writes to a temporary file and replaces m_localFile only on commit. A short write
    // or a failed commit leaves the previous copy in place.
    QSaveFile file(m_localFile);
    const QByteArray body = reply->readAll();
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        emit complete(false, QStringLiteral("Cannot write %1: %2").arg(m_localFile, file.errorString()));
        return;
    }
    emit complete(true, QString());
}
