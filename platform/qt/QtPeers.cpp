#include "platform/qt/QtPeers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>

#include "platform/base/Exception.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/SaverGuard.h"
#include "platform/qt/ShmDisplay.h"

namespace qlx::qt {

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

namespace {

QColor ToQColor(TColor c) {
    if (c & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (c & 0xFF) {
            case 0x05: return pal.color(QPalette::Base);          // window background
            case 0x08: return pal.color(QPalette::Text);          // window text
            case 0x0F: return pal.color(QPalette::Window);        // button face
            case 0x12: return pal.color(QPalette::ButtonText);    // button text
            default: return pal.color(QPalette::WindowText);
        }
    }
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QFont ToQFont(const TFont& f) {
    QFont q(Text(f.Name));
    // A negative height is the character height in pixels; a positive one
    // the cell height, which is near enough for the few forms that use it.
    q.setPixelSize(std::max(1, std::abs(f.Height ? f.Height : -12)));
    q.setBold(f.Bold);
    q.setItalic(f.Italic);
    return q;
}

TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// The system's virtual key code of a Qt key. Keys without one still give a
// non-zero code: zero means "swallowed" to the handlers.
std::uint16_t VkOf(const QKeyEvent& e) {
    const int k = e.key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return static_cast<std::uint16_t>(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<std::uint16_t>(0x70 + k - Qt::Key_F1);
    switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return VK_MENU;
        case Qt::Key_PageUp: return 0x21;
        case Qt::Key_PageDown: return 0x22;
        case Qt::Key_End: return 0x23;
        case Qt::Key_Home: return 0x24;
        case Qt::Key_Left: return 0x25;
        case Qt::Key_Up: return 0x26;
        case Qt::Key_Right: return 0x27;
        case Qt::Key_Down: return 0x28;
        case Qt::Key_Insert: return 0x2D;
        case Qt::Key_Delete: return 0x2E;
        case Qt::Key_Meta:
        case Qt::Key_Super_L: return 0x5B;
        case Qt::Key_Super_R: return 0x5C;
        case Qt::Key_Menu: return 0x5D;
        case Qt::Key_CapsLock: return 0x14;
        case Qt::Key_NumLock: return 0x90;
        case Qt::Key_Pause: return 0x13;
        case Qt::Key_Print: return 0x2C;
        default: return 0xFF;
    }
}

// The character a key makes for KeyPress: ASCII only (the handlers deal in
// single-byte characters); Tab moves the focus and makes none.
char CharOf(const QKeyEvent& e) {
    switch (e.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return '\r';
        case Qt::Key_Backspace: return '\b';
        case Qt::Key_Escape: return 27;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 0;
        default: break;
    }
    const QString t = e.text();
    if (t.size() == 1 && t[0].unicode() > 0 && t[0].unicode() < 0x7F)
        return static_cast<char>(t[0].unicode());
    return 0;
}

constexpr std::uint16_t VK_F4 = 0x73;

TButton* FindDialogButton(TForm* form, bool wantDefault) {
    if (!form) return nullptr;
    std::vector<TComponent*> todo{form};
    while (!todo.empty()) {
        TComponent* c = todo.back();
        todo.pop_back();
        if (auto* b = dynamic_cast<TButton*>(c))
            if ((wantDefault ? b->Default : b->Cancel) && b->CanFocus()) return b;
        for (const auto& child : c->Components()) todo.push_back(child.get());
    }
    return nullptr;
}

ControlPeer* PeerOf(const TComponent* c) {
    return c ? dynamic_cast<ControlPeer*>(c->Peer()) : nullptr;
}

// Every windowed control of the form in tab order, hidden ones included.
void CollectTabOrder(TWinControl& parent, std::vector<TWinControl*>& out) {
    std::vector<TWinControl*> kids;
    for (TControl* c : parent.Controls())
        if (auto* w = dynamic_cast<TWinControl*>(c)) kids.push_back(w);
    std::stable_sort(kids.begin(), kids.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* w : kids) {
        out.push_back(w);
        CollectTabOrder(*w, out);
    }
}

}  // namespace

// ---------------------------------------------------------------------- Core

void Core::FlushImages() {
    for (ImagePeer* p : images) p->Flush();
}

void Core::Guard(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // Timers keep firing under the error box; a tick that fails every
        // time must not stack one box on another without end.
        if (showingError) return;
        showingError = true;
        Application().ShowException(e);
        showingError = false;
    }
}

FormPeer* Core::FullScreenForm() const {
    for (FormPeer* f : forms)
        if (f->FullScreen() && f->Widget() && f->Widget()->isVisible()) return f;
    return nullptr;
}

void Core::ModalStarted() {
    // The saver keeps its grabs: the prompt and its boxes are ours, so they
    // get their keys and clicks all the same, and nobody else gets any.
    ++modalDepth;
}

void Core::ModalEnded() {
    if (--modalDepth == 0)
        if (FormPeer* f = FullScreenForm()) f->Grab();
}

Qt::WindowFlags Core::ModalFlags(Qt::WindowFlags base) const {
    base |= Qt::WindowStaysOnTopHint;
    // Over a saver window that bypasses the window manager only another
    // such window is sure to be seen and to get the keyboard.
    if (FullScreenForm()) base |= Qt::X11BypassWindowManagerHint;
    return base;
}

// --------------------------------------------------------------- ControlPeer

ControlPeer::ControlPeer(Core& core, TControl& control) : core_(core), control_(control) {}

ControlPeer::~ControlPeer() { DestroyWidget(); }

void ControlPeer::DestroyWidget() {
    // The widget may already be gone with a parent that went first.
    if (widget_) delete widget_.data();
}

QWidget* ControlPeer::ParentWidget() const {
    if (ControlPeer* p = PeerOf(control_.Parent()); p && p->Container()) return p->Container();
    // A control without a parent sits on the form that owns it.
    for (TComponent* o = control_.Owner(); o; o = o->Owner())
        if (dynamic_cast<TForm*>(o))
            if (ControlPeer* p = PeerOf(o)) return p->Container();
    return nullptr;
}

void ControlPeer::Changed() {
    if (!widget_ || applying_) return;
    applying_ = true;
    ApplyCommon();
    Apply();
    applying_ = false;
}

void ControlPeer::ApplyCommon() {
    QWidget* w = widget_;
    QWidget* parent = ParentWidget();
    if (parent && w->parentWidget() != parent) w->setParent(parent);
    w->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
    w->setEnabled(control_.Enabled());
    const QFont font = ToQFont(control_.Font());
    if (w->font() != font) w->setFont(font);
    QPalette pal = w->palette();
    const QColor text = ToQColor(control_.Font().Color);
    if (pal.color(QPalette::WindowText) != text) {
        // A disabled control keeps the style's grey text, so it looks off.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::WindowText, text);
            pal.setColor(group, QPalette::Text, text);
            pal.setColor(group, QPalette::ButtonText, text);
        }
        w->setPalette(pal);
    }
    w->setVisible(control_.Visible());
}

