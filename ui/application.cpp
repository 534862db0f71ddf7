#include "ui/application.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

TApplication* Application = nullptr;

namespace {

// The value of Argv's option Name ("-name" or "--name", then the value),
// or null.
const char* OptionValue(int Argc, char** Argv, const char* Name) {
  for (int i = 1; i + 1 < Argc; ++i) {
    const char* word = Argv[i];
    if (std::strncmp(word, "--", 2) == 0) ++word;
    if (word[0] == '-' && std::strcmp(word + 1, Name) == 0) return Argv[i + 1];
  }
  return nullptr;
}

std::string ProgramName(char** Argv) {
  const QString name = QCoreApplication::applicationName();
  if (!name.isEmpty()) return name.toStdString();
  const char* path = Argv != nullptr && Argv[0] != nullptr ? Argv[0] : "";
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

[[noreturn]] void CannotOpenWindow(const std::string& Program, const std::string& Reason) {
  const std::string line = Program + ": cannot open a window: " + Reason + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // Called from inside Qt's start-up too, where nothing may unwind and no
  // destructor of a half-made application may run.
  std::_Exit(1);
}

// While the Qt application is being made, Qt's messages are held back: a
// start-up that fails ends in one line of the program's own, with the first
// message as the reason (the most particular one, such as "could not
// connect to display :5"), and one that succeeds passes them on as usual.
class TStartupMessages {
public:
  explicit TStartupMessages(std::string Program) : program_(std::move(Program)) {
    current_ = this;
    previous_ = qInstallMessageHandler(&Handle);
  }

  ~TStartupMessages() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
    for (const THeld& held : held_) {
      const QMessageLogContext context(nullptr, 0, nullptr, held.Category.constData());
      if (previous_ != nullptr)
        previous_(held.Type, context, held.Message);
      else
        std::fprintf(stderr, "%s\n",
                     qPrintable(qFormatLogMessage(held.Type, context, held.Message)));
    }
  }

  TStartupMessages(const TStartupMessages&) = delete;
  TStartupMessages& operator=(const TStartupMessages&) = delete;

private:
  struct THeld {
    QtMsgType Type;
    QByteArray Category;
    QString Message;
  };

  static void Handle(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    TStartupMessages& self = *current_;
    std::lock_guard lock(self.mutex_);
    if (Type == QtFatalMsg) {
      const QString& first = self.held_.empty() ? Message : self.held_.front().Message;
      QString reason = first.section('\n', 0, 0);
      // A plugin that is not there is named with the (empty) folder it was
      // looked for in.
      if (reason.endsWith(" in \"\"")) reason.chop(6);
      CannotOpenWindow(self.program_, reason.trimmed().toStdString());
    }
    self.held_.push_back({Type, QByteArray(Context.category), Message});
  }

  static inline TStartupMessages* current_ = nullptr;
  std::string program_;
  QtMessageHandler previous_ = nullptr;
  std::mutex mutex_;
  std::vector<THeld> held_;
};

void ShowErrorBox(const std::string& Message) noexcept {
  try {
    const QString title = Application != nullptr && !Application->Title.empty()
                              ? QString::fromStdString(Application->Title)
                              : QApplication::applicationDisplayName();
    QMessageBox box(QMessageBox::Critical, title, QString::fromStdString(Message),
                    QMessageBox::Ok, QApplication::activeWindow());
    // File names are shown as they are, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  } catch (...) {
    // The report itself failed; there is nobody left to tell.
  }
}

}  // namespace

std::string MissingDisplay(int Argc, char** Argv,
                           const std::function<const char*(const char*)>& Environment) {
  const auto set = [&](const char* Name) {
    const char* value = Environment(Name);
    return value != nullptr && value[0] != '\0';
  };
  const char* chosen = OptionValue(Argc, Argv, "platform");
  if (chosen == nullptr) chosen = Environment("QT_QPA_PLATFORM");
  const std::string platform = chosen != nullptr ? chosen : "";
  const bool displayNamed = set("DISPLAY") || OptionValue(Argc, Argv, "display") != nullptr;
  if (platform == "xcb" && !displayNamed) return "no display (DISPLAY is not set)";
  // By default Qt takes Wayland when a session names it, else X11.
  const char* session = Environment("XDG_SESSION_TYPE");
  const bool waylandSession = session != nullptr && std::strcmp(session, "wayland") == 0;
  if (platform.empty() && !displayNamed && !set("WAYLAND_DISPLAY") && !waylandSession)
    return "no display (DISPLAY is not set)";
  return {};
}

TApplication::TApplication(int& Argc, char** Argv) {
  if (QApplication::instance() == nullptr) {
    const std::string program = ProgramName(Argv);
    const std::string missing =
        MissingDisplay(Argc, Argv, [](const char* Name) { return std::getenv(Name); });
    if (!missing.empty()) CannotOpenWindow(program, missing);
    TStartupMessages held(program);
    ownQApplication_ = std::make_unique<QApplication>(Argc, Argv);
  }
  Application = this;
}

TApplication::~TApplication() {
  forms_.clear();
  if (Application == this) Application = nullptr;
}

void TApplication::Adopt(std::unique_ptr<TForm> Form) {
  if (mainForm_ == nullptr) {
    mainForm_ = Form.get();
    if (Title.empty()) Title = mainForm_->windowTitle().toStdString();
  }
  forms_.push_back(std::move(Form));
}

int TApplication::Run() {
  if (mainForm_ == nullptr) return 0;
  mainForm_->show();
  return QApplication::exec();
}

void TApplication::HandleException(std::exception_ptr Error) {
  const std::string message = ExceptionMessage(Error);
  if (!OnException) return ShowErrorBox(message);
  try {
    OnException(message);
  } catch (...) {
    ShowErrorBox(ExceptionMessage(std::current_exception()));
  }
}

std::string ExceptionMessage(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    std::string message = e.what();
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      message += "\n" + ExceptionMessage(std::current_exception());
    }
    return message;
  } catch (...) {
    return "Unknown error";
  }
}

void RunGuarded(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (...) {
    if (Application != nullptr)
      Application->HandleException(std::current_exception());
    else
      ShowErrorBox(ExceptionMessage(std::current_exception()));
  }
}
