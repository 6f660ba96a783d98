/*
 * Cuts the strip into width-wide tiles from the left and drops any narrower remainder, so a
 * 100-pixel strip with width 30 gives 3 tiles.
 */
#include "imageList.h"

ImageList::ImageList(const QString &path, int width, int height) : m_width(width), m_height(height)
{
    const QPixmap strip(path);
    if (strip.isNull() || width <= 0 || height <= 0) return;
    for (int x = 0; x + width <= strip.width(); x += width)
        m_images.append(strip.copy(x, 0, width, height));
}

QPixmap ImageList::at(qsizetype index) const
{
    return index >= 0 && index < m_images.size() ? m_images.at(index) : QPixmap();
}
