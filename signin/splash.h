#pragma once

#include <QWidget>

class QLabel;

// The start-up picture: borderless, 328 x 142, centred on the screen.
class TsplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TsplashForm(const QString &pictureFile, QWidget *parent = nullptr);

    // Shows the picture for `ms` milliseconds; input is not processed meanwhile,
    // but the picture keeps being painted.
    void showFor(int ms);

private:
    QLabel *m_picture;
};
