#include "app/app_startup.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app/my_app.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_state_manager.h"
#include "core/di/injection_container.h"
#include "core/platform/async.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/services/options_preferences_service.h"
#include "core/utils/app_log.h"
#include "core/utils/app_logger.h"
#include "core/utils/run_temporary_folder.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/providers/theme_provider.h"

namespace kv {

namespace {

const char* const kTag = "Main";

bool hasScreenToShowOn() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != "offscreen" && platform != "minimal";
}

void showFatalErrorByDefault(const QString& message, std::function<void()> done) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
  if (!hasScreenToShowOn()) {
    done();
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Critical, kWindowTitle, message, QMessageBox::Close);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [done]() { done(); });
  box->open();
}

}  // namespace

AppStartup::AppStartup(Hooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.createRootView) {
    hooks_.createRootView = [](std::shared_ptr<ThemeProvider> theme, std::shared_ptr<LogoProvider> logo) {
      return new MyApp(std::move(theme), std::move(logo));
    };
  }
  if (!hooks_.showRootView) hooks_.showRootView = [](MyApp* root) { root->show(); };
  if (!hooks_.showFatalError) hooks_.showFatalError = showFatalErrorByDefault;
  if (!hooks_.exit) hooks_.exit = [](int code) { AppCleanupService::instance().exitProcess(code); };
  installDefaultSteps();
}

AppStartup::~AppStartup() = default;

void AppStartup::installDefaultSteps() {
  steps_ = {
      {kLogStep,
       []() -> QCoro::Task<> {
         co_await AppLogger::instance().initialize();
         devLog("Application starting...", kTag, LogLevel::debug);
         // Folders that runs ended by force left behind go, off the window's thread and unawaited.
         spawn(RunTemporaryFolder::removeLeftByEndedRuns());
       }},
      {kWindowServiceStep, []() -> QCoro::Task<> { co_await WindowService::initialize(); }},
      {kWindowStateStep, []() -> QCoro::Task<> { co_await WindowStateManager::instance().initialize(); }},
      {kServiceLocatorStep, []() -> QCoro::Task<> { co_await di::init(); }},
      {kThemeStep,
       [this]() -> QCoro::Task<> {
         // The preferences are read off the window's thread before their first holder opens them.
         co_await PreferenceStore::loadInstance();
         theme_ = std::make_shared<ThemeProvider>(PredefinedThemes::oceanBlue());
         auto theme = theme_;
         co_await theme->initialize();
       }},
      {kLogoStep,
       [this]() -> QCoro::Task<> {
         logo_ = std::make_shared<LogoProvider>();
         auto logo = logo_;
         co_await logo->initialize();
       }},
      {kOptionsStep,
       []() -> QCoro::Task<> {
         auto options = sl.get<OptionsPreferencesService>();
         co_await options->initialize();
       }},
  };
}

bool AppStartup::replaceStep(const std::string& name, std::function<QCoro::Task<>()> run) {
  for (auto& step : steps_) {
    if (step.name == name) {
      step.run = std::move(run);
      return true;
    }
  }
  return false;
}

QString AppStartup::failureMessage(const std::string& step, const std::string& error) {
  return QString("KoviraViewer could not start: the %1 step failed (%2). Details are in the application log.")
      .arg(QString::fromStdString(step), QString::fromStdString(error));
}

void AppStartup::fail(const std::string& step, const std::string& error) {
  LogData data = LogData::object();
  data["step"] = step;
  devLogError("Start-up failed", kTag, error, data);
  auto exit = hooks_.exit;
  hooks_.showFatalError(failureMessage(step, error), [exit]() { exit(kFailureExitCode); });
}

QCoro::Task<bool> AppStartup::run() {
  // Copied: a step may not outlive the list it came from.
  const std::vector<Step> steps = steps_;
  for (const auto& step : steps) {
    devLog("Start-up step: " + step.name, kTag, LogLevel::debug);
    std::string error;
    bool failed = false;
    try {
      co_await step.run();
    } catch (...) {
      failed = true;
      error = errorText(std::current_exception());
    }
    if (failed) {
      fail(step.name, error);
      co_return false;
    }
  }
  devLog("Application initialization completed", kTag, LogLevel::debug);
  try {
    root_ = hooks_.createRootView(theme_, logo_);
    hooks_.showRootView(root_);
  } catch (...) {
    fail("root view", errorText(std::current_exception()));
    co_return false;
  }
  co_return true;
}

}  // namespace kv
