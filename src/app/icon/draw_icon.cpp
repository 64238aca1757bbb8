// Draws the application icon at the sizes given on the command line:
//   corvane_draw_icon <folder> <size>...
// writes <folder>/corvane2wav-<size>.png for each size. Run at build time.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// The picture on a 256-unit square: a blue tile, a sound wave, and an arrow
// that turns it into a file.
void Draw(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0.0, QColor(0x2f, 0x7d, 0xd1));
    tile.setColorAt(1.0, QColor(0x16, 0x3f, 0x7a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // The wave: bars rising to the middle and falling away.
    painter.setBrush(QColor(0xff, 0xff, 0xff));
    constexpr double kHeights[] = {0.30, 0.55, 0.85, 1.0, 0.70, 0.45, 0.25};
    for (std::size_t i = 0; i < std::size(kHeights); ++i) {
        const double height = 28 + 120 * kHeights[i];
        const double x = 30 + static_cast<double>(i) * 20;
        painter.drawRoundedRect(QRectF(x, 128 - height / 2, 12, height), 6, 6);
    }

    // The arrow.
    QPainterPath arrow;
    arrow.moveTo(176, 98);
    arrow.lineTo(202, 98);
    arrow.lineTo(202, 70);
    arrow.lineTo(236, 128);
    arrow.lineTo(202, 186);
    arrow.lineTo(202, 158);
    arrow.lineTo(176, 158);
    arrow.closeSubpath();
    painter.setBrush(QColor(0xff, 0xb3, 0x2e));
    painter.drawPath(arrow);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(size / 256.0, size / 256.0);
        Draw(painter);
        painter.end();
        const QString file = QStringLiteral("%1/corvane2wav-%2.png").arg(folder).arg(size);
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