void ControlPeer::SetFocus() {
    if (!widget_) return;
    widget_->setFocus(Qt::OtherFocusReason);
}

bool ControlPeer::Focused() const {
    return widget_ && widget_->window()->focusWidget() == widget_;
}

bool ControlPeer::Event(QEvent* e, const std::function<bool()>& base) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: return MouseEvent(e, base);
        case QEvent::KeyPress: return KeyEvent(e, base);
        case QEvent::Close: return CloseEvent(e, base);
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate: return GeometryEvent(e, base);
        case QEvent::FocusIn: {
            bool r = base();
            if (auto* w = dynamic_cast<TWinControl*>(&control_); w && w->OnEnter)
                core_.Guard([w] { w->OnEnter(*w); });
            return r;
        }
        default: return base();
    }
}

bool ControlPeer::MouseEvent(QEvent* e, const std::function<bool()>& base) {
    auto* me = static_cast<QMouseEvent*>(e);
    const int x = static_cast<int>(std::floor(me->position().x()));
    const int y = static_cast<int>(std::floor(me->position().y()));
    const TShiftState shift = ShiftOf(me->modifiers(), me->buttons());
    TMouseButton button = TMouseButton::mbLeft;
    if (me->button() == Qt::RightButton) button = TMouseButton::mbRight;
    if (me->button() == Qt::MiddleButton) button = TMouseButton::mbMiddle;
    QPointer<QWidget> alive(widget_);
    TControl& c = control_;
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            core_.Guard([&] { c.MouseDown(button, shift, x, y); });
            if (alive) base();
            break;
        case QEvent::MouseButtonRelease:
            // The click (which the widget makes on release) comes before
            // the release, as the system orders them.
            base();
            if (alive) core_.Guard([&] { c.MouseUp(button, shift, x, y); });
            break;
        default:
            core_.Guard([&] { c.MouseMove(shift, x, y); });
            if (alive) base();
            break;
    }
    // Handled here: the form under a control must not see it again.
    e->accept();
    core_.FlushImages();
    return true;
}

bool ControlPeer::KeyEvent(QEvent* e, const std::function<bool()>& base) {
    auto* wc = dynamic_cast<TWinControl*>(&control_);
    if (!wc) return base();
    auto* ke = static_cast<QKeyEvent*>(e);
    QPointer<QWidget> alive(widget_);
    auto finish = [&] {
        e->accept();
        core_.FlushImages();
        return true;
    };
    const TShiftState shift = ShiftOf(ke->modifiers(), Qt::NoButton);
    std::uint16_t key = VkOf(*ke);
    core_.Guard([&] { wc->KeyDown(key, shift); });
    if (key == 0 || !alive) return finish();

    // Keys the dialog handles before any character is made.
    TForm* form = wc->ParentForm();
    // Alt+F4 is the window's close request. A window manager takes it before
    // it reaches us; a dialog without a frame (over the saver, or with no
    // window manager running) gets it as a key, and it closes all the same.
    if (key == VK_F4 && (shift & ssAlt) && !(shift & ssCtrl)) {
        if (auto* fp = dynamic_cast<FormPeer*>(PeerOf(form));
            fp && !fp->FullScreen() && !fp->Embedded()) {
            fp->RequestClose();
            return finish();
        }
    }
    if (key == VK_RETURN && !(shift & (ssAlt | ssCtrl))) {
        TButton* b = dynamic_cast<TButton*>(wc);
        if (!b) b = FindDialogButton(form, true);
        if (b) {
            core_.Guard([b] { b->Click(); });
            return finish();
        }
    }
    if (key == VK_ESCAPE) {
        if (TButton* b = FindDialogButton(form, false)) {
            core_.Guard([b] { b->Click(); });
            return finish();
        }
    }
    const char made = (shift & (ssAlt | ssCtrl)) ? 0 : CharOf(*ke);
    if (made) {
        char ch = made;
        core_.Guard([&] { wc->KeyPress(ch); });
        if (ch == 0 || !alive) return finish();
        if (ch != made) {
            // A handler replaced the character: the entry takes the new one.
            if (auto* le = qobject_cast<QLineEdit*>(widget_.data()))
                le->insert(QString(QChar(static_cast<unsigned char>(ch))));
            return finish();
        }
    }
    base();
    return finish();
}

