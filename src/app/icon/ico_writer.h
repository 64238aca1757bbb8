// The Windows icon file (.ico): a directory of square images, each stored
// either as a PNG stream or as a 32-bit bitmap with its AND mask, the form
// every version of Windows reads. No Qt here: the drawing tool hands over
// pixels and PNG bytes, this writes the container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace corvane::icon {

// One image of the icon, `size` by `size` pixels. When `png` is not empty the
// image is stored as that PNG stream; otherwise `bgra` holds its pixels, four
// bytes each (blue, green, red, alpha; alpha not premultiplied), top row first.
struct IconImage {
    int size = 0;
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> bgra;
};

namespace detail {

inline void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

inline void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The bitmap form: BITMAPINFOHEADER whose height counts the colour rows and
// the mask rows together, the colour rows bottom-up, then the AND mask
// bottom-up, one bit a pixel, set where the pixel is fully transparent, each
// row padded to four bytes.
inline void PutBitmap(std::vector<std::uint8_t>& out, const IconImage& image) {
    const auto size = static_cast<std::size_t>(image.size);
    const std::size_t rowBytes = size * 4;
    const std::size_t maskRowBytes = (size + 31) / 32 * 4;
    Put32(out, 40);                                            // biSize
    Put32(out, static_cast<std::uint32_t>(size));              // biWidth
    Put32(out, static_cast<std::uint32_t>(size * 2));          // biHeight: colour and mask
    Put16(out, 1);                                             // biPlanes
    Put16(out, 32);                                            // biBitCount
    Put32(out, 0);                                             // biCompression: BI_RGB
    Put32(out, static_cast<std::uint32_t>(size * (rowBytes + maskRowBytes)));  // biSizeImage
    Put32(out, 0);                                             // biXPelsPerMeter
    Put32(out, 0);                                             // biYPelsPerMeter
    Put32(out, 0);                                             // biClrUsed
    Put32(out, 0);                                             // biClrImportant
    for (std::size_t row = size; row-- > 0;) {
        const auto first = image.bgra.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
    }
    for (std::size_t row = size; row-- > 0;) {
        std::vector<std::uint8_t> mask(maskRowBytes, 0);
        for (std::size_t x = 0; x < size; ++x) {
            if (image.bgra[row * rowBytes + x * 4 + 3] == 0) {
                mask[x / 8] = static_cast<std::uint8_t>(mask[x / 8] | (0x80U >> (x % 8)));
            }
        }
        out.insert(out.end(), mask.begin(), mask.end());
    }
}

} // namespace detail

// The .ico file holding `images` in the order given. Sizes run from 1 to 256;
// a bitmap image must hold exactly size × size × 4 bytes.
inline std::vector<std::uint8_t> WriteIco(std::span<const IconImage> images) {
    if (images.empty() || images.size() > 0xFFFF) throw std::invalid_argument("an icon holds 1 to 65535 images");
    std::vector<std::uint8_t> out;
    detail::Put16(out, 0);  // reserved
    detail::Put16(out, 1);  // type: icon
    detail::Put16(out, static_cast<unsigned>(images.size()));
    const std::size_t directory = out.size();
    out.resize(directory + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        if (image.size < 1 || image.size > 256) throw std::invalid_argument("icon sizes run from 1 to 256");
        const auto size = static_cast<std::size_t>(image.size);
        if (image.png.empty() && image.bgra.size() != size * size * 4) {
            throw std::invalid_argument("icon bitmap of the wrong length");
        }
        const std::size_t offset = out.size();
        if (image.png.empty()) {
            detail::PutBitmap(out, image);
        } else {
            out.insert(out.end(), image.png.begin(), image.png.end());
        }
        // ICONDIRENTRY: width and height 0 stand for 256.
        const std::size_t entry = directory + 16 * i;
        out[entry + 0] = static_cast<std::uint8_t>(size & 0xFF);
        out[entry + 1] = static_cast<std::uint8_t>(size & 0xFF);
        out[entry + 2] = 0;  // colours in the palette: none
        out[entry + 3] = 0;  // reserved
        out[entry + 4] = 1;  // planes
        out[entry + 5] = 0;
        out[entry + 6] = 32;  // bits per pixel
        out[entry + 7] = 0;
        detail::Patch32(out, entry + 8, static_cast<std::uint32_t>(out.size() - offset));
        detail::Patch32(out, entry + 12, static_cast<std::uint32_t>(offset));
    }
    return out;
}

} // namespace corvane::icon
