// Text between the dialog layer's UTF-8 strings and Qt's.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

namespace corvane::app {

inline QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace corvane::app
