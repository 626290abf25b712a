/*
 * Builds the root of the widget tree and the state scope that its pages read. The constructor
 * fills a container with overrides, makes it the root scope, then creates the start-up page,
 * either directly in the layout or inside a window frame. The destructor undoes this in reverse:
 * pages first, then the root registration, then the container as a member.
 */
#include "app/my_app.h"

#include <QLocale>
#include <QVBoxLayout>

#include "core/app_services/window_service.h"
#include "core/platform/state/provider.h"
#include "core/utils/platform_utils.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/providers/theme_provider.h"
#include "presentation/widgets/window/resizable_window.h"

namespace kv {

MyApp::Options MyApp::defaultOptions() {
  Options options;
  options.overrides = di::providerOverrides();
  options.wrapInWindowFrame = PlatformUtils::isElinuxBuild();
  return options;
}

MyApp::MyApp(std::shared_ptr<ThemeProvider> themeProvider, std::shared_ptr<LogoProvider> logoProvider, Options options,
             QWidget* parent)
    : QWidget(parent),
      themeProvider_(std::move(themeProvider)),
      logoProvider_(std::move(logoProvider)),
      container_(std::make_unique<ProviderContainer>()) {
  setObjectName("myApp");
  setWindowTitle(kWindowTitle);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  di::installProviderOverrides(*container_, options.overrides);
  auto theme = themeProvider_;
  auto logo = logoProvider_;
  // A null holder installs no override here. The lambda's copy shares ownership, so the holder
  // lives at least as long as the override.
  if (theme) container_->overrideProvider(kv::themeProvider, [theme](Ref&) { return theme; });
  if (logo) container_->overrideProvider(kv::logoProvider, [logo](Ref&) { return logo; });
  ProviderContainer::setRoot(container_.get());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  initializer_ = new SimulationProviderInitializer(options.initializerHooks);
  if (options.wrapInWindowFrame) {
    frame_ = new ResizableWindow(initializer_, nullptr, this);
    layout->addWidget(frame_);
  } else {
    initializer_->setParent(this);
    layout->addWidget(initializer_);
  }
}

// Left to QWidget's destructor, the children would be deleted only after container_, a member, was
// already destroyed.
MyApp::~MyApp() {
  // The views go before the scope they read.
  if (frame_) {
    delete frame_;
  } else {
    delete initializer_;
  }
  // The root is cleared only if it is still this container, so a root set later by someone else
  // stays.
  if (&ProviderContainer::root() == container_.get()) ProviderContainer::setRoot(nullptr);
}

}  // namespace kv
