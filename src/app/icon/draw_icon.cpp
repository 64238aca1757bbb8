// Draws the application icon at the sizes given on the command line:
//   corvane_draw_icon <folder> <size>...
// writes <folder>/corvane2wav-<size>.png for each size (run at build time);
//   corvane_draw_icon --ico <file.ico> <size>...
// writes one Windows icon file with every size: 256 as PNG, the smaller ones
// as bitmaps.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "ico_writer.h"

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

QImage DrawAt(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(size / 256.0, size / 256.0);
    Draw(painter);
    painter.end();
    return image;
}

std::vector<std::uint8_t> PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// Straight (not premultiplied) alpha, four bytes a pixel in the order blue,
// green, red, alpha.
std::vector<std::uint8_t> BgraOf(const QImage& drawn) {
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            pixels.push_back(static_cast<std::uint8_t>(qBlue(pixel)));
            pixels.push_back(static_cast<std::uint8_t>(qGreen(pixel)));
            pixels.push_back(static_cast<std::uint8_t>(qRed(pixel)));
            pixels.push_back(static_cast<std::uint8_t>(qAlpha(pixel)));
        }
    }
    return pixels;
}

int WriteIcoFile(const char* path, int count, char** sizes) {
    std::vector<corvane::icon::IconImage> images;
    for (int i = 0; i < count; ++i) {
        const int size = std::atoi(sizes[i]);
        if (size <= 0 || size > 256) return 2;
        const QImage image = DrawAt(size);
        corvane::icon::IconImage entry;
        entry.size = size;
        if (size == 256) {
            entry.png = PngOf(image);
        } else {
            entry.bgra = BgraOf(image);
        }
        images.push_back(std::move(entry));
    }
    const std::vector<std::uint8_t> bytes = corvane::icon::WriteIco(images);
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n       %s --ico <file.ico> <size>...\n", argv[0],
                     argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "--ico") == 0) return argc < 4 ? 2 : WriteIcoFile(argv[2], argc - 3, argv + 3);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) return 2;
        const QImage image = DrawAt(size);
        const QString file = QStringLiteral("%1/corvane2wav-%2.png").arg(folder).arg(size);
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
