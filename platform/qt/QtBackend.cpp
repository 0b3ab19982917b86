#include "platform/qt/QtBackend.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/base/RegularFile.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/SaverGuard.h"
#include "platform/qt/ShmDisplay.h"

namespace qlx {

struct QtBackend::Impl {
    std::unique_ptr<QApplication> app;  // first in, last out: widgets need it
    qt::Core core;
    QEventLoop* mainLoop = nullptr;
    Services previous{};
};

namespace {

QString ButtonText(TMsgDlgBtn b) {
    switch (b) {
        case TMsgDlgBtn::mbYes:
            return QStringLiteral("はい(&Y)");
        case TMsgDlgBtn::mbNo:
            return QStringLiteral("いいえ(&N)");
        case TMsgDlgBtn::mbOK:
            return QStringLiteral("OK");
        case TMsgDlgBtn::mbCancel:
            return QStringLiteral("キャンセル");
        case TMsgDlgBtn::mbAbort:
            return QStringLiteral("中止(&A)");
        case TMsgDlgBtn::mbRetry:
            return QStringLiteral("再試行(&R)");
        case TMsgDlgBtn::mbIgnore:
            return QStringLiteral("無視(&I)");
    }
    return QStringLiteral("OK");
}

// Message texts break lines the system's way (CR LF, and also LF CR);
// each pair is one break here, and a lone CR or LF is one too.
QString LineBreaks(const std::string& text) {
    QString s = qt::Text(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

// Runs a one-button box above whatever shows, with that button taking Enter.
int RunBox(qt::Core& core, const QString& title, QMessageBox::Icon icon, const QString& text,
           const QString& buttonText) {
    QMessageBox box;
    box.setWindowTitle(title);
    box.setIcon(icon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QPushButton* button = box.addButton(buttonText, QMessageBox::AcceptRole);
    box.setDefaultButton(button);
    box.setEscapeButton(button);
    // The modality first: setting it makes the box a plain dialog again.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlags(core.ModalFlags(box.windowFlags()));
    // Without a window manager nobody hands the new box the keyboard.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    core.ModalStarted();
    box.exec();
    core.ModalEnded();
    return 0;
}

}  // namespace

namespace qt {

// With no session bus named and none at the usual place, the D-Bus library
// would try to start one (a helper program forked from us and, where it is
// installed, a bus daemon that outlives us) just so that the toolkit can
// look for a screen reader. A session without a bus has none to offer;
// an address no transport takes makes the toolkit do without at once.
void SkipBusAutolaunch() {
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        const std::string bus = std::string(runtime) + "/bus";
        if (stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace qt

QtBackend::QtBackend(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
    // One QApplication per process: a backend made while another one's
    // application still lives (tests do that) shares it.
    if (!QCoreApplication::instance()) {
        qt::SkipBusAutolaunch();
        impl_->app = std::make_unique<QApplication>(argc, argv);
    }
    // Windows end the program only through the forms' own Close.
    QApplication::setQuitOnLastWindowClosed(false);
    // A picture shown from shared memory needs a window of its own; its
    // siblings (hidden whenever it shows) do not, and each window is more
    // work before the first frame.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // The forms ask for the system's Japanese UI font by its own name.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    impl_->previous = Platform();
    Platform().Dialogs = this;
    Platform().Process = this;
    Platform().Screen = this;
    Application().SetBackend(this);
    qt::EndOnDisplayLoss();
}

QtBackend::~QtBackend() {
    // From here the toolkit goes away in order; a later exit is not a loss.
    qt::DisplayGone();
    if (Application().Backend() == this) {
        Application().DestroyForms();
        Application().SetBackend(nullptr);
    }
    if (impl_->core.cursorCount < 0) QGuiApplication::restoreOverrideCursor();
    Services& s = Platform();
    if (s.Dialogs == this) s.Dialogs = impl_->previous.Dialogs;
    if (s.Process == this) s.Process = impl_->previous.Process;
    if (s.Screen == this) s.Screen = impl_->previous.Screen;
}

void QtBackend::SetWindowIcon(const std::string& path) {
    // Read by us, and only from a regular file: the toolkit would open a
    // FIFO in the icon's place and wait on it for ever.
    constexpr std::size_t MaxIconBytes = std::size_t(16) << 20;
    FileBytes bytes;
    if (ReadRegularFile(path, MaxIconBytes, bytes) != RegularFileStatus::Ok) return;
    // Named as PNG: left to guess, the toolkit loads every image-format
    // plugin it has (and their libraries) to ask each one, before the
    // saver's first frame.
    QPixmap pixmap;
    if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.Data.get()),
                             static_cast<uint>(bytes.Size), "PNG"))
        return;
    QApplication::setWindowIcon(QIcon(pixmap));
}

raster::StoreProvider* QtBackend::SharedPictureStore() const {
    if (qGuiApp->devicePixelRatio() != 1.0) {
        qt::ShmDisplay::DropPreparedMemory();
        return nullptr;
    }
    return qt::ShmDisplay::Instance();
}

void QtBackend::PrepareFullScreenPicture() {
    qt::ShmDisplay::PrepareScreenMemory();
}

void QtBackend::DropPreparedPictureMemory() {
    qt::ShmDisplay::DropPreparedMemory();
}

void QtBackend::Realize(TForm& form) {
    TCreateParams params;
    form.CreateParams(params);
    form.SetPeer(std::make_unique<qt::FormPeer>(impl_->core, form, params));
    qt::RealizeTree(impl_->core, form);
}

void QtBackend::Run() {
    if (impl_->core.terminated) return;
    QEventLoop loop;
    impl_->mainLoop = &loop;
    loop.exec();
    impl_->mainLoop = nullptr;
}

void QtBackend::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    impl_->core.FlushImages();
}

void QtBackend::Terminate() {
    impl_->core.terminated = true;
    for (QEventLoop* l : impl_->core.loops) l->quit();
    if (impl_->mainLoop) impl_->mainLoop->quit();
}

int QtBackend::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                          int /*helpContext*/) {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type) {
        case TMsgDlgType::mtConfirmation:
            title = QStringLiteral("確認");
            icon = QMessageBox::Question;
            break;
        case TMsgDlgType::mtInformation:
            title = QStringLiteral("情報");
            icon = QMessageBox::Information;
            break;
        case TMsgDlgType::mtWarning:
            title = QStringLiteral("警告");
            icon = QMessageBox::Warning;
            break;
        case TMsgDlgType::mtError:
            title = QStringLiteral("エラー");
            icon = QMessageBox::Critical;
            break;
        case TMsgDlgType::mtCustom:
            title = Application().Title.empty() ? QCoreApplication::applicationName()
                                                : qt::Text(Application().Title);
            break;
    }
    RunBox(impl_->core, title, icon, LineBreaks(text), ButtonText(button));
    // One button: whatever closed the box, that button is the answer.
    return ModalResultOf(button);
}

void QtBackend::ShowException(const std::string& title, const std::string& message) {
    QString caption = qt::Text(title);
    if (caption.isEmpty()) caption = QCoreApplication::applicationName();
    RunBox(impl_->core, caption, QMessageBox::Critical, LineBreaks(message), QStringLiteral("OK"));
}

void QtBackend::Exit(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

TSize QtBackend::ScreenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {};
    const QRect g = s->geometry();
    return {g.width(), g.height()};
}

TPoint QtBackend::CursorPos() {
    // Positions count from the primary screen's corner, where the saver
    // window sits, so that they compare equal with its mouse events.
    QPoint p = QCursor::pos();
    if (QScreen* s = QGuiApplication::primaryScreen()) p -= s->geometry().topLeft();
    return {p.x(), p.y()};
}

int QtBackend::ShowCursor(bool show) {
    int& count = impl_->core.cursorCount;
    const int before = count;
    count += show ? 1 : -1;
    // Hidden while the count is negative, over every window of ours.
    if (before >= 0 && count < 0) QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    if (before < 0 && count >= 0) QGuiApplication::restoreOverrideCursor();
    return count;
}

TSize QtBackend::WindowSize(std::uintptr_t window) {
    return ForeignWindowSize(window);
}

bool QtBackend::IsPreviewHost(std::uintptr_t window) {
    return IsForeignPreviewHost(window);
}

}  // namespace qlx