// ------------------------------------------------------------------ FormPeer

namespace {

using FormWidget = Hooked<QWidget>;

}  // namespace

FormPeer::FormPeer(Core& core, TForm& form, const TCreateParams& params)
    : ControlPeer(core, form), params_(params) {
    // A child of a window that is not there cannot be made; the error ends
    // the program through its error box instead of opening a stray window.
    if (Embedded() && ForeignWindowSize(params_.WndParent) == TSize{}) {
        throw Exception("ウィンドウを作成できません");
    }
    top_ = std::make_unique<FormWidget>();
    Adopt(static_cast<FormWidget*>(top_.get()));
    top_->setMouseTracking(true);
    top_->setFocusPolicy(Qt::ClickFocus);
    top_->setAttribute(Qt::WA_QuitOnClose, false);
    core_.forms.insert(this);
    if (Embedded()) EmbedInForeignParent();
}

FormPeer::~FormPeer() {
    core_.forms.erase(this);
    if (loop_) loop_->quit();
    covers_.clear();
    parentWatch_.reset();
    // The widget goes before the foreign window that holds it.
    top_.reset();
    foreign_.reset();
}

bool FormPeer::FullScreen() const {
    const TForm& f = Form();
    return !Embedded() && f.BorderStyle == TBorderStyle::bsNone &&
           f.FormStyle == TFormStyle::fsStayOnTop && f.WindowState == TWindowState::wsMaximized;
}

void FormPeer::Changed() {
    ControlPeer::Changed();
    if (loop_ && (Form().ModalResult() != mrNone || !Form().Visible())) loop_->quit();
}

