#include "presentation/widgets/dialogs/config_type_section.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "features/profile_management/presentation/widgets/profile_dropdown_section.h"
#include "presentation/theme/control_colors.h"
#include "presentation/widgets/common/focus_mark.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

constexpr int kGap = 8;
constexpr int kMarkBox = 40;  // the radio mark with its hover overlay
constexpr int kMarkRadius = 9;
const QColor kTextColor(0xFFB5CCD8);

}  // namespace

ConfigTypeTile::ConfigTypeTile(CameraConfigType type, QWidget* parent) : QAbstractButton(parent), type_(type) {
  setFixedWidth(kWidth);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kMarkBox, 0, 0, 0);
  row->setSpacing(0);
  label_ = new QLabel(QString::fromStdString(displayName(type)), this);
  label_->setContentsMargins(8, 4, 8, 4);
  applyTextStyle(label_, TextStyle{17, 700, kTextColor});
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  row->addStretch(1);
}

QSize ConfigTypeTile::sizeHint() const { return {kWidth, kMarkBox + 8}; }

void ConfigTypeTile::setLook(const ThemeColors& theme, bool enabled, bool checked) {
  theme_ = theme;
  enabled_ = enabled;
  checked_ = checked;
  setEnabled(enabled);
  // A style sheet: the dialog's frame has one, which the label's palette would not win against.
  const QString fill = type_ == CameraConfigType::ospProfile ? theme.hoverColor.name(QColor::HexArgb) : "transparent";
  label_->setStyleSheet(QString("QLabel { color: %1; background-color: %2; border-radius: 8px; }")
                            .arg(kTextColor.name(QColor::HexArgb), fill));
  update();
}

QColor ConfigTypeTile::markColor() const { return control_colors::radioTileMarkColor(theme_, enabled_, checked_); }

void ConfigTypeTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ConfigTypeTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ConfigTypeTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(kMarkBox / 2.0, height() / 2.0);
  if (hovered_ && enabled_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(control_colors::radioTileOverlayColor(theme_, enabled_, true), 0.12));
    painter.drawEllipse(centre, kMarkBox / 2.0, kMarkBox / 2.0);
  }
  const QColor mark = markColor();
  painter.setPen(QPen(mark, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, kMarkRadius, kMarkRadius);
  if (checked_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    painter.drawEllipse(centre, kMarkRadius / 2.0, kMarkRadius / 2.0);
  }
  if (hasFocus()) {
    // Around the mark and the label.
    const QRect label = label_->geometry();
    focus_mark::paint(painter, QRectF(0, 0, label.right() + 7, height()), kTextColor);
  }
}

ConfigTypeSection::ConfigTypeSection(AddCameraDialogState state, bool isCameraReady,
                                     std::function<void(CameraConfigType)> onConfigTypeChanged,
                                     std::function<void(std::optional<int>)> onProfileSelectionChanged, QWidget* parent)
    : QWidget(parent),
      state_(std::move(state)),
      isCameraReady_(isCameraReady),
      onConfigTypeChanged_(std::move(onConfigTypeChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = new QLabel("Camera Configuration", this);
  applyTextStyle(heading, TextStyle{17, 700, kTextColor});
  column->addWidget(heading, 0, Qt::AlignLeft);
  column->addSpacing(12);
  auto* line = new QLabel("Choose OSP Profile or Profile or use default configuration.", this);
  applyTextStyle(line, TextStyle{14, 500, kTextColor});
  column->addWidget(line, 0, Qt::AlignLeft);
  column->addSpacing(12);

  // Two per run in the dialog's 600 px: the tiles, then the profile choice after the last.
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(kGap);
  grid->setVerticalSpacing(kGap);
  int cell = 0;
  for (CameraConfigType type :
       {CameraConfigType::defaultConfig, CameraConfigType::ospProfile, CameraConfigType::profile}) {
    auto* choice = new ConfigTypeTile(type, this);
    connect(choice, &QAbstractButton::clicked, this, [this, type] {
      if (tile(type)->isTileEnabled() && onConfigTypeChanged_) onConfigTypeChanged_(type);
    });
    tiles_.push_back(choice);
    grid->addWidget(choice, cell / 2, cell % 2, Qt::AlignLeft);
    ++cell;
  }
  profile_ = new ProfileDropdownSection(state_, isCameraReady_, std::move(onProfileSelectionChanged), this);
  grid->addWidget(profile_, cell / 2, cell % 2, Qt::AlignLeft | Qt::AlignVCenter);
  column->addLayout(grid);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    refresh();
  });
}

void ConfigTypeSection::setInputs(AddCameraDialogState state, bool isCameraReady) {
  state_ = std::move(state);
  isCameraReady_ = isCameraReady;
  refresh();
  profile_->setInputs(state_, isCameraReady_);
}

void ConfigTypeSection::refresh() {
  const bool enabled = isCameraReady_ && !state_.isLoading();
  for (auto* choice : tiles_) choice->setLook(theme_, enabled, choice->type() == state_.selectedConfigType());
}

}  // namespace kv
