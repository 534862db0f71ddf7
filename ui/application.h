#pragma once

// The application object: owns the Qt application and the forms, runs the
// event loop, and reports every exception that leaves an event handler.
// Handlers run through RunGuarded, so no exception ever unwinds through a Qt
// frame; the program goes on with whatever state the failed step left.

#include "ui/controls.h"

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TApplication {
public:
  // Creates the Qt application unless one exists already (as in a test).
  // When it cannot open windows (no display, or a platform plugin that does
  // not start), the program ends with exit status 1 after one line on
  // standard error, "NAME: cannot open a window: REASON", NAME being the
  // application name, instead of Qt's abort.
  TApplication(int& Argc, char** Argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates a form owned by the application; the first one is the main form,
  // whose closing ends the event loop. Reference is set before the form's
  // OnCreate runs.
  template <class TFormClass>
  void CreateForm(TFormClass*& Reference) {
    auto form = std::make_unique<TFormClass>();
    Reference = form.get();
    TForm* created = form.get();
    Adopt(std::move(form));
    created->AfterConstruction();
  }

  // Shows the main form and runs the event loop until it closes.
  int Run();

  TForm* MainForm() const { return mainForm_; }

  // Reports an exception: through OnException when assigned, otherwise in a
  // message box titled Title carrying the exception's message.
  void HandleException(std::exception_ptr Error);

  std::function<void(const std::string& Message)> OnException;

  // The title of the error box; empty until the main form is created, which
  // gives it the form's caption.
  std::string Title;

private:
  void Adopt(std::unique_ptr<TForm> Form);

  std::unique_ptr<QApplication> ownQApplication_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};

// The application object while one exists, else null.
extern TApplication* Application;

// Why Qt could not open a window for a program started with Argv (its
// -platform and -display options) in Environment (a getenv), told before Qt
// is asked: "no display (DISPLAY is not set)" when the platform is the
// default or "xcb" and no display is named; empty when a display may be
// there.
std::string MissingDisplay(int Argc, char** Argv,
                           const std::function<const char*(const char*)>& Environment);

// The message of an exception as the report shows it: its own text, then on
// a line each the texts of the exceptions nested in it (std::throw_with_nested),
// so an operation can say what it was doing and on which file in front of the
// message of the error that stopped it.
std::string ExceptionMessage(std::exception_ptr Error);

// Runs Handler and reports whatever it raises (through Application, or in a
// message box when there is none). Every event handler is called this way.
void RunGuarded(const std::function<void()>& Handler);
