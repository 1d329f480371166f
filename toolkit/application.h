#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

class QAbstractNativeEventFilter;
class QApplication;
class TForm;

// The application object: owns the Qt application and every form, runs the
// message loop and shows errors that escape a command.
class TApplication {
  public:
    // argc and argv must outlive the application, as Qt requires.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The start-up hook; this program installs none, so it does nothing.
    void Initialize() {}

    // Builds a form; the first one becomes the main form. reference is null
    // while the constructor runs and stays null when it throws.
    template <class Form>
    void CreateForm(Form*& reference) {
        reference = nullptr;
        auto form = std::make_unique<Form>(this);
        reference = form.get();
        AdoptForm(std::move(form));
    }

    // Shows the main form and dispatches events until Terminate; gives the exit code.
    int Run();
    // Handles every pending event, then returns.
    void ProcessMessages();
    // The modal error box: error icon, OK, the application title as caption.
    void ShowException(const std::exception& error);

    // Asks the message loop to end once it regains control, after the command
    // that runs (and its error box, if it fails); forms stay open until then.
    void Terminate();
    bool Terminated() const { return TerminateRequested; }

    // Runs one command of the window; an error it raises is shown, never passed on.
    template <class Command>
    void Dispatch(Command&& command) {
        const RunningCommand running(*this);
        try {
            command();
        } catch (const std::exception& error) {
            ShowException(error);
        }
    }

    // The executable's file name without its folder.
    std::string Title() const;
    TForm* MainForm() const { return Forms.empty() ? nullptr : Forms.front().get(); }

  private:
    // Marks a command (or an error box) as running for its whole extent; a
    // Terminate meanwhile takes effect once the last of them has ended.
    class RunningCommand {
      public:
        explicit RunningCommand(TApplication& application) : Owner(application) {
            ++Owner.RunningCommands;
        }
        ~RunningCommand() { Owner.CommandEnded(); }
        RunningCommand(const RunningCommand&) = delete;
        RunningCommand& operator=(const RunningCommand&) = delete;

      private:
        TApplication& Owner;
    };

    void AdoptForm(std::unique_ptr<TForm> form);
    void CommandEnded();

    std::unique_ptr<QApplication> Qt;
    std::unique_ptr<QAbstractNativeEventFilter>
        WindowWatch;                            // a main window destroyed from outside
    std::vector<std::unique_ptr<TForm>> Forms;  // destroyed before the Qt application
    bool TerminateRequested = false;
    int RunningCommands = 0;
};

// The one application object of the process, set while it exists.
extern TApplication* Application;

// The primary screen.
class TScreen {
  public:
    int Width() const;
    int Height() const;
};

extern TScreen* Screen;
