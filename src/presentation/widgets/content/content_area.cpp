/*
 * Switches the body between the settings and tools view and the simulation view, and keeps the
 * logo in its corner. ContentArea has no layout: apply() decides which children show, and
 * placeChildren() sets their geometry after a tab change, a resize or a new logo. LogoWidget
 * rebuilds its logo whenever the provider reports a change and emits logoChanged(), which leads
 * back to placeChildren().
 */
#include "presentation/widgets/content/content_area.h"

#include <QVBoxLayout>

#include "core/widgets/child_visibility.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/widgets/common/logo_builder.h"
#include "presentation/widgets/content/content_view_factories.h"
#include "presentation/widgets/content/settings_and_tools_content.h"

namespace kv {

LogoWidget::LogoWidget(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  subscription_ = ProviderContainer::root().listen(logoProvider, [this]() { rebuild(); });
  rebuild();
}

// The listener captures this, so it is closed before the widget goes.
LogoWidget::~LogoWidget() { subscription_.close(); }

void LogoWidget::rebuild() {
  auto holder = ProviderContainer::root().read(logoProvider);
  if (logo_) {
    layout()->removeWidget(logo_);
    // The old logo leaves the layout now, but its deletion waits for the event loop.
    logo_->deleteLater();
    logo_ = nullptr;
  }
  logo_ = LogoBuilder::buildLogo(holder->customSvgPath(), holder->customText(), holder->logoMode(),
                                 LogoAlignment::start, this);
  layout()->addWidget(logo_);
  updateGeometry();
  Q_EMIT logoChanged();
}

QSize LogoWidget::sizeHint() const { return logo_ ? logo_->sizeHint() : QSize(0, 0); }

ContentArea::ContentArea(TabType tab, QWidget* parent) : QWidget(parent), tab_(tab) {
  settingsAndTools_ = new SettingsAndToolsContent(this);
  logo_ = new LogoWidget(this);
  connect(logo_, &LogoWidget::logoChanged, this, &ContentArea::placeChildren);
  // The logo's first logoChanged() came before the connection above, so this call does the first
  // placing.
  apply();
}

void ContentArea::setTab(TabType tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  apply();
}

void ContentArea::apply() {
  // Tab values 0 and 1 share the settings and tools view; higher ones show the simulation, which
  // is made once and then only hidden.
  const bool simulation = static_cast<int>(tab_) > 1;
  if (simulation && !simulation_) simulation_ = ContentViewFactories::createSimulationContent(this);
  setChildVisible(settingsAndTools_, !simulation);
  if (simulation_) setChildVisible(simulation_, simulation);
  setChildVisible(logo_, !simulation);
  placeChildren();
}

void ContentArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void ContentArea::placeChildren() {
  settingsAndTools_->setGeometry(rect());
  if (simulation_) simulation_->setGeometry(rect());
  const QSize logoSize = logo_->sizeHint();
  // In an area of 800 x 600, a logo of 100 x 40 lands at (688, 548).
  logo_->setGeometry(width() - 12 - logoSize.width(), height() - 12 - logoSize.height(), logoSize.width(),
                     logoSize.height());
  // A simulation view made later would otherwise be stacked above the logo.
  logo_->raise();
}

}  // namespace kv
