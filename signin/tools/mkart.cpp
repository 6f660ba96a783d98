// Draws the client's pictures and synthesises its two sounds at build time, so
// no binary art is kept in the repository. Usage: orvane-mkart <output folder>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The shared palette: navy for the sign-in art, maroon for the registration art and silver for
// accents.
const QColor kNavy(0x1d, 0x36, 0x5c);
const QColor kNavyLight(0x2f, 0x5d, 0x93);
const QColor kSilver(0xc9, 0xd3, 0xde);
const QColor kMaroon(0x80, 0x00, 0x00);
const QString kFont = QStringLiteral("WenQuanYi Micro Hei");

// Every text uses one family at a pixel size, so text scales with the image rather than the
// screen's dots per inch.
QFont font(int pixelSize, bool bold = false)
{
    QFont f(kFont);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QImage canvas(int w, int h)
{
    // The image is premultiplied ARGB filled transparent, so any pixel left unpainted stays
    // see-through in the saved file.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A silver coin with a rising trade line: the product's emblem.
void drawEmblem(QPainter &p, const QRectF &r)
{
    // Saving and restoring the painter leaves the caller's pen, brush and render hints unchanged
    // after the emblem is drawn.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre is moved up and left by a fifth of the size, which puts the highlight
    // at the top-left; its radius is three quarters of the width.
    QRadialGradient coin(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.75);
    coin.setColorAt(0, QColor(0xff, 0xff, 0xff));
    coin.setColorAt(0.55, QColor(0xc4, 0xcc, 0xd6));
    coin.setColorAt(1, QColor(0x7d, 0x8a, 0x99));
    p.setPen(QPen(QColor(0x5b, 0x68, 0x78), r.width() / 24));
    p.setBrush(coin);
    // The ellipse is inset by one pen width, so the rim stroke, which is centred on the outline,
    // stays inside r: for 48 px the pen is 2 px and the ellipse spans 2 to 46.
    p.drawEllipse(r.adjusted(r.width() / 24, r.width() / 24, -r.width() / 24, -r.width() / 24));
    QPainterPath line;
    // Maps fractions of r to points: in the logo's rect at (4, 4) with size 49, at(0.22, 0.68) is
    // about (14.8, 37.3).
    const auto at = [&r](double x, double y) {
        return QPointF(r.left() + x * r.width(), r.top() + y * r.height());
    };
    line.moveTo(at(0.22, 0.68));
    line.lineTo(at(0.40, 0.52));
    line.lineTo(at(0.52, 0.60));
    line.lineTo(at(0.76, 0.32));
    // The trade line is a ninth of the width thick, with rounded ends and corners.
    p.setPen(QPen(kNavy, r.width() / 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    QPainterPath arrow;
    // A filled triangle just past the line's last point forms the arrow head.
    arrow.moveTo(at(0.80, 0.26));
    arrow.lineTo(at(0.64, 0.30));
    arrow.lineTo(at(0.76, 0.42));
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    p.drawPath(arrow);
    p.restore();
}

QImage logo()
{
    // The image is 377 x 57, with the 49 px emblem 4 px from the top, left and bottom.
    QImage img = canvas(377, 57);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawEmblem(p, QRectF(4, 4, 49, 49));
    p.setPen(kNavy);
    p.setFont(font(24, true));
    p.drawText(QRect(62, 2, 140, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orvane"));
    p.setPen(kNavyLight);
    p.setFont(font(15));
    p.drawText(QRect(62, 31, 300, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("现货白银喊单系统"));
    p.setPen(QPen(kSilver, 2));
    // A 2 px silver rule separates the name block from the slogan.
    p.drawLine(200, 18, 200, 40);
    p.setPen(QColor(0x6b, 0x7a, 0x8c));
    p.setFont(font(13));
    p.drawText(QRect(212, 2, 165, 53), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("专业 · 及时 · 可靠"));
    return img;
}

void fillBody(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // The fill is done before antialiasing is switched on, and the hint stays on for the caller's
    // later drawing.
    p.fillRect(r, g);
    // Faint silver waves give the face some depth.
    p.setRenderHint(QPainter::Antialiasing);
    // The three waves start at 55, 67 and 79 percent of the height, each fainter than the last
    // (alpha 90, 70, 50); for a 211 px body they start near y 116, 141 and 167.
    for (int i = 0; i < 3; ++i) {
        QPainterPath wave;
        const double y0 = r.top() + r.height() * (0.55 + 0.12 * i);
        wave.moveTo(r.left(), y0);
        // Control points 30 px above and below the start line make an S curve that ends 10 px
        // above it.
        wave.cubicTo(r.left() + r.width() * 0.3, y0 - 30, r.left() + r.width() * 0.6, y0 + 30, r.right(),
                     y0 - 10);
        p.setPen(QPen(QColor(255, 255, 255, 90 - 20 * i), 2));
        p.drawPath(wave);
    }
}

QImage loginBackground()
{
    QImage img = canvas(376, 211);
    QPainter p(&img);
    fillBody(p, img.rect(), QColor(0xf3, 0xf6, 0xfa), QColor(0xd6, 0xe0, 0xeb));
    QLinearGradient bar(0, 0, 0, 20);
    bar.setColorAt(0, kNavyLight);
    bar.setColorAt(1, kNavy);
    // A 20 px navy title bar runs across the top.
    p.fillRect(QRect(0, 0, 376, 20), bar);
    // A 21 px footer band runs from y 190 to the bottom, topped by a one-pixel divider.
    p.fillRect(QRect(0, 190, 376, 21), QColor(0xc3, 0xcf, 0xdc));
    p.setPen(QColor(0xa9, 0xb7, 0xc7));
    p.drawLine(0, 190, 375, 190);
    p.setPen(kNavy);
    // Shrinking the rect by one pixel keeps the outline's right and bottom edges inside the image.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return img;
}

QImage addUserBackground()
{
    QImage img = canvas(458, 294);
    QPainter p(&img);
    fillBody(p, img.rect(), QColor(0xfb, 0xf7, 0xf5), QColor(0xec, 0xe1, 0xdc));
    // The same layout in maroon: a 19 px title bar and a 38 px footer from y 256.
    p.fillRect(QRect(0, 0, 458, 19), kMaroon);
    p.fillRect(QRect(0, 256, 458, 38), QColor(0xe6, 0xd6, 0xd0));
    p.setPen(kMaroon);
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return img;
}

QImage splashPicture()
{
    QImage img = canvas(328, 142);
    QPainter p(&img);
    // The gradient runs diagonally from the top-left corner to the bottom-right corner.
    QLinearGradient g(0, 0, 328, 142);
    g.setColorAt(0, kNavyLight);
    g.setColorAt(1, kNavy);
    p.fillRect(img.rect(), g);
    // The emblem sits left of the three text lines, which all start at x 106.
    drawEmblem(p, QRectF(18, 28, 76, 76));
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    p.setFont(font(22, true));
    p.drawText(QRect(106, 30, 214, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("现货白银喊单系统"));
    p.setPen(kSilver);
    p.setFont(font(14));
    p.drawText(QRect(106, 66, 214, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orvane 机器人"));
    p.setFont(font(12));
    p.drawText(QRect(106, 100, 214, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("正在启动，请稍候..."));
    // A faint white outline, alpha 60, edges the picture.
    p.setPen(QColor(255, 255, 255, 60));
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return img;
}

// Normal, under the mouse, disabled: three 74 x 54 pictures side by side.
QImage signInButton()
{
    QImage img = canvas(74 * 3, 54);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tops[] = {kNavyLight, QColor(0x3f, 0x78, 0xb8), QColor(0xb4, 0xbc, 0xc6)};
    const QColor bottoms[] = {kNavy, kNavyLight, QColor(0x93, 0x9c, 0xa8)};
    for (int i = 0; i < 3; ++i) {
        // Each 74 px cell holds a 70 x 50 face inset 2 px, so the middle face spans x 76 to 146.
        const QRectF r(74 * i + 2, 2, 70, 50);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, tops[i]);
        g.setColorAt(1, bottoms[i]);
        // The disabled face gets a fainter outline, alpha 60 against 160.
        p.setPen(QPen(QColor(0x14, 0x26, 0x40, i == 2 ? 60 : 160), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 6, 6);
        p.setPen(Qt::white);
        p.setFont(font(18, true));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("登 录"));
    }
    return img;
}

// Close, close highlighted, minimise, minimise highlighted: four 39 x 19 pictures.
QImage systemButtons()
{
    QImage img = canvas(39 * 4, 19);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Cells start at x 0, 39, 78 and 117; the second gets a red fill and the fourth a translucent
    // white one, as the highlighted states.
    p.fillRect(QRect(39, 0, 39, 19), QColor(0xe0, 0x2b, 0x2b));
    p.fillRect(QRect(117, 0, 39, 19), QColor(255, 255, 255, 70));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int x : {0, 39}) {
        // The cross runs from 15 to 24 in x and from 5 to 14 in y, a 9 px square near the middle
        // of each 39 x 19 cell.
        p.drawLine(QPointF(x + 15, 5), QPointF(x + 24, 14));
        p.drawLine(QPointF(x + 24, 5), QPointF(x + 15, 14));
    }
    for (int x : {78, 117})
        p.drawLine(QPointF(x + 14, 10), QPointF(x + 25, 10));
    return img;
}

// Check box faces for the skin: unticked, ticked, ticked and disabled.
QImage checkBox(bool ticked, bool enabled)
{
    QImage img = canvas(13, 13);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(enabled ? QColor(0x6f, 0x82, 0x99) : QColor(0xb4, 0xbc, 0xc6), 1));
    p.setBrush(enabled ? Qt::white : QColor(0xee, 0xf0, 0xf3));
    // The half-pixel offset centres the 1 px outline on pixel centres, and the 12 px box fits the
    // 13 px image.
    p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 2, 2);
    // The tick is drawn only on ticked faces, and the disabled face uses a grey pen.
    if (ticked) {
        QPainterPath tick;
        tick.moveTo(3, 6.5);
        tick.lineTo(5.5, 9.2);
        tick.lineTo(10, 3.5);
        p.setPen(QPen(enabled ? kNavy : QColor(0x93, 0x9c, 0xa8), 1.8, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return img;
}

QImage icon()
{
    QImage img = canvas(48, 48);
    QPainter p(&img);
    // For the icon, the emblem fills the whole 48 px square.
    drawEmblem(p, QRectF(0, 0, 48, 48));
    return img;
}

// 16-bit mono PCM at 22050 Hz.
bool writeWave(const QString &path, const std::function<double(double)> &signal, double seconds)
{
    const int rate = 22050;
    // The sample count is truncated: 0.7 s gives 15435 samples, which is 30870 data bytes.
    const int samples = int(rate * seconds);
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // Each sample is clamped to -1..1 and then scaled by 30000, which stays below the 16-bit
        // limit of 32767.
        const double v = std::clamp(signal(double(i) / rate), -1.0, 1.0);
        qToLittleEndian<qint16>(qint16(v * 30000), data.data() + 2 * i);
    }
    QByteArray header;
    const auto u32 = [&header](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto u16 = [&header](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size counts everything after its own field: the remaining 36 header bytes plus the
    // data.
    u32(36 + data.size());
    header.append("WAVEfmt ");
    // A 16-byte format chunk follows: format 1 (PCM), one channel, the rate, 44100 bytes per
    // second, 2-byte blocks and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    header.append("data");
    u32(data.size());
    QFile f(path);
    // This succeeds only when the file opens and every header and data byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(header + data) == header.size() + data.size();
}

double tone(double t, double start, double freq, double decay)
{
    // The tone is silent before its start time, so notes can be offset within one signal.
    if (t < start) return 0;
    const double x = t - start;
    // A 4 ms linear ramp rises from silence; at 2 ms the level is 0.5.
    const double attack = std::min(1.0, x / 0.004);
    // The fundamental plus three tenths of its second harmonic (4π·f is 2π·2f), under an
    // exponential decay.
    return attack * std::exp(-x * decay) *
           (std::sin(2 * M_PI * freq * x) + 0.3 * std::sin(4 * M_PI * freq * x));
}

// A soft two-note chime for a new message.
double message(double t)
{
    // The second note starts 130 ms after the first. Each note peaks below 1.3, so the 0.45 scale
    // keeps their sum near full scale, and writeWave clamps the rest.
    return 0.45 * (tone(t, 0.0, 880, 9) + tone(t, 0.13, 1318.5, 7));
}

// Two bursts of a telephone-like ring.
double ring(double t)
{
    // Each burst lasts 0.55 s of a 0.9 s cycle, and nothing sounds after 1.8 s, so exactly two
    // bursts play, starting at 0 and 0.9 s.
    const double cycle = std::fmod(t, 0.9);
    if (cycle > 0.55 || t > 1.8) return 0;
    // A half sine over the burst fades it in and out; 0.1 s into a burst the gate is
    // sin(π·0.1/0.55), about 0.54.
    const double gate = std::sin(M_PI * std::min(1.0, cycle / 0.55));
    // A 20 Hz wobble between 0.2 and 1.0 gives the ring its trill.
    const double trill = 0.6 + 0.4 * std::sin(2 * M_PI * 20 * t);
    // The two summed tones peak at 2, so the 0.35 scale holds the ring to 0.7 of full scale.
    return 0.35 * gate * trill * (std::sin(2 * M_PI * 1046.5 * t) + std::sin(2 * M_PI * 1318.5 * t));
}

} // namespace

int main(int argc, char *argv[])
{
    // A GUI application object is created because fonts and text drawing need one.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-mkart <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The folders are created up front; if this fails, it shows up as a failed save below.
    for (const char *sub : {"res", "sound", "skin"})
        out.mkpath(QString::fromLatin1(sub));
    // The && chain stops at the first failed write and leaves the later files unwritten; the icon
    // is saved with its format named explicitly as ICO.
    bool ok = logo().save(out.filePath(QStringLiteral("res/logo.png"))) &&
              loginBackground().save(out.filePath(QStringLiteral("res/login_bg.png"))) &&
              addUserBackground().save(out.filePath(QStringLiteral("res/adduser_bg.png"))) &&
              splashPicture().save(out.filePath(QStringLiteral("res/splash.png"))) &&
              signInButton().save(out.filePath(QStringLiteral("res/signin.png"))) &&
              systemButtons().save(out.filePath(QStringLiteral("res/sysbuttons.png"))) &&
              checkBox(false, true).save(out.filePath(QStringLiteral("skin/check_off.png"))) &&
              checkBox(true, true).save(out.filePath(QStringLiteral("skin/check_on.png"))) &&
              checkBox(true, false).save(out.filePath(QStringLiteral("skin/check_on_disabled.png"))) &&
              icon().save(out.filePath(QStringLiteral("logo48.ico")), "ICO") &&
              writeWave(out.filePath(QStringLiteral("sound/msg.wav")), message, 0.7) &&
              writeWave(out.filePath(QStringLiteral("sound/ring.wav")), ring, 1.8);
    if (!ok) {
        std::fprintf(stderr, "orvane-mkart: cannot write the pictures and sounds\n");
        return 1;
    }
    return 0;
}
