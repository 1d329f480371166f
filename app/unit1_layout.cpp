/*
 * Creates the window's components in code and wires the menu item and the button to the form's
 * click methods. The order matters: the client widget comes first because the picture, status line
 * and panel are its children, then the panel before its own controls. The window's size is fixed
 * last, when the client widget and the menu both exist.
 */
#include <QFont>
#include <QIcon>
#include <QMenuBar>

#include "app/unit1.h"
#include "toolkit/controls.h"
#include "toolkit/image.h"
#include "toolkit/menus.h"
#include "tracer/pass/render_pass.h"

// The window description: every component at its designed place, in pixels
// relative to its parent's client area.
namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 581;  // below the menu bar
constexpr int kFontPixels = 11;
constexpr int kProgressMax = kPictureHeight;

// Fixed size, single border, minimise but no maximise box.
void MakeFixedWindow(QMainWindow& form) {
    // CustomizeWindowHint switches off the default title bar buttons, so that only those listed
    // appear; without it a maximise box could come back.
    form.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    form.centralWidget()->setFixedSize(kClientWidth, kClientHeight);
    // The outer height includes the menu bar, whose height depends on style and font, so it is
    // asked for here: a bar of 22 pixels gives 581 + 22 = 603.
    form.setFixedSize(kClientWidth, kClientHeight + form.menuBar()->sizeHint().height());
}

}  // namespace

void TForm1::BuildFromDescription() {
    setWindowTitle("Ray tracing");
    setWindowIcon(QIcon(":/raytracing.png"));
    QFont font("MS Sans Serif");
    font.setPixelSize(kFontPixels);
    setFont(font);
    auto* client = new QWidget(this);
    setCentralWidget(client);

    Image1 = new TImage(client);
    Image1->setGeometry(0, 0, kPictureWidth, kPictureHeight);

    MainMenu1 = new TMainMenu(this);
    File1 = new TMenuItem(MainMenu1, "File");
    Quit1 = new TMenuItem(File1, "Quit");
    Quit1->SetOnClick([this](QObject* sender) { Quit1Click(sender); });

    StatusBar1 = new TStatusBar(client);
    // Ends exactly at the client's lower edge: 562 + 19 = 581, which is kClientHeight.
    StatusBar1->setGeometry(0, 562, 800, 19);

    Panel1 = new TPanel(client);
    Panel1->setGeometry(667, 0, 132, 561);

    Button1 = new TButton(Panel1, "Render");
    Button1->setGeometry(29, 504, 75, 25);
    Button1->SetDefault(true);
    Button1->SetOnClick([this](QObject* sender) { Button1Click(sender); });

    TrackBar1 = new TTrackBar(Panel1, kMinExponent, kMaxExponent, kDefaultExponent);
    TrackBar1->setGeometry(-3, 56, 130, 25);

    Label1 = new TLabel(Panel1, "Zrkadlovy odraz");
    Label1->SetBounds(23, 40, 76, 13);

    pb1 = new TProgressBar(Panel1, 0, kProgressMax);
    pb1->setGeometry(1, 536, 125, 16);

    setTabOrder(Button1, TrackBar1);
    // Needs the central widget set above, since it dereferences it.
    MakeFixedWindow(*this);
}
