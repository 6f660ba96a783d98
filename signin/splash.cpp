/*
 * Shows a fixed-size splash picture centred on the primary screen, blocking for a set time in a
 * nested event loop.
 */
#include "splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TsplashForm::TsplashForm(const QString &pictureFile, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(new QLabel(this))
{
    // The label fills this size and scales the picture to it.
    setFixedSize(328, 142);
    m_picture->setGeometry(rect());
    m_picture->setScaledContents(true);
    m_picture->setPixmap(QPixmap(pictureFile));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TsplashForm::showFor(int ms)
{
    show();
    // Paints at once, before the nested loop starts waiting.
    repaint();
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    hide();
}
