// The picture on a real X server against the picture in memory: after
// updates of every kind of rectangle, the window shows exactly Image1's
// pixels. CTest runs this program four times on a private Xvfb: from shared
// memory (passed as a file, then as a System V segment), reached over TCP as
// a remote server is (which cannot read our memory), without the
// shared-memory path (QLX_NO_MITSHM), and on a screen with two device pixels
// to a logical one (QT_SCALE_FACTOR=2), where every picture pixel must be a
// hard 2 x 2 block.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/ShmDisplay.h"
#include "platform/raster/Canvas.h"
#include "platform/vcl/Components.h"

namespace qlx {
namespace {

int argc = 1;
char arg0[] = "qlx";
char* argv[] = {arg0, nullptr};
std::unique_ptr<QtBackend> backend;

class XEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return;
        QtBackend::PrepareFullScreenPicture();
        backend = std::make_unique<QtBackend>(argc, argv);
        // As the saver does: pictures made where the server reads them.
        Platform().PictureStore = backend->SharedPictureStore();
    }
    void TearDown() override {
        Application().DestroyForms();
        Platform().PictureStore = nullptr;
        backend.reset();
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

constexpr int W = 96, H = 64;

bool SharedExpected(QWidget& w) {
    const bool remote = std::string(std::getenv("DISPLAY")).rfind("localhost:", 0) == 0;
    return !remote && !std::getenv("QLX_NO_MITSHM") && w.devicePixelRatioF() == 1.0;
}

class TPictureForm : public TForm {
  public:
    explicit TPictureForm(TComponent* owner) : TForm(owner, "PictureForm") {
        SetBounds(0, 0, W, H);
        Image1 = Make<TImage>("Image1");
        Image1->SetParent(this);
        Image1->SetBounds(0, 0, W, H);
    }
    TImage* Image1;
};

QWidget* WidgetOf(const TComponent& c) {
    auto* p = dynamic_cast<qt::ControlPeer*>(c.Peer());
    return p ? p->Widget() : nullptr;
}

void Settle() {
    for (int i = 0; i < 5; ++i) {
        backend->ProcessMessages();
        QEventLoop loop;
        QTimer::singleShot(20, &loop, [&] { loop.quit(); });
        loop.exec();
    }
}

// What the X server shows of the widget, 0x00RRGGBB per device pixel.
std::vector<std::uint32_t> Shown(QWidget& w, int& width, int& height) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    QWidget* top = w.window();
    const qreal ratio = top->devicePixelRatioF();
    const QPoint at = w.mapTo(top, QPoint(0, 0)) * ratio;
    width = int(w.width() * ratio);
    height = int(w.height() * ratio);
    auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(top->winId()),
                                std::int16_t(at.x()), std::int16_t(at.y()), std::uint16_t(width),
                                std::uint16_t(height), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c, cookie, nullptr), &std::free);
    if (!reply) return {};
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    std::vector<std::uint32_t> out(data, data + std::size_t(width) * std::size_t(height));
    for (auto& v : out) v &= 0xFFFFFF;
    return out;
}

// Counts the device pixels that differ from the picture's, nearest pixel.
int Mismatches(QWidget& w, const TBitmap& pic) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> shown = Shown(w, width, height);
    if (shown.empty()) return -1;
    int bad = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const TColor c = pic.GetPixel(x * pic.Width() / width, y * pic.Height() / height);
            const std::uint32_t want =
                (std::uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            if (shown[std::size_t(y) * width + x] != want) ++bad;
        }
    }
    return bad;
}

