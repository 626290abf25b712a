/*
 * Shows one button per grid type in a framed row and marks the current type. A click hands the
 * type to the grid provider; the highlight moves when the provider's change comes back through
 * refresh(), not in the click itself. The row is visible while it is allowed and the grid is
 * enabled.
 */
#include "features/preview_overlay/presentation/widgets/grid_type_selector.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "core/platform/async.h"
#include "features/preview_overlay/presentation/providers/grid_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {
constexpr int kCell = 60;
constexpr int kSelectorPadding = 8;
constexpr int kBorder = 2;
constexpr double kRadius = 8;
}  // namespace

GridTypeSelector::GridTypeSelector(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  // The frame is painted inside the widget, so the margin holds padding and border: 10 pixels a
  // side. Five cells of 60 make the row 320 wide and 80 high.
  layout->setContentsMargins(kSelectorPadding + kBorder, kSelectorPadding + kBorder, kSelectorPadding + kBorder,
                             kSelectorPadding + kBorder);
  layout->setSpacing(0);
  for (GridType type : kAllGridTypes) {
    auto* box = new QWidget(this);
    box->setFixedSize(kCell, kCell);
    // Lets the plain box paint the background that refresh() sets through its style sheet.
    box->setAttribute(Qt::WA_StyledBackground);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    ButtonFactory::SvgActionOptions options;
    options.iconSize = 42;
    options.isBackgroundTransparent = true;
    options.width = kCell;
    options.height = kCell;
    auto* cell = ButtonFactory::createSvgActionButton(
        [type] { spawn(ProviderContainer::root().read(gridProvider)->selectGridType(type)); },
        QString::fromStdString(gridTypeSvgName(type)), options, box);
    cell->setToolTip(QString::fromStdString(gridTypeLabel(type)));
    // With -1, Qt derives the duration from the length of the text.
    cell->setToolTipDuration(-1);
    boxLayout->addWidget(cell);
    layout->addWidget(box);
    // Boxes are added in the order of kAllGridTypes; refresh() relies on the shared index.
    boxes_.push_back(box);
    cells_.push_back(cell);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Connected once the cells exist, as refresh() walks over them.
  gridSub_ = ProviderContainer::root().listen(gridProvider, [this] { refresh(); });
  bindTheme(this, [this](const ThemeColors&) { refresh(); });
}

void GridTypeSelector::refresh() {
  const GridState state = ProviderContainer::root().read(gridProvider)->state();
  highlighted_ = state.gridType;
  const QColor button = themeColors().buttonColor;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const bool current = kAllGridTypes[i] == highlighted_;
    // HexArgb keeps the alpha of the theme colour, which the short form of the name would drop.
    boxes_[i]->setStyleSheet(
        current ? QString("background-color: %1; border-radius: 4px;").arg(button.name(QColor::HexArgb))
                : QString("background: transparent;"));
  }
  // Either condition alone hides the row; the highlight above is kept up to date even while it is
  // hidden.
  setVisible(allowed_ && state.isEnabled);
  update();
}

void GridTypeSelector::setAllowed(bool allowed) {
  allowed_ = allowed;
  refresh();
}

void GridTypeSelector::paintEvent(QPaintEvent*) {
  const ThemeColors& theme = themeColors();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on its path, so an inset of half its width (1 pixel) keeps the whole border
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
  painter.setPen(QPen(theme.buttonColor, kBorder));
  painter.setBrush(theme.titleBarColor());
  painter.drawRoundedRect(box, kRadius, kRadius);
}

}  // namespace kv