void FormPeer::ApplyCommon() {
    QWidget* w = top_.get();
    const TForm& f = Form();
    w->setWindowTitle(Text(f.Caption()));
    w->setEnabled(f.Enabled());
    const QFont font = ToQFont(f.Font());
    if (w->font() != font) w->setFont(font);
    QPalette pal = w->palette();
    const QColor back = FullScreen() ? QColor(Qt::black) : ToQColor(f.Color());
    if (pal.color(QPalette::Window) != back) {
        pal.setColor(QPalette::Window, back);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    // Only a new position or size from the program moves the window; a
    // window the user dragged stays where it was put.
    const QRect wanted(f.Left(), f.Top(), f.Width(), f.Height());
    if (w->isVisible() && !FullScreen() && !Embedded() && wanted != placed_) PlaceWindow();
}

void FormPeer::ApplyWindowFlags() {
    const TForm& f = Form();
    Qt::WindowFlags flags;
    if (Embedded()) {
        flags = Qt::Window | Qt::FramelessWindowHint;
    } else if (FullScreen()) {
        flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                Qt::X11BypassWindowManagerHint;
    } else {
        switch (f.BorderStyle) {
            case TBorderStyle::bsNone: flags = Qt::Window | Qt::FramelessWindowHint; break;
            case TBorderStyle::bsDialog:
                flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint;
                break;
            case TBorderStyle::bsToolWindow: flags = Qt::Tool; break;
            default: flags = Qt::Window; break;
        }
        if (f.FormStyle == TFormStyle::fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
        if (f.Modal()) flags = core_.ModalFlags(flags);
    }
    if (top_->windowFlags() != flags) top_->setWindowFlags(flags);
    top_->setWindowModality(f.Modal() ? Qt::ApplicationModal : Qt::NonModal);
}

void FormPeer::PlaceWindow() {
    const TForm& f = Form();
    if (FullScreen()) {
        if (QScreen* s = QGuiApplication::primaryScreen()) top_->setGeometry(s->geometry());
        return;
    }
    if (Embedded()) return;
    placed_ = QRect(f.Left(), f.Top(), f.Width(), f.Height());
    if (f.BorderStyle == TBorderStyle::bsDialog || f.BorderStyle == TBorderStyle::bsSingle)
        top_->setFixedSize(f.Width(), f.Height());
    else
        top_->resize(f.Width(), f.Height());
    top_->move(f.Left(), f.Top());
}

void FormPeer::Show() {
    if (!top_->isVisible()) {
        // Flags and geometry are settled before the window exists on
        // screen: without a window manager nothing moves it afterwards.
        ApplyWindowFlags();
        PlaceWindow();
    }
    SyncTabOrder();
    top_->show();
    if (!Embedded()) {
        top_->raise();
        top_->activateWindow();
    }
    if (FullScreen()) {
        CoverOtherScreens();
        if (core_.modalDepth == 0) Grab();
    }
    core_.FlushImages();
}

void FormPeer::Hide() {
    Ungrab();
    // Input on a cover is what closes the saver, so a cover may be the
    // widget whose event is running now: it is freed once that returns.
    for (auto& cover : covers_) {
        cover->hide();
        cover.release()->deleteLater();
    }
    covers_.clear();
    top_->hide();
    if (loop_) loop_->quit();
}

void FormPeer::RunModal() {
    QEventLoop loop;
    loop_ = &loop;
    core_.loops.push_back(&loop);
    core_.ModalStarted();
    top_->raise();
    top_->activateWindow();
    if (Form().ModalResult() == mrNone && Form().Visible() && !core_.terminated)
        loop.exec(QEventLoop::DialogExec);
    core_.ModalEnded();
    std::erase(core_.loops, &loop);
    loop_ = nullptr;
}

void FormPeer::Grab() {
    if (top_->isVisible()) GuardSaverWindow(*top_);
}

void FormPeer::Ungrab() {
    ReleaseSaverWindow(*top_);
}

void FormPeer::SyncTabOrder() {
    std::vector<TWinControl*> order;
    CollectTabOrder(Form(), order);
    QWidget* previous = nullptr;
    for (TWinControl* c : order) {
        ControlPeer* p = PeerOf(c);
        QWidget* w = p ? p->Widget() : nullptr;
        if (!w || w->focusPolicy() == Qt::NoFocus) continue;
        w->setFocusPolicy(c->TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

TSize FormPeer::OuterSize() const {
    if (!top_->isVisible() || Embedded()) return {};
    const QRect frame = top_->frameGeometry();
    return {frame.width(), frame.height()};
}

bool FormPeer::GeometryEvent(QEvent*, const std::function<bool()>& base) {
    const bool r = base();
    // A window manager frames the window after it is mapped and tells of
    // the frame only then; the form may want to place itself anew by it.
    if (top_->isVisible() && !FullScreen() && !Embedded()) {
        const TSize outer = OuterSize();
        if (outer != reportedOuter_) {
            const bool framed = reportedOuter_ != TSize{} ||
                                outer != TSize{top_->width(), top_->height()};
            reportedOuter_ = outer;
            if (framed) core_.Guard([this] { Form().FrameChanged(); });
        }
    }
    return r;
}

bool FormPeer::CloseEvent(QEvent* e, const std::function<bool()>&) {
    e->setAccepted(RequestClose());
    return true;
}

bool FormPeer::RequestClose() {
    // The window manager's close box (or Alt+F4) is a system command that
    // the application may drop; otherwise it is the form's own Close.
    // A modal dialog's close box is its Cancel, as users expect; only other
    // windows' close requests are offered to the application to drop (the
    // saver drops them, so that nothing but its own close query ends it).
    TMsg msg{WM_SYSCOMMAND, SC_CLOSE, 0};
    bool handled = false;
    if (!Form().Modal()) {
        core_.Guard([&] {
            if (Application().OnMessage) Application().OnMessage(msg, handled);
        });
    }
    if (!handled) core_.Guard([this] { Form().Close(); });
    return !handled && !Form().Visible();
}

void FormPeer::CoverOtherScreens() {
    covers_.clear();
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens()) {
        if (s == primary) continue;
        auto cover = std::make_unique<FormWidget>();
        auto* raw = static_cast<FormWidget*>(cover.get());
        raw->hook = [this, raw](QEvent* e, const std::function<bool()>& base) {
            return ForwardedEvent(raw, e) || base();
        };
        raw->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::X11BypassWindowManagerHint);
        raw->setAttribute(Qt::WA_QuitOnClose, false);
        QPalette pal = raw->palette();
        pal.setColor(QPalette::Window, Qt::black);
        raw->setPalette(pal);
        raw->setAutoFillBackground(true);
        raw->setMouseTracking(true);
        raw->setCursor(top_->cursor());
        raw->setGeometry(s->geometry());
        raw->show();
        covers_.push_back(std::move(cover));
    }
}

bool FormPeer::ForwardedEvent(QWidget* cover, QEvent* e) {
    TForm& f = Form();
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint global = cover->mapToGlobal(me->position().toPoint());
            const QPoint local = top_->mapFromGlobal(global);
            const TShiftState shift = ShiftOf(me->modifiers(), me->buttons());
            core_.Guard([&] {
                if (e->type() == QEvent::MouseMove)
                    f.MouseMove(shift, local.x(), local.y());
                else
                    f.MouseDown(me->button() == Qt::RightButton ? TMouseButton::mbRight
                                                                : TMouseButton::mbLeft,
                                shift, local.x(), local.y());
            });
            return true;
        }
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(e);
            std::uint16_t key = VkOf(*ke);
            core_.Guard([&] { f.KeyDown(key, ShiftOf(ke->modifiers(), Qt::NoButton)); });
            return true;
        }
        default: return false;
    }
}

void FormPeer::EmbedInForeignParent() {
    // A native window of our own, reparented into the other program's
    // window; Qt cannot tell the size of a foreign window, so the X server
    // is asked directly.
    top_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    top_->setAttribute(Qt::WA_NativeWindow);
    top_->winId();
    ShowForeignWindow(params_.WndParent);
    foreign_.reset(QWindow::fromWinId(static_cast<WId>(params_.WndParent)));
    if (foreign_ && top_->windowHandle()) top_->windowHandle()->setParent(foreign_.get());
    const TSize size = ForeignWindowSize(params_.WndParent);
    top_->setGeometry(0, 0, std::max(size.cx, 1), std::max(size.cy, 1));
    parentWatch_ = std::make_unique<QTimer>();
    parentWatch_->setInterval(250);
    QObject::connect(parentWatch_.get(), &QTimer::timeout, [this] { FollowForeignParent(); });
    parentWatch_->start();
}

