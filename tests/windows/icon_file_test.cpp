// The committed Windows icon file is the icon as it is drawn today: every
// size, and in each the same pixels. Decoded with Qt's own .ico reader.
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

std::map<int, QImage> Decode(const char* path) {
    std::map<int, QImage> images;
    QImageReader reader(QString::fromUtf8(path), "ico");
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (image.isNull()) continue;
        images[image.width()] = image.convertToFormat(QImage::Format_ARGB32);
    }
    return images;
}

std::vector<int> SizesOf(const std::map<int, QImage>& images) {
    std::vector<int> sizes;
    for (const auto& [size, image] : images) {
        if (image.height() == size) sizes.push_back(size);
    }
    return sizes;
}

TEST(WindowsIconFile, IsTheIconAsDrawnToday) {
    const std::map<int, QImage> committed = Decode(CORVANE_COMMITTED_ICON);
    const std::map<int, QImage> drawn = Decode(CORVANE_DRAWN_ICON);
    const std::vector<int> expected = {CORVANE_ICON_SIZES};
    ASSERT_EQ(SizesOf(drawn), expected) << "the drawing tool did not write every size";
    ASSERT_EQ(SizesOf(committed), expected) << "the committed icon file lacks sizes";

    // Another version of Qt may round an edge differently by a step or two;
    // a changed picture moves far more.
    constexpr int kTolerance = 3;
    for (const int size : expected) {
        const QImage& was = committed.at(size);
        const QImage& now = drawn.at(size);
        int worst = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb a = was.pixel(x, y);
                const QRgb b = now.pixel(x, y);
                for (const int difference : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b),
                                             qAlpha(a) - qAlpha(b)}) {
                    worst = std::max(worst, std::abs(difference));
                }
            }
        }
        EXPECT_LE(worst, kTolerance) << size << " by " << size << " differs from the drawing: draw the file again "
                                     << "with `cmake --build build/release --target windows-icon` and commit it";
    }
}

} // namespace
