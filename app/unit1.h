#pragma once

#include <cstdint>

#include "toolkit/form.h"

class QObject;
class TApplication;
class TButton;
class TImage;
class TLabel;
class TMainMenu;
class TMenuItem;
class TPanel;
class TProgressBar;
class TStatusBar;
class TTrackBar;

// The main window: the picture on the left, the controls in the panel on the
// right, the status line at the bottom. The window owns every component.
class TForm1 : public TForm {
  public:
    explicit TForm1(TApplication* owner);

    TImage* Image1;
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* Quit1;
    TStatusBar* StatusBar1;
    TPanel* Panel1;
    TButton* Button1;
    TTrackBar* TrackBar1;
    TLabel* Label1;
    TProgressBar* pb1;

    void Button1Click(QObject* Sender);
    void Quit1Click(QObject* Sender);

  private:
    // Builds the window and its components as the window description gives them.
    void BuildFromDescription();
};

// The one main window, set while it is being built and valid until the end.
extern TForm1* Form1;

// The exponent of the specular term, taken from the slider before each pass.
extern int32_t SpecularExponent;

// The window's origin for a screen extent, as if the window measured designed:
// truncating division, no clamping.
constexpr int CentredOrigin(int screenExtent, int designedExtent) {
    return (screenExtent - designedExtent) / 2;
}