void FormPeer::FollowForeignParent() {
    const TSize size = ForeignWindowSize(params_.WndParent);
    // The preview window is gone: the preview has nothing left to do.
    if (size.cx == 0 && size.cy == 0) {
        if (auto* p = Platform().Process) p->Exit(0);
        std::_Exit(0);
    }
    if (top_->width() != size.cx || top_->height() != size.cy) {
        top_->setGeometry(0, 0, size.cx, size.cy);
        core_.Guard([&] { Form().SetBounds(0, 0, size.cx, size.cy); });
    }
}

// ----------------------------------------------------------------- ImagePeer

namespace {

class ImageWidget final : public Hooked<QWidget> {
public:
    explicit ImageWidget(ImagePeer& peer) : peer_(peer) {}

    // Shown from shared memory, the widget paints its own window and Qt
    // keeps no copy of it.
    QPaintEngine* paintEngine() const override {
        return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : Hooked<QWidget>::paintEngine();
    }

protected:
    void paintEvent(QPaintEvent* e) override { peer_.Paint(*this, e->rect()); }

private:
    ImagePeer& peer_;
};

bool Wraps32(const TBitmap& b) {
    return (b.PixelFormat() == pf32bit || b.PixelFormat() == pfDevice) &&
           b.RowBytes() >= b.Width() * 4;
}

}  // namespace

ImagePeer::ImagePeer(Core& core, TImage& image) : ControlPeer(core, image) {
    auto* w = Adopt(new ImageWidget(*this));
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::NoFocus);
    core_.images.insert(this);
}

ImagePeer::~ImagePeer() {
    core_.images.erase(this);
    DestroyWidget();
}

void ImagePeer::Apply() {
    widget_->update();
    lastWidth_ = -1;
}

void ImagePeer::Flush() {
    if (!widget_) return;
    const TBitmap& pic = std::as_const(Image()).Picture();
    const int pw = pic.Width(), ph = pic.Height();
    const void* bits = (pw > 0 && ph > 0) ? pic.ScanLine(0) : nullptr;
    const TRect dirty = Image().Picture().TakeDirty();
    if (!widget_->isVisible()) return;
    const int w = widget_->width(), h = widget_->height();
    const bool stretched = Image().Stretch() && (pw != w || ph != h);
    widget_->setAttribute(Qt::WA_OpaquePaintEvent,
                          pw > 0 && ph > 0 && (Image().Stretch() || (pw >= w && ph >= h)));
    UseSharedMemory(SharedMemoryFits());
    // Moving the pixels to or from shared memory moves the first row too.
    bits = (pw > 0 && ph > 0) ? pic.ScanLine(0) : nullptr;
    if (pw != lastWidth_ || ph != lastHeight_ || bits != lastBits_) {
        lastWidth_ = pw;
        lastHeight_ = ph;
        lastBits_ = bits;
        widget_->update();
        return;
    }
    if (dirty.IsEmpty()) return;
    if (!stretched) {
        widget_->update(dirty.Left, dirty.Top, dirty.Width(), dirty.Height());
        return;
    }
    // The dirty pixels cover these widget pixels once scaled (rounded out).
    auto lo = [](int v, int to, int from) { return int(std::floor(double(v) * to / from)); };
    auto hi = [](int v, int to, int from) { return int(std::ceil(double(v) * to / from)); };
    const int x0 = lo(dirty.Left, w, pw), x1 = hi(dirty.Right, w, pw);
    const int y0 = lo(dirty.Top, h, ph), y1 = hi(dirty.Bottom, h, ph);
    widget_->update(x0, y0, x1 - x0, y1 - y0);
}

bool ImagePeer::SharedMemoryFits() const {
    const TBitmap& pic = std::as_const(Image()).Picture();
    const int pw = pic.Width(), ph = pic.Height();
    const int w = widget_->width(), h = widget_->height();
    return pw > 0 && ph > 0 && pw >= w && ph >= h && (!Image().Stretch() || (pw == w && ph == h)) &&
           Wraps32(pic) && widget_->devicePixelRatioF() == 1.0;
}

bool ImagePeer::GeometryEvent(QEvent* e, const std::function<bool()>& base) {
    // Decided before the first paint, so that the first frame does not go
    // through Qt's copy only to be shown again from shared memory.
    if (e->type() == QEvent::Show || e->type() == QEvent::Resize)
        UseSharedMemory(SharedMemoryFits());
    return base();
}

void ImagePeer::UseSharedMemory(bool wanted) {
    // Only a picture that fills the widget one to one, in plain 32-bit
    // words, is shown from shared memory; scaled ones (Stretch, a screen
    // with more device pixels than logical ones) take Qt's path, which
    // scales without smoothing.
    ShmDisplay* shm = wanted && !shmFailed_ ? ShmDisplay::Instance() : nullptr;
    TBitmap& pic = Image().Picture();
    if (shm) {
        widget_->setAttribute(Qt::WA_NativeWindow);
        if (pic.StoreProvider() != shm) pic.SetStoreProvider(shm);
    }
    // Moved to the heap again when not shown from there: the memory is
    // the server's to read only while this widget shows it.
    if (!shm && dynamic_cast<ShmDisplay*>(pic.StoreProvider())) pic.SetStoreProvider(nullptr);
    const bool direct = shm && pic.StoreProvider() == shm;
    if (widget_->testAttribute(Qt::WA_PaintOnScreen) != direct) {
        widget_->setAttribute(Qt::WA_PaintOnScreen, direct);
        lastWidth_ = -1;  // all of it again, the other way
    }
}

