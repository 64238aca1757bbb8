#include "app/qt_dialog_window.h"

#include <QApplication>

#include <algorithm>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QProgressBar>
#include <QTableWidget>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QThread>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "app/resources.h"
#include "qt_text.h"

namespace corvane::app {

namespace {

// The icons of the resource file, by resource number.
QIcon ResourceIcon(int iconId) {
    QIcon icon;
    // Any other number gives a null icon, whose pixmap is empty, so an unknown id shows nothing
    // and raises no error.
    if (iconId != kAppIconId) return icon;
    // With each size registered separately, Qt picks the fitting image for a title bar or a
    // 32-pixel control and need not scale a single one.
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/corvane2wav-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

constexpr int kSystemIconSize = 32;

// Qt tells the main Enter key (Key_Return) from the one on the numeric keypad (Key_Enter).
bool IsEnter(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

} // namespace

// Keys and drops that Qt's controls would handle otherwise than the dialog
// wants: Enter on a link opens it (instead of pressing the default button),
// Ctrl+C in a list copies its selected rows as text, and a folder or file
// dropped onto a field goes to the drop handler (instead of its text).
class QtDialogWindow::KeyFilter final : public QObject {
public:
    explicit KeyFilter(QtDialogWindow& window) : window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // BuildControls stores the template id on the widget as this property; a widget without it
        // would give 0.
        const int id = watched->property("controlId").toInt();
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            // Among the watched widgets a flat push button is a hyperlink: BuildControls makes
            // links flat and installs this filter on no other button. Returning true stops the key
            // before the dialog can press its default button.
            if (auto* link = qobject_cast<QPushButton*>(watched); link && link->isFlat() && IsEnter(key)) {
                link->click();
                return true;
            }
            if (auto* table = qobject_cast<QTableWidget*>(watched); table && key.matches(QKeySequence::Copy)) {
                CopyRows(*table);
                return true;
            }
            // False passes the key on, so ordinary typing still reaches the field.
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves the
            // two cases.
            auto& drag = static_cast<QDropEvent&>(*event);
            // The order of the tests matters: first() needs a list that is not empty. Refused
            // drags, such as plain text, go on to the control's own handling.
            if (!window_.onDrop_ || !drag.mimeData()->hasUrls() || !drag.mimeData()->urls().first().isLocalFile()) {
                return false;
            }
            drag.acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto& drop = static_cast<QDropEvent&>(*event);
            // Only the first of several dropped items is used. If Drop refuses it, the event goes
            // on to the field.
            if (!drop.mimeData()->hasUrls() || !window_.Drop(id, drop.mimeData()->urls().first())) return false;
            drop.acceptProposedAction();
            return true;
        }
        default: return false;
        }
    }

private:
    // Walks the rows from top to bottom, so the text follows the order on screen and not the order
    // in which rows were selected.
    static void CopyRows(const QTableWidget& table) {
        ListRows rows;
        for (int row = 0; row < table.rowCount(); ++row) {
            // Holds only for fully selected rows, which the table's SelectRows behaviour provides.
            if (!table.selectionModel()->isRowSelected(row, QModelIndex())) continue;
            std::vector<std::string> texts;
            for (int column = 0; column < table.columnCount(); ++column) {
                const QTableWidgetItem* item = table.item(row, column);
                // A cell that was never filled has no item. An empty text takes its place so that
                // the later columns do not shift to the left.
                texts.push_back(item != nullptr ? ToUtf8(item->text()) : std::string());
            }
            rows.push_back(std::move(texts));
        }
        QGuiApplication::clipboard()->setText(ToQString(RowsAsText(rows)));
    }

    QtDialogWindow& window_;
};

// The dialog widget: routes Escape, the close box and system commands to the
// window's handlers.
class QtDialogWindow::Dialog final : public QDialog {
public:
    Dialog(QtDialogWindow& window, QWidget* owner) : QDialog(owner), window_(window) {}

    void reject() override { window_.Command(kIdCancel); }
    void accept() override { window_.Command(kIdOk); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QDialog::resizeEvent(event);
        window_.FollowSize();
    }

#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override {
        const auto* msg = static_cast<const MSG*>(message);
        if (eventType == "windows_generic_MSG" && msg->message == WM_SYSCOMMAND &&
            window_.SysCommand(static_cast<unsigned>(msg->wParam))) {
            *result = 0;
            return true;
        }
        return QDialog::nativeEvent(eventType, message, result);
    }
#endif

