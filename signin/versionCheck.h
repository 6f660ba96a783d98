#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>

class QNetworkAccessManager;
class QNetworkReply;

// The published-version check: the address of the version file the server
// publishes, the comparison with the installed version and the download.
namespace versioncheck {

struct Version
{
    std::array<int, 4> fields{1, 0, 0, 0}; // major, minor, release, build
};

using Reader = QString (*)(const QString &key, const QString &defaultValue);

// Reads major, minor, release, build (defaults 1, 0, 0, 0) through the reader.
// Throws AppError naming the file and key when a value is not a decimal integer.
Version readVersion(Reader reader, const QString &fileName);
Version installedVersion(); // conf/version.ini
Version publishedVersion(); // ./nversion.ini

// Field by field, major first; the first field that differs decides.
bool isNewer(const Version &published, const Version &installed);

// "http://" + sid + ":" + pt + "/Talvex/update/" + (prod + "/" unless empty) + "version.ini".
QString publishedVersionAddress(const QString &sid, const QString &pt, const QString &prod);
// The same from conf/server.ini and conf/version.ini.
QString publishedVersionAddress();

inline const QString kNewVersionMessage = QStringLiteral("检测到有新版本，需要升级！");
inline const QString kUpdaterName = QStringLiteral("relynx");

} // namespace versioncheck

// Downloads one address into a local file without blocking the caller and
// reports the end of every attempt. The file is replaced only by a complete,
// successful download, so an error page never overwrites the last good copy.
class VersionDownload : public QObject
{
    Q_OBJECT
public:
    explicit VersionDownload(QObject *parent = nullptr);

    // Transfer timeout of each attempt, in milliseconds.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Starts a download; an attempt still running is abandoned first.
    void start(const QUrl &url, const QString &localFile);
    bool isRunning() const { return m_reply != nullptr; }

signals:
    // saved: the local file now holds the downloaded copy. error: why not.
    void complete(bool saved, const QString &error);

private:
    void finish();

    QNetworkAccessManager *m_nam;
    QNetworkReply *m_reply = nullptr;
    QString m_localFile;
    int m_timeoutMs;
};