void ImagePeer::Paint(QWidget& w, const QRect& exposed) {
    const TBitmap& pic = std::as_const(Image()).Picture();
    const int pw = pic.Width(), ph = pic.Height();
    if (pw <= 0 || ph <= 0) return;
    if (w.testAttribute(Qt::WA_PaintOnScreen)) {
        const QRect r = exposed.intersected(QRect(0, 0, pw, ph));
        if (r.isEmpty()) return;
        ShmDisplay* shm = ShmDisplay::Instance();
        if (shm && shm->Put(std::uint32_t(w.winId()), pic.ScanLine(0), pic.RowBytes(), ph, r.x(),
                            r.y(), r.width(), r.height(), r.x(), r.y()))
            return;
        // Refused: Qt's path from now on, starting with all of the picture.
        shmFailed_ = true;
        w.setAttribute(Qt::WA_PaintOnScreen, false);
        Image().Picture().SetStoreProvider(nullptr);
        lastWidth_ = -1;
        w.update();
        return;
    }
    QImage img;
    if (Wraps32(pic)) {
        // The rows are 0x00RRGGBB words already: shown in place, no copy.
        img = QImage(pic.ScanLine(0), pw, ph, pic.RowBytes(), QImage::Format_RGB32);
    } else {
        img = QImage(pw, ph, QImage::Format_RGB32);
        for (int y = 0; y < ph; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < pw; ++x) {
                const TColor c = pic.GetPixel(x, y);
                row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            }
        }
    }
    QPainter p(&w);
    // Scaled pictures (Stretch, or a screen with more device pixels than
    // logical ones) keep hard pixel edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (Image().Stretch() && (pw != w.width() || ph != w.height())) {
        p.drawImage(QRect(0, 0, w.width(), w.height()), img);
    } else {
        const QRect r = exposed.intersected(QRect(0, 0, pw, ph));
        if (!r.isEmpty()) p.drawImage(r.topLeft(), img, r);
    }
}

// -------------------------------------------------------------- simple kinds

namespace {

class LabelPeer final : public ControlPeer {
public:
    LabelPeer(Core& core, TLabel& label) : ControlPeer(core, label) {
        auto* w = Adopt(new Hooked<QLabel>());
        w->setTextFormat(Qt::PlainText);
        w->setFocusPolicy(Qt::NoFocus);
        w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

private:
    void Apply() override {
        auto* w = static_cast<QLabel*>(widget_.data());
        auto& label = static_cast<TLabel&>(control_);
        w->setText(Text(label.Caption()));
        if (label.AutoSize) w->resize(w->sizeHint());
        const bool filled = label.Color() != clBtnFace;
        w->setAutoFillBackground(filled);
        if (filled) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, ToQColor(label.Color()));
            w->setPalette(pal);
        }
    }
};

class ButtonPeer final : public ControlPeer {
public:
    ButtonPeer(Core& core, TButton& button) : ControlPeer(core, button) {
        auto* w = Adopt(new Hooked<QPushButton>());
        // Enter and Esc are routed by the peers; Qt's own default-button
        // logic would press a second button.
        w->setAutoDefault(false);
        w->setDefault(false);
        w->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(w, &QPushButton::clicked, [this, &button] {
            if (applying_) return;
            core_.Guard([&button] { button.Click(); });
            core_.FlushImages();
        });
    }

private:
    void Apply() override {
        static_cast<QPushButton*>(widget_.data())->setText(Text(control_.Caption()));
    }
};

// Shows the entry's PasswordChar for every character.
class MaskStyle final : public QProxyStyle {
public:
    int mask = '*';
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return mask;
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

class EditPeer final : public ControlPeer {
public:
    EditPeer(Core& core, TEdit& edit) : ControlPeer(core, edit) {
        auto* w = Adopt(new Hooked<QLineEdit>());
        w->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(w, &QLineEdit::textEdited, [this, &edit, w](const QString& t) {
            if (applying_) return;
            core_.Guard([&] { edit.TextEdited(Utf8(t)); });
            // The component may have refused part of it.
            if (Text(edit.Text()) != w->text()) {
                applying_ = true;
                w->setText(Text(edit.Text()));
                applying_ = false;
            }
            core_.FlushImages();
        });
    }
    ~EditPeer() override { DestroyWidget(); }