TEST(Display, ShowsImage1AfterEveryKindOfUpdate) {
    if (!backend) GTEST_SKIP() << "no X display";
    auto* form = Application().CreateForm<TPictureForm>();
    TBitmap& pic = form->Image1->Picture();
    pic.SetPixelFormat(pf32bit);
    pic.SetSize(W, H);
    TCanvas& canvas = pic.Canvas();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) canvas.SetPixel(x, y, RGB(x * 2, y * 3, (x ^ y) & 0xFF));
    form->Show();
    Settle();
    QWidget* w = WidgetOf(*form->Image1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Mismatches(*w, pic), 0) << "first frame";

    const bool remote = std::string(std::getenv("DISPLAY")).rfind("localhost:", 0) == 0;
    const bool sharedExpected = SharedExpected(*w);
    // A server that cannot read our memory refuses it at once, and the
    // toolkit's path shows the picture instead.
    if (remote) {
        EXPECT_EQ(qt::ShmDisplay::Instance(), nullptr);
    }
    EXPECT_EQ(pic.StoreProvider() != nullptr, sharedExpected);
    if (sharedExpected) {
        ASSERT_TRUE(qt::ShmDisplay::Instance()->PassesFiles());
    }

    struct Case {
        const char* name;
        TRect rect;
        TColor color;
    };
    const Case cases[] = {
        {"one pixel", {5, 7, 6, 8}, clRed},
        {"top-left corner", {0, 0, 3, 2}, clLime},
        {"bottom-right corner", {W - 4, H - 3, W, H}, clBlue},
        {"one row", {0, 20, W, 21}, clYellow},
        {"one column", {40, 0, 41, H}, clFuchsia},
        {"a block", {10, 10, 50, 30}, clAqua},
        {"all of it", {0, 0, W, H}, clMaroon},
    };
    for (const Case& c : cases) {
        canvas.Brush.Color = c.color;
        canvas.FillRect(c.rect);
        // A second change right after: only the finished state may show.
        canvas.SetPixel(c.rect.Left, c.rect.Top, clWhite);
        Settle();
        EXPECT_EQ(Mismatches(*w, pic), 0) << c.name;
    }

    // A new size takes a new store, a System V segment this time where
    // memory is shared; the picture shows all the same.
    if (sharedExpected) qt::ShmDisplay::Instance()->UseSystemVOnly();
    pic.SetSize(W - 10, H - 10);
    pic.SetSize(W, H);
    canvas.Brush.Color = clNavy;
    canvas.FillRect(Rect(0, 0, W / 2, H));
    Settle();
    EXPECT_EQ(Mismatches(*w, pic), 0) << "after a new size";
    EXPECT_EQ(pic.StoreProvider() != nullptr, sharedExpected);

    // A stretched picture is scaled by Qt, nearest pixel, and its pixels
    // leave shared memory.
    pic.SetSize(W / 2, H / 2);
    canvas.Brush.Color = clBlack;
    canvas.FillRect(Rect(0, 0, W / 2, H / 2));
    canvas.SetPixel(3, 4, clRed);
    canvas.SetPixel(W / 2 - 1, H / 2 - 1, clLime);
    form->Image1->SetStretch(true);
    Settle();
    EXPECT_EQ(Mismatches(*w, pic), 0) << "stretched";
    EXPECT_EQ(pic.StoreProvider(), nullptr);

    // And back to one to one.
    form->Image1->SetStretch(false);
    pic.SetSize(W, H);
    canvas.Brush.Color = clGreen;
    canvas.FillRect(Rect(0, 0, W, H));
    canvas.SetPixel(W - 1, 0, clWhite);
    Settle();
    EXPECT_EQ(Mismatches(*w, pic), 0) << "one to one again";
    EXPECT_EQ(pic.StoreProvider() != nullptr, sharedExpected);
}

class TScreenForm : public TForm {
  public:
    explicit TScreenForm(TComponent* owner) : TForm(owner, "ScreenForm") {
        const TSize screen = Platform().Screen->ScreenSize();
        SetBounds(0, 0, screen.cx, screen.cy);
        Image1 = Make<TImage>("Image1");
        Image1->SetParent(this);
        Image1->SetBounds(0, 0, screen.cx, screen.cy);
    }
    TImage* Image1;
};

// The memory made ahead while the toolkit started is left alone by small
// pictures and taken by the screen-sized one, which shows as any other.
TEST(Display, ScreenSizedPictureTakesTheMemoryMadeAhead) {
    if (!backend) GTEST_SKIP() << "no X display";
    auto* form = Application().CreateForm<TScreenForm>();
    QWidget* w = WidgetOf(*form->Image1);
    ASSERT_NE(w, nullptr);
    const bool sharedExpected = SharedExpected(*w);
    EXPECT_EQ(qt::ShmDisplay::HasPreparedMemory(), sharedExpected);

    TBitmap& pic = form->Image1->Picture();
    const TSize screen = Platform().Screen->ScreenSize();
    pic.SetPixelFormat(pf32bit);
    pic.SetSize(screen.cx, screen.cy);
    EXPECT_FALSE(qt::ShmDisplay::HasPreparedMemory());
    TCanvas& canvas = pic.Canvas();
    canvas.Brush.Color = clTeal;
    canvas.FillRect(Rect(0, 0, screen.cx, screen.cy));
    canvas.Brush.Color = clYellow;
    canvas.FillRect(Rect(screen.cx - 7, screen.cy - 5, screen.cx, screen.cy));
    form->Show();
    Settle();
    EXPECT_EQ(Mismatches(*w, pic), 0);
    EXPECT_EQ(pic.StoreProvider() != nullptr, sharedExpected);
}

}  // namespace
}  // namespace qlx
