/*
 * Performs blocking GET and POST requests through one helper that runs the whole request on a
 * fresh thread and blocks the caller until that thread ends. The thread owns its network manager,
 * reply and event loop. It fills in a result that the caller reads only after wait() returns.
 */
#include "syncHttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <memory>

namespace {

HttpExchange exchange(const QUrl &url, const QByteArray *body, const HttpHeaders &headers)
{
    HttpExchange result;
    // The lambda captures result by reference. This holds up because wait() below keeps this frame
    // alive until the thread has finished writing.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QNetworkAccessManager nam;
        QNetworkRequest req(url);
        req.setTransferTimeout(); // the HTTP layer's default
        for (const auto &[name, value] : headers)
            req.setRawHeader(name, value);
        QNetworkReply *reply = body ? nam.post(req, *body) : nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A missing HTTP status marks a transport failure. An HTTP error status such as 500 still
        // counts as transportOk, and its body is kept.
        result.transportOk = status.isValid();
        result.status = status.toInt();
        result.body = reply->readAll();
        if (!result.transportOk) result.error = reply->errorString();
        delete reply;
    }));
    worker->start();
    worker->wait();
    return result;
}

} // namespace

HttpExchange httpGet(const QUrl &url)
{
    return exchange(url, nullptr, {});
}

HttpExchange httpPost(const QUrl &url, const QByteArray &body, const HttpHeaders &headers)
{
    return exchange(url, &body, headers);
}