    void SetFocus() override {
        ControlPeer::SetFocus();
        // The entry marks its text when it takes the focus, so typing
        // replaces a wrong password.
        if (auto* w = static_cast<QLineEdit*>(widget_.data())) w->selectAll();
    }
    void SelectAll() override {
        if (auto* w = static_cast<QLineEdit*>(widget_.data())) w->selectAll();
    }

private:
    void Apply() override {
        auto* w = static_cast<QLineEdit*>(widget_.data());
        auto& edit = static_cast<TEdit&>(control_);
        w->setMaxLength(edit.MaxLength() > 0 ? edit.MaxLength() : 32767);
        if (Text(edit.Text()) != w->text()) w->setText(Text(edit.Text()));
        w->setReadOnly(edit.ReadOnly);
        if (edit.PasswordChar() != 0) {
            const int mask = static_cast<unsigned char>(edit.PasswordChar());
            if (!style_ || style_->mask != mask) {
                // The entry reads the mask character when its style changes.
                auto next = std::make_unique<MaskStyle>();
                next->mask = mask;
                w->setStyle(next.get());
                style_ = std::move(next);
            }
            w->setEchoMode(QLineEdit::Password);
        } else {
            w->setEchoMode(QLineEdit::Normal);
        }
    }
    std::unique_ptr<MaskStyle> style_;
};

class CheckBoxPeer final : public ControlPeer {
public:
    CheckBoxPeer(Core& core, TCheckBox& box) : ControlPeer(core, box) {
        auto* w = Adopt(new Hooked<QCheckBox>());
        w->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(w, &QCheckBox::clicked, [this, &box] {
            if (applying_) return;
            core_.Guard([&box] { box.Click(); });
            Changed();  // the box shows what the component decided
            core_.FlushImages();
        });
    }

private:
    void Apply() override {
        auto* w = static_cast<QCheckBox*>(widget_.data());
        w->setText(Text(control_.Caption()));
        w->setChecked(static_cast<TCheckBox&>(control_).Checked());
    }
};

class RadioPeer final : public ControlPeer {
public:
    RadioPeer(Core& core, TRadioButton& rb) : ControlPeer(core, rb) {
        auto* w = Adopt(new Hooked<QRadioButton>());
        // The component keeps its siblings exclusive; Qt's own grouping
        // would refuse to clear the last checked button.
        w->setAutoExclusive(false);
        w->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(w, &QRadioButton::clicked, [this, &rb] {
            if (applying_) return;
            core_.Guard([&rb] { rb.Click(); });
            Changed();
            core_.FlushImages();
        });
    }

private:
    void Apply() override {
        auto* w = static_cast<QRadioButton*>(widget_.data());
        w->setText(Text(control_.Caption()));
        w->setChecked(static_cast<TRadioButton&>(control_).Checked());
    }
};

class ComboPeer final : public ControlPeer {
public:
    ComboPeer(Core& core, TComboBox& combo) : ControlPeer(core, combo) {
        auto* w = Adopt(new Hooked<QComboBox>());
        w->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(w, &QComboBox::activated, [this, &combo](int i) {
            if (applying_) return;
            core_.Guard([&] { combo.SelectedByUser(i); });
            Changed();
            core_.FlushImages();
        });
    }

private:
    void Apply() override {
        auto* w = static_cast<QComboBox*>(widget_.data());
        auto& combo = static_cast<TComboBox&>(control_);
        QStringList items;
        for (const auto& s : combo.Items()) items << Text(s);
        QStringList shown;
        for (int i = 0; i < w->count(); ++i) shown << w->itemText(i);
        if (items != shown) {
            w->clear();
            w->addItems(items);
        }
        w->setCurrentIndex(combo.ItemIndex());
    }
};

class MemoPeer final : public ControlPeer {
public:
    MemoPeer(Core& core, TMemo& memo) : ControlPeer(core, memo) {
        auto* w = Adopt(new Hooked<QPlainTextEdit>());
        w->setReadOnly(true);
    }

private:
    void Apply() override {
        auto* w = static_cast<QPlainTextEdit*>(widget_.data());
        auto& memo = static_cast<TMemo&>(control_);
        QStringList lines;
        for (const auto& s : memo.Lines()) lines << Text(s);
        const QString text = lines.join(u'\n');
        if (w->toPlainText() != text) w->setPlainText(text);
        QPalette pal = w->palette();
        if (pal.color(QPalette::Base) != ToQColor(memo.Color())) {
            pal.setColor(QPalette::Base, ToQColor(memo.Color()));
            w->setPalette(pal);
        }
        w->setReadOnly(true);
        w->setLineWrapMode(memo.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
};

class GroupBoxPeer final : public ControlPeer {
public:
    GroupBoxPeer(Core& core, TGroupBox& box) : ControlPeer(core, box) {
        auto* w = Adopt(new Hooked<QGroupBox>());
        w->setFocusPolicy(Qt::NoFocus);
    }

private:
    void Apply() override {
        static_cast<QGroupBox*>(widget_.data())->setTitle(Text(control_.Caption()));
    }
};

// Tabs as wide as their caption and a few pixels more: forms set the widths
// of their tabs with blanks in the captions, which only works when the tab
// itself adds little around them.
class TabStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 12;
        if (metric == PM_TabBarTabVSpace) return 8;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

class PageControlPeer final : public ControlPeer {
public:
    PageControlPeer(Core& core, TPageControl& pc) : ControlPeer(core, pc) {
        auto* w = Adopt(new Hooked<QTabWidget>());
        w->setFocusPolicy(Qt::StrongFocus);
        w->tabBar()->setStyle(&tabStyle_);
        QObject::connect(w, &QTabWidget::currentChanged, [this, &pc](int i) {
            if (applying_ || syncing_) return;
            core_.Guard([&] { pc.PageSelectedByUser(i); });
            core_.FlushImages();
        });
    }
    // Puts the sheets' pages into the tab widget in the component's order.
    void SyncPages() {
        auto* w = static_cast<QTabWidget*>(widget_.data());
        if (!w) return;
        auto& pc = static_cast<TPageControl&>(control_);
        syncing_ = true;
        int index = 0;
        std::vector<QWidget*> wanted;
        for (TTabSheet* sheet : pc.Pages()) {
            ControlPeer* p = PeerOf(sheet);
            QWidget* page = p ? p->Widget() : nullptr;
            if (!page) continue;
            wanted.push_back(page);
            const int at = w->indexOf(page);
            if (at != index) {
                if (at >= 0) w->removeTab(at);
                w->insertTab(index, page, Text(sheet->Caption()));
            } else {
                w->setTabText(index, Text(sheet->Caption()));
            }
            w->setTabEnabled(index, sheet->Enabled());
            ++index;
        }
        while (w->count() > index) w->removeTab(index);
        if (ControlPeer* p = PeerOf(pc.ActivePage()); p && p->Widget())
            w->setCurrentWidget(p->Widget());
        syncing_ = false;
    }

    ~PageControlPeer() override { DestroyWidget(); }

private:
    void Apply() override { SyncPages(); }
    bool syncing_ = false;
    TabStyle tabStyle_;  // outlives the tab bar: the widget goes first
};

class TabSheetPeer final : public ControlPeer {
public:
    TabSheetPeer(Core& core, TTabSheet& sheet) : ControlPeer(core, sheet) {
        auto* w = Adopt(new Hooked<QWidget>());
        w->setFocusPolicy(Qt::NoFocus);
    }

private:
    // The tab widget places and shows its pages itself.
    void ApplyCommon() override {
        QWidget* w = widget_;
        w->setEnabled(control_.Enabled());
        const QFont font = ToQFont(control_.Font());
        if (w->font() != font) w->setFont(font);
        auto& sheet = static_cast<TTabSheet&>(control_);
        if (auto* p = dynamic_cast<PageControlPeer*>(PeerOf(sheet.PageControl()))) p->SyncPages();
    }
};

// Components without anything on screen.
class NullPeer final : public TPeer {};

}  // namespace

// ----------------------------------------------------------------- TimerPeer

TimerPeer::TimerPeer(Core& core, TTimer& timer) : core_(core), timer_(timer) {
    // The rabbit ticks every 10 ms; a coarse timer would slow it visibly.
    qtimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&qtimer_, &QTimer::timeout, [this] {
        core_.Guard([this] { timer_.Fire(); });
        core_.FlushImages();
    });
}

void TimerPeer::Changed() {
    if (timer_.Enabled() && timer_.Interval() > 0)
        qtimer_.start(static_cast<int>(std::min<unsigned>(timer_.Interval(), 0x7FFFFFFF)));
    else
        qtimer_.stop();
}

// ------------------------------------------------------------------- realize

namespace {

std::unique_ptr<TPeer> MakePeer(Core& core, TComponent& c) {
    if (auto* x = dynamic_cast<TImage*>(&c)) return std::make_unique<ImagePeer>(core, *x);
    if (auto* x = dynamic_cast<TTimer*>(&c)) return std::make_unique<TimerPeer>(core, *x);
    if (auto* x = dynamic_cast<TLabel*>(&c)) return std::make_unique<LabelPeer>(core, *x);
    if (auto* x = dynamic_cast<TButton*>(&c)) return std::make_unique<ButtonPeer>(core, *x);
    if (auto* x = dynamic_cast<TEdit*>(&c)) return std::make_unique<EditPeer>(core, *x);
    if (auto* x = dynamic_cast<TCheckBox*>(&c)) return std::make_unique<CheckBoxPeer>(core, *x);
    if (auto* x = dynamic_cast<TRadioButton*>(&c)) return std::make_unique<RadioPeer>(core, *x);
    if (auto* x = dynamic_cast<TComboBox*>(&c)) return std::make_unique<ComboPeer>(core, *x);
    if (auto* x = dynamic_cast<TMemo*>(&c)) return std::make_unique<MemoPeer>(core, *x);
    if (auto* x = dynamic_cast<TGroupBox*>(&c)) return std::make_unique<GroupBoxPeer>(core, *x);
    if (auto* x = dynamic_cast<TPageControl*>(&c))
        return std::make_unique<PageControlPeer>(core, *x);
    if (auto* x = dynamic_cast<TTabSheet*>(&c)) return std::make_unique<TabSheetPeer>(core, *x);
    return std::make_unique<NullPeer>();
}

void CreatePeers(Core& core, TComponent& c, std::vector<TComponent*>& made) {
    for (const auto& child : c.Components()) {
        if (!dynamic_cast<TForm*>(child.get())) {
            child->SetPeer(MakePeer(core, *child));
            made.push_back(child.get());
        }
        CreatePeers(core, *child, made);
    }
}

}  // namespace

void RealizeTree(Core& core, TComponent& c) {
    std::vector<TComponent*> made;
    CreatePeers(core, c, made);
    // Every widget exists now, so each control finds its parent's.
    for (TComponent* m : made)
        if (TPeer* p = m->Peer()) p->Changed();
    if (TPeer* p = c.Peer()) p->Changed();
}

}  // namespace qlx::qt
