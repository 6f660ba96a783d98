#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

// A list of equally sized pictures cut from one horizontal strip file, the
// way the windows' button pictures are kept (normal, highlighted, ...).
class ImageList
{
public:
    ImageList() = default;
    // Cuts the strip at `path` into pictures of `width` x `height`. A missing
    // or unreadable file gives an empty list (isEmpty()).
    ImageList(const QString &path, int width, int height);

    bool isEmpty() const { return m_images.isEmpty(); }
    qsizetype count() const { return m_images.size(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The picture at index, or a null pixmap when out of range.
    QPixmap at(qsizetype index) const;

private:
    QList<QPixmap> m_images;
    int m_width = 0;
    int m_height = 0;
};
