// The Qt side of what the dialogs ask of the system: the dialog windows
// themselves, Qt's own Chinese, the folder and save pickers, the remembered
// settings (QSettings) and the reported system version.
#include "app/qt_dialog_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "qt_text.h"

namespace corvane::app {

// Asks Qt's translation folder for the catalogue whose name joins the two parts with the locale,
// such as qtbase_zh_CN. Null means nothing could be loaded; the caller then installs nothing and
// Qt's own texts stay in English.
std::unique_ptr<QTranslator> LoadQtTranslation(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return nullptr;
    }
    return translator;
}

// Creates no application object: the translator can only be installed if a QApplication already
// exists.
QtDialogPlatform::QtDialogPlatform() { InstallTranslation(); }

QtDialogPlatform::QtDialogPlatform(int& argc, char** argv) {
    // Qt allows one application object per process, so an existing one is used as it is. It has to
    // be there before the translator is installed. QApplication keeps references to argc and argv,
    // which must therefore outlive it.
    if (QCoreApplication::instance() == nullptr) application_ = std::make_unique<QApplication>(argc, argv);
    InstallTranslation();
}

void QtDialogPlatform::InstallTranslation() {
    // The dialogs are Chinese whatever the system's language: so is Qt's part.
    translator_ = LoadQtTranslation(QLocale(QLocale::Chinese, QLocale::China));
    // Qt does not take ownership of an installed translator, so translator_ has to keep it alive
    // while texts are looked up in it.
    if (translator_) QCoreApplication::installTranslator(translator_.get());
}

QtDialogPlatform::~QtDialogPlatform() = default;

std::unique_ptr<DialogWindow> QtDialogPlatform::CreateDialogWindow(const DialogTemplate& dialog,
                                                                   DialogWindow* owner) {
    // The handle is read back as the QWidget pointer that QtDialogWindow::Handle gives out, so the
    // owner must be a window of that kind. Without an owner the dialog is a top-level window.
    QWidget* ownerWidget = owner != nullptr ? static_cast<QWidget*>(owner->Handle()) : nullptr;
    return std::make_unique<QtDialogWindow>(dialog, ownerWidget);
}

std::optional<std::string> QtDialogPlatform::PickFolder(DialogWindow& owner, FolderPickerStyle style,
                                                        const std::string& title, const std::string& start) {
    auto* ownerWidget = static_cast<QWidget*>(owner.Handle());
    // Open at the field's folder; an empty one would open at the working folder.
    const QString startFolder = start.empty() || !QFileInfo(QFile::decodeName(QByteArray::fromStdString(start))).isDir()
                                    ? QDir::homePath()
                                    : QFile::decodeName(QByteArray::fromStdString(start));
    QString folder;
    if (style == FolderPickerStyle::Modern) {
        folder = QFileDialog::getExistingDirectory(ownerWidget, QString(), startFolder, QFileDialog::ShowDirsOnly);
    } else {
        // Qt's own picker stands in for the older browse-for-folder dialog.
        folder = QFileDialog::getExistingDirectory(ownerWidget, ToQString(title), startFolder,
                                                   QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    }
    if (folder.isEmpty()) return std::nullopt;
    return ToUtf8(QDir::toNativeSeparators(folder));
}

bool QtDialogPlatform::OpenFolder(const std::string& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder))));
}

std::optional<std::string> QtDialogPlatform::PickSaveFile(DialogWindow& owner, const std::string& suggested) {
    const QString file = QFileDialog::getSaveFileName(static_cast<QWidget*>(owner.Handle()),
                                                      QStringLiteral("保存转换详情"), ToQString(suggested),
                                                      QStringLiteral("文本文件 (*.txt)"));
    if (file.isEmpty()) return std::nullopt;
    return ToUtf8(QDir::toNativeSeparators(file));
}

std::map<std::string, std::string> LoadQtSettings() {
    std::map<std::string, std::string> values;
    const QSettings settings(QStringLiteral("Corvane2Wav"), QStringLiteral("Corvane2Wav"));
    for (const QString& key : settings.allKeys()) {
        // Kept as bytes: a folder's name need not be UTF-8.
        const QByteArray value = settings.value(key).toByteArray();
        // The size is passed along so that a zero byte inside a value does not cut it short.
        values[ToUtf8(key)] = std::string(value.constData(), static_cast<std::size_t>(value.size()));
    }
    return values;
}

// Writes only the keys in the map; others already in the store keep their values. The QSettings
// destructor flushes what is still pending.
void SaveQtSettings(const std::map<std::string, std::string>& values) {
    QSettings settings(QStringLiteral("Corvane2Wav"), QStringLiteral("Corvane2Wav"));
    for (const auto& [key, value] : values) {
        // Stored as a byte array, the form LoadQtSettings reads, so the value comes back byte for
        // byte.
        settings.setValue(ToQString(key), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    }
}

std::map<std::string, std::string> QtDialogPlatform::LoadSettings() { return LoadQtSettings(); }

void QtDialogPlatform::SaveSettings(const std::map<std::string, std::string>& values) { SaveQtSettings(values); }

// Gives the version Windows reports to this process, which since Windows 8.1 depends on what the
// program's manifest declares and can be lower than the real one.
std::optional<ReportedOsVersion> QtDialogPlatform::OsVersion() const {
#ifdef Q_OS_WIN
    OSVERSIONINFOEXW info{};
    // GetVersionExW tells from this size which of its two structures it was given and fails if it
    // is not set.
    info.dwOSVersionInfoSize = sizeof info;
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    const BOOL ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#if defined(__GNUC__) && !defined(_MSC_VER)
#pragma GCC diagnostic pop
#endif
    if (!ok) return std::nullopt;
    return ReportedOsVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
#else
    return std::nullopt; // no version report to apply the rule to
#endif
}

} // namespace corvane::app
