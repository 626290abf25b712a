#pragma once

// The start-up sequence: every step awaited in order (log, window service, window state,
// service locator, theme, logo, options), then the root view. Once the log is ready, the
// temporary folders left by runs that ended by force are removed in the background. Each step handles its own
// failures; one that still escapes ends start-up: it is logged, a message is shown and the
// process ends with a non-zero exit code. Steps and hooks can be replaced for tests.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class LogoProvider;
class MyApp;
class ThemeProvider;

class AppStartup {
 public:
  static constexpr int kFailureExitCode = 1;

  // Names of the steps, in their order.
  static constexpr const char* kLogStep = "log";
  static constexpr const char* kWindowServiceStep = "window service";
  static constexpr const char* kWindowStateStep = "window state";
  static constexpr const char* kServiceLocatorStep = "service locator";
  static constexpr const char* kThemeStep = "theme";
  static constexpr const char* kLogoStep = "logo";
  static constexpr const char* kOptionsStep = "options";

  struct Step {
    std::string name;
    std::function<QCoro::Task<>()> run;
  };

  struct Hooks {
    // Makes the root view from the two holders (default: MyApp with the build's options).
    std::function<MyApp*(std::shared_ptr<ThemeProvider>, std::shared_ptr<LogoProvider>)> createRootView;
    // Puts the root view on screen.
    std::function<void(MyApp* root)> showRootView;
    // Shows why start-up failed; calls `done` once the message has been seen.
    std::function<void(const QString& message, std::function<void()> done)> showFatalError;
    // Ends the process (default: the log is flushed, then the process exits).
    std::function<void(int code)> exit;
  };

  explicit AppStartup(Hooks hooks = Hooks());
  ~AppStartup();

  std::vector<Step>& steps() { return steps_; }
  // Replaces the run of the named step; false when there is no such step.
  bool replaceStep(const std::string& name, std::function<QCoro::Task<>()> run);

  // Runs the steps and shows the root view; false (after the failure handling) when a step failed.
  QCoro::Task<bool> run();

  const std::shared_ptr<ThemeProvider>& theme() const { return theme_; }
  const std::shared_ptr<LogoProvider>& logo() const { return logo_; }
  MyApp* rootView() const { return root_; }

  // The text shown when the named step failed with `error`.
  static QString failureMessage(const std::string& step, const std::string& error);

 private:
  void installDefaultSteps();
  void fail(const std::string& step, const std::string& error);

  Hooks hooks_;
  std::vector<Step> steps_;
  std::shared_ptr<ThemeProvider> theme_;
  std::shared_ptr<LogoProvider> logo_;
  MyApp* root_ = nullptr;
};

}  // namespace kv
