#pragma once

#include "httpMessage.h"

#include <QString>

// Serves the publish folder read-only under /Talvex/update/ (version.ini,
// Update.xml, the listed files, product sub-folders). Only regular files
// inside the folder are served: no listings, no "..", no hidden names, no
// symbolic link that leads outside.
class UpdateFolder
{
public:
    static inline const QString kPrefix = QStringLiteral("/Talvex/update/");

    explicit UpdateFolder(const QString &root);

    http::Response handle(const http::Request &request) const;
    // The file the request path names, or empty when there is none to serve.
    QString resolve(const QString &requestPath) const;

private:
    QString m_root;
};