private:
    QtDialogWindow& window_;
};

// Falls back to the system's general font when the template names no font or the named family is
// not installed. The layout follows, since the base units are measured from the font returned
// here.
QFont DialogFont(const DialogTemplate& dialog) {
    if (!dialog.fontName.empty() && QFontDatabase::hasFamily(ToQString(dialog.fontName))) {
        return QFont(ToQString(dialog.fontName), dialog.fontPoints);
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// Measures the average letter width and the line height that the template's coordinates are scaled
// by. The string has 52 letters: dividing by 26 gives twice the average, and adding 1 before
// halving rounds to the nearest pixel. A width of 338 gives 13, then 14 / 2 = 7 for an average of
// 6.5; a width of 312 gives 12, then 13 / 2 = 6.
BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

QtDialogWindow::QtDialogWindow(const DialogTemplate& dialog, QWidget* owner)
    : template_(dialog), dialog_(std::make_unique<Dialog>(*this, owner)),
      keyFilter_(std::make_unique<KeyFilter>(*this)) {
    const QFont font = DialogFont(template_);
    // Set before the controls exist, which inherit it as children; the link's underlined font is
    // derived from it too.
    dialog_->setFont(font);
    units_ = BaseUnitsOf(font);

    // CustomizeWindowHint turns off Qt's default title bar and buttons, so the window has only
    // those that the template's styles ask for.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (template_.styles & kCaption) flags |= Qt::WindowTitleHint;
    if (template_.styles & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dialog_->setWindowFlags(flags);
    dialog_->setWindowTitle(ToQString(template_.caption));

    const PixelRect client = ToPixels({0, 0, template_.width, template_.height}, units_);
    // Only a template with a thick frame can be resized by the user. The controls keep their
    // places either way, because they have fixed geometry and no layout.
    if (template_.styles & kThickFrame) {
        dialog_->resize(client.width, client.height);
    } else {
        dialog_->setFixedSize(client.width, client.height);
    }
    BuildControls();
}

QtDialogWindow::~QtDialogWindow() {
    dialog_.reset(); // its controls go before the filter that watches them
}

void QtDialogWindow::BuildControls() {
    QWidget* previousTabStop = nullptr;
    QButtonGroup* group = nullptr;
    for (const ControlTemplate& control : template_.controls) {
        const QString text = ToQString(control.text);
        QWidget* widget = nullptr;
        switch (control.kind) {
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, dialog_.get());
            edit->setFrame((control.styles & kBorder) != 0);
            edit->installEventFilter(keyFilter_.get());
            QObject::connect(edit, &QLineEdit::textChanged, dialog_.get(), [this, id = control.id] { Command(id); });
            widget = edit;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, dialog_.get());
            button->setAutoDefault(true);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            const int id = control.id;
            QObject::connect(button, &QPushButton::clicked, dialog_.get(), [this, id] { Command(id); });
            widget = button;
            break;
        }
        case ControlKind::AutoCheckBox: {
            auto* check = new QCheckBox(text, dialog_.get());
            QObject::connect(check, &QCheckBox::clicked, dialog_.get(), [this, id = control.id] { Command(id); });
            widget = check;
            break;
        }
        case ControlKind::AutoRadioButton: {
            auto* radio = new QRadioButton(text, dialog_.get());
            if (group == nullptr || (control.styles & kGroup) != 0) {
                group = new QButtonGroup(dialog_.get());
                radioGroups_[control.id] = group;
                // As the Windows dialog manager does: Tab stops at the checked
                // button of a group, the arrow keys move within it.
                QObject::connect(group, &QButtonGroup::buttonToggled, dialog_.get(),
                                 [this, group] { UpdateRadioTabStops(group); });
            }
            group->addButton(radio);
            QObject::connect(radio, &QRadioButton::clicked, dialog_.get(), [this, id = control.id] { Command(id); });
            widget = radio;
            break;
        }
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(dialog_.get());
            bar->setTextVisible(false);
            bar->setRange(0, 1);
            bar->setValue(0);
            widget = bar;
            break;
        }
        case ControlKind::List: {
            const QStringList headers = text.split(QLatin1Char('\t'));
            auto* table = new QTableWidget(0, static_cast<int>(headers.size()), dialog_.get());
            table->setHorizontalHeaderLabels(headers);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setSelectionMode(QAbstractItemView::ExtendedSelection);
            table->verticalHeader()->setVisible(false);
            // The last column takes the room the window gives; a click on a
            // header sorts by its column.
            table->horizontalHeader()->setStretchLastSection(true);
            table->horizontalHeader()->setSortIndicatorShown(true);
            table->setSortingEnabled(true);
            table->setWordWrap(false);
            table->installEventFilter(keyFilter_.get());
            widget = table;
            break;
        }
        case ControlKind::Text: {
            auto* label = new QLabel(text, dialog_.get());
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setIndent(0); // a framed label would indent its text, the edge's control does not
            if (control.styles & kStaticEdge) {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                label->setLineWidth(1);
            }
            widget = label;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(dialog_.get());
            label->setPixmap(ResourceIcon(std::stoi(control.text)).pixmap(kSystemIconSize, kSystemIconSize));
            widget = label;
            break;
        }
        case ControlKind::Hyperlink: {
            auto* link = new QPushButton(text, dialog_.get());
            link->setFlat(true);
            link->setAutoDefault(false);
            link->setCursor(Qt::PointingHandCursor);
            QFont underlined = link->font();
            underlined.setUnderline(true);
            link->setFont(underlined);
            link->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; text-align: left; }"));
            for (const HyperlinkInit& init : template_.hyperlinks) {
                if (init.controlId != control.id) continue;
                const QString address = ToQString(init.addressPrefix + init.address);
                link->setProperty("address", address);
                if (!init.tooltip.empty()) {
                    link->setToolTip(ToQString(init.tooltip));
                } else if (init.tooltipFromFullText) {
                    link->setToolTip(address);
                }
                QObject::connect(link, &QPushButton::clicked, dialog_.get(),
                                 [this, address] { OpenLink(dialog_.get(), address); });
            }
            link->installEventFilter(keyFilter_.get());
            widget = link;
            break;
        }
        }
        if (control.kind != ControlKind::AutoRadioButton) group = nullptr;

        const PixelRect rect = ToPixels(control.rect, units_);
        widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
        widget->setProperty("controlId", control.id);
        const bool radio = control.kind == ControlKind::AutoRadioButton;
        if (control.kind != ControlKind::Text && control.kind != ControlKind::Icon &&
            control.kind != ControlKind::Progress) {
            widget->setFocusPolicy((control.styles & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
        }
        if ((control.styles & kTabStop) || radio) {
            if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
        if (control.id != kIdStatic) controls_[control.id] = widget;
    }
    for (const auto& [firstId, radioGroup] : radioGroups_) UpdateRadioTabStops(radioGroup);
}

// Leaves one button of the group reachable with Tab: the checked one, or the first if none is
// checked. Without that fallback a group with no choice made could not be reached from the
// keyboard.
void QtDialogWindow::UpdateRadioTabStops(QButtonGroup* group) {
    const QList<QAbstractButton*> buttons = group->buttons();
    QAbstractButton* stop = group->checkedButton();
    if (stop == nullptr && !buttons.isEmpty()) stop = buttons.first();
    for (QAbstractButton* button : buttons) button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// Hands the local path to the drop handler in native form. False means that there is no handler or
// that the URL is not a local file, and the caller then leaves the event unconsumed.
bool QtDialogWindow::Drop(int id, const QUrl& url) {
    if (!onDrop_ || !url.isLocalFile()) return false;
    const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(url.toLocalFile()));
    onDrop_(id, std::string(path.constData(), static_cast<std::size_t>(path.size())));
    return true;
}

// Takes the first control in template order that has kTabStop and is in the id map. In the main
// dialog that is the source field.
void QtDialogWindow::FocusFirstTabStop() {
    for (const ControlTemplate& control : template_.controls) {
        if ((control.styles & kTabStop) == 0) continue;
        if (QWidget* widget = Control(control.id)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Given out as a QWidget pointer because the code that reads a handle casts it back to that type.
NativeWindowHandle QtDialogWindow::Handle() const { return static_cast<QWidget*>(dialog_.get()); }

void QtDialogWindow::SetCommandHandler(std::function<bool(int)> handler) { onCommand_ = std::move(handler); }

void QtDialogWindow::SetSysCommandHandler(std::function<bool(unsigned)> handler) {
    onSysCommand_ = std::move(handler);
}

bool QtDialogWindow::AppendSystemMenuItem([[maybe_unused]] unsigned command,
                                          [[maybe_unused]] const std::string& text) {
#ifdef Q_OS_WIN
    // FALSE asks for this window's own copy of the system menu, which can be changed. winId()
    // creates the native window if it does not exist yet. A chosen item comes back as
    // WM_SYSCOMMAND through Dialog::nativeEvent.
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(dialog_->winId()), FALSE);
    if (menu == nullptr) return false;
    const std::wstring wide = ToQString(text).toStdWString();
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, command, wide.c_str());
    return true;
#else
    return false; // only the Win32 window system gives a window a menu of its own
#endif
}

void QtDialogWindow::SetIcon(int iconId) { dialog_->setWindowIcon(ResourceIcon(iconId)); }

// Blocks in a nested event loop until EndDialog is called and returns the value given there, for
// example kIdCancel after an Escape that no handler took.
int QtDialogWindow::RunModal() {
    FocusFirstTabStop();
    return dialog_->exec();
}

void QtDialogWindow::Show() {
    FocusFirstTabStop();
    dialog_->show();
}

// Stores the result, hides the dialog and ends RunModal's loop. The widgets stay alive, so Result
// and ControlText still work afterwards.
void QtDialogWindow::EndDialog(int result) { dialog_->done(result); }

bool QtDialogWindow::IsOpen() const { return dialog_->isVisible(); }

int QtDialogWindow::Result() const { return dialog_->result(); }

void QtDialogWindow::SetControlText(int id, const std::string& text) {
    // Capturing by reference works because SendToUi returns only after the work has run. An
    // unknown id gives a null widget, on which every cast fails, so nothing happens.
    SendToUi([&] {
        QWidget* widget = Control(id);
        const QString value = ToQString(text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(value);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(value);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(value);
        }
    });
}

// Reads the widget directly, so it belongs on the UI thread. Unknown ids and controls of other
// kinds give an empty string.
std::string QtDialogWindow::ControlText(int id) const {
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToUtf8(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return ToUtf8(button->text());
    if (auto* label = qobject_cast<QLabel*>(widget)) return ToUtf8(label->text());
    return {};
}

bool QtDialogWindow::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

void QtDialogWindow::SetChecked(int id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) button->setChecked(checked);
}

void QtDialogWindow::EnableControl(int id, bool enabled) {
    if (QWidget* widget = Control(id)) widget->setEnabled(enabled);
}

bool QtDialogWindow::IsControlEnabled(int id) const {
    const QWidget* widget = Control(id);
    return widget != nullptr && widget->isEnabled();
}

void QtDialogWindow::SetToolTip(int id, const std::string& text) {
    if (QWidget* widget = Control(id)) widget->setToolTip(ToQString(text));
}

// Sets the bar to done out of total, with done capped at total. An empty run shows an empty bar.
void QtDialogWindow::SetProgress(int id, std::size_t done, std::size_t total, ProgressState) {
    SendToUi([&] {
        auto* bar = qobject_cast<QProgressBar*>(Control(id));
        if (bar == nullptr) return;
        // A bar counts in int: large runs in proportion.
        constexpr std::size_t kMost = 1'000'000;
        // Keeps the range within kMost. For a total of 2,500,000 the scale is 2 + 1 = 3, the range
        // ends at 833,333 and 1,250,000 done shows as 416,666. Up to 1,000,000 the scale is 1 and
        // the numbers are exact.
        const std::size_t scale = total > kMost ? total / kMost + 1 : 1;
        bar->setRange(0, total == 0 ? 1 : static_cast<int>(total / scale));
        bar->setValue(static_cast<int>(std::min(done, total) / scale));
    });
}

void QtDialogWindow::SetRows(int id, const ListRows& rows) {
    auto* table = qobject_cast<QTableWidget*>(Control(id));
    if (table == nullptr) return;
    table->setSortingEnabled(false); // rows stay where they are put while filling
    table->setRowCount(static_cast<int>(rows.size()));
    const auto columns = static_cast<std::size_t>(table->columnCount());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // A cell past the columns is the row's tooltip.
        const QString tip = rows[row].size() > columns ? ToQString(rows[row][columns]) : QString();
        for (std::size_t column = 0; column < std::min(columns, rows[row].size()); ++column) {
            auto* item = new QTableWidgetItem(ToQString(rows[row][column]));
            item->setToolTip(tip);
            table->setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
    table->resizeColumnsToContents();
    // Long paths take no more than a third of the list from the others.
    const int most = (table->width() - 2 * table->frameWidth()) / 3; // shown or not
    for (int column = 0; column + 1 < table->columnCount(); ++column) {
        if (table->columnWidth(column) > most) table->setColumnWidth(column, most);
    }
    // As given until a header is clicked.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
}

void QtDialogWindow::FollowSize() {
    const PixelRect client = ToPixels({0, 0, template_.width, template_.height}, units_);
    const int grownX = std::max(0, dialog_->width() - client.width);
    const int grownY = std::max(0, dialog_->height() - client.height);
    for (const ControlTemplate& control : template_.controls) {
        if ((control.styles & (kGrowWidth | kGrowHeight | kStickRight | kStickBottom)) == 0) continue;
        QWidget* widget = Control(control.id);
        if (widget == nullptr) continue;
        PixelRect rect = ToPixels(control.rect, units_);
        if (control.styles & kGrowWidth) rect.width += grownX;
        if (control.styles & kGrowHeight) rect.height += grownY;
        if (control.styles & kStickRight) rect.x += grownX;
        if (control.styles & kStickBottom) rect.y += grownY;
        widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
    }
}

void QtDialogWindow::SetDropHandler(std::function<void(int, const std::string&)> handler) {
    onDrop_ = std::move(handler);
    // Fields are the only drop targets. An empty handler turns drops off for them again, dragged
    // text included.
    for (const auto& [id, widget] : controls_) {
        if (qobject_cast<QLineEdit*>(widget) != nullptr) widget->setAcceptDrops(static_cast<bool>(onDrop_));
    }
}

QButtonGroup* QtDialogWindow::GroupOf(int firstId) const {
    const auto it = radioGroups_.find(firstId);
    return it == radioGroups_.end() ? nullptr : it->second;
}

// Gives the position of the checked button within its group, counted from 0, or -1 if none is
// checked. With A-law checked, the group that starts at PCM gives 1.
int QtDialogWindow::RadioIndex(int firstId) const {
    const std::vector<int> ids = template_.RadioGroup(firstId);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (IsChecked(ids[i])) return static_cast<int>(i);
    }
    return -1;
}

void QtDialogWindow::SetRadioIndex(int firstId, int index) {
    const std::vector<int> ids = template_.RadioGroup(firstId);
    QButtonGroup* group = GroupOf(firstId);
    if (group == nullptr) return;
    // An exclusive group refuses to clear its checked button.
    group->setExclusive(false);
    // An index that matches no button, such as -1, clears the whole group.
    for (std::size_t i = 0; i < ids.size(); ++i) SetChecked(ids[i], static_cast<int>(i) == index);
    group->setExclusive(true);
}

// Runs the work on the dialog's thread and returns when it is done. From another thread this waits
// for the UI thread's event loop, so that thread must not be blocked waiting for the caller;
// WaitUntil keeps handling events for this reason.
void QtDialogWindow::SendToUi(const std::function<void()>& work) {
    // A blocking call queued to the current thread would wait for itself forever.
    if (QThread::currentThread() == dialog_->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(dialog_.get(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

// Returns at once; the work runs later, when the UI thread handles its events, and is dropped if
// the dialog is destroyed first. Whatever it captures by reference has to live until then.
void QtDialogWindow::PostToUi(std::function<void()> work) {
    QMetaObject::invokeMethod(dialog_.get(), std::move(work), Qt::QueuedConnection);
}

// Keeps the window responsive while waiting. The condition is tested again only after events were
// handled, and with none pending the loop sleeps. Whoever makes the condition true must therefore
// also wake the UI thread, for instance with PostToUi.
void QtDialogWindow::WaitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

QDialog* QtDialogWindow::Widget() const { return dialog_.get(); }

QWidget* QtDialogWindow::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// The handler is asked first, and true means it dealt with the command. Otherwise OK and Cancel
// close the dialog with their own id as the result, so a dialog without a handler can still be
// closed; other ids do nothing.
void QtDialogWindow::Command(int id) {
    if (onCommand_ && onCommand_(id)) return;
    if (id == kIdOk || id == kIdCancel) EndDialog(id);
}

bool QtDialogWindow::SysCommand(unsigned command) { return onSysCommand_ && onSysCommand_(command); }

// Opens the address with the system's browser. If that fails, a message shows the address instead.
void OpenLink(QWidget* owner, const QString& address) {
    if (QDesktopServices::openUrl(QUrl(address))) return;
    QMessageBox box(QMessageBox::Information, owner != nullptr ? owner->windowTitle() : QString(),
                    QStringLiteral("无法打开网页浏览器。请在浏览器中打开以下网址：\n%1").arg(address), QMessageBox::Ok,
                    owner);
    // Lets the user select and copy the address from the message.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

} // namespace corvane::app
